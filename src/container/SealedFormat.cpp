#include "container/SealedFormat.h"

#include "runtime/FileError.h"
#include "runtime/InputFile.h"

#include <algorithm>

namespace kolvex {

std::string composeHeader(std::string_view saltDigest, std::string_view checkDigest) {
    std::string header;
    header.reserve(kHeaderLength);
    header.append(kSignature).append(saltDigest).append(checkDigest);
    return header;
}

std::uint64_t sealedFileSize(std::uint64_t contentSize) {
    const std::uint64_t body = contentSize + (contentSize + 2) / 3;
    const std::uint64_t lines = std::max<std::uint64_t>(1, (body + kLineWidth - 1) / kLineWidth);
    return kHeaderLength + kLineEnd.size() + body + kLineEnd.size() * lines;
}

std::uint64_t contentSize(std::uint64_t bodyLength) {
    return bodyLength - (bodyLength + 3) / 4;
}

bool isArmour(std::string_view text) {
    // Whole blocks without an early exit, so that the compiler checks many characters at once.
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    for (; i + kBlock <= text.size(); i += kBlock) {
        unsigned outside = 0;
        for (std::size_t j = 0; j < kBlock; ++j) {
            outside |= static_cast<unsigned>(!isArmour(text[i + j]));
        }
        if (outside != 0) {
            return false;
        }
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                       [](char c) { return isArmour(c); });
}

bool isSealed(const std::string& path) {
    try {
        InputFile file(path);
        char start[kSignature.size()];
        const std::size_t got = file.read(start, sizeof start);
        return got == sizeof start && std::string_view(start, got) == kSignature;
    } catch (const FileError&) {
        return false;
    }
}

} // namespace kolvex
