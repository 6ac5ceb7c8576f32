#include "container/Sealing.h"

#include "cipher/Cipher.h"
#include "container/Hash.h"
#include "container/SealedFormat.h"
#include "container/SealedReader.h"
#include "container/SealedWriter.h"
#include "runtime/CodePage.h"
#include "runtime/InputFile.h"
#include "runtime/SafeReplacement.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace kolvex {
namespace {

// Chunks of whole armour groups (3 codes, 4 characters), so that passing the content through
// the cipher piece by piece gives exactly what one pass over the whole text would.
constexpr std::size_t kGroups = 1 << 14;
constexpr std::size_t kContentChunk = 3 * kGroups;
constexpr std::size_t kBodyChunk = 4 * kGroups;

// The outcome that refuses a replacement, nothing when it may go ahead.
std::optional<Outcome> refusal(SafeReplacement::Check check) {
    switch (check) {
    case SafeReplacement::Check::Ok:
        return std::nullopt;
    case SafeReplacement::Check::NotWritable:
        return Outcome::NotWritable;
    case SafeReplacement::Check::HardLinked:
        return Outcome::HardLinked;
    case SafeReplacement::Check::NoSpace:
        return Outcome::NoSpace;
    }
    return Outcome::NotWritable;
}

Outcome committed(SafeReplacement& replacement) {
    return replacement.commit() ? Outcome::Done : Outcome::DoneNotDurable;
}

// The password check digest of a salt digest and the password codes.
std::string checkDigest(std::string_view saltDigest, std::string_view codes) {
    std::string input;
    WipeOnExit wipeInput(input);
    input.reserve(saltDigest.size() + codes.size());
    input.append(saltDigest).append(codes);
    return Hash(input);
}

} // namespace

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return "Done";
    case Outcome::DoneNotDurable:
        return "DoneNotDurable";
    case Outcome::WrongPassword:
        return "WrongPassword";
    case Outcome::Damaged:
        return "Damaged";
    case Outcome::PasswordNotEncodable:
        return "PasswordNotEncodable";
    case Outcome::NotWritable:
        return "NotWritable";
    case Outcome::HardLinked:
        return "HardLinked";
    case Outcome::NoSpace:
        return "NoSpace";
    }
    return "unknown";
}

Outcome sealFile(const std::string& path, std::string_view password, const Clock& clock) {
    std::optional<std::string> codes = toWindows1251(password);
    if (!codes) {
        return Outcome::PasswordNotEncodable;
    }
    WipeOnExit wipeCodes(*codes);

    InputFile content(path);
    SafeReplacement replacement(path);
    if (const auto refused = refusal(replacement.check(sealedFileSize(content.size())))) {
        return *refused;
    }

    const LocalTime now = clock.now();
    std::string saltDigest = Hash(dateText(now) + secondsText(now.secondsSinceMidnight));
    WipeOnExit wipeSalt(saltDigest);
    std::string check = checkDigest(saltDigest, *codes);
    WipeOnExit wipeCheck(check);
    std::string header = composeHeader(saltDigest, check);
    WipeOnExit wipeHeader(header);

    // Keyed only now: the digests above reset the shared generator.
    Cipher cipher;
    cipher.KeyString(header);
    SealedWriter writer(replacement, header);
    std::string piece;
    WipeOnExit wipePiece(piece);
    for (std::size_t got = kContentChunk; got == kContentChunk;) {
        // Read straight into the text that the cipher takes over, and wipes, instead of a copy.
        piece.assign(kContentChunk, '\0');
        // A short read is the end: a file that grows meanwhile must not break a group apart.
        got = content.read(piece.data(), kContentChunk);
        piece.resize(got);
        cipher.Text(std::move(piece));
        cipher.DoXor();
        cipher.Stretch();
        writer.append(cipher.Text());
    }
    writer.finish();
    return committed(replacement);
}

Outcome openSealedFile(const std::string& path, std::string_view password) {
    std::optional<std::string> codes = toWindows1251(password);
    if (!codes) {
        return Outcome::PasswordNotEncodable;
    }
    WipeOnExit wipeCodes(*codes);

    std::string header = SealedReader(path).header();
    WipeOnExit wipeHeader(header);
    std::string saltDigest =
        header.substr(std::min(kSignature.size(), header.size()), kDigestLength);
    WipeOnExit wipeSalt(saltDigest);
    std::string check = checkDigest(saltDigest, *codes);
    WipeOnExit wipeCheck(check);
    // The first occurrence counts: a check digest found earlier in the line refuses it.
    if (header.find(check) != kCheckDigestOffset) {
        return Outcome::WrongPassword;
    }

    // Every character is checked and counted before anything is written.
    const std::optional<std::uint64_t> bodyLength = SealedReader(path).armourBodyLength();
    if (!bodyLength) {
        return Outcome::Damaged;
    }
    SafeReplacement replacement(path);
    if (const auto refused = refusal(replacement.check(contentSize(*bodyLength)))) {
        return *refused;
    }

    Cipher cipher;
    cipher.KeyString(header);
    SealedReader reader(path);
    std::string body;
    std::string plain;
    WipeOnExit wipePlain(plain);
    std::uint64_t read = 0;
    while (const std::size_t got = reader.readBody(body, kBodyChunk)) {
        // The file changed since it was checked: leave it as it is now.
        if (!isArmour(body)) {
            return Outcome::Damaged;
        }
        read += got;
        cipher.Text(body);
        cipher.Shrink();
        cipher.DoXor();
        plain = cipher.Text();
        replacement.write(plain);
        wipe(plain);
    }
    if (read != *bodyLength || reader.header() != header) {
        return Outcome::Damaged;
    }
    return committed(replacement);
}

} // namespace kolvex
