/*
 * Rules out whatever is no regular file before asking isSealed.
 */
#include "container/Classification.h"

#include "container/SealedFormat.h"

#include <filesystem>
#include <system_error>

namespace kolvex {

FileKind classify(const std::string& path) {
    std::error_code error;
    // Given error, a failed status lookup returns false instead of throwing, hence NoFile.
    if (path.empty() || path.find('\0') != std::string::npos ||
        !std::filesystem::is_regular_file(path, error)) {
        return FileKind::NoFile;
    }
    return isSealed(path) ? FileKind::Sealed : FileKind::Plain;
}

} // namespace kolvex
