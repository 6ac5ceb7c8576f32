#include "container/Pipeline.h"

#include "cipher/Armour.h"
#include "container/SealedFormat.h"
#include "runtime/Generator.h"
#include "runtime/UsableCpus.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace kolvex {
namespace {

constexpr std::size_t kPage = 4096;

// 105 codes are 35 armour groups, 140 characters: exactly two lines of 70, 144 bytes with their
// line ends. So a block of whole units starts at a known offset of the stream and of the body.
constexpr std::size_t kUnitContent = 105;
constexpr std::size_t kUnitArmour = 140;
constexpr std::size_t kUnitLines = 144;
constexpr std::size_t kBlockArmour = kUnitArmour * Pipeline::kUnitsPerBlock;
constexpr std::size_t kBlockLines = kUnitLines * Pipeline::kUnitsPerBlock;
static_assert(armour::stretchedLength(kUnitContent) == kUnitArmour);
static_assert(kUnitArmour == 2 * kLineWidth && kUnitLines == kUnitArmour + 2 * kLineEnd.size());

// Bytes that begin on a page, inside a text of their own that is wiped when released: the blocks
// hold plain content.
class PageBuffer {
public:
    explicit PageBuffer(std::size_t size) : storage_(size + kPage, '\0') {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        offset_ = (kPage - address % kPage) % kPage;
    }
    ~PageBuffer() { wipe(storage_); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    char* page() { return storage_.data() + offset_; }

private:
    std::string storage_;
    std::size_t offset_ = 0;
};

struct Block {
    enum class State { Free, Read, Working, Done };

    Block(std::size_t inSize, std::size_t outSize) : in(inSize), out(kPage + outSize) {}

    PageBuffer in;
    PageBuffer out;
    std::uint64_t index = 0;
    std::size_t inLength = 0;
    const char* outBegin = nullptr;
    std::size_t outLength = 0;
    std::size_t characters = 0; // of the body, without line ends
    bool inside = true;         // every body character in the alphabet
    bool lined = true;          // the bytes read were whole lines as sealing writes them
    State state = State::Free;

    std::string_view output() const { return {outBegin, outLength}; }
};

// What one run does to a block, the same on every thread.
class Job {
public:
    // Opening from lines reads the body's bytes as they stand; first is the number of the block
    // that the run begins with.
    Job(Pipeline::Direction direction, std::uint64_t origin, std::string_view prefix,
        bool fromLines = false, std::uint64_t first = 0)
        : direction_(direction), origin_(origin), prefix_(prefix), fromLines_(fromLines),
          first_(first) {}

    bool sealing() const { return direction_ == Pipeline::Direction::Seal; }
    std::size_t inCapacity() const {
        return sealing() ? Pipeline::kBlockContent : fromLines_ ? kBlockLines : kBlockArmour;
    }
    std::size_t outCapacity() const { return prefix_.size() + kBlockLines; }

    std::unique_ptr<Block> block() const {
        return std::make_unique<Block>(inCapacity(), outCapacity());
    }

    std::uint64_t contentOf(const Block& block) const {
        return sealing() ? block.inLength : armour::shrunkLength(block.characters);
    }

    void transform(Block& block) const {
        const std::uint64_t index = first_ + block.index;
        // The output lies at the same offset modulo a page as in the file.
        const std::uint64_t fileOffset =
            sealing() ? (index == 0 ? 0 : prefix_.size() + index * kBlockLines)
                      : index * Pipeline::kBlockContent;
        char* out = block.out.page() + fileOffset % kPage;
        block.outBegin = out;
        if (sealing() && index == 0) {
            std::memcpy(out, prefix_.data(), prefix_.size());
            out += prefix_.size();
        }
        const char* end = sealing() ? seal(block, out) : open(block, index, out);
        block.outLength = static_cast<std::size_t>(end - block.outBegin);
    }

private:
    static char* endLine(char* at) {
        std::memcpy(at, kLineEnd.data(), kLineEnd.size());
        return at + kLineEnd.size();
    }

