#pragma once
#include <cmath>

// Rounds halves to the even neighbour (2.5 -> 2, 3.5 -> 4), as the stored layouts expect.
// std::nearbyint follows the current rounding mode, which the program never changes from
// the default round-to-nearest-even.
inline int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}
