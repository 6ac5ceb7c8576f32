#pragma once

#include <string>

namespace kolvex {

// The last name of a path, after its last slash; the whole path where it has no slash, or ends
// with one (a folder named as "/" or "name/").
std::string lastName(const std::string& path);

} // namespace kolvex
