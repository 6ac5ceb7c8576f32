/*
 * Checks the CPU count taken from a quota's text and from the scheduler's affinity mask. The mask
 * test changes the mask it runs under, so it saves the first one and puts it back at the end.
 */
#include "runtime/UsableCpus.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace kolvex {
namespace {

TEST(UsableCpusTest, AQuotaIsWorthTheCpusItsTimeFills) {
    struct Row {
        const char* cpuMax = "";
        std::optional<unsigned> cpus;
    };
    // Quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2. No limit, a zero period
    // or a missing number gives no value.
    const Row rows[] = {
        {"max 100000", std::nullopt}, {"200000 100000", 2u},      {"150000 100000", 2u},
        {"50000 100000", 1u},         {"100000 0", std::nullopt}, {"", std::nullopt},
        {"100000", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cpusOfQuota(row.cpuMax), row.cpus) << row.cpuMax;
    }
}

// As `taskset` runs a program: only the CPUs of the mask count, whatever the machine has.
TEST(UsableCpusTest, FollowTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const unsigned before = usableCpus();
    EXPECT_LE(before, static_cast<unsigned>(CPU_COUNT(&all)));

    cpu_set_t some;
    CPU_ZERO(&some);
    int taken = 0;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &some);
            ++taken;
            ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
            // The count may already be below the mask's: with before at 1, two CPUs still give 1.
            EXPECT_EQ(usableCpus(), std::min<unsigned>(before, static_cast<unsigned>(taken)));
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usableCpus(), before);
}

} // namespace
} // namespace kolvex
