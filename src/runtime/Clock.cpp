/*
 * Turns the system's real-time clock into local calendar fields plus seconds since midnight, and
 * formats the date and the seconds separately.
 */
#include "runtime/Clock.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace kolvex {

LocalTime SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    LocalTime time;
    time.day = local.tm_mday;
    time.month = local.tm_mon + 1;
    time.year = local.tm_year + 1900;
    // Summed in double so that rounding to single precision happens once, at the end: 23:47:14.53
    // gives 82800 + 2820 + 14.53 = 85634.53.
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                           static_cast<double>(ts.tv_nsec) / 1e9;
    time.secondsSinceMidnight = static_cast<float>(seconds);
    return time;
}

std::string dateText(const LocalTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", time.day, time.month, time.year);
    return text;
}

std::string secondsText(float seconds) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, seconds);
    // to_chars writes no terminator, so the text ends at result.ptr.
    return std::string(text, result.ptr);
}

} // namespace kolvex
