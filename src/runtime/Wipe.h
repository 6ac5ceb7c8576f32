#pragma once

#include <memory>
#include <string>

namespace kolvex {

// Overwrites a text's bytes (its whole capacity) with zeros, in a way the compiler may not drop,
// and empties it. For passwords, digests, keys and plain content.
void wipe(std::string& text) noexcept;

// The text, moved into a copy that its owners share and that is wiped once the last of them lets
// it go (a password a work off the window's thread owns); what is left in text is wiped at once.
std::shared_ptr<std::string> sharedWiped(std::string&& text);

// Wipes the text it guards when the scope ends, on every path out of it.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& text) noexcept : text_(text) {}
    ~WipeOnExit() { wipe(text_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& text_;
};

} // namespace kolvex
