/*
 * Reads two reference tables from the database into lists held in memory: the attributes with
 * their values, and the combinations of item kind, type and attribute that carry an edit right.
 * Load fills a list through AddItem within one reading operation, and lookups go through m_index,
 * which is handed the list and a function that takes the key out of an item. The list keeps its
 * items as untyped pointers, so creating, copying and freeing them is left to the overrides here,
 * which cast to the real struct.
 */
#include "data/ZelOrvaAttrs.h"

#include "data/ZelDBStatements.h"
#include "data/ZelItemRef.h"
#include "data/ZelOrvaSchema.h"
#include "kernel/ZelConnect.h"

#include <QHash>

#include <algorithm>
#include <vector>

using namespace ZelDB;

TZelOrvaAttrs::~TZelOrvaAttrs()
{
    // Once the base destructor runs, a virtual call no longer reaches this class's FreeItem, so
    // the list is emptied while the object is still complete.
    Clear();
}

TZelOrvaAttrItem *TZelOrvaAttrs::FindAttr(const QString &attrId) const
{
    const int i = m_index.IndexOf(*this, attrId, [](void *item) { return static_cast<TZelOrvaAttrItem *>(item)->AttrId; });
    return i < 0 ? nullptr : Attr(i);
}

bool TZelOrvaAttrs::HasValues(const QString &attrId) const
{
    // False covers two cases: an unknown id, and a known attribute whose Values pointer is null.
    const TZelOrvaAttrItem *a = FindAttr(attrId);
    return a && a->Values;
}

void TZelOrvaAttrs::GetValues(const QString &attrId, QStringList &values) const
{
    // Clearing first means an unknown id gives an empty list instead of the caller's old content.
    values.clear();
    if (const TZelOrvaAttrItem *a = FindAttr(attrId); a && a->Values)
        values = *a->Values;
}

void TZelOrvaAttrs::CopyItem(void *&dest, void *const &source)
{
    auto *d = static_cast<TZelOrvaAttrItem *>(dest);
    const auto *s = static_cast<const TZelOrvaAttrItem *>(source);
    if (!d || !s)
        return;
    d->AttrId = s->AttrId;
    d->AttrName = s->AttrName;
    // The unique_ptr cannot be shared, so the copy gets a list of its own, and a null list stays
    // null to keep HasValues the same for both items.
    d->Values = s->Values ? std::make_unique<QStringList>(*s->Values) : nullptr;
}

void TZelOrvaAttrs::FreeItem(void *&item)
{
    delete static_cast<TZelOrvaAttrItem *>(item);
    item = nullptr;
}

void TZelOrvaAttrs::NewItem(void *&item)
{
    item = new TZelOrvaAttrItem;
}

QString TZelOrvaAttrs::GetCaption() const
{
    return QStringLiteral("Загрузка справочника атрибутов");
}

