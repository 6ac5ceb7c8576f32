#include "container/Leftovers.h"

#include "cipher/Cipher.h"
#include "container/BodyCoding.h"
#include "container/SealedFormat.h"
#include "container/SealedReader.h"
#include "files/FileChanged.h"
#include "files/FileError.h"
#include "files/SafeReplacement.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace kolvex {
namespace {

// Compares what sealing or opening writes with a file from its start, and stops the work as soon as
// all of the file has been matched or a byte differs.
class PrefixMatch {
public:
    explicit PrefixMatch(const InputFile& file) : file_(file) { progress_.cancel = &stop_; }
    ~PrefixMatch() { wipe(buffer_); }
    PrefixMatch(const PrefixMatch&) = delete;
    PrefixMatch& operator=(const PrefixMatch&) = delete;

    WriteBytes sink() {
        return [this](std::span<const std::string_view> pieces) {
            for (std::string_view piece : pieces) {
                take(piece);
            }
        };
    }
    const Progress& progress() const { return progress_; }

    // Every byte of the file matched.
    bool whole() const { return !differs_ && matched_ == file_.size(); }

private:
    void take(std::string_view piece) {
        while (!piece.empty() && !stop_) {
            const std::size_t want = std::min(piece.size(), kChunk);
            buffer_.resize(kChunk);
            const std::size_t got = file_.readAt(matched_, buffer_.data(), want);
            if (piece.substr(0, got) != std::string_view(buffer_.data(), got)) {
                differs_ = true;
            }
            matched_ += got;
            piece.remove_prefix(got);
            if (differs_ || matched_ == file_.size()) {
                stop_ = true;
            }
        }
    }

    static constexpr std::size_t kChunk = std::size_t{1} << 16;
    const InputFile& file_;
    std::string buffer_;
    std::uint64_t matched_ = 0;
    bool differs_ = false;
    std::atomic<bool> stop_ = false;
    Progress progress_;
};

// Whether plain is a start of what opening sealed gives (no password is needed for that: the
// body is keyed with the header).
bool opensTo(const InputFile& sealed, const InputFile& plain) {
    SealedReader reader(sealed.again());
    PrefixMatch match(plain);
    (void)openBody(keyedStreamOrigin(reader.header()), reader, match.sink(),
                   {.progress = match.progress(), .total = plain.size()});
    return match.whole();
}

// Whether sealed is a start of what sealing plain with sealed's own header line gives.
bool sealsTo(const InputFile& plain, const InputFile& sealed) {
    std::string headerLine(kHeaderLength + kLineEnd.size(), '\0');
    WipeOnExit wipeHeader(headerLine);
    if (sealed.readAt(0, headerLine.data(), headerLine.size()) != headerLine.size() ||
        !headerLine.ends_with(kLineEnd)) {
        return false;
    }
    InputFile content = plain.again();
    PrefixMatch match(sealed);
    (void)sealBody(keyedStreamOrigin(headerLine.substr(0, kHeaderLength)), headerLine,
                   [&content](char* into, std::size_t count) { return content.read(into, count); },
                   match.sink(), {.progress = match.progress(), .total = plain.size()});
    return match.whole();
}

// Whether every byte of the leftover can be had from the file.
bool redundant(const InputFile& file, const InputFile& leftover) {
    if (leftover.size() == 0) {
        return true;
    }
    const bool fileSealed = beginsWithSignature(file);
    const bool leftoverSealed = beginsWithSignature(leftover);
    if (fileSealed == leftoverSealed) {
        return false;
    }
    return fileSealed ? opensTo(file, leftover) : sealsTo(file, leftover);
}

} // namespace

std::vector<Leftover> tidyLeftovers(const SafeReplacement& file) {
    std::vector<Leftover> found;
    const InputFile content = file.content();
    for (const SafeReplacement::Candidate& candidate : file.candidates()) {
        Leftover leftover{candidate.content.path(), false, false, candidate.content.size()};
        try {
            leftover.sealed = beginsWithSignature(candidate.content);
            leftover.removed = redundant(content, candidate.content) && file.remove(candidate);
        } catch (const FileError&) { // what cannot be read is kept
        }
        found.push_back(std::move(leftover));
    }
    return found;
}

std::vector<Leftover> tidyLeftovers(const std::string& path) {
    try {
        const SafeReplacement file(path);
        return tidyLeftovers(file);
    } catch (const FileError&) {
    } catch (const std::bad_alloc&) {
    }
    return {};
}

} // namespace kolvex
