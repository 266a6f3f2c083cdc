#pragma once
// Where a scroll request moves a scroll bar of the document view. The bar keeps the classic
// range: Max is the extent + 1 and Page the client size while the extent exceeds the client,
// all 0 otherwise; the last position is Max - Page + 1. One line is one pixel.

enum class TZelScrollRequest { LineUp, LineDown, PageUp, PageDown, ThumbTrack, ThumbPosition, Top, Bottom };

struct TZelScrollBarState
{
    int Min = 0;
    int Max = 0;
    int Page = 0;
    int Position = 0;
};

// The bar's state for an extent shown in a client of the given size.
TZelScrollBarState ZelScrollBarFor(int extent, int client, int position);
// The new position; False when nothing is to happen (no range, or no move for a request other
// than a thumb request). A vertical thumb-position request steps a tenth of the client height
// toward the requested position.
bool ZelScrollTarget(const TZelScrollBarState &bar, TZelScrollRequest request, int requested, bool vertical,
                     int clientHeight, int &position);
