#pragma once

#include <stdexcept>
#include <string>

namespace kolvex {

// A file operation that failed: which step, on which path, and the system's reason (errno).
class FileError : public std::runtime_error {
public:
    enum class Step {
        Resolve,    // following the path and its symbolic links to the file
        Open,       // opening the file for reading
        Status,     // examining the file, its folder or its disk
        Lock,       // locking the file against a second operation on it
        Read,       // reading the file
        Create,     // making the new file beside it
        Write,      // writing the new content
        Sync,       // making the new content durable
        Close,      // closing the new file, which some file systems store only then
        Owner,      // giving the new file the former file's owner and group
        Attributes, // giving the new file the former file's extended attributes
        Link,       // giving the unnamed new file a name beside the file
        Rename,     // putting the new file in the former one's place
        Remove,     // removing the new file after a failure: it is left under leftBehind()
        // The file holds its new content, but the former one is left under leftBehind(): one of
        // the two failures after which the file is not unchanged.
        RemoveFormer,
        // Another program put its version in the file's place just before the exchange, and
        // putting it back failed: the file holds the new content, their version is left under
        // leftBehind(). The other failure after which the file is not unchanged.
        Restore,
    };

    FileError(Step step, std::string path, int error);

    Step step() const noexcept { return step_; }
    const std::string& path() const noexcept { return path_; }
    int error() const noexcept { return error_; }

    // A file beside the path that could not be removed after the failure, empty when none was.
    const std::string& leftBehind() const noexcept { return leftBehind_; }
    void setLeftBehind(std::string path) { leftBehind_ = std::move(path); }

private:
    Step step_;
    std::string path_;
    int error_;
    std::string leftBehind_;
};

// The step's name as it stands above ("Open", "Attributes" ...), for reports and logs.
const char* stepName(FileError::Step step);

} // namespace kolvex
