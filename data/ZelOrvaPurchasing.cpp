/*
 * Reads the purchasing kinds into memory and answers lookups by position or by id. Load appends
 * one item a row in the table's ORDER_ order, and that order fixes the indexes the getters take.
 * The id lookup builds its hash on first use after a change.
 */
#include "data/ZelOrvaPurchasing.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "kernel/ZelConnect.h"

#include <QStringList>

using namespace ZelDB;

TZelOrvaPurchasing::~TZelOrvaPurchasing()
{
    // Must run here, while FreeItem is still this class's version; from the base destructor the
    // items would not be deleted.
    Clear();
}

int TZelOrvaPurchasing::GetPurId(int index) const
{
    return index >= 0 && index < Count() ? Kind(index)->PurId : -1;
}

QString TZelOrvaPurchasing::GetPurName(int index) const
{
    return index >= 0 && index < Count() ? Kind(index)->PurName : QString();
}

int TZelOrvaPurchasing::IndexOfPurId(int purId) const
{
    return m_index.IndexOf(*this, purId, [](void *item) { return static_cast<const TZelOrvaPurchasedItem *>(item)->PurId; });
}

QString TZelOrvaPurchasing::GetNamesText() const
{
    QStringList names;
    for (int i = 0; i < Count(); ++i)
        names.append(Kind(i)->PurName);
    return names.join(QStringLiteral("\r\n"));
}

void TZelOrvaPurchasing::CopyItem(void *&dest, void *const &source)
{
    if (dest && source)
        *static_cast<TZelOrvaPurchasedItem *>(dest) = *static_cast<const TZelOrvaPurchasedItem *>(source);
}

void TZelOrvaPurchasing::FreeItem(void *&item)
{
    delete static_cast<TZelOrvaPurchasedItem *>(item);
    item = nullptr;
}

void TZelOrvaPurchasing::NewItem(void *&item)
{
    item = new TZelOrvaPurchasedItem;
}

QString TZelOrvaPurchasing::GetCaption() const
{
    return QStringLiteral("Загрузка признаков покупки");
}

void TZelOrvaPurchasing::Load()
{
    const auto &r = REF_PURCHASING;
    TZelDbOperation op(TZelDBStatements().Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select * from %s order by %s", {r.Name, r.ORDER_}));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        // Not checked for null, because this class's NewItem makes an item or throws.
        auto *k = static_cast<TZelOrvaPurchasedItem *>(AddItem());
        k->PurId = q.FieldByName(QLatin1String(r.PUR_ID)).AsInteger();
        k->PurName = q.FieldByName(QLatin1String(r.PUR_NAME)).AsString();
    }
    op.Commit();
}
