#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kolvex {

class HeldText;
class ViewedFile;

// Finds a text of Windows-1251 codes in a viewed file's text without holding the file: it reads
// pieces that overlap by the text's length less one, so that a match across two pieces is found.
class ByteSearch {
public:
    enum class Case { Exact, Ignored };

    ByteSearch(std::string codes, Case letterCase);

    // The first match that starts in [from, to); nothing when there is none, or when the file
    // changed or could not be read before one was found.
    std::optional<std::uint64_t> next(const ViewedFile& file, std::uint64_t from,
                                      std::uint64_t to) const;
    // The last match that starts in [from, to).
    std::optional<std::uint64_t> previous(const ViewedFile& file, std::uint64_t from,
                                          std::uint64_t to) const;

    // The same in what a file held, run by run.
    std::optional<std::uint64_t> next(const HeldText& text, std::uint64_t from,
                                      std::uint64_t to) const;
    std::optional<std::uint64_t> previous(const HeldText& text, std::uint64_t from,
                                          std::uint64_t to) const;

    std::size_t length() const { return codes_.size(); }

private:
    // Text: what gives size() and read() as ViewedFile does.
    template <typename Text>
    std::optional<std::uint64_t> nextIn(const Text& text, std::uint64_t from,
                                        std::uint64_t to) const;
    template <typename Text>
    std::optional<std::uint64_t> previousIn(const Text& text, std::uint64_t from,
                                            std::uint64_t to) const;
    template <typename Text>
    std::size_t readFolded(const Text& text, std::uint64_t offset, char* out,
                           std::size_t count) const;

    std::string codes_;
    bool folded_;
    std::array<unsigned char, 256> fold_{};
};

} // namespace kolvex
