#include "document/ZelMrgn.h"

void TZelMargin::StoreWidth(int &side, int value)
{
    if (value < 0 || side == value)
        return;
    side = value;
    Changed();
}

void TZelMargin::SetBottom(int value)
{
    StoreWidth(FBottom, value);
}

void TZelMargin::SetLeft(int value)
{
    StoreWidth(FLeft, value);
}

void TZelMargin::SetRight(int value)
{
    StoreWidth(FRight, value);
}

void TZelMargin::SetTop(int value)
{
    StoreWidth(FTop, value);
}

void TZelMargin::SetColor(int value)
{
    if (FColor == value)
        return;
    FColor = value;
    Changed();
}

void TZelMargin::Assign(const TZelMargin &source)
{
    ++FAssigning;
    SetBottom(source.FBottom);
    SetColor(source.FColor);
    SetLeft(source.FLeft);
    SetRight(source.FRight);
    SetTop(source.FTop);
    --FAssigning;
    Changed();
}

bool TZelMargin::SameAs(const TZelMargin &other) const
{
    return FBottom == other.FBottom && FColor == other.FColor && FLeft == other.FLeft && FRight == other.FRight
           && FTop == other.FTop;
}

void TZelMargin::Changed()
{
    if (FAssigning == 0 && OnChange)
        OnChange(this);
}
