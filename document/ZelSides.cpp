/*
 * Stores four side values and turns their changes into Notify calls. The setters share one store
 * path that drops equal values, and a counter holds notifications back until the outermost
 * assignment ends.
 */
#include "document/ZelSides.h"

void TZelSides::StoreValue(int &field, int value)
{
    if (field == value)
        return;
    field = value;
    Changed();
}

void TZelSides::StoreSide(int &side, int value)
{
    // A refused negative keeps the old value, and nobody is notified.
    if (value < 0 && !FAllowNegative)
        return;
    StoreValue(side, value);
}

void TZelSides::SetBottom(int value)
{
    StoreSide(FBottom, value);
}

void TZelSides::SetLeft(int value)
{
    StoreSide(FLeft, value);
}

void TZelSides::SetRight(int value)
{
    StoreSide(FRight, value);
}

void TZelSides::SetTop(int value)
{
    StoreSide(FTop, value);
}

void TZelSides::EndAssign()
{
    --FAssigning;
    // Runs even when no value differed, so assigning equal sides still notifies once.
    Changed();
}

void TZelSides::AssignSides(const TZelSides &source)
{
    BeginAssign();
    SetBottom(source.FBottom);
    SetLeft(source.FLeft);
    SetRight(source.FRight);
    SetTop(source.FTop);
    EndAssign();
}

bool TZelSides::SameSides(const TZelSides &other) const
{
    return FBottom == other.FBottom && FLeft == other.FLeft && FRight == other.FRight && FTop == other.FTop;
}

void TZelSides::Changed()
{
    if (FAssigning == 0)
        Notify();
}
