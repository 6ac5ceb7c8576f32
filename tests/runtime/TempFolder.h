/*
 * Gives a test a private temporary folder and helpers that write, read back and list files. The
 * fixture makes the folder before the test body and deletes it afterwards; in between, the body
 * passes paths under dir_ to the free functions.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace kolvex::test {

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Checked after close(), so that a failure in flushing the last buffered bytes counts too.
    ASSERT_TRUE(out.good()) << path;
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string content;
    char chunk[65536];
    // The last, partly filled chunk makes read() fail, yet gcount() still tells how many bytes
    // arrived.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        content.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    return content;
}

// n bytes that run through every byte value.
inline std::string allBytes(std::size_t n) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // 7 and 256 share no factor, so any 256 bytes in a row hold each value once.
        text[i] = static_cast<char>(i * 7 % 256);
    }
    return text;
}

// The names in a folder, hidden ones included.
inline std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A fresh folder per test, removed with everything in it afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Not const: mkdtemp writes the name it chose over the X's.
        std::string pattern = (fs::temp_directory_path() / "kolvex-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
};

} // namespace kolvex::test
