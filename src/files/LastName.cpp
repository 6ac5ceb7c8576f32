/*
 * Cuts a path to its last name: "a/b" gives "b", "a/" stays.
 */
#include "files/LastName.h"

namespace kolvex {

std::string lastName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

} // namespace kolvex
