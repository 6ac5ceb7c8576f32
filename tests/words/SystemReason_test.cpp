#include "words/SystemReason.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr const char* kUnknown = "неизвестная ошибка системы";

// Whether the text holds a letter of the Russian alphabet, as UTF-8 (U+0401 to U+0451).
bool hasCyrillic(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0xD0 || lead == 0xD1) {
            return true;
        }
    }
    return false;
}

bool hasLatin(const std::string& text) {
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return true;
        }
    }
    return false;
}

} // namespace

// Every error the C library has a name for is told in Russian words of its own, with no English
// left in them.
TEST(SystemReason, everyNamedErrorIsRussian) {
    int named = 0;
    for (int error = 1; error < 256; ++error) {
        const char* name = strerrorname_np(error);
        if (name == nullptr) {
            continue;
        }
        ++named;
        const std::string reason = kolvex::words::systemReason(error);
        EXPECT_TRUE(hasCyrillic(reason) && !hasLatin(reason))
            << name << " (" << error << "): " << reason;
        EXPECT_EQ(reason.find(kUnknown), std::string::npos) << name << " (" << error << ")";
    }
    EXPECT_GE(named, 130);
}

// A value the library does not name is still told in Russian, with its number to look up.
TEST(SystemReason, anUnnamedErrorGivesItsNumber) {
    for (const int error : {0, 41, 58, 1000, -5}) {
        EXPECT_EQ(kolvex::words::systemReason(error),
                  kUnknown + std::string(" (код ") + std::to_string(error) + ")");
    }
}

// The reasons the messages have given so far keep their words.
TEST(SystemReason, knownReasonsKeepTheirWords) {
    EXPECT_EQ(kolvex::words::systemReason(ENOSPC), "нет места на диске");
    EXPECT_EQ(kolvex::words::systemReason(EACCES), "нет доступа");
    EXPECT_EQ(kolvex::words::systemReason(EBADF), "неверный дескриптор файла");
    EXPECT_EQ(kolvex::words::systemReason(ENOTCONN), "сокет не подключён");
}
