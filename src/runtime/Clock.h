#pragma once

#include <string>

namespace kolvex {

// A moment in local time, as the salt source needs it.
struct LocalTime {
    int day = 1;
    int month = 1;
    int year = 2000;
    float secondsSinceMidnight = 0.0f; // single precision, with its fraction
};

// Where the current local time comes from; tests put a fixed one in its place.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    LocalTime now() const override;
};

// The fixed text forms: the date as dd.mm.yyyy, the seconds as the shortest decimal text that
// reads back as the same single-precision number ("85634.53"). Independent of the locale.
std::string dateText(const LocalTime& time);
std::string secondsText(float seconds);

} // namespace kolvex
