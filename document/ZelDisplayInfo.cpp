/*
 * Holds the single display-information object of the process, created with the default class on
 * first use, hands it out by reference, and lets a caller swap it and keep the one that was in
 * force.
 */
#include "document/ZelDisplayInfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
constexpr int DefaultPixelsPerInch = 96;

std::unique_ptr<TZelDisplayInfo> &current()
{
    static std::unique_ptr<TZelDisplayInfo> info = std::make_unique<TZelDisplayInfo>();
    return info;
}
} // namespace

int TZelDisplayInfo::ScreenPixelsPerInch() const
{
    // Without a QGuiApplication, as in a console program, there is no screen to ask.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return DefaultPixelsPerInch;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return DefaultPixelsPerInch;
    const int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
    return dpi > 0 ? dpi : DefaultPixelsPerInch;
}

TZelDisplayInfo &ZelDisplayInfo()
{
    return *current();
}

std::unique_ptr<TZelDisplayInfo> SetZelDisplayInfo(std::unique_ptr<TZelDisplayInfo> info)
{
    std::unique_ptr<TZelDisplayInfo> previous = std::move(current());
    current() = info ? std::move(info) : std::make_unique<TZelDisplayInfo>();
    return previous;
}
