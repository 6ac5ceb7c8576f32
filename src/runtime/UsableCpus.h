#pragma once

#include <optional>
#include <string_view>

namespace kolvex {

// How many CPUs this process can keep busy at once: those its affinity mask lets it run on
// (`taskset`, a container's cpuset), fewer where its control group's CPU quota allows less time
// than that. At least 1. Never throws: it sizes the work, which reports memory running out.
unsigned usableCpus() noexcept;

// The CPUs' worth of time that a control group's "cpu.max" ("<quota> <period>", or "max <period>"
// for none) allows, rounded up; nothing when it sets no limit or cannot be read.
std::optional<unsigned> cpusOfQuota(std::string_view cpuMax);

} // namespace kolvex
