#include "container/Leftovers.h"

#include "cipher/Cipher.h"
#include "container/BodyCoding.h"
#include "files/FileChanged.h"
#include "files/FileError.h"
#include "files/HiddenFiles.h"
#include "files/SafeReplacement.h"
#include "format/SealedFormat.h"
#include "format/SealedReader.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>

namespace kolvex {
namespace {

// Compares what sealing or opening writes with a file from its start, and stops the work as soon as
// all of the file has been matched, a byte differs, the file turns out shorter than it was
// measured (another program cut it), or the look is cancelled.
class PrefixMatch {
public:
    PrefixMatch(const InputFile& file, const std::atomic<bool>* cancel)
        : file_(file), cancel_(cancel) {
        progress_.cancel = &stop_;
    }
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
    bool whole() const { return !differs_ && !cut_ && matched_ == file_.size(); }
    // The file ended before its measured size.
    bool cut() const { return cut_; }

private:
    void take(std::string_view piece) {
        while (!piece.empty() && !stop_) {
            if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
                stop_ = true;
                return;
            }
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>({piece.size(), kChunk, file_.size() - matched_}));
            buffer_.resize(kChunk);
            const std::size_t got = file_.readAt(matched_, buffer_.data(), want);
            if (piece.substr(0, got) != std::string_view(buffer_.data(), got)) {
                differs_ = true;
            }
            cut_ = got < want;
            matched_ += got;
            piece.remove_prefix(got);
            if (differs_ || cut_ || matched_ == file_.size()) {
                stop_ = true;
            }
        }
    }

    static constexpr std::size_t kChunk = std::size_t{1} << 16;
    const InputFile& file_;
    const std::atomic<bool>* cancel_;
    std::string buffer_;
    std::uint64_t matched_ = 0;
    bool differs_ = false;
    bool cut_ = false;
    std::atomic<bool> stop_ = false;
    Progress progress_;
};

enum class Verdict { Redundant, Unique, Cut, Cancelled };

Verdict verdictOf(const PrefixMatch& match, const std::atomic<bool>* cancel) {
    if (match.cut()) {
        return Verdict::Cut;
    }
    if (match.whole()) {
        return Verdict::Redundant;
    }
    return cancel != nullptr && cancel->load() ? Verdict::Cancelled : Verdict::Unique;
}

// Whether plain is a start of what opening sealed gives (no password is needed for that: the
// body is keyed with the header).
Verdict opensTo(const InputFile& sealed, const InputFile& plain, const std::atomic<bool>* cancel) {
    SealedReader reader(sealed.again());
    PrefixMatch match(plain, cancel);
    (void)openBody(keyedStreamOrigin(reader.header()), reader, match.sink(),
                   {.progress = match.progress(), .total = plain.size()});
    return verdictOf(match, cancel);
}

// Whether sealed is a start of what sealing plain with sealed's own header line gives.
Verdict sealsTo(const InputFile& plain, const InputFile& sealed, const std::atomic<bool>* cancel) {
    std::string headerLine(kHeaderLength + kLineEnd.size(), '\0');
    WipeOnExit wipeHeader(headerLine);
    if (sealed.readAt(0, headerLine.data(), headerLine.size()) != headerLine.size() ||
        !headerLine.ends_with(kLineEnd)) {
        return Verdict::Unique;
    }
    InputFile content = plain.again();
    PrefixMatch match(sealed, cancel);
    (void)sealBody(keyedStreamOrigin(headerLine.substr(0, kHeaderLength)), headerLine,
                   [&content](char* into, std::size_t count) { return content.read(into, count); },
                   match.sink(), {.progress = match.progress(), .total = plain.size()});
    return verdictOf(match, cancel);
}

