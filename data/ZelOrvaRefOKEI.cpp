/*
 * Reads the units of measure into memory, finds them by id and lists their ids for display. Load
 * fixes the order through the statement, so the cache never sorts. Ids are kept as stored: a
 * lookup upper-cases the text it is given, and only the listing turns them to lower case.
 */
#include "data/ZelOrvaRefOKEI.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "foundation/ZelTextUtils.h"
#include "kernel/ZelConnect.h"

#include <QStringList>

using namespace ZelDB;

TZelOrvaRefOKEI::~TZelOrvaRefOKEI()
{
    Clear();
}

QString TZelOrvaRefOKEI::GetOkeiId(int index) const
{
    return index >= 0 && index < Count() ? Unit(index)->OkeiId : QString();
}

int TZelOrvaRefOKEI::IndexOfOkeiId(const QString &okeiId) const
{
    return m_index.IndexOf(*this, TZelDBStatements::UpperLikeDatabase(okeiId),
                           [](void *item) { return static_cast<const TZelOrva_REF_OKEI_Item *>(item)->OkeiId; });
}

QString TZelOrvaRefOKEI::GetIdsText(bool allUnits) const
{
    // When allUnits is false the lines do not match cache indexes: with units used, unused, used,
    // the second line is the unit at index 2. Find a chosen line again through IndexOfOkeiId.
    QStringList ids;
    for (int i = 0; i < Count(); ++i)
        if (allUnits || Unit(i)->IsUsed)
            ids.append(Unit(i)->OkeiId.toLower());
    return ids.join(QStringLiteral("\r\n"));
}

void TZelOrvaRefOKEI::CopyItem(void *&dest, void *const &source)
{
    if (dest && source)
        *static_cast<TZelOrva_REF_OKEI_Item *>(dest) = *static_cast<const TZelOrva_REF_OKEI_Item *>(source);
}

void TZelOrvaRefOKEI::FreeItem(void *&item)
{
    delete static_cast<TZelOrva_REF_OKEI_Item *>(item);
    item = nullptr;
}

void TZelOrvaRefOKEI::NewItem(void *&item)
{
    item = new TZelOrva_REF_OKEI_Item;
}

QString TZelOrvaRefOKEI::GetCaption() const
{
    return QStringLiteral("Загрузка справочника единиц измерения");
}

void TZelOrvaRefOKEI::Load()
{
    const auto &r = REF_OKEI;
    TZelDbOperation op(TZelDBStatements().Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    // A row with default 1 and used 0 comes before one with 0 and 1, and that before 0 and 0; the
    // id orders rows with equal flags.
    q.SetSQL(ZelSql("select * from %s order by %s desc, %s desc, %s", {r.Name, r.IS_DEFAULT, r.IS_USED, r.OKEI_ID}));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        auto *u = static_cast<TZelOrva_REF_OKEI_Item *>(AddItem());
        u->OkeiId = q.FieldByName(QLatin1String(r.OKEI_ID)).AsString();
        u->OkeiName = q.FieldByName(QLatin1String(r.OKEI_NAM)).AsString();
        u->OkeiEn = q.FieldByName(QLatin1String(r.OKEI_EN)).AsString();
        u->GrId = q.FieldByName(QLatin1String(r.GR_ID)).AsString();
        u->OkeiCode = q.FieldByName(QLatin1String(r.OKEI_CODE)).AsInteger();
        // A number above zero counts as set: 1 or 2 gives true, 0 or -1 false.
        u->IsUsed = q.FieldByName(QLatin1String(r.IS_USED)).AsInteger() > 0;
        u->IsDefault = q.FieldByName(QLatin1String(r.IS_DEFAULT)).AsInteger() > 0;
    }
    op.Commit();
}
