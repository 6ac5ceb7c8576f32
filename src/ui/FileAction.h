#pragma once

namespace kolvex::ui {

// What the user asked to do with the files they started Kolvex with: what each file's content
// offers (a plain file sealed, a sealed one opened), or one action for all.
enum class FileAction {
    Fitting,
    Seal,
    Open,
};

} // namespace kolvex::ui
