#pragma once
// Pins the screen resolution the document engine sees for the life of a test.
#include "document/ZelDisplayInfo.h"

class TZelDisplayScope
{
public:
    explicit TZelDisplayScope(int pixelsPerInch = 96)
        : m_previous(SetZelDisplayInfo(std::make_unique<TZelFixedDisplayInfo>(pixelsPerInch)))
    {
    }
    ~TZelDisplayScope() { SetZelDisplayInfo(std::move(m_previous)); }
    TZelDisplayScope(const TZelDisplayScope &) = delete;
    TZelDisplayScope &operator=(const TZelDisplayScope &) = delete;

private:
    std::unique_ptr<TZelDisplayInfo> m_previous;
};
