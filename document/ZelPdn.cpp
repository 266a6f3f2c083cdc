/*
 * Hands the change notification of the four insets to the owner's callback, when one is set.
 */
#include "document/ZelPdn.h"

void TZelPadding::Notify()
{
    if (OnChange)
        OnChange(this);
}
