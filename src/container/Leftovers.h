#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kolvex {

class FolderNames;
class SafeReplacement;

// A file found beside a file under one of its hidden names, where sealing or opening, stopped
// before it ended (a crash, a kill), may have left its new content or the former one.
struct Leftover {
    enum class Fate {
        Removed,    // every byte of it is in the file: removed
        NotRemoved, // every byte of it is in the file, but it could not be removed (error)
        Unique,     // it may hold content that is nowhere else: kept
        Changed,    // written while it was compared, or before it could be removed: kept
        NameTaken,  // as it was removed its name stood for another file, which is kept (at path)
        OtherOwner, // another user's, so no replacement of the file made it: kept, never opened
        Unreadable, // it could not be opened or read (error): kept
        NotChecked, // beyond the number compared in one look: kept
    };
    std::string path; // as the user can find it
    Fate fate = Fate::Unique;
    bool read = false;   // whether what it holds was looked at; then:
    bool sealed = false; // sealed text, or content in the clear
    std::uint64_t size = 0;
    int error = 0; // the system's reason, for NotRemoved and Unreadable
};

// At most this many are compared in one look, so that names planted beside a file can neither
// hold up every operation on it nor take the descriptors it needs.
inline constexpr int kLeftoversComparedPerLook = 64;

// Looks beside the file for leftovers and removes each one that the file makes redundant: one
// side sealed, the other plain, and the leftover a start of (or all of) what sealing or opening
// the file itself gives; so a leftover goes only if every byte of it can be had from the file.
// Any other (another program's version, say) is kept, and reported with what became of it.
// Nothing is done while another program holds the file's lock. A cancel ends the look at once,
// with what was found until then; the leftover being compared is kept.
// listed: where a batch keeps the names of its folders, so that each is listed once; or null.
std::vector<Leftover> tidyLeftovers(const SafeReplacement& file,
                                    const std::atomic<bool>* cancel = nullptr,
                                    FolderNames* listed = nullptr);

// The same for the file at the path, as the window classifies it; nothing when it cannot be
// opened. Never throws.
std::vector<Leftover> tidyLeftovers(const std::string& path,
                                    const std::atomic<bool>* cancel = nullptr,
                                    FolderNames* listed = nullptr);

} // namespace kolvex
