#pragma once
// The framework of the in-memory reference caches: a cache is an ordered list of items with
// hooks that make, copy, free and load them; the registry owns the caches, finds them by class
// and loads them all in registration order.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <typeinfo>

class TZelOrvaBase;

// Key texts as the database matches and orders a text key of the schema's default collation
// (a primary key's index, a join on it): trailing blanks do not count, and the rest compares by
// code point, so the caches can order and group rows read in storage order themselves.
QStringView ZelKeyText(QStringView text);
int ZelCompareKeys(QStringView a, QStringView b);

class TZelOrvaPersistent
{
public:
    // A cache whose owner is a registry enters the registry's list.
    explicit TZelOrvaPersistent(QObject *owner = nullptr);
    virtual ~TZelOrvaPersistent();
    TZelOrvaPersistent(const TZelOrvaPersistent &) = delete;
    TZelOrvaPersistent &operator=(const TZelOrvaPersistent &) = delete;

    QObject *GetOwner() const { return m_owner; }
    void SetOwner(QObject *owner);

    int Count() const { return int(m_items.size()); }
    // Changes whenever an item is added or removed, so lookup indexes know when to rebuild.
    quint64 Generation() const { return m_generation; }
    // Raises for an index outside the list.
    void *GetItem(int index) const;
    // NewItem's item appended, or null when NewItem made none.
    void *AddItem();
    // Nothing for an index outside the list.
    void DeleteItem(int index);
    void Clear();
    // Clear, the registry's load status, then Load.
    void Reload();
    // Items copied through CopyItem; the source must be a cache of the same family.
    virtual void Assign(const TZelOrvaPersistent &source);

    virtual void CopyItem(void *&dest, void *const &source);
    virtual void FreeItem(void *&item);
    virtual void NewItem(void *&item);
    virtual void Load() {}
    virtual QString GetCaption() const { return {}; }
    // A new, empty cache of the same class (the registry's copy).
    virtual TZelOrvaPersistent *CreateSame(QObject *owner) const = 0;

private:
    QList<void *> m_items;
    QObject *m_owner = nullptr;
    quint64 m_generation = 0;
};

// A lookup of a cache's items by a key, built on the first lookup after the items changed;
// of items with the same key the first in cache order is found. keyOf gives an item's key.
template <class Key>
class TZelOrvaIndex
{
public:
    template <class KeyOf>
    int IndexOf(const TZelOrvaPersistent &cache, const Key &key, KeyOf keyOf) const
    {
        if (m_generation != cache.Generation()) {
            m_index.clear();
            m_index.reserve(cache.Count());
            for (int i = cache.Count() - 1; i >= 0; --i)
                m_index.insert(keyOf(cache.GetItem(i)), i);
            m_generation = cache.Generation();
        }
        return m_index.value(key, -1);
    }

private:
    mutable QHash<Key, int> m_index;
    mutable quint64 m_generation = ~quint64(0);
};

class TZelOrvaBase : public QObject
{
    Q_OBJECT
public:
    explicit TZelOrvaBase(QObject *owner = nullptr);
    ~TZelOrvaBase() override;

    // Creates a cache of the class with the registry as owner; the registry frees it.
    template <class T>
    T *RegisterClass()
    {
        return new T(this);
    }
    // The first cache in registration order that is a T (or derived from it); null when none.
    template <class T>
    T *FindByClass() const
    {
        for (TZelOrvaPersistent *cache : m_caches)
            if (auto *found = dynamic_cast<T *>(cache))
                return found;
        return nullptr;
    }
    int CacheCount() const { return int(m_caches.size()); }
    // Null outside 0 .. count - 1.
    TZelOrvaPersistent *GetCache(int index) const;
    void AddCache(TZelOrvaPersistent *cache);
    void RemoveCache(TZelOrvaPersistent *cache);
    // Frees the caches from the last to the first.
    void Clear();
    // Caches of the same classes in the same order, each a copy of its source.
    void Assign(const TZelOrvaBase &source);
    // Reloads every cache in registration order, then AfterLoad; an exception stops it there.
    void LoadAll();

    virtual void AfterLoad() {}
    // Called by a cache's reload before it reads the database.
    virtual void ShowLoadStatus(TZelOrvaPersistent *) {}

private:
    QList<TZelOrvaPersistent *> m_caches;
};
