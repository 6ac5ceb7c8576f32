// Opening a sealed file made of any bytes, with any password: it throws nothing but FileError,
// leaves the file byte for byte as it was unless it reports Done, leaves nothing beside it, and
// gives one content byte for each body character but the group ends.
//
// Input: a first byte whose lowest bit asks for a header that passes the password check (made
// from the next 8 bytes as the salt digest), the password up to a line end (at most 64 bytes),
// then the rest of the file.
#include "FuzzFiles.h"
#include "container/Sealing.h"
#include "files/FileError.h"
#include "files/InputFile.h"
#include "format/Hash.h"
#include "format/SealedFormat.h"
#include "runtime/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kolvex;
using namespace kolvex::fuzz;

int entriesIn(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    require(dir != nullptr);
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        count += entry->d_name[0] == '.' && (entry->d_name[1] == '\0' ||
                                             (entry->d_name[1] == '.' && entry->d_name[2] == '\0'))
                     ? 0
                     : 1;
    }
    ::closedir(dir);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool passCheck = (data[0] & 1u) != 0;
    std::string salt;
    if (passCheck) {
        salt = input.substr(0, kDigestLength);
        input.erase(0, salt.size());
    }
    const std::size_t passwordEnd =
        std::min(input.find('\n'), std::min<std::size_t>(64, input.size()));
    const std::string password = input.substr(0, passwordEnd);
    std::string file = input.substr(std::min(input.size(), passwordEnd + 1));
    if (passCheck) {
        const auto codes = toWindows1251(password);
        file = composeHeader(salt, Hash(salt + codes.value_or(""))) + file;
    }

    const std::string path = folder() + "/f";
    writeFile(path, file);
    bool replaced = false;
    try {
        const Outcome outcome = openSealedFile(path, password);
        replaced = outcome == Outcome::Done || outcome == Outcome::DoneNotDurable;
    } catch (const FileError&) {
        // A failing file operation: the file must still hold its bytes, as any refusal.
    }
    const std::string after = readWholeFile(path);
    if (replaced) {
        require(after.size() == contentSize(sealedParts(file).body.size()));
    } else {
        require(after == file);
    }
    require(entriesIn(folder()) == 1);
    ::unlink(path.c_str());
    return 0;
}
