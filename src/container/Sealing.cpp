#include "container/Sealing.h"

#include "cipher/Cipher.h"
#include "container/BodyCoding.h"
#include "container/Leftovers.h"
#include "files/FileChanged.h"
#include "files/FileError.h"
#include "files/InputFile.h"
#include "files/SafeReplacement.h"
#include "format/Hash.h"
#include "format/SealedFormat.h"
#include "format/SealedReader.h"
#include "runtime/CodePage.h"
#include "runtime/Wipe.h"

#include <cstddef>
#include <new>
#include <optional>

namespace kolvex {
namespace {

// The outcome that refuses a replacement of newSize bytes, or nothing once its room is reserved;
// the programs that have the file open for writing are told of where that refuses it.
std::optional<Outcome> refusedOrReserved(SafeReplacement& replacement, std::uint64_t newSize,
                                         const Progress& progress) {
    const SafeReplacement::Check check = replacement.check(newSize);
    if (check == SafeReplacement::Check::OpenForWriting && progress.writers) {
        progress.writers(replacement.writers());
    }
    switch (check) {
    case SafeReplacement::Check::Ok:
        replacement.reserve(newSize);
        return std::nullopt;
    case SafeReplacement::Check::NotWritable:
        return Outcome::NotWritable;
    case SafeReplacement::Check::HardLinked:
        return Outcome::HardLinked;
    case SafeReplacement::Check::NoSpace:
        return Outcome::NoSpace;
    case SafeReplacement::Check::Busy:
        return Outcome::Busy;
    case SafeReplacement::Check::OpenForWriting:
        return Outcome::OpenForWriting;
    case SafeReplacement::Check::ProtectedFolder:
        return Outcome::ProtectedFolder;
    }
    return Outcome::NotWritable;
}

// The body's writes, into the new content.
WriteBytes into(SafeReplacement& replacement) {
    return [&replacement](std::span<const std::string_view> pieces) { replacement.write(pieces); };
}

// A cancel that comes while the new content is synced still leaves the file as it was.
Outcome committed(SafeReplacement& replacement, const Progress& progress) {
    switch (replacement.commit(progress.cancel)) {
    case SafeReplacement::Committed::Durable:
        return Outcome::Done;
    case SafeReplacement::Committed::NotDurable:
        return Outcome::DoneNotDurable;
    case SafeReplacement::Committed::AccessNotKept:
        return Outcome::DoneAccessNotKept;
    case SafeReplacement::Committed::Withdrawn:
        return Outcome::Cancelled;
    }
    return Outcome::DoneNotDurable;
}

// What writing the body came to: the new content committed, unless the body was damaged or a
// cancel came meanwhile.
Outcome ended(SafeReplacement& replacement, BodyResult result, const Progress& progress) {
    if (result == BodyResult::Damaged) {
        return Outcome::Damaged;
    }
    if (result == BodyResult::Cancelled || progress.cancelled()) {
        return Outcome::Cancelled;
    }
    return committed(replacement, progress);
}

// Runs the work on the replacement and ends it: what an interrupted run left beside the file is
// dealt with first, a refusal after writing began drops the new content, a file changed
// meanwhile and memory running out are outcomes, and a new file that cannot be removed is
// reported with whatever ended the work. Memory running out before the replacement is made is
// operate's to catch.
template <typename Work>
Outcome replacing(const std::string& path, const Progress& progress, Work work) {
    try {
        std::optional<SafeReplacement> replacement;
        replacement.emplace(path);
        if (!replacement->onDisk()) {
            return Outcome::NotOnDisk;
        }
        for (const Leftover& leftover :
             tidyLeftovers(*replacement, progress.cancel, progress.listed)) {
            if (progress.leftover) {
                progress.leftover(leftover);
            }
        }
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

// Sealing's and opening's shared frame: the password's codes, wiped after, and the work on the
// file's replacement, given the codes; the work makes room with refusedOrReserved and ends with
// what its body came to (ended). Memory running out is an outcome here too.
template <typename Work>
Outcome operate(const std::string& path, std::string_view password, const Progress& progress,
                Work work) {
    try {
        std::optional<std::string> codes = toWindows1251(password);
        if (!codes) {
            return Outcome::PasswordNotEncodable;
        }
        WipeOnExit wipeCodes(*codes);
        return replacing(path, progress,
                         [&](SafeReplacement& replacement) { return work(replacement, *codes); });
    } catch (const std::bad_alloc&) {
        return Outcome::OutOfMemory;
    }
}

} // namespace

Outcome sealFile(const std::string& path, std::string_view password, const Clock& clock,
                 const Progress& progress, unsigned threads) {
    return operate(
        path, password, progress, [&](SafeReplacement& replacement, const std::string& codes) {
            InputFile content = replacement.content();
            if (const auto refused =
                    refusedOrReserved(replacement, sealedFileSize(content.size()), progress)) {
                return *refused;
            }
            // Sealed from elsewhere since the window looked at it: sealing it again would hide it.
            if (beginsWithSignature(content)) {
                return Outcome::AlreadySealed;
            }

            const LocalTime now = clock.now();
            std::string saltDigest = Hash(dateText(now) + secondsText(now.secondsSinceMidnight));
            WipeOnExit wipeSalt(saltDigest);
            std::string check = checkDigest(saltDigest, codes);
            WipeOnExit wipeCheck(check);
            std::string headerLine = composeHeader(saltDigest, check);
            WipeOnExit wipeHeader(headerLine);

            const std::uint64_t origin = keyedStreamOrigin(headerLine);
            headerLine.append(kLineEnd);
            const BodyResult result = sealBody(
                origin, headerLine,
                [&content](char* into, std::size_t count) { return content.read(into, count); },
                into(replacement),
                {.progress = progress, .total = content.size(), .threads = threads});
            return ended(replacement, result, progress);
        });
}

Outcome openSealedFile(const std::string& path, std::string_view password, const Progress& progress,
                       unsigned threads) {
    return operate(
        path, password, progress, [&](SafeReplacement& replacement, const std::string& codes) {
            SealedReader reader(replacement.content());
            std::string header = reader.header();
            WipeOnExit wipeHeader(header);
            // Cut: the password check could never pass, and it is not the password's fault.
            if (header.size() < kHeaderLength) {
                return Outcome::HeaderCut;
            }
            if (reader.endsAfterHeader()) {
                return Outcome::HeaderUnended;
            }
            std::string saltDigest = header.substr(kSignature.size(), kDigestLength);
            WipeOnExit wipeSalt(saltDigest);
            std::string check = checkDigest(saltDigest, codes);
            WipeOnExit wipeCheck(check);
            // The first occurrence counts: a check digest found earlier in the line refuses it.
            if (header.find(check) != kCheckDigestOffset) {
                return Outcome::WrongPassword;
            }

            // One pass: the body is checked while it is decoded, and the new file dropped if it is
            // damaged. The space it needs is at most what all of the file's bytes would stand for.
            if (const auto refused =
                    refusedOrReserved(replacement, contentSize(reader.size()), progress)) {
                return *refused;
            }
            const BodyResult result =
                openBody(keyedStreamOrigin(header), reader, into(replacement),
                         {.progress = progress,
                          .total = contentSize(bodyLengthOfSize(reader.size())),
                          .threads = threads});
            return ended(replacement, result, progress);
        });
}

} // namespace kolvex
