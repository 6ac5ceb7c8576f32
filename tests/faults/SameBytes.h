#pragma once

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace kolvex::test {

// Whether a file holds exactly the expected bytes; on a mismatch it tells the sizes and the first
// differing offset instead of printing megabytes.
inline ::testing::AssertionResult sameBytes(const std::string& held, const std::string& expected) {
    if (held == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto differ = std::mismatch(held.begin(), held.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << "holds " << held.size() << " bytes, expected " << expected.size()
           << ", first difference at offset " << (differ.first - held.begin());
}

} // namespace kolvex::test
