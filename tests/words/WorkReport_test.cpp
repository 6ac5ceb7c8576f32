#include "files/FileError.h"
#include "words/OutcomeWords.h"
#include "words/WorkReport.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using kolvex::FileError;
using kolvex::FileWriter;
using kolvex::Leftover;
using kolvex::Outcome;
using kolvex::Progress;
namespace words = kolvex::words;

// The windows show a path their way; the report must use that way, not the bytes.
std::string bracketed(const std::string& path) {
    return "[" + path + "]";
}

const Leftover kLeftover{
    "/home/user/.report.docx.kolvex-new", Leftover::Fate::Removed, true, true, 2048, 0};

struct Case {
    const char* name;
    std::function<Outcome(const Progress&)> work;
    std::optional<Outcome> outcome;
    std::string text;
    bool namesFile;
};

} // namespace

// Each way a work can end, told in the words that way has: an outcome in its own words (the
// programs named that hold the file), a failed file operation with the path as the window shows
// it, memory running out as that outcome, threads that could not start as the start's failure;
// and what was found beside the file told whichever way the work ended.
TEST(WorkReport, eachEndingIsToldInItsWordsWithTheLeftovers) {
    const FileError readFailed(FileError::Step::Read, "/home/user/report.docx", ENOSPC);
    const std::vector<FileWriter> writers{{4242, "editor"}};
    const Case cases[] = {
        {"done", [](const Progress&) { return Outcome::Done; }, Outcome::Done, "", false},
        {"wrong password", [](const Progress&) { return Outcome::WrongPassword; },
         Outcome::WrongPassword, words::outcomeText(Outcome::WrongPassword), false},
        {"writers named",
         [&](const Progress& progress) {
             progress.writers(writers);
             return Outcome::OpenForWriting;
         },
         Outcome::OpenForWriting, words::describeWriters(writers), false},
        {"writers unseen", [](const Progress&) { return Outcome::OpenForWriting; },
         Outcome::OpenForWriting, words::outcomeText(Outcome::OpenForWriting), false},
        {"file failure", [&](const Progress&) -> Outcome { throw readFailed; }, std::nullopt,
         words::describeOperationFailure(readFailed, bracketed), true},
        {"out of memory", [](const Progress&) -> Outcome { throw std::bad_alloc(); },
         Outcome::OutOfMemory, words::outcomeText(Outcome::OutOfMemory), false},
        {"not started",
         [](const Progress&) -> Outcome {
             throw std::system_error(EAGAIN, std::generic_category());
         },
         std::nullopt, words::describeStartFailure(EAGAIN), false},
    };
    const words::LeftoverNotice found = words::describeLeftovers({kLeftover}, bracketed);
    ASSERT_FALSE(found.summary.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool leftBeside : {false, true}) {
            const words::WorkReport report = words::reportOfWork(
                [&](const Progress& progress) {
                    if (leftBeside) {
                        progress.leftover(kLeftover);
                    }
                    return c.work(progress);
                },
                Progress(), bracketed);
            EXPECT_EQ(report.outcome, c.outcome);
            EXPECT_EQ(report.text, c.text);
            EXPECT_EQ(report.namesFile, c.namesFile);
            EXPECT_EQ(report.leftovers.summary, leftBeside ? found.summary : "");
            EXPECT_EQ(report.leftovers.names, leftBeside ? found.names : "");
        }
    }
    // The failed file operation's words name the file as the window shows it.
    EXPECT_NE(cases[4].text.find("«[/home/user/report.docx]»"), std::string::npos);
}

// The progress given reaches the work whole: its cancel flag and its report.
TEST(WorkReport, theWorkGetsTheProgressItIsGiven) {
    std::atomic<bool> cancel{true};
    std::uint64_t told = 0;
    Progress given;
    given.cancel = &cancel;
    given.report = [&told](std::uint64_t done, std::uint64_t) { told = done; };
    const words::WorkReport report = words::reportOfWork(
        [](const Progress& progress) {
            progress.tell(7, 10);
            return progress.cancelled() ? Outcome::Cancelled : Outcome::Done;
        },
        given);
    EXPECT_EQ(report.outcome, Outcome::Cancelled);
    EXPECT_EQ(told, 7U);
}

// A failure no words are kept for is the caller's to tell: it passes.
TEST(WorkReport, anotherExceptionPasses) {
    EXPECT_THROW(
        words::reportOfWork(
            [](const Progress&) -> Outcome { throw std::runtime_error("unforeseen"); }, Progress()),
        std::runtime_error);
}
