#include "format/SealedFormat.h"

#include "cipher/Armour.h"
#include "files/FileError.h"
#include "files/InputFile.h"

#include <algorithm>

namespace kolvex {

std::string composeHeader(std::string_view saltDigest, std::string_view checkDigest) {
    std::string header;
    header.reserve(kHeaderLength);
    header.append(kSignature).append(saltDigest).append(checkDigest);
    return header;
}

std::uint64_t sealedFileSize(std::uint64_t contentSize) {
    const std::uint64_t body = armour::stretchedLength(contentSize);
    const std::uint64_t lines = std::max<std::uint64_t>(1, (body + kLineWidth - 1) / kLineWidth);
    return kHeaderLength + kLineEnd.size() + body + kLineEnd.size() * lines;
}

std::uint64_t contentSize(std::uint64_t bodyLength) {
    return armour::shrunkLength(bodyLength);
}

std::uint64_t bodyLengthOfSize(std::uint64_t fileSize) {
    const std::uint64_t afterHeader =
        fileSize - std::min(fileSize, kHeaderLength + kLineEnd.size());
    const std::uint64_t lineLength = kLineWidth + kLineEnd.size();
    const std::uint64_t lines = (afterHeader + lineLength - 1) / lineLength;
    return afterHeader - std::min(afterHeader, kLineEnd.size() * lines);
}

bool beginsWithSignature(const InputFile& file) {
    char start[kSignature.size()];
    const std::size_t got = file.readAt(0, start, sizeof start);
    return std::string_view(start, got) == kSignature;
}

bool isSealed(const std::string& path) {
    try {
        return beginsWithSignature(InputFile(path));
    } catch (const FileError&) {
        return false;
    }
}

} // namespace kolvex
