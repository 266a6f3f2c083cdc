/*
 * Checks the conversion between day numbers, counted from 30 December 1899, and QDateTime in both
 * directions.
 */
#include "foundation/ZelDateTime.h"

#include <gtest/gtest.h>

TEST(ZelDateTime, ConvertsBothWaysAroundTheEpoch)
{
    // The fraction is a time of day that runs forward even below zero: -1.25 is day -1, 29
    // December, plus a quarter of a day, 6:00.
    struct Case
    {
        double value;
        QDateTime moment;
    } cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {1.5, QDateTime(QDate(1899, 12, 31), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {45000.75, QDateTime(QDate(2023, 3, 15), QTime(18, 0))},
        {36526.0, QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZelDateTimeToQDateTime(c.value), c.moment) << c.value;
        EXPECT_DOUBLE_EQ(ZelQDateTimeToDateTime(c.moment), c.value) << c.value;
    }
    EXPECT_EQ(ZelQDateTimeToDateTime(QDateTime()), 0.0);
    // A fraction a hair short of midnight rounds into the next day, not to 24:00.
    EXPECT_EQ(ZelDateTimeToQDateTime(1.9999999999), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
}
