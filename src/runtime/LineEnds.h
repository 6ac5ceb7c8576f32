#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace kolvex {

// CR and LF end a line; a CR LF is one line end, which a scan meets as a CR, then an LF.
constexpr bool isLineEnd(char c) noexcept {
    return c == '\r' || c == '\n';
}
constexpr bool isLineEnd(unsigned char code) noexcept {
    return isLineEnd(static_cast<char>(code));
}

// Finds the bytes of a text that end a line, and tabs too if asked, sixteen at a time where the
// CPU can: most bytes are neither, and lines are long. The last sixteen looked at are kept, so
// that a text dense with such bytes is not looked at again for each of them.
class LineEndFinder {
public:
    enum class Tabs { Passed, Found };

    LineEndFinder(const char* data, std::size_t size, Tabs tabs) noexcept
        : data_(data), size_(size), tabs_(tabs) {}

    // The first such byte from i on; size when there is none.
    std::size_t next(std::size_t i) noexcept {
        // Within the sixteen looked at last, from what was found then: inline, as a text of
        // nothing but line ends asks once for each byte.
        if (i - base_ < 16) {
            const unsigned rest = mask_ & (~0u << (i - base_));
            if (rest != 0) {
                return base_ + static_cast<std::size_t>(__builtin_ctz(rest));
            }
            i = base_ + 16;
        }
        return scan(i);
    }

private:
    // The CPU's own version, which keeps the sixteen bytes it stops in (base_, and mask_ of what
    // it found there).
    std::size_t scan(std::size_t i) noexcept;
    // A byte at a time, for what the CPU's version leaves.
    template <Tabs tabs> std::size_t byBytes(std::size_t i) const noexcept {
        while (i < size_ && !isLineEnd(data_[i]) && (tabs == Tabs::Passed || data_[i] != '\t')) {
            ++i;
        }
        return i;
    }

    const char* data_;
    std::size_t size_;
    Tabs tabs_;
    std::size_t base_ = SIZE_MAX - 16;
    unsigned mask_ = 0;
};

// Where the first CR or LF stands among the n characters at text, n if none does.
inline std::size_t firstLineEnd(const char* text, std::size_t n) noexcept {
    return LineEndFinder(text, n, LineEndFinder::Tabs::Passed).next(0);
}

} // namespace kolvex
