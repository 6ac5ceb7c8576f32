#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kolvex {

// A copy of what a viewed file holds of its text, for a search off the window's thread once the
// file can no longer be read: runs of adjacent blocks, in file order.
class HeldText {
public:
    struct Run {
        std::uint64_t offset = 0;
        std::string bytes;
        std::uint64_t end() const { return offset + bytes.size(); }
    };

    HeldText(std::uint64_t size, std::vector<Run> runs);

    // The file's size, as ViewedFile::size().
    std::uint64_t size() const noexcept { return size_; }
    const std::vector<Run>& runs() const noexcept { return runs_; }
    // As ViewedFile::read, within the run that holds offset: fewer at its end, none outside one.
    std::size_t read(std::uint64_t offset, char* out, std::size_t count) const;
    // Whether the runs hold the whole text.
    bool whole() const noexcept;

private:
    std::uint64_t size_;
    std::vector<Run> runs_;
};

} // namespace kolvex
