#pragma once
// The inset between an edge and the content: of a page, or of a field inside its border.
#include "document/ZelSides.h"

#include <functional>

// Every side in 0.01 mm; negative values are allowed.
class TZelPadding : public TZelSides
{
public:
    TZelPadding() : TZelSides(true) {}

    // Copies the four sides with one notification.
    void Assign(const TZelPadding &source) { AssignSides(source); }
    bool SameAs(const TZelPadding &other) const { return SameSides(other); }

    std::function<void(TZelPadding *sender)> OnChange;

protected:
    void Notify() override;
};