    char* seal(Block& block, char* out) const {
        auto* codes = reinterpret_cast<unsigned char*>(block.in.page());
        const std::size_t n = block.inLength;
        Generator::xorStream(origin_, block.index * Pipeline::kBlockContent, codes, n);
        std::size_t i = 0;
        for (; i + kUnitContent <= n; i += kUnitContent) {
            // Two lines at once: armoured whole, the second line moved past the first's end.
            armour::stretch(codes + i, kUnitContent, out);
            std::memmove(out + kLineWidth + kLineEnd.size(), out + kLineWidth, kLineWidth);
            endLine(out + kLineWidth);
            out = endLine(out + kUnitLines - kLineEnd.size());
        }
        if (i < n) { // the last lines, the very last one shorter
            char lines[kUnitArmour];
            const std::size_t length = armour::stretchedLength(n - i);
            armour::stretch(codes + i, n - i, lines);
            for (std::size_t at = 0; at < length; at += kLineWidth) {
                const std::size_t take = std::min(kLineWidth, length - at);
                std::memcpy(out, lines + at, take);
                out = endLine(out + take);
            }
        } else if (n == 0 && block.index == 0) {
            out = endLine(out); // an empty body is one empty line
        }
        return out;
    }

    char* open(Block& block, std::uint64_t index, char* out) const {
        block.characters = block.inLength;
        block.lined = !fromLines_ || unwrap(block);
        if (!block.lined) {
            return out;
        }
        auto* codes = reinterpret_cast<unsigned char*>(out);
        block.inside = armour::shrink(block.in.page(), block.characters, codes);
        const std::size_t n = armour::shrunkLength(block.characters);
        Generator::xorStream(origin_, index * Pipeline::kBlockContent, codes, n);
        return out + n;
    }

    static bool isLineEnd(const char* at) {
        return std::memcmp(at, kLineEnd.data(), kLineEnd.size()) == 0;
    }

    // Moves the characters of the block's lines together at its start; false when its bytes are
    // not whole lines of 70 characters and CR LF, the last line up to 70 of them.
    bool unwrap(Block& block) const {
        char* text = block.in.page();
        const std::size_t n = block.inLength;
        const std::size_t line = kLineWidth + kLineEnd.size();
        std::size_t from = 0;
        std::size_t to = 0;
        for (; n - from >= line && firstLineEnd(text + from, kLineWidth) == kLineWidth &&
               isLineEnd(text + from + kLineWidth);
             from += line, to += kLineWidth) {
            std::memmove(text + to, text + from, kLineWidth);
        }
        if (from < n) {
            // Only a last block ends so: in a full one, what is left is whole lines of bytes.
            const std::size_t rest = n - from;
            if (rest < kLineEnd.size() || rest > line || !isLineEnd(text + n - kLineEnd.size()) ||
                firstLineEnd(text + from, rest - kLineEnd.size()) != rest - kLineEnd.size()) {
                return false;
            }
            std::memmove(text + to, text + from, rest - kLineEnd.size());
            to += rest - kLineEnd.size();
        }
        block.characters = to;
        return true;
    }

    Pipeline::Direction direction_;
    std::uint64_t origin_;
    std::string_view prefix_;
    bool fromLines_;
    std::uint64_t first_;
};

struct Tally {
    std::uint64_t content = 0;
    std::uint64_t total = 0;
    bool unlined = false; // a block came that was not laid out as sealing writes it

