#include "words/BatchWords.h"
#include "words/CliWords.h"
#include "words/OutcomeWords.h"

#include <gtest/gtest.h>
#include <string>

namespace words = kolvex::words;

// The labels of the work in flight, sealing and opening alike, as the window, the batch window
// and kolvex-cli's lines show them.
TEST(ProgressWords, eachLabelSaysWhichWayTheFileGoes) {
    const struct {
        std::string shown;
        const char* expected;
    } cases[] = {
        {words::workLabel(true, "отчёт.docx"), "Кодирование файла «отчёт.docx»…"},
        {words::workLabel(false, "отчёт.docx"), "Декодирование файла «отчёт.docx»…"},
        {words::batchStep(true, "a.txt", 2, 3), "Кодирование файла «a.txt» (2 из 3)…"},
        {words::batchStep(false, "a.txt", 1, 1), "Декодирование файла «a.txt» (1 из 1)…"},
        {words::batchLine(true, 0, 41, 0), "Кодирование: 0 из 41 файла, 0%"},
        {words::batchLine(false, 1234, 2000, 61),
         "Декодирование: 1\u00A0234 из 2\u00A0000 файлов, 61%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, c.expected);
    }
}
