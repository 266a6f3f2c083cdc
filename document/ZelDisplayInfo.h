#pragma once
// What the document engine needs to know of the screen. Tests replace it so that
// layouts come out the same on every machine (96 pixels per inch).
#include <memory>

class TZelDisplayInfo
{
public:
    virtual ~TZelDisplayInfo() = default;
    // Pixels per inch of the screen documents are shown on; 96 without a screen.
    virtual int ScreenPixelsPerInch() const;
};

// The display information in force; never null.
TZelDisplayInfo &ZelDisplayInfo();
// Replaces it and returns the previous one; null restores the default.
std::unique_ptr<TZelDisplayInfo> SetZelDisplayInfo(std::unique_ptr<TZelDisplayInfo> info);

// Display information with a fixed resolution, for tests and off-screen work.
class TZelFixedDisplayInfo : public TZelDisplayInfo
{
public:
    explicit TZelFixedDisplayInfo(int pixelsPerInch) : m_pixelsPerInch(pixelsPerInch) {}
    int ScreenPixelsPerInch() const override { return m_pixelsPerInch; }

private:
    int m_pixelsPerInch;
};
