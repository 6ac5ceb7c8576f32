#include "container/Sealing.h"

#include "cipher/Cipher.h"
#include "container/Hash.h"
#include "container/SealedFormat.h"
#include "container/SealedReader.h"
#include "container/SealedWriter.h"
#include "runtime/CodePage.h"
#include "runtime/FileChanged.h"
#include "runtime/FileError.h"
#include "runtime/InputFile.h"
#include "runtime/SafeReplacement.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <cstddef>
#include <new>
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
    case SafeReplacement::Check::Busy:
        return Outcome::Busy;
    case SafeReplacement::Check::ProtectedFolder:
        return Outcome::ProtectedFolder;
    }
    return Outcome::NotWritable;
}

Outcome committed(SafeReplacement& replacement) {
    switch (replacement.commit()) {
    case SafeReplacement::Committed::Durable:
        return Outcome::Done;
    case SafeReplacement::Committed::NotDurable:
        return Outcome::DoneNotDurable;
    case SafeReplacement::Committed::AccessNotKept:
        return Outcome::DoneAccessNotKept;
    }
    return Outcome::DoneNotDurable;
}

// Runs the work on the replacement and ends it: a refusal after writing began drops the new
// content, a file changed meanwhile and memory running out are outcomes, and a new file that
// cannot be removed is reported with whatever ended the work.
template <typename Work> Outcome replacing(const std::string& path, Work work) {
    try {
        std::optional<SafeReplacement> replacement;
        replacement.emplace(path);
        try {
            const Outcome outcome = work(*replacement);
            if (outcome != Outcome::Done && outcome != Outcome::DoneNotDurable &&
                outcome != Outcome::DoneAccessNotKept) {
                replacement->discard();
            }
            return outcome;
        } catch (FileError& failure) {
            try {
                replacement->discard();
            } catch (const FileError& left) {
                failure.setLeftBehind(left.leftBehind());
            }
            throw;
        } catch (const std::bad_alloc&) {
            replacement->discard();
            return Outcome::OutOfMemory;
        }
    } catch (const FileChanged& changed) {
        if (!changed.leftBehind().empty()) {
            throw;
        }
        return Outcome::Changed;
    } catch (const std::bad_alloc&) {
        return Outcome::OutOfMemory;
    }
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
    case Outcome::DoneAccessNotKept:
        return "DoneAccessNotKept";
    case Outcome::Busy:
        return "Busy";
    case Outcome::ProtectedFolder:
        return "ProtectedFolder";
    case Outcome::AlreadySealed:
        return "AlreadySealed";
    case Outcome::Changed:
        return "Changed";
    case Outcome::OutOfMemory:
        return "OutOfMemory";
    }
    return "unknown";
}

Outcome sealFile(const std::string& path, std::string_view password, const Clock& clock) {
    std::optional<std::string> codes = toWindows1251(password);
    if (!codes) {
        return Outcome::PasswordNotEncodable;
    }
    WipeOnExit wipeCodes(*codes);
    return replacing(path, [&](SafeReplacement& replacement) {
        InputFile content = replacement.content();
        if (const auto refused = refusal(replacement.check(sealedFileSize(content.size())))) {
            return *refused;
        }
        // Read straight into the text that the cipher takes over, and wipes, instead of a copy.
        std::string piece(kContentChunk, '\0');
        WipeOnExit wipePiece(piece);
        piece.resize(content.read(piece.data(), piece.size()));
        // Sealed from elsewhere since the window looked at it: sealing it again would hide it.
        if (piece.starts_with(kSignature)) {
            return Outcome::AlreadySealed;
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
        for (;;) {
            const bool last = piece.size() < kContentChunk;
            cipher.Text(std::move(piece));
            cipher.DoXor();
            cipher.Stretch();
            writer.append(cipher.Text());
            if (last) {
                break;
            }
            piece.assign(kContentChunk, '\0');
            piece.resize(content.read(piece.data(), piece.size()));
        }
        writer.finish();
        return committed(replacement);
    });
}

Outcome openSealedFile(const std::string& path, std::string_view password) {
    std::optional<std::string> codes = toWindows1251(password);
    if (!codes) {
        return Outcome::PasswordNotEncodable;
    }
    WipeOnExit wipeCodes(*codes);
    return replacing(path, [&](SafeReplacement& replacement) {
        std::string header = SealedReader(replacement.content()).header();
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
        const std::optional<std::uint64_t> bodyLength =
            SealedReader(replacement.content()).armourBodyLength();
        if (!bodyLength) {
            return Outcome::Damaged;
        }
        if (const auto refused = refusal(replacement.check(contentSize(*bodyLength)))) {
            return *refused;
        }

        Cipher cipher;
        cipher.KeyString(header);
        SealedReader reader(replacement.content());
        std::string body;
        std::string plain;
        WipeOnExit wipePlain(plain);
        std::uint64_t read = 0;
        while (const std::size_t got = reader.readBody(body, kBodyChunk)) {
            // The file was written since it was checked: what it holds now is left as it is.
            if (!isArmour(body)) {
                return Outcome::Changed;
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
            return Outcome::Changed;
        }
        return committed(replacement);
    });
}

} // namespace kolvex
