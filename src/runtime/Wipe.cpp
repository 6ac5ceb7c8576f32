#include "runtime/Wipe.h"

#include <string.h>

namespace kolvex {

void wipe(std::string& text) noexcept {
    // Capacity, not size: bytes beyond the size may still hold an earlier, longer content.
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace kolvex
