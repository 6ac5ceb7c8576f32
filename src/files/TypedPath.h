#pragma once

#include <string>

namespace kolvex {

// The user's home folder, as the system's bytes: $HOME, else the account's.
std::string homeFolder();

// A path typed in a box, with "~", "~/x", "$HOME" and "$HOME/x" standing for the home folder, made
// absolute against folder and cleaned (joinedPath).
std::string typedPath(const std::string& folder, const std::string& typed);

} // namespace kolvex
