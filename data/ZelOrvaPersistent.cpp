/*
 * Keeps lists of untyped item pointers, and a registry that owns those lists. Virtual hooks make,
 * copy and free the items, so the list code never knows their type. A reload empties a list,
 * reports its name to the registry and refills it through AddItem, and each add or removal raises
 * the generation that tells lookup indexes to rebuild.
 */
#include "data/ZelOrvaPersistent.h"

#include <algorithm>
#include <stdexcept>

QStringView ZelKeyText(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return text.first(n);
}

int ZelCompareKeys(QStringView a, QStringView b)
{
    a = ZelKeyText(a);
    b = ZelKeyText(b);
    const qsizetype n = std::min(a.size(), b.size());
    const auto [pa, pb] = std::mismatch(a.utf16(), a.utf16() + n, b.utf16());
    if (pa == a.utf16() + n)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    // UTF-16 units order as code points except surrogates against U+E000..U+FFFF: move the
    // surrogates above them.
    const auto rank = [](char16_t c) { return c >= 0xE000 ? c - 0x800 : (c >= 0xD800 ? c + 0x2000 : int(c)); };
    // Example: U+FFFD ranks 0xF7FD and the lead surrogate 0xD83D ranks 0xF83D, so the surrogate
    // pair sorts higher, as its code point does.
    return rank(*pa) < rank(*pb) ? -1 : 1;
}

TZelOrvaPersistent::TZelOrvaPersistent(QObject *owner)
{
    SetOwner(owner);
}

TZelOrvaPersistent::~TZelOrvaPersistent()
{
    // Clear runs the base FreeItem here: a subclass clears in its own destructor.
    Clear();
    SetOwner(nullptr);
}

void TZelOrvaPersistent::SetOwner(QObject *owner)
{
    // The cache leaves its old registry before it enters the new one. Setting the same registry
    // again therefore moves it to the end of the loading order.
    if (auto *registry = qobject_cast<TZelOrvaBase *>(m_owner))
        registry->RemoveCache(this);
    m_owner = owner;
    if (auto *registry = qobject_cast<TZelOrvaBase *>(m_owner))
        registry->AddCache(this);
}

void *TZelOrvaPersistent::GetItem(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw std::out_of_range("List index out of bounds");
    return m_items[index];
}

void *TZelOrvaPersistent::AddItem()
{
    void *item = nullptr;
    NewItem(item);
    if (item) {
        m_items.append(item);
        // Raised before the caller fills the item, so no lookup may run until the key is set: an
        // index built in between would keep the empty key.
        ++m_generation;
    }
    return item;
}

void TZelOrvaPersistent::DeleteItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    void *item = m_items[index];
    if (item)
        FreeItem(item);
    m_items.removeAt(index);
    ++m_generation;
}

void TZelOrvaPersistent::Clear()
{
    // From the end, so no removal shifts an item still to be visited.
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        DeleteItem(i);
}

void TZelOrvaPersistent::Reload()
{
    Clear();
    if (auto *registry = qobject_cast<TZelOrvaBase *>(m_owner))
        registry->ShowLoadStatus(this);
    Load();
}

void TZelOrvaPersistent::Assign(const TZelOrvaPersistent &source)
{
    if (&source == this)
        return;
    Clear();
    for (void *sourceItem : source.m_items) {
        void *item = AddItem();
        // The hook gets the list's own slot, so a pointer it replaces is replaced in the list too.
        if (item)
            CopyItem(m_items.last(), sourceItem);
    }
}

void TZelOrvaPersistent::CopyItem(void *&dest, void *const &)
{
    dest = nullptr;
}

void TZelOrvaPersistent::FreeItem(void *&item)
{
    item = nullptr;
}

void TZelOrvaPersistent::NewItem(void *&item)
{
    item = nullptr;
}

TZelOrvaBase::TZelOrvaBase(QObject *owner) : QObject(owner)
{
}

TZelOrvaBase::~TZelOrvaBase()
{
    Clear();
}

TZelOrvaPersistent *TZelOrvaBase::GetCache(int index) const
{
    return index >= 0 && index < m_caches.size() ? m_caches[index] : nullptr;
}

void TZelOrvaBase::AddCache(TZelOrvaPersistent *cache)
{
    if (cache && !m_caches.contains(cache))
        m_caches.append(cache);
}

void TZelOrvaBase::RemoveCache(TZelOrvaPersistent *cache)
{
    m_caches.removeAll(cache);
}

void TZelOrvaBase::Clear()
{
    // Each cache leaves the list as it is destroyed.
    while (!m_caches.isEmpty())
        delete m_caches.last();
}

void TZelOrvaBase::Assign(const TZelOrvaBase &source)
{
    if (&source == this)
        return;
    Clear();
    for (TZelOrvaPersistent *sourceCache : source.m_caches)
        sourceCache->CreateSame(this)->Assign(*sourceCache);
}

void TZelOrvaBase::LoadAll()
{
    // The loop walks a copy, so a cache registered during a reload does not disturb it, nor is it
    // reloaded in this round.
    for (TZelOrvaPersistent *cache : QList<TZelOrvaPersistent *>(m_caches))
        cache->Reload();
    AfterLoad();
}
