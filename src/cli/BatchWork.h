#pragma once

#include "cli/ExitStatus.h"
#include "cli/FileWork.h"

#include <string>
#include <vector>

namespace kolvex::cli {

// Seals or opens the files, several at a time so that their reads, work and syncs overlap, each
// as workOnFile does it alone, and says what came of each in the order given; while standard
// error is a terminal, a line shows how far the whole batch has got (files and bytes). Once
// interrupted() is set no file is started: those in flight end as they end alone (done, or left
// as they were), and the rest are left as they were. The status is that of the first file that
// failed, or Cancelled once interrupted. Never throws.
ExitStatus workOnFiles(Work work, const std::vector<std::string>& files,
                       const std::string& password, Batch& batch);

} // namespace kolvex::cli
