#include "data/ZelOrvaRefOKPDII.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "kernel/ZelConnect.h"

#include <vector>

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
    // The tree is walked here from one read of the table, as the recursive statement would
    // walk it: each root code, then depth first the children of every code reached. The
    // engine finds the roots and the children of a code through an index on the parent code,
    // and so in storage order, the order in which the table is read.
    const auto &r = REF_OKPD_II;
    TZelDbOperation op(TZelDBStatements().Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    q.SetSQL(ZelSql("select o.%s, o.%s, o.%s from %s o", {r.OKPD_II_ID, r.OKPD_II_NAME, r.OKPD_II_ID_PAR, r.Name}));
    q.Open();
    struct TRow
    {
        QString id, name, parent;
        bool root;
    };
    std::vector<TRow> rows;
    for (; !q.Eof(); q.Next()) {
        const TZelField parent = q.Fields(2);
        rows.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(), parent.AsString(), parent.IsNull()});
    }
    op.Commit();

    // A parent code matches the code the database takes for equal (trailing blanks aside).
    const int count = int(rows.size());
    QHash<QStringView, int> byId;
    byId.reserve(count);
    for (int i = 0; i < count; ++i)
        byId.insert(ZelKeyText(rows[i].id), i);
    std::vector<int> firstChild(count, -1), lastChild(count, -1), nextSibling(count, -1);
    std::vector<int> roots;
    for (int i = 0; i < count; ++i) {
        if (rows[i].root) {
            roots.push_back(i);
            continue;
        }
        const int parent = byId.value(ZelKeyText(rows[i].parent), -1);
        if (parent < 0)
            continue;
        (lastChild[parent] < 0 ? firstChild[parent] : nextSibling[lastChild[parent]]) = i;
        lastChild[parent] = i;
    }
    // Each code has one parent, so the walk meets each code once; codes on a loop of parents
    // are not reached from a root. The stack is ours, so the depth is not bounded by the C++ one.
    std::vector<int> stack(roots.rbegin(), roots.rend());
    std::vector<int> children;
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        auto *c = static_cast<TZelOrva_REF_OKPD_II_Item *>(AddItem());
        c->OkpdId = std::move(rows[i].id);
        c->OkpdName = std::move(rows[i].name);
        c->OkpdIdPar = std::move(rows[i].parent);
        children.clear();
        for (int child = firstChild[i]; child >= 0; child = nextSibling[child])
            children.push_back(child);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}
