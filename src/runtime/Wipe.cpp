#include "runtime/Wipe.h"

#include <string.h>
#include <utility>

namespace kolvex {

void wipe(std::string& text) noexcept {
    // Capacity, not size: bytes beyond the size may still hold an earlier, longer content.
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

std::shared_ptr<std::string> sharedWiped(std::string&& text) {
    std::shared_ptr<std::string> shared(new std::string(std::move(text)), [](std::string* held) {
        wipe(*held);
        delete held; // NOLINT(cppcoreguidelines-owning-memory): the deleter of a shared_ptr
    });
    wipe(text);
    return shared;
}

} // namespace kolvex
