#include "files/TypedPath.h"

#include "files/FolderListing.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kolvex {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

std::string typedPath(const std::string& folder, const std::string& typed) {
    for (const std::string home : {"~", "$HOME"}) {
        if (typed == home || typed.starts_with(home + '/')) {
            return joinedPath("/", homeFolder() + typed.substr(home.size()));
        }
    }
    return joinedPath(folder, typed);
}

} // namespace kolvex
