#pragma once

#include "files/FileError.h"

#include <functional>
#include <string>
#include <string_view>

namespace kolvex {

// The names under which a replacement keeps its new file beside the file it replaces, and under
// which the former file comes out of the exchange: ".<name>.kolvex-XXXXXX".

// A name in the file's folder that no other file is likely to have.
std::string hiddenName(const std::string& name);

// Whether entry is one of the hidden names that hiddenName gives for name.
bool isHiddenName(std::string_view entry, const std::string& name);

// Whether entry has the shape of a hidden name of some file.
bool hasHiddenNameShape(std::string_view entry);

// Tries hidden names until make(name) succeeds; make returns false with errno set on failure.
// Throws FileError(step, path, errno) for any failure but a name already taken, and after a
// hundred of those.
// A name in the folder open at folder as the user can find it: the folder's present path and the
// name, for messages only; the name alone when the folder's path cannot be had.
std::string shownName(int folder, const std::string& name);

std::string claimHiddenName(const std::string& name, FileError::Step step, const std::string& path,
                            const std::function<bool(const std::string&)>& make);

} // namespace kolvex
