#pragma once

#include "container/Leftovers.h"
#include "words/FailureWords.h"

#include <string>
#include <vector>

namespace kolvex::words {

// What was found beside the file that an interrupted run may have left, and what became of each:
// a paragraph for each, between empty lines, and one for all that were not checked; empty when
// nothing was found.
std::string describeLeftovers(const std::vector<Leftover>& leftovers,
                              const ShowPath& show = pathAsItIs);

} // namespace kolvex::words
