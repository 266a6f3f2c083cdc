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
    for (int i = 0; i < Count(); ++i)
        if (Attr(i)->AttrId == attrId)
            return Attr(i);
    return nullptr;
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
    for (; !q.Eof(); q.Next()) {
        auto *a = static_cast<TZelOrvaAttrItem *>(AddItem());
        a->AttrId = q.FieldByName(QLatin1String(ATTRS.ATTR_ID)).AsString();
        a->AttrName = q.FieldByName(QLatin1String(ATTRS.ATTR_NAME)).AsString();
    }
    const auto &v = ATTRS_VARIABLES;
    const QString sql = ZelSql("select v.%s from %s v where v.%s = :%s order by v.%s ",
                               {v.ATTR_VALUE, v.Name, v.ATTR_ID, v.ATTR_ID, v.ATTR_INDEX});
    // Prepared once, run once per attribute.
    q.Close();
    q.SetSQL(sql);
    for (int i = 0; i < Count(); ++i) {
        TZelOrvaAttrItem *a = Attr(i);
        q.Close();
        q.ParamByName(QLatin1String(v.ATTR_ID)).SetAsString(a->AttrId);
        q.Open();
        a->Values.reset();
        for (; !q.Eof(); q.Next()) {
            if (!a->Values)
                a->Values = std::make_unique<QStringList>();
            a->Values->append(q.Fields(0).AsString());
        }
    }
    op.Commit();
}

TZelOrvaAttrsRights::~TZelOrvaAttrsRights()
{
    Clear();
}

int TZelOrvaAttrsRights::IndexOf(int mode, const QString &typeId, const QString &attrId) const
{
    for (int i = 0; i < Count(); ++i) {
        const TZelOrvaAttrRightsItem *r = Right(i);
        if (r->Mode == mode && r->TypeId == typeId && r->AttrId == attrId)
            return i;
    }
    return -1;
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
        for (; !q.Eof(); q.Next()) {
            auto *r = static_cast<TZelOrvaAttrRightsItem *>(AddItem());
            r->Mode = source.mode;
            r->TypeId = q.FieldByName(QLatin1String(source.typeColumn)).AsString();
            r->AttrId = q.FieldByName(QLatin1String(GET_OBJ_TYPES_ATTRS_RIGHTS.ATTR_ID)).AsString();
        }
    }
    op.Commit();
}