    void add(std::uint64_t bytes, const Progress& progress) {
        content += bytes;
        progress.tell(std::min(content, total), total);
    }
};

// Everything on the calling thread, block after block: the reference the threads must match.
Pipeline::Result runInTurn(const Job& job, const Pipeline::Read& read, const Pipeline::Write& write,
                           const Progress& progress, Tally& tally) {
    const std::unique_ptr<Block> block = job.block();
    for (std::uint64_t k = 0;; ++k) {
        if (progress.cancelled()) {
            return Pipeline::Result::Cancelled;
        }
        block->index = k;
        block->inLength = read(block->in.page(), job.inCapacity());
        job.transform(*block);
        if (!block->lined) {
            tally.unlined = true;
            return Pipeline::Result::Done;
        }
        if (!block->inside) {
            return Pipeline::Result::Damaged;
        }
        const std::string_view output = block->output();
        write({&output, 1});
        tally.add(job.contentOf(*block), progress);
        if (block->inLength < job.inCapacity()) {
            return Pipeline::Result::Done;
        }
    }
}

// The reader, the workers and the writer around a ring of blocks: block k lives in slot k % size
// from its reading until its writing, so the reader waits for the writer to free the slot.
class Circulation {
public:
    Circulation(const Job& job, unsigned workers) : job_(job), workers_(workers) {
        for (unsigned i = 0; i < 2 * workers + 2; ++i) {
            blocks_.push_back(job.block());
        }
    }

