#pragma once

#include "cipher/Armour.h"
#include "files/InputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvex {

// A sealed file: the header line (signature, salt digest, password check digest), then the
// armoured body in lines of 70 characters, every line ended by CR LF: the armour unit's lines.
inline constexpr std::string_view kSignature = "[Kolvex]";
inline constexpr std::size_t kDigestLength = 8;
inline constexpr std::size_t kHeaderLength = 24;
inline constexpr std::size_t kLineWidth = armour::kUnitLineWidth;
inline constexpr std::string_view kLineEnd = armour::kUnitLineEnd;

// Where the password check digest stands in the header (0-based).
inline constexpr std::size_t kCheckDigestOffset = 16;

// Signature, salt digest and password check digest: the header line and the body's key.
std::string composeHeader(std::string_view saltDigest, std::string_view checkDigest);

// The size of the sealed file that a content of contentSize bytes becomes.
std::uint64_t sealedFileSize(std::uint64_t contentSize);

// The number of content bytes that a body of bodyLength armour characters stands for.
std::uint64_t contentSize(std::uint64_t bodyLength);

// The body length of a sealed file of that size in lines of 70 characters: what opening's
// progress counts towards, exact for every file that sealing wrote.
std::uint64_t bodyLengthOfSize(std::uint64_t fileSize);

// Whether the file begins with the signature, from its first 8 bytes. Throws FileError when it
// cannot be read.
bool beginsWithSignature(const InputFile& file);

// Whether the file begins with the signature. Reads at most its first 8 bytes; a file that is
// shorter, missing, not a regular file or unreadable is not sealed. Never throws.
bool isSealed(const std::string& path);

} // namespace kolvex
