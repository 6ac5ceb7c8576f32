#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kolvex {

// The names in a folder that have the shape of a hidden name (".<name>.kolvex-XXXXXX"), read from
// the folder open at folder; empty when it cannot be listed.
std::vector<std::string> hiddenLikeNames(int folder);

// The same for a batch of files, each folder listed only the first time one of its files asks:
// a look beside each of a folder's files would otherwise list it again for every file, at a cost
// that grows with the square of the folder's size. What another program puts there after the
// listing is found by a later run. Safe to use from several threads at once.
class FolderNames {
public:
    std::vector<std::string> hiddenIn(int folder);

private:
    std::mutex mutex_;
    std::map<std::pair<unsigned long, unsigned long>, std::vector<std::string>> listed_;
};

} // namespace kolvex