    // Nothing when not even the reader and one worker could be started: then nothing was read,
    // and the work is the calling thread's alone. Workers that cannot be started are done
    // without; the blocks and the writes stay the same.
    std::optional<Pipeline::Result> run(const Pipeline::Read& read, const Pipeline::Write& write,
                                        const Progress& progress, Tally& tally) {
        std::vector<std::thread> threads;
        std::optional<Pipeline::Result> result;
        std::exception_ptr failure;
        try {
            while (threads.size() < workers_ && start(threads, [this] { work(); })) {
            }
            if (!threads.empty() && start(threads, [this, &read] { readAll(read); })) {
                result = writeAll(write, progress, tally);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        stop();
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (readFailure_) {
            std::rethrow_exception(readFailure_);
        }
        return result;
    }

private:
    Block& slot(std::uint64_t k) { return *blocks_[k % blocks_.size()]; }

    // False when the system will not start another thread (a process limit, little memory).
    template <typename Body> static bool start(std::vector<std::thread>& threads, Body body) {
        try {
            threads.emplace_back(body);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        freed_.notify_all();
        filled_.notify_all();
        finished_.notify_all();
    }

    void readAll(const Pipeline::Read& read) {
        try {
            for (std::uint64_t k = 0;; ++k) {
                Block& block = slot(k);
                {
                    std::unique_lock lock(mutex_);
                    freed_.wait(lock,
                                [&] { return stopped_ || block.state == Block::State::Free; });
                    if (stopped_) {
                        return;
                    }
                }
                const std::size_t got = read(block.in.page(), job_.inCapacity());
                const bool last = got < job_.inCapacity();
                {
                    const std::lock_guard lock(mutex_);
                    block.index = k;
                    block.inLength = got;
                    block.state = Block::State::Read;
                    ++readCount_;
                    readerDone_ = last;
                }
                if (last) {
                    filled_.notify_all(); // the workers with nothing left end
                    return;
                }
                filled_.notify_one();
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                readFailure_ = std::current_exception();
            }
            stop();
        }
    }

    void work() {
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock lock(mutex_);
                filled_.wait(lock,
                             [&] { return stopped_ || nextToWork_ < readCount_ || readerDone_; });
                if (stopped_ || nextToWork_ == readCount_) {
                    return;
                }
                block = &slot(nextToWork_++);
                block->state = Block::State::Working;
            }
            job_.transform(*block);
            {
                const std::lock_guard lock(mutex_);
                block->state = Block::State::Done;
            }
            finished_.notify_one(); // only the writer waits for it
        }
    }

    // Writes the blocks in file order, half the ring at a time while the other half is read and
    // transformed: a write of each block on its own costs more than the workers' whole
    // transform. Always as many blocks, so the calls are the same in every run.
    Pipeline::Result writeAll(const Pipeline::Write& write, const Progress& progress,
                              Tally& tally) {
        const std::uint64_t group = blocks_.size() / 2;
        std::vector<std::string_view> pieces;
        pieces.reserve(group);
        for (std::uint64_t k = 0;;) {
            std::uint64_t ready = 0;
            {
                std::unique_lock lock(mutex_);
                finished_.wait(lock, [&] {
                    if (stopped_) {
                        return true;
                    }
                    const std::uint64_t end =
                        readerDone_ ? std::min(readCount_, k + group) : k + group;
                    if (readCount_ < end) {
                        return false;
                    }
                    for (std::uint64_t i = k; i < end; ++i) {
                        if (slot(i).state != Block::State::Done) {
                            return false;
                        }
                    }
                    ready = end - k;
                    return true;
                });
                if (stopped_ || ready == 0) {
                    return Pipeline::Result::Done; // a reader's failure comes out of run()
                }
            }
            // Up to the first block that is not to be written.
            std::uint64_t good = 0;
            while (good < ready && slot(k + good).lined && slot(k + good).inside) {
                ++good;
            }
            if (good > 0) {
                if (progress.cancelled()) {
                    return Pipeline::Result::Cancelled;
                }
                pieces.clear();
                for (std::uint64_t i = 0; i < good; ++i) {
                    pieces.push_back(slot(k + i).output());
                }
                write(pieces);
                for (std::uint64_t i = 0; i < good; ++i) {
                    tally.add(job_.contentOf(slot(k + i)), progress);
                }
                {
                    const std::lock_guard lock(mutex_);
                    for (std::uint64_t i = 0; i < good; ++i) {
                        slot(k + i).state = Block::State::Free;
                    }
                }
                freed_.notify_one();
                k += good;
            }
            if (good < ready) {
                if (!slot(k).lined) {
                    tally.unlined = true;
                    return Pipeline::Result::Done;
                }
                return Pipeline::Result::Damaged;
            }
        }
    }

    const Job& job_;
    const unsigned workers_;
    std::vector<std::unique_ptr<Block>> blocks_;

    std::mutex mutex_;
    std::condition_variable freed_;    // the reader waits for its next slot
    std::condition_variable filled_;   // the workers wait for a block read
    std::condition_variable finished_; // the writer waits for its next block
    std::uint64_t readCount_ = 0;
    std::uint64_t nextToWork_ = 0;
    bool readerDone_ = false;
    bool stopped_ = false;
    std::exception_ptr readFailure_;
};

} // namespace

unsigned Pipeline::defaultThreads() {
    return std::min(usableCpus(), 8u);
}

Pipeline::Result Pipeline::run(Direction direction, std::uint64_t origin, const Read& read,
                               const Write& write, std::string_view prefix, std::uint64_t total,
                               const Progress& progress, unsigned threads, const Lines* lines) {
    Tally tally;
    tally.total = total;
    const auto pass = [&](const Job& job, const Read& from) {
        // Threads pay off only over several blocks.
        std::optional<Result> threaded;
        if (threads > 1 && total >= 2 * kBlockContent) {
            threaded = Circulation(job, threads).run(from, write, progress, tally);
        }
        return threaded ? *threaded : runInTurn(job, from, write, progress, tally);
    };
    Result result = Result::Done;
    if (lines != nullptr) {
        result = pass(Job(direction, origin, prefix, true), lines->raw);
    }
    if (lines == nullptr || tally.unlined) {
        // The blocks done were whole lines, each of the same bytes: the rest goes on from there.
        const std::uint64_t first = tally.content / kBlockContent;
        if (lines != nullptr) {
            lines->resume(first * kBlockLines);
        }
        result = pass(Job(direction, origin, prefix, false, first), read);
    }
    if (result == Result::Done) {
        progress.tell(tally.content, tally.content); // the total, now that it is known
    }
    return result;
}

} // namespace kolvex
