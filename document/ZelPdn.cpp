#include "document/ZelPdn.h"

void TZelPadding::Store(int &side, int value)
{
    if (side == value)
        return;
    side = value;
    Changed();
}

void TZelPadding::SetBottom(int value)
{
    Store(FBottom, value);
}

void TZelPadding::SetLeft(int value)
{
    Store(FLeft, value);
}

void TZelPadding::SetRight(int value)
{
    Store(FRight, value);
}

void TZelPadding::SetTop(int value)
{
    Store(FTop, value);
}

void TZelPadding::Assign(const TZelPadding &source)
{
    ++FAssigning;
    SetBottom(source.FBottom);
    SetLeft(source.FLeft);
    SetRight(source.FRight);
    SetTop(source.FTop);
    --FAssigning;
    Changed();
}

bool TZelPadding::SameAs(const TZelPadding &other) const
{
    return FBottom == other.FBottom && FLeft == other.FLeft && FRight == other.FRight && FTop == other.FTop;
}

void TZelPadding::Changed()
{
    if (FAssigning == 0 && OnChange)
        OnChange(this);
}
