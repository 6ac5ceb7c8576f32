#pragma once

#include "runtime/Clock.h"

namespace kolvex::test {

// A clock that always gives the same moment, so that sealing gives the same bytes every time.
class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalTime time) : time_(time) {}
    LocalTime now() const override { return time_; }

private:
    LocalTime time_;
};

} // namespace kolvex::test