// Whether every byte of the leftover can be had from the file.
Verdict compare(const InputFile& file, const InputFile& leftover, bool leftoverSealed,
                const std::atomic<bool>* cancel) {
    if (leftover.size() == 0) {
        return Verdict::Redundant;
    }
    const bool fileSealed = beginsWithSignature(file);
    if (fileSealed == leftoverSealed) {
        return Verdict::Unique;
    }
    return fileSealed ? opensTo(file, leftover, cancel) : sealsTo(file, leftover, cancel);
}

Leftover::Fate fateOf(const HiddenFiles::Removal& removal, Leftover& leftover) {
    using Kind = HiddenFiles::Removal::Kind;
    if (!removal.keptAs.empty()) {
        leftover.path = removal.keptAs;
    }
    leftover.error = removal.error;
    switch (removal.kind) {
    case Kind::Removed:
        return Leftover::Fate::Removed;
    case Kind::NameTaken:
        return Leftover::Fate::NameTaken;
    case Kind::Changed:
        return Leftover::Fate::Changed;
    case Kind::Failed:
        break;
    }
    return Leftover::Fate::NotRemoved;
}

// Looks at one leftover, open and locked, and removes it if the file holds every byte of it;
// nothing when the look was cancelled meanwhile.
std::optional<Leftover> judge(const HiddenFiles& hidden, const HiddenFiles::Entry& entry,
                              const InputFile& content, const InputFile& opened,
                              const std::atomic<bool>* cancel) {
    Leftover leftover{.path = entry.path, .read = true, .size = opened.size()};
    const FileStamp before = opened.stamp();
    leftover.sealed = beginsWithSignature(opened);
    switch (compare(content, opened, leftover.sealed, cancel)) {
    case Verdict::Cancelled:
        return std::nullopt;
    case Verdict::Unique:
        leftover.fate = Leftover::Fate::Unique;
        return leftover;
    case Verdict::Cut:
        leftover.fate = Leftover::Fate::Changed;
        return leftover;
    case Verdict::Redundant:
        break;
    }
    if (opened.stamp() != before) { // written while it was compared
        leftover.fate = Leftover::Fate::Changed;
        return leftover;
    }
    leftover.fate = fateOf(hidden.remove(entry, opened, before), leftover);
    return leftover;
}

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

} // namespace

std::vector<Leftover> tidyLeftovers(const SafeReplacement& file, const std::atomic<bool>* cancel,
                                    FolderNames* listed) {
    std::vector<Leftover> found;
    const std::optional<HiddenFiles> hidden = file.hiddenFiles(listed);
    if (!hidden) {
        return found;
    }
    const InputFile content = file.content();
    int compared = 0;
    for (const HiddenFiles::Entry& entry : hidden->list()) {
        if (cancelled(cancel)) {
            break;
        }
        Leftover leftover{.path = entry.path, .size = entry.size};
        if (!entry.replacementsOwner) {
            leftover.fate = Leftover::Fate::OtherOwner;
        } else if (compared == kLeftoversComparedPerLook) {
            leftover.fate = Leftover::Fate::NotChecked;
        } else {
            ++compared;
            try {
                // Opened one at a time, each closed before the next.
                const std::optional<InputFile> opened = hidden->open(entry);
                if (!opened) { // a replacement at work holds it, or it is gone
                    continue;
                }
                std::optional<Leftover> judged = judge(*hidden, entry, content, *opened, cancel);
                if (!judged) {
                    break;
                }
                leftover = std::move(*judged);
            } catch (const FileChanged&) {
                leftover.fate = Leftover::Fate::Changed;
            } catch (const FileError& failure) {
                leftover.fate = Leftover::Fate::Unreadable;
                leftover.error = failure.error();
            }
        }
        found.push_back(std::move(leftover));
    }
    return found;
}

std::vector<Leftover> tidyLeftovers(const std::string& path, const std::atomic<bool>* cancel,
                                    FolderNames* listed) {
    try {
        const SafeReplacement file(path);
        return tidyLeftovers(file, cancel, listed);
    } catch (const FileError&) {
    } catch (const std::bad_alloc&) {
    }
    return {};
}

} // namespace kolvex
