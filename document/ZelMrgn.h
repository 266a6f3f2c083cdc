#pragma once
// The four border lines of a field: widths in 0.01 pt and one colour.
#include "foundation/ZelClasses.h"

#include <functional>

class TZelMargin : public TZelPersistent
{
public:
    TZelMargin() = default;
    TZelMargin(const TZelMargin &) = delete;
    TZelMargin &operator=(const TZelMargin &) = delete;

    // Line widths in 0.01 pt; negative values are ignored.
    int Bottom() const { return FBottom; }
    int Left() const { return FLeft; }
    int Right() const { return FRight; }
    int Top() const { return FTop; }
    void SetBottom(int value);
    void SetLeft(int value);
    void SetRight(int value);
    void SetTop(int value);
    // 0x00BBGGRR.
    int Color() const { return FColor; }
    void SetColor(int value);

    // Copies the widths and the colour with one notification.
    void Assign(const TZelMargin &source);
    bool SameAs(const TZelMargin &other) const;

    // Fires OnChange, except while an Assign is running.
    void Changed() override;

    std::function<void(TZelMargin *sender)> OnChange;

private:
    void StoreWidth(int &side, int value);

    int FBottom = 0;
    int FColor = 0;
    int FLeft = 0;
    int FRight = 0;
    int FTop = 0;
    int FAssigning = 0;
};
