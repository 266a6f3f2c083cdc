/*
 * Keeps one process-wide list of the living instances with their reference counts. Acquiring
 * searches it under the lock and makes an instance only when none matches; releasing counts down
 * and deletes at zero.
 */
#include "foundation/ZelSingleton.h"

#include <mutex>
#include <vector>

namespace {
struct TEntry
{
    TZelSingleton *instance;
    int count;
};

class TRegistry
{
public:
    ~TRegistry()
    {
        while (!entries.empty()) {
            TZelSingleton *last = entries.back().instance;
            entries.pop_back();
            delete last;
        }
    }

    std::recursive_mutex lock;
    std::vector<TEntry> entries;
};

TRegistry &registry()
{
    static TRegistry instance;
    return instance;
}
}

TZelSingleton *ZelSingletonDetail::Acquire(Match match, Make make)
{
    TRegistry &r = registry();
    // Recursive: a constructor may itself acquire another singleton.
    std::lock_guard guard(r.lock);
    for (TEntry &e : r.entries) {
        if (match(e.instance)) {
            ++e.count;
            return e.instance;
        }
    }
    TZelSingleton *created = make();
    // Pushed only after make() returns, so a singleton acquired in the constructor stands earlier
    // in the list and, at program end, outlives the one that needed it.
    r.entries.push_back({created, 1});
    return created;
}

void ZelSingletonRelease(TZelSingleton *instance)
{
    if (!instance)
        return;
    TRegistry &r = registry();
    TZelSingleton *doomed = nullptr;
    {
        std::lock_guard guard(r.lock);
        for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
            if (it->instance == instance) {
                if (--it->count == 0) {
                    doomed = instance;
                    r.entries.erase(it);
                }
                break;
            }
        }
    }
    // Deleted after the lock is given back, so a long destructor does not hold up other threads.
    delete doomed;
}
