#include "viewer/ZeroCodes.h"

#include <algorithm>

namespace kolvex {

namespace {

constexpr std::uint64_t kReplacedPrefix = 5000;

} // namespace

void replaceEarlyZeroCodes(std::uint64_t offset, char* data, std::size_t size) {
    if (offset >= kReplacedPrefix) {
        return;
    }
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kReplacedPrefix - offset));
    std::replace(data, data + count, '\0', '\1');
}

} // namespace kolvex
