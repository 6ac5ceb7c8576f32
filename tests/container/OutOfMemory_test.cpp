// Memory running out at every allocation of sealing and of opening in turn: each run reports it
// (or, when the allocation had nothing to do with the file, goes through), the file keeps all of
// its former or all of its new bytes, nothing is left beside it, and the process goes on.
#include "container/Sealing.h"
#include "files/FileError.h"
#include "support/FixedClock.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>

namespace {

// The allocation that fails, counted from when it is armed; 0: none.
long failingAllocation = 0;
long allocations = 0;

} // namespace

void* operator new(std::size_t size) {
    if (failingAllocation != 0 && ++allocations == failingAllocation) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// What the allocation above gave is released here; the compiler cannot see that they pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace kolvex {
namespace {

using test::readFile;
using test::writeFile;

const test::FixedClock kClock({21, 12, 2026, 85634.53f});
const std::string kPassword = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";

class OutOfMemoryTest : public test::TempFolder {};

TEST_F(OutOfMemoryTest, EveryAllocationFailingInTurnIsReportedAndLosesNothing) {
    const std::string path = file("f").string(); // made before counting: not the operation's
    const std::string plain = test::allBytes(200000);
    writeFile(path, plain);
    ASSERT_EQ(sealFile(path, kPassword, kClock), Outcome::Done);
    const std::string sealed = readFile(path);
    for (const bool sealing : {true, false}) {
        const std::string& former = sealing ? plain : sealed;
        const std::string& renewed = sealing ? sealed : plain;
        long reported = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE((sealing ? "sealing, allocation " : "opening, allocation ") +
                         std::to_string(n));
            writeFile(path, former);
            std::string outcome;
            allocations = 0;
            failingAllocation = n;
            try {
                const Outcome result =
                    sealing ? sealFile(path, kPassword, kClock) : openSealedFile(path, kPassword);
                failingAllocation = 0;
                outcome = outcomeName(result);
            } catch (const FileError& failure) {
                failingAllocation = 0;
                outcome = failure.what();
            } catch (const std::bad_alloc&) {
                failingAllocation = 0;
                ADD_FAILURE() << "out of memory, not reported";
            }
            failingAllocation = 0;
            if (allocations < n) {
                EXPECT_EQ(outcome, "Done");
                EXPECT_EQ(readFile(path), renewed);
                std::cout << (sealing ? "sealing: " : "opening: ") << n - 1 << " allocations, "
                          << reported << " reported as out of memory\n";
                break;
            }
            if (outcome == "OutOfMemory") {
                ++reported;
                EXPECT_EQ(readFile(path), former);
            } else {
                ASSERT_EQ(outcome, "Done");
                EXPECT_EQ(readFile(path), renewed);
            }
            EXPECT_EQ(entries(), std::set<std::string>{"f"});
        }
        EXPECT_GT(reported, 0);
    }
}

} // namespace
} // namespace kolvex
