#pragma once
// The inset between an edge and the content: of a page, or of a field inside its border.
#include "foundation/ZelClasses.h"

#include <functional>

class TZelPadding : public TZelPersistent
{
public:
    TZelPadding() = default;
    TZelPadding(const TZelPadding &) = delete;
    TZelPadding &operator=(const TZelPadding &) = delete;

    // Every side in 0.01 mm; negative values are allowed.
    int Bottom() const { return FBottom; }
    int Left() const { return FLeft; }
    int Right() const { return FRight; }
    int Top() const { return FTop; }
    void SetBottom(int value);
    void SetLeft(int value);
    void SetRight(int value);
    void SetTop(int value);

    // Copies the four sides with one notification.
    void Assign(const TZelPadding &source);
    bool SameAs(const TZelPadding &other) const;

    // Fires OnChange, except while an Assign is running.
    void Changed() override;

    std::function<void(TZelPadding *sender)> OnChange;

private:
    void Store(int &side, int value);

    int FBottom = 0;
    int FLeft = 0;
    int FRight = 0;
    int FTop = 0;
    int FAssigning = 0;
};
