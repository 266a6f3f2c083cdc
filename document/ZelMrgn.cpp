/*
 * Adds a colour to the four widths and reports changes of either through one callback.
 */
#include "document/ZelMrgn.h"

void TZelMargin::SetColor(int value)
{
    StoreValue(FColor, value);
}

void TZelMargin::Assign(const TZelMargin &source)
{
    // The count nests: AssignSides ends at 1 and stays silent, so only the EndAssign below
    // notifies.
    BeginAssign();
    SetColor(source.FColor);
    AssignSides(source);
    EndAssign();
}

bool TZelMargin::SameAs(const TZelMargin &other) const
{
    return FColor == other.FColor && SameSides(other);
}

void TZelMargin::Notify()
{
    if (OnChange)
        OnChange(this);
}
