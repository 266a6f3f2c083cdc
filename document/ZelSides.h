#pragma once
// Four side values with one change notification, shared by the border lines and the insets.
#include "foundation/ZelClasses.h"

class TZelSides : public TZelPersistent
{
public:
    TZelSides(const TZelSides &) = delete;
    TZelSides &operator=(const TZelSides &) = delete;

    int Bottom() const { return FBottom; }
    int Left() const { return FLeft; }
    int Right() const { return FRight; }
    int Top() const { return FTop; }
    void SetBottom(int value);
    void SetLeft(int value);
    void SetRight(int value);
    void SetTop(int value);

    // Calls Notify, except while an Assign is running.
    void Changed() override;

protected:
    explicit TZelSides(bool allowNegative) : FAllowNegative(allowNegative) {}

    // Between these two every change stays silent; EndAssign then notifies once.
    void BeginAssign() { ++FAssigning; }
    void EndAssign();
    void AssignSides(const TZelSides &source);
    bool SameSides(const TZelSides &other) const;
    // Stores value into field and reports a change if it differs.
    void StoreValue(int &field, int value);

    virtual void Notify() = 0;

private:
    void StoreSide(int &side, int value);

    const bool FAllowNegative;
    int FBottom = 0;
    int FLeft = 0;
    int FRight = 0;
    int FTop = 0;
    int FAssigning = 0;
};
