#pragma once

#include "files/HiddenFiles.h"
#include "files/InputFile.h"
#include "files/OpenWriters.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kolvex {

// Replaces a file's content without ever losing the former one, and only if the file is still
// the one that was read: the path is resolved once, to the file's folder and its name there, and
// every later step works on those descriptors. The new content is written to a new file in the
// same folder, readable by its owner alone, which takes the former file's place only once it is
// complete and on disk, and only if the name still stands for the file that was read, unchanged.
// Until commit() succeeds the former file keeps every byte; a replacement that is destroyed
// without commit() leaves nothing behind. The file is locked (flock) from the start to the end,
// and from check() on, where the file system grants one, it carries a read lease: another
// program that opens it for writing breaks it, and the work is then given up as a change.
class SafeReplacement {
public:
    enum class Check {
        Ok,
        NotWritable,     // the file or its folder may not be written (permissions, immutable,
                         // append-only)
        HardLinked,      // the file has other names, which would keep the former content
        NoSpace,         // the folder has too little free space for the new content
        Busy,            // another program (another Kolvex too) holds a lock on the file
        OpenForWriting,  // another descriptor has the file open for writing
        ProtectedFolder, // a sticky folder: only the file's or the folder's owner may replace it
    };

    enum class Committed {
        Durable,
        NotDurable,    // replaced, but a sync after the rename failed: not confirmed on disk
        AccessNotKept, // replaced, but the former permission bits or ACL could not be given back:
                       // the file is readable by its owner alone
        Withdrawn,     // asked to stop before the rename: nothing replaced, the new file gone
    };

    // Resolves the path (a symbolic link is followed: its target gets the new content), opens
    // the file and locks it. Throws FileError when the path names no regular file or cannot be
    // followed or opened.
    explicit SafeReplacement(const std::string& path);
    ~SafeReplacement();
    SafeReplacement(const SafeReplacement&) = delete;
    SafeReplacement& operator=(const SafeReplacement&) = delete;

    // A reader of the file's content from its start, on the descriptor of the file that will be
    // replaced; as long as the file measured when it was opened.
    InputFile content() const;

    // Whether the file is kept on a disk: not one that the kernel makes up as it is read (proc,
    // sysfs ...), whose size says nothing of its content.
    bool onDisk() const;

    // Whether new content of newSize bytes may and can replace the file; asked before writing.
    // Takes the lease, or where the file system refuses one looks for writers under /proc.
    [[nodiscard]] Check check(std::uint64_t newSize);
    // The programs found with the file open for writing when check() gave OpenForWriting; may
    // be none where the lease said so but no process of theirs can be seen.
    const std::vector<FileWriter>& writers() const;

    // Has the file system set aside room for about size bytes of new content, a step ahead of the
    // writing: it then lays the content out in large pieces instead of page by page inside every
    // write, which costs a fair part of the writing. Asked before writing. Only a hint; room the
    // content does not take is given back before the sync.
    void reserve(std::uint64_t size);

    // Appends bytes to the new content. Buffered, but large pieces with nothing waiting before
    // them are written at once from the caller's memory; the buffer is wiped when it is released.
    void write(std::string_view bytes);
    // Appends the pieces in order, several at a time in one call of the system.
    void write(std::span<const std::string_view> pieces);

    // Makes the new content the file's: flush, sync, the former file's owner, group and extended
    // attributes; a last check that the lease is unbroken (released then), that the name stands
    // for the file that was read and that the file is unchanged (FileChanged otherwise, nothing
    // replaced); the rename; then the former
    // permission bits and ACL; the sync of the folder. Throws FileError for any failure up to
    // the rename, with the former file untouched; with step RemoveFormer when the former file
    // could not be removed after it, or Restore when another program's version that came out of
    // the exchange could not be put back (the file then holds the new content).
    // A stop asked through the flag before the rename withdraws the new content instead: the
    // sync of a large file takes long, and the user may still change their mind during it.
    [[nodiscard]] Committed commit(const std::atomic<bool>* stop = nullptr);

    // Drops the new content when the operation ends without commit(). Throws FileError (step
    // Remove) when a named new file cannot be removed, with its name as leftBehind().
    void discard();

    // The files under this file's hidden names beside it, which a replacement of this file that
    // was stopped before it ended may have left; nothing while another program holds the file's
    // lock, as a replacement at work does. Lives no longer than the replacement. listed: as for
    // HiddenFiles.
    std::optional<HiddenFiles> hiddenFiles(FolderNames* listed = nullptr) const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kolvex
