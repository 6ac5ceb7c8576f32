#pragma once

#include "Driver.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>

namespace kolvex::test {

// Sealing ("seal") or opening ("open"), on a file system of one of three kinds: "unnamed" makes
// unnamed new files and exchanges names; "named" has no unnamed files, so named ones are made;
// "noexchange" has no exchange of names, so a plain rename replaces the file.
using Kind = std::tuple<std::string, std::string>;

inline std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    const std::string& fileSystem = std::get<1>(info.param);
    return (std::get<0>(info.param) == "seal" ? "Seal" : "Open") +
           std::string(fileSystem == "named"        ? "Named"
                       : fileSystem == "noexchange" ? "NoExchange"
                                                    : "Unnamed");
}

// A file of over a megabyte either way, so that the new content takes more than one write: its
// former content, plain or sealed as the run's kind needs, and the content the operation makes.
class DriverTest : public TempFolder, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        path_ = file("f");
        const std::string plain = allBytes((std::size_t{1} << 20) + 1001);
        writeFile(path_, plain);
        ASSERT_EQ(drive("seal", path_.string(), {"none"}).outcome, "Done");
        const std::string sealed = readFile(path_);
        former_ = sealing() ? plain : sealed;
        new_ = sealing() ? sealed : plain;
    }

    bool sealing() const { return std::get<0>(GetParam()) == "seal"; }
    bool named() const { return std::get<1>(GetParam()) == "named"; }
    bool noExchange() const { return std::get<1>(GetParam()) == "noexchange"; }

    fs::path path_;
    std::string former_;
    std::string new_;
};

} // namespace kolvex::test
