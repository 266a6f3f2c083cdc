#pragma once
// The recycle bin as a whole: destroys or restores every document and object in it whose type
// the employee may edit. Each item is handled in a transaction of its own, so the whole is not
// atomic; items of other types stay untouched.
#include "data/ZelDBStatements.h"
#include "foundation/ZelException.h"

class TZelOrvaTypes;

// A destroy of an item that is not in the recycle bin (another copy restored it meanwhile).
class TZelNotInBinError : public TZelException
{
public:
    using TZelException::TZelException;
};

class TZelDBRecyclebin : public TZelDBStatements
{
public:
    using TZelDBStatements::TZelDBStatements;

    // False, doing nothing, before the data layer root exists (or without a types cache).
    bool EmptyRecycleBin() const;
    bool RestoreAll() const;
    // The same against a given types cache.
    bool EmptyRecycleBin(const TZelOrvaTypes &types) const;
    bool RestoreAll(const TZelOrvaTypes &types) const;

private:
    bool walk(const TZelOrvaTypes &types, bool destroy) const;
};
