#pragma once

namespace kolvex::ui {

// Ends the program if it would have ended with its last window closed: for a window that hid
// itself when closed during its work and closes for good only once the work has ended.
void quitIfNoWindowShows();

} // namespace kolvex::ui
