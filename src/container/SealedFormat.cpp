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
