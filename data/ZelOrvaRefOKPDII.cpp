#include "data/ZelOrvaRefOKPDII.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "kernel/ZelConnect.h"

using namespace ZelDB;

TZelOrvaRefOKPDII::~TZelOrvaRefOKPDII()
{
    Clear();
}

QString TZelOrvaRefOKPDII::GetOkpdId(int index) const
{
    return index >= 0 && index < Count() ? Code(index)->OkpdId : QString();
}

QString TZelOrvaRefOKPDII::GetOkpdName(int index) const
{
    return index >= 0 && index < Count() ? Code(index)->OkpdName : QString();
}

int TZelOrvaRefOKPDII::IndexOfOkpdId(const QString &okpdId) const
{
    // The cache only changes by loading or assigning, which change the count.
    if (m_indexed != Count()) {
        m_index.clear();
        for (int i = Count() - 1; i >= 0; --i)
            m_index.insert(Code(i)->OkpdId, i);
        m_indexed = Count();
    }
    return m_index.value(TZelDBStatements::UpperLikeDatabase(okpdId), -1);
}

void TZelOrvaRefOKPDII::CopyItem(void *&dest, void *const &source)
{
    if (dest && source)
        *static_cast<TZelOrva_REF_OKPD_II_Item *>(dest) = *static_cast<const TZelOrva_REF_OKPD_II_Item *>(source);
}

void TZelOrvaRefOKPDII::FreeItem(void *&item)
{
    delete static_cast<TZelOrva_REF_OKPD_II_Item *>(item);
    item = nullptr;
    m_indexed = -1;
}

void TZelOrvaRefOKPDII::NewItem(void *&item)
{
    item = new TZelOrva_REF_OKPD_II_Item;
    m_indexed = -1;
}

QString TZelOrvaRefOKPDII::GetCaption() const
{
    return QStringLiteral("Загрузка справочника ОКПД2");
}

void TZelOrvaRefOKPDII::Load()
{
    const auto &r = REF_OKPD_II;
    TZelDbOperation op(TZelDBStatements().Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("with recursive okpd2 (%s, %s, %s) as (select o.%s, o.%s, o.%s from %s o where o.%s is null "
                    "union all select o.%s, o.%s, o.%s from %s o inner join okpd2 on (o.%s = okpd2.%s) order by o.%s) "
                    "select * from okpd2",
                    {r.OKPD_II_ID, r.OKPD_II_NAME, r.OKPD_II_ID_PAR, r.OKPD_II_ID, r.OKPD_II_NAME, r.OKPD_II_ID_PAR,
                     r.Name, r.OKPD_II_ID_PAR, r.OKPD_II_ID, r.OKPD_II_NAME, r.OKPD_II_ID_PAR, r.Name,
                     r.OKPD_II_ID_PAR, r.OKPD_II_ID, r.OKPD_II_ID}));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        auto *c = static_cast<TZelOrva_REF_OKPD_II_Item *>(AddItem());
        c->OkpdId = q.Fields(0).AsString();
        c->OkpdName = q.Fields(1).AsString();
        c->OkpdIdPar = q.Fields(2).AsString();
    }
    op.Commit();
}
