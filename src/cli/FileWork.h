#pragma once

#include "cli/ExitStatus.h"
#include "files/FolderNames.h"
#include "runtime/BlockRing.h"

#include <atomic>
#include <string>

namespace kolvex::cli {

enum class Work { Seal, Open };

// What the files of one call share, set up once for all of them.
struct Batch {
    unsigned threads = defaultThreads();
    FolderNames listed; // for the look beside each file
    // A file the work does not fit (a sealed one to seal, a plain one to open) is passed over
    // with a word, not refused: the files of folders, where both kinds are expected.
    bool skipsUnfit = false;
};

// What working on a file told, kept to be said in its turn: the lines for standard error and
// for standard output, and how far the work has got, in thousandths, as it goes.
struct Told {
    std::string errors;
    std::string answers;
    std::atomic<unsigned> permille = 0;
};

// While it lives, what the functions below tell on this thread is kept in told instead of said,
// and their progress goes there instead of to a line of their own.
class KeptWords {
public:
    explicit KeptWords(Told& told);
    ~KeptWords();
    KeptWords(const KeptWords&) = delete;
    KeptWords& operator=(const KeptWords&) = delete;
};

// Seals or opens the file at path with the password, as the window does, and tells on standard
// error what came of it, in the window's words; the progress too, while standard error is a
// terminal. Stops, leaving the file as it was, once interrupted() is set. Never throws.
ExitStatus workOnFile(Work work, const std::string& path, const std::string& password,
                      Batch& batch);

// Tells on standard output whether the file at path is sealed, as the window decides.
ExitStatus tellStatus(const std::string& path, Batch& batch);

} // namespace kolvex::cli
