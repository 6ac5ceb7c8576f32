#pragma once

#include <string>

namespace kolvex::words {

// The system's reason for a failure, in Russian ("нет места на диске"), UTF-8: words of its own
// for every errno value, and the number for one the system does not name.
std::string systemReason(int error);

} // namespace kolvex::words
