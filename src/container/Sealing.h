#pragma once

#include "container/Outcome.h"
#include "container/Progress.h"
#include "runtime/BlockRing.h"
#include "runtime/Clock.h"

#include <string>
#include <string_view>

namespace kolvex {

// Seals the file at path in place with the password (UTF-8), salted from the clock. Reports the
// content bytes done and stops when asked (Cancelled) through progress; works on that many
// threads (one: all on the calling thread).
[[nodiscard]] Outcome sealFile(const std::string& path, std::string_view password,
                               const Clock& clock, const Progress& progress = {},
                               unsigned threads = defaultThreads());

// Opens the sealed file at path in place with the password (UTF-8); progress and threads as for
// sealing.
[[nodiscard]] Outcome openSealedFile(const std::string& path, std::string_view password,
                                     const Progress& progress = {},
                                     unsigned threads = defaultThreads());

} // namespace kolvex