void TZelOrvaAttrs::Load()
{
    TZelDbOperation op(TZelDBStatements().Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    // Both tables are read in storage order and ordered here as the database orders ATTR_ID
    // (its primary key): walking the keys' index costs the engine a page visit per row.
    q.SetSQL(ZelSql("select * from %s a", {ATTRS.Name}));
    q.Open();
    struct TRow
    {
        QString id, name;
    };
    std::vector<TRow> rows;
    {
        // With "select *" the column order belongs to the table, so the positions are looked up by
        // name, once for all rows.
        const int idColumn = TZelDBStatements::FieldIndex(q, QLatin1String(ATTRS.ATTR_ID));
        const int nameColumn = TZelDBStatements::FieldIndex(q, QLatin1String(ATTRS.ATTR_NAME));
        for (; !q.Eof(); q.Next())
            rows.push_back({q.Fields(idColumn).AsString(), q.Fields(nameColumn).AsString()});
    }
    // Row numbers are sorted instead of the rows, so no strings move during the sort. Ids B, A, C
    // start as 0, 1, 2 and end as 1, 0, 2.
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const auto byId = [&rows](int a, int b) { return ZelCompareKeys(rows[a].id, rows[b].id) < 0; };
    if (!std::is_sorted(order.begin(), order.end(), byId))
        std::sort(order.begin(), order.end(), byId);

    // Keeps the new items by sorted position, so that the value rows can be attached to them below
    // by a plain int.
    std::vector<TZelOrvaAttrItem *> items(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        items[i] = static_cast<TZelOrvaAttrItem *>(AddItem());
        TRow &row = rows[order[i]];
        items[i]->AttrId = std::move(row.id);
        items[i]->AttrName = std::move(row.name);
    }
    rows.clear();

    // The values of an attribute are the rows whose ATTR_ID the database takes for its id.
    QHash<QStringView, int> position;
    position.reserve(qsizetype(items.size()));
    // A QStringView does not own its characters. The keys therefore come from the items' own
    // AttrId strings, which must stay unchanged while this hash is in use.
    for (size_t i = 0; i < items.size(); ++i)
        position.insert(ZelKeyText(items[i]->AttrId), int(i));
    const auto &v = ATTRS_VARIABLES;
    q.Close();
    q.SetSQL(ZelSql("select v.%s, v.%s, v.%s from %s v", {v.ATTR_ID, v.ATTR_INDEX, v.ATTR_VALUE, v.Name}));
    q.Open();
    struct TValue
    {
        int attr, index;
        QString value;
    };
    std::vector<TValue> values;
    QString lastId;
    int lastAttr = -1;
    // Neighbouring rows with the same id reuse the last lookup. The first flag is needed because
    // lastId starts empty: an empty id in the first row would otherwise count as already looked
    // up.
    for (bool first = true; !q.Eof(); q.Next(), first = false) {
        const QString id = q.Fields(0).AsString();
        if (first || id != lastId) {
            lastId = id;
            lastAttr = position.value(ZelKeyText(id), -1);
        }
        // Value rows whose id matches no loaded attribute are dropped here, so attr is a valid
        // position in items from now on.
        if (lastAttr >= 0)
            values.push_back({lastAttr, q.Fields(1).AsInteger(), q.Fields(2).AsString()});
    }
    op.Commit();
    const auto byAttrAndIndex = [](const TValue &a, const TValue &b) {
        return a.attr != b.attr ? a.attr < b.attr : a.index < b.index;
    };
    if (!std::is_sorted(values.begin(), values.end(), byAttrAndIndex))
        std::sort(values.begin(), values.end(), byAttrAndIndex);
    // Sorting has put the values of one attribute side by side, so each run becomes one list. Runs
    // for positions 0, 0, 2 give item 0 two values and item 2 one, while item 1 keeps its null
    // list.
    for (auto next = values.begin(); next != values.end();) {
        auto last = next;
        while (last != values.end() && last->attr == next->attr)
            ++last;
        auto list = std::make_unique<QStringList>();
        list->reserve(last - next);
        for (auto it = next; it != last; ++it)
            list->append(std::move(it->value));
        items[next->attr]->Values = std::move(list);
        next = last;
    }
}

TZelOrvaAttrsRights::~TZelOrvaAttrsRights()
{
    Clear();
}

int TZelOrvaAttrsRights::IndexOf(TZelItemKind mode, const QString &typeId, const QString &attrId) const
{
    // All three parts have to match, since the same attribute can be listed under several types
    // and under both kinds.
    return m_index.IndexOf(*this, TKey{mode, typeId, attrId}, [](void *item) {
        const auto *r = static_cast<const TZelOrvaAttrRightsItem *>(item);
        return TKey{r->Mode, r->TypeId, r->AttrId};
    });
}

void TZelOrvaAttrsRights::CopyItem(void *&dest, void *const &source)
{
    if (dest && source)
        *static_cast<TZelOrvaAttrRightsItem *>(dest) = *static_cast<const TZelOrvaAttrRightsItem *>(source);
}

void TZelOrvaAttrsRights::FreeItem(void *&item)
{
    delete static_cast<TZelOrvaAttrRightsItem *>(item);
    item = nullptr;
}

void TZelOrvaAttrsRights::NewItem(void *&item)
{
    item = new TZelOrvaAttrRightsItem;
}

QString TZelOrvaAttrsRights::GetCaption() const
{
    return QStringLiteral("Загрузка справочника прав на атрибуты");
}

void TZelOrvaAttrsRights::Load()
{
    TZelDbOperation op(TZelDBStatements().Connection(), TZelTransaction::Reading);
    TZelQuery &q = op.Query();
    // The two procedures differ just in name, type column and item kind, so one loop serves both.
    // The attribute column is looked up under the same ATTR_ID name for both, which a change to
    // either result set has to respect.
    const struct {
        const char *procedure;
        const char *typeColumn;
        TZelItemKind mode;
    } sources[] = {{GET_OBJ_TYPES_ATTRS_RIGHTS.Name, GET_OBJ_TYPES_ATTRS_RIGHTS.OT_ID, TZelItemKind::Object},
                   {GET_DOC_TYPES_ATTRS_RIGHTS.Name, GET_DOC_TYPES_ATTRS_RIGHTS.DT_ID, TZelItemKind::Document}};
    for (const auto &source : sources) {
        q.Close();
        q.SetSQL(ZelSql("select * from %s", {source.procedure}));
        q.Open();
        const int typeColumn = TZelDBStatements::FieldIndex(q, QLatin1String(source.typeColumn));
        const int attrColumn = TZelDBStatements::FieldIndex(q, QLatin1String(GET_OBJ_TYPES_ATTRS_RIGHTS.ATTR_ID));
        for (; !q.Eof(); q.Next()) {
            // Rows stay in the order the procedures return them, objects before documents. No sort
            // is needed, as IndexOf finds an item by key.
            auto *r = static_cast<TZelOrvaAttrRightsItem *>(AddItem());
            r->Mode = source.mode;
            r->TypeId = q.Fields(typeColumn).AsString();
            r->AttrId = q.Fields(attrColumn).AsString();
        }
    }
    op.Commit();
}
