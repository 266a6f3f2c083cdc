#include "data/ZelOrvaAttrs.h"

#include "data/ZelDBStatements.h"
#include "data/ZelOrvaSchema.h"
#include "kernel/ZelConnect.h"

using namespace ZelDB;

TZelOrvaAttrs::~TZelOrvaAttrs()
{
    Clear();
}

TZelOrvaAttrItem *TZelOrvaAttrs::FindAttr(const QString &attrId) const
{
    const int i = m_index.IndexOf(*this, attrId, [](void *item) { return static_cast<TZelOrvaAttrItem *>(item)->AttrId; });
    return i < 0 ? nullptr : Attr(i);
}

bool TZelOrvaAttrs::HasValues(const QString &attrId) const
{
    const TZelOrvaAttrItem *a = FindAttr(attrId);
    return a && a->Values;
}

void TZelOrvaAttrs::GetValues(const QString &attrId, QStringList &values) const
{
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
    q.SetSQL(ZelSql("select * from %s a order by a.%s ", {ATTRS.Name, ATTRS.ATTR_ID}));
    q.Open();
    const int idColumn = TZelDBStatements::FieldIndex(q, QLatin1String(ATTRS.ATTR_ID));
    const int nameColumn = TZelDBStatements::FieldIndex(q, QLatin1String(ATTRS.ATTR_NAME));
    for (; !q.Eof(); q.Next()) {
        auto *a = static_cast<TZelOrvaAttrItem *>(AddItem());
        a->AttrId = q.Fields(idColumn).AsString();
        a->AttrName = q.Fields(nameColumn).AsString();
    }
    // Every value list in one statement, in attribute and index order.
    const auto &v = ATTRS_VARIABLES;
    q.Close();
    q.SetSQL(ZelSql("select v.%s, v.%s from %s v order by v.%s, v.%s ",
                    {v.ATTR_ID, v.ATTR_VALUE, v.Name, v.ATTR_ID, v.ATTR_INDEX}));
    q.Open();
    QString lastId;
    TZelOrvaAttrItem *a = nullptr;
    for (bool first = true; !q.Eof(); q.Next(), first = false) {
        const QString attrId = q.Fields(0).AsString();
        if (first || attrId != lastId) {
            lastId = attrId;
            a = FindAttr(attrId);
            if (a)
                a->Values = std::make_unique<QStringList>();
        }
        if (a)
            a->Values->append(q.Fields(1).AsString());
    }
    op.Commit();
}

TZelOrvaAttrsRights::~TZelOrvaAttrsRights()
{
    Clear();
}

int TZelOrvaAttrsRights::IndexOf(int mode, const QString &typeId, const QString &attrId) const
{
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
    const struct {
        const char *procedure;
        const char *typeColumn;
        int mode;
    } sources[] = {{GET_OBJ_TYPES_ATTRS_RIGHTS.Name, GET_OBJ_TYPES_ATTRS_RIGHTS.OT_ID, 1},
                   {GET_DOC_TYPES_ATTRS_RIGHTS.Name, GET_DOC_TYPES_ATTRS_RIGHTS.DT_ID, 2}};
    for (const auto &source : sources) {
        q.Close();
        q.SetSQL(ZelSql("select * from %s", {source.procedure}));
        q.Open();
        const int typeColumn = TZelDBStatements::FieldIndex(q, QLatin1String(source.typeColumn));
        const int attrColumn = TZelDBStatements::FieldIndex(q, QLatin1String(GET_OBJ_TYPES_ATTRS_RIGHTS.ATTR_ID));
        for (; !q.Eof(); q.Next()) {
            auto *r = static_cast<TZelOrvaAttrRightsItem *>(AddItem());
            r->Mode = source.mode;
            r->TypeId = q.Fields(typeColumn).AsString();
            r->AttrId = q.Fields(attrColumn).AsString();
        }
    }
    op.Commit();
}
