#pragma once

#include "support/FixedClock.h"

#include <string>

namespace kolvex::test {

// The password and the moment that the fault driver seals and opens with: the same content
// always seals to the same bytes.
inline const std::string kDriverPassword = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";

inline const FixedClock kDriverClock({21, 12, 2026, 85634.53f});

} // namespace kolvex::test
