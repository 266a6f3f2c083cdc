/*
 * Converts between QDateTime and a day number counted from one epoch, working in local time with
 * the time of day as an unsigned fraction.
 */
#include "foundation/ZelDateTime.h"

#include <cmath>

namespace {
constexpr qint64 kMsecsPerDay = 24LL * 60 * 60 * 1000;

QDate epoch()
{
    return QDate(1899, 12, 30);
}
}

TDateTime ZelQDateTimeToDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0.0;
    const QDateTime local = value.toLocalTime();
    const double days = static_cast<double>(epoch().daysTo(local.date()));
    const double fraction = static_cast<double>(local.time().msecsSinceStartOfDay()) / kMsecsPerDay;
    // Before the epoch the fraction is subtracted, so 1899-12-28 18:00 (day -2, fraction 0.75)
    // becomes -2.75.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime ZelDateTimeToQDateTime(TDateTime value)
{
    double whole = 0;
    const double fraction = std::fabs(std::modf(value, &whole));
    qint64 days = static_cast<qint64>(whole);
    qint64 msecs = std::llround(fraction * kMsecsPerDay);
    // Rounding can reach a full day, which QTime cannot hold: 1.9999999999 becomes day 2, 00:00.
    if (msecs >= kMsecsPerDay) {
        msecs -= kMsecsPerDay;
        days += value < 0 ? -1 : 1;
    }
    return QDateTime(epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}
