#include "runtime/LineEnds.h"

// CPU families without a vector version: a byte at a time.
namespace kolvex {

std::size_t LineEndFinder::next(std::size_t i) noexcept {
    return tabs_ == Tabs::Found ? nextOf<Tabs::Found>(i) : nextOf<Tabs::Passed>(i);
}

template <LineEndFinder::Tabs tabs> std::size_t LineEndFinder::nextOf(std::size_t i) noexcept {
    return byBytes<tabs>(i);
}

} // namespace kolvex
