#pragma once
// A base for classes of which one instance lives at a time: acquiring the class yields the living
// instance of it (or of a class derived from it) and counts a reference; the instance is
// constructed at the first acquisition and destroyed at the release of the last reference. At
// program end the instances still alive are destroyed, the last registered first.
#include <memory>
#include <typeinfo>

class TZelSingleton
{
public:
    virtual ~TZelSingleton() = default;
    TZelSingleton(const TZelSingleton &) = delete;
    TZelSingleton &operator=(const TZelSingleton &) = delete;

protected:
    TZelSingleton() = default;
};

namespace ZelSingletonDetail {
using Match = bool (*)(const TZelSingleton *);
using Make = TZelSingleton *(*)();
TZelSingleton *Acquire(Match match, Make make);
}

template <typename T>
T *ZelSingletonAcquire()
{
    static_assert(std::is_base_of_v<TZelSingleton, T>);
    return static_cast<T *>(ZelSingletonDetail::Acquire(
        [](const TZelSingleton *s) { return dynamic_cast<const T *>(s) != nullptr; },
        []() -> TZelSingleton * { return new T(); }));
}
// Drops one reference; the last one destroys the instance. Null does nothing.
void ZelSingletonRelease(TZelSingleton *instance);

// Holds one reference for its lifetime: constructing it yields the living instance.
template <typename T>
class TZelSingletonRef
{
public:
    TZelSingletonRef() : m_instance(ZelSingletonAcquire<T>()) {}
    ~TZelSingletonRef() { ZelSingletonRelease(m_instance); }
    TZelSingletonRef(const TZelSingletonRef &) = delete;
    TZelSingletonRef &operator=(const TZelSingletonRef &) = delete;

    T *get() const { return m_instance; }
    T *operator->() const { return m_instance; }
    T &operator*() const { return *m_instance; }

private:
    T *m_instance;
};
