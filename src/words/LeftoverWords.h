#pragma once

#include "container/Leftovers.h"
#include "words/FailureWords.h"

#include <string>
#include <vector>

namespace kolvex::words {

// What was found beside the file that an interrupted run may have left, and what became of it:
// a summary with one line for each fate, and the names, one a line, each with its size and what
// became of it. Both empty when nothing was found.
struct LeftoverNotice {
    std::string summary;
    std::string names;
};
LeftoverNotice describeLeftovers(const std::vector<Leftover>& leftovers,
                                 const ShowPath& show = pathAsItIs);

} // namespace kolvex::words
