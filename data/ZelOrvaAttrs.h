#pragma once
// The attributes with their value lists, and the attributes the logged-in employee may edit on
// items of each type.
#include "data/ZelItemRef.h"
#include "data/ZelOrvaPersistent.h"

#include <QString>
#include <QStringList>
#include <memory>

struct TZelOrvaAttrItem
{
    QString AttrId;
    QString AttrName;
    // The value list in ATTR_INDEX order; null when the attribute has no value row.
    std::unique_ptr<QStringList> Values;
};

class TZelOrvaAttrs : public TZelOrvaPersistent
{
public:
    using TZelOrvaPersistent::TZelOrvaPersistent;
    ~TZelOrvaAttrs() override;

    TZelOrvaAttrItem *Attr(int index) const { return static_cast<TZelOrvaAttrItem *>(GetItem(index)); }
    // Exact match; null when none.
    TZelOrvaAttrItem *FindAttr(const QString &attrId) const;
    bool HasValues(const QString &attrId) const;
    // Empties the list, then appends the attribute's values when it has any.
    void GetValues(const QString &attrId, QStringList &values) const;

    void CopyItem(void *&dest, void *const &source) override;
    void FreeItem(void *&item) override;
    void NewItem(void *&item) override;
    void Load() override;
    QString GetCaption() const override;
    TZelOrvaPersistent *CreateSame(QObject *owner) const override { return new TZelOrvaAttrs(owner); }

private:
    TZelOrvaIndex<QString> m_index;
};

struct TZelOrvaAttrRightsItem
{
    TZelItemKind Mode = TZelItemKind::None; // of the type
    QString TypeId;
    QString AttrId;
};

class TZelOrvaAttrsRights : public TZelOrvaPersistent
{
public:
    using TZelOrvaPersistent::TZelOrvaPersistent;
    ~TZelOrvaAttrsRights() override;

    TZelOrvaAttrRightsItem *Right(int index) const { return static_cast<TZelOrvaAttrRightsItem *>(GetItem(index)); }
    int IndexOf(TZelItemKind mode, const QString &typeId, const QString &attrId) const;
    // True: the employee may edit that attribute on items of that type.
    bool HasRight(TZelItemKind mode, const QString &typeId, const QString &attrId) const { return IndexOf(mode, typeId, attrId) != -1; }

    void CopyItem(void *&dest, void *const &source) override;
    void FreeItem(void *&item) override;
    void NewItem(void *&item) override;
    void Load() override;
    QString GetCaption() const override;
    TZelOrvaPersistent *CreateSame(QObject *owner) const override { return new TZelOrvaAttrsRights(owner); }

    struct TKey
    {
        TZelItemKind Mode;
        QString TypeId;
        QString AttrId;
        bool operator==(const TKey &other) const
        {
            return Mode == other.Mode && TypeId == other.TypeId && AttrId == other.AttrId;
        }
    };

private:
    TZelOrvaIndex<TKey> m_index;
};

inline size_t qHash(const TZelOrvaAttrsRights::TKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.Mode, key.TypeId, key.AttrId);
}
