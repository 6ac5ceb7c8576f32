#include "words/ViewerWords.h"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Sizes in МБ as the Russian locale writes them: a comma before the one decimal, rounded to the
// nearest tenth, no-break spaces between thousands; the limit in whole МБ.
TEST(ViewerWords, SelectionTooLargeWritesBothSizesInMegabytes) {
    const struct {
        std::uint64_t selected;
        std::uint64_t limit;
        const char* selectedText;
        const char* limitText;
    } cases[] = {
        {300 * kMiB, 32 * kMiB, "300,0", "32"},
        {32 * kMiB + 1, 32 * kMiB, "32,0", "32"},
        {32 * kMiB + kMiB / 20 + 1, 32 * kMiB, "32,1", "32"},
        {33 * kMiB - 1, 32 * kMiB, "33,0", "32"},
        {1500 * kMiB, 2048 * kMiB, "1\u00a0500,0", "2\u00a0048"},
        {UINT64_MAX, 32 * kMiB, "17\u00a0592\u00a0186\u00a0044\u00a0416,0", "32"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kolvex::words::selectionTooLarge(c.selected, c.limit),
                  std::string("Выделено слишком много, чтобы скопировать: ") + c.selectedText +
                      " МБ. Скопировать можно не больше " + c.limitText + " МБ.")
            << c.selected;
    }
}

// A read that failed: its words, then that what was read before is shown; a file held whole
// has nothing more to tell of how much was read.
TEST(ViewerWords, NoLongerReadAfterAFailedReadSaysTheFailureFirst) {
    kolvex::ViewedFile file(std::string("text"), kolvex::ViewedFile::InMemory{});
    file.fail(EIO);
    ASSERT_EQ(file.state(), kolvex::ViewedFile::State::Unreadable);
    EXPECT_EQ(kolvex::words::noLongerRead(file, "Не удалось прочитать файл."),
              "Не удалось прочитать файл. Показано только прочитанное раньше.");
}

} // namespace
