#pragma once
// Dates stored as numbers: days since 1899-12-30 00:00 local time, the time of day as the
// fraction. Before that day the whole part counts back while the fraction still counts
// forward (-1.25 is 1899-12-29 06:00).
#include <QDateTime>

using TDateTime = double;

// An invalid QDateTime gives 0.
TDateTime ZelQDateTimeToDateTime(const QDateTime &value);
// Rounded to the millisecond.
QDateTime ZelDateTimeToQDateTime(TDateTime value);
