/*
 * Makes, recognises and claims the hidden names that stand beside a file. hiddenName builds a
 * candidate, claimHiddenName hands candidates to the caller's operation until one is free, and the
 * two tests recognise such names later. Making and recognising must cut and join the name alike,
 * or files left behind would not be found.
 */
#include "files/HiddenName.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <unistd.h>

namespace kolvex {
namespace {

// ".<name>.kolvex-XXXXXX" within the longest name a folder may hold.
constexpr std::string_view kHiddenSuffix = ".kolvex-";
constexpr std::size_t kRandomLetters = 6;
// With a NAME_MAX of 255 this is 255 - 1 - 8 - 6 = 240 bytes of the file's name; the rest is cut
// off.
constexpr std::size_t kMaxNameInHiddenName = NAME_MAX - 1 - kHiddenSuffix.size() - kRandomLetters;

constexpr int kNameAttempts = 100;

// The cast matters: isalnum is undefined for negative char values.
bool randomLetters(std::string_view letters) {
    return letters.size() == kRandomLetters &&
           std::all_of(letters.begin(), letters.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

// It needs no secrecy, only to differ from names already there; a clash just means another try.
// Made from the clock, the process and a count, so that making it opens no file.
std::string hiddenName(const std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Operations on several threads make names at once.
    static std::atomic<std::uint64_t> count = 0;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // The count makes two calls differ even within one clock tick.
    std::uint64_t bits = static_cast<std::uint64_t>(ticks) ^
                         (static_cast<std::uint64_t>(::getpid()) << 40) ^
                         ((count.fetch_add(1) + 1) * 0x9e3779b97f4a7c15ULL);
    std::string result = "." + name.substr(0, kMaxNameInHiddenName);
    result += kHiddenSuffix;
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        // sizeof counts the closing NUL, hence 62 letters. Digits come lowest first: bits of 125
        // would give B, C, then four A.
        result += kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return result;
}

bool isHiddenName(std::string_view entry, const std::string& name) {
    const std::string start =
        "." + name.substr(0, kMaxNameInHiddenName) + std::string(kHiddenSuffix);
    return entry.starts_with(start) && randomLetters(entry.substr(start.size()));
}

bool hasHiddenNameShape(std::string_view entry) {
    // The min keeps this from wrapping: an entry of 3 bytes gives 0, not a huge position.
    const std::size_t suffix = entry.size() - std::min(entry.size(), kRandomLetters);
    return entry.starts_with('.') && entry.substr(0, suffix).ends_with(kHiddenSuffix) &&
           randomLetters(entry.substr(suffix));
}

std::string shownName(int folder, const std::string& name) {
    std::string path(PATH_MAX, '\0');
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t size = ::readlink(self.c_str(), path.data(), path.size());
    // readlink adds no NUL, so its result is also the path's length.
    if (size <= 0) {
        return name;
    }
    path.resize(static_cast<std::size_t>(size));
    return path == "/" ? "/" + name : path + "/" + name;
}

std::string claimHiddenName(const std::string& name, FileError::Step step, const std::string& path,
                            const std::function<bool(const std::string&)>& make) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = hiddenName(name);
        if (make(candidate)) {
            return candidate;
        }
        // make must leave errno as its failing call set it, since only EEXIST leads to another
        // try.
        if (errno != EEXIST) {
            throw FileError(step, path, errno);
        }
    }
    throw FileError(step, path, EEXIST);
}

} // namespace kolvex
