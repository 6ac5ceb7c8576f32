#include "runtime/LineEnds.h"

// CPU families without a vector version: a byte at a time.
namespace kolvex {

std::size_t LineEndFinder::scan(std::size_t i) noexcept {
    return tabs_ == Tabs::Found ? byBytes<Tabs::Found>(i) : byBytes<Tabs::Passed>(i);
}

} // namespace kolvex
