#pragma once

#include "container/Classification.h"

namespace kolvex::ui {

// What the user asked to do with the files they started Kolvex with: what each file's content
// offers, or one action for all.
using FileAction = kolvex::FileAction;

} // namespace kolvex::ui
