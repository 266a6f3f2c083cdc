// The scroll arithmetic of the document view.
#include "document/ZelDocScroll.h"

#include <algorithm>

// Turns the size of the content and of the view into a scroll bar state, and a scroll request
// against that state into a new position. With an extent of 1000 and a client of 300, Max is 1001
// and Page 300, so the last position is 702. A Max of 0 stands for a bar with nothing to scroll,
// and the second function refuses it first.
TZelScrollBarState ZelScrollBarFor(int extent, int client, int position)
{
    TZelScrollBarState bar;
    if (client < extent) {
        bar.Max = extent + 1;
        bar.Page = client;
    }
    bar.Position = position;
    return bar;
}

bool ZelScrollTarget(const TZelScrollBarState &bar, TZelScrollRequest request, int requested, bool vertical,
                     int clientHeight, int &position)
{
    if (bar.Max == 0)
        return false;
    const int limit = bar.Max - bar.Page + 1;
    const int old = bar.Position;
    int target = old;
    switch (request) {
    case TZelScrollRequest::LineUp:
        target = std::max(bar.Min, old - 1);
        break;
    case TZelScrollRequest::LineDown:
        target = std::min(limit, old + 1);
        break;
    case TZelScrollRequest::PageUp:
        target = std::max(0, old - bar.Page);
        break;
    case TZelScrollRequest::PageDown:
        target = std::min(limit, old + bar.Page);
        break;
    case TZelScrollRequest::ThumbTrack:
        target = requested;
        break;
    case TZelScrollRequest::Top:
        target = bar.Min;
        break;
    case TZelScrollRequest::Bottom:
        target = limit;
        break;
    case TZelScrollRequest::ThumbPosition:
        if (vertical && requested != old) {
            // The lower bound of 1 keeps a view under 10 pixels high moving. With a height of 300
            // the step is 30: from 100 toward 500 gives 130, toward 110 gives 110.
            const int step = std::max(1, clientHeight / 10);
            target = requested > old ? std::min(requested, old + step) : std::max(requested, old - step);
        } else {
            target = requested;
        }
        target = std::max(0, std::min(limit, target));
        break;
    }
    const bool thumb = request == TZelScrollRequest::ThumbTrack || request == TZelScrollRequest::ThumbPosition;
    if (target == old && !thumb)
        return false;
    position = target;
    return true;
}
