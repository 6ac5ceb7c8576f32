/*
 * Compares the date and seconds texts with exact strings, but the system clock only with ranges,
 * since its reading changes from run to run.
 */
#include "runtime/Clock.h"

#include <gtest/gtest.h>

namespace kolvex {
namespace {

TEST(Clock, FixedTextForms) {
    LocalTime t;
    t.day = 1;
    t.month = 2;
    t.year = 2026;
    EXPECT_EQ(dateText(t), "01.02.2026");
    t.day = 21;
    t.month = 12;
    EXPECT_EQ(dateText(t), "21.12.2026");
    // Floats of this size step by 1/128, so the argument is really 85634.53125; the text must stop
    // at two decimals.
    EXPECT_EQ(secondsText(85634.53f), "85634.53");
    EXPECT_EQ(secondsText(0.0f), "0");
    EXPECT_EQ(secondsText(0.5f), "0.5");
}

TEST(Clock, SystemClockGivesAPlausibleLocalTime) {
    const LocalTime now = SystemClock().now();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_GE(now.secondsSinceMidnight, 0.0f);
    EXPECT_LT(now.secondsSinceMidnight, 86401.0f);
}

} // namespace
} // namespace kolvex
