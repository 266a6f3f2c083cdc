#pragma once
// The four border lines of a field: widths in 0.01 pt and one colour.
#include "document/ZelSides.h"

#include <functional>

// Line widths in 0.01 pt; negative values are ignored.
class TZelMargin : public TZelSides
{
public:
    TZelMargin() : TZelSides(false) {}

    // 0x00BBGGRR.
    int Color() const { return FColor; }
    void SetColor(int value);

    // Copies the widths and the colour with one notification.
    void Assign(const TZelMargin &source);
    bool SameAs(const TZelMargin &other) const;

    std::function<void(TZelMargin *sender)> OnChange;

protected:
    void Notify() override;

private:
    int FColor = 0;
};
