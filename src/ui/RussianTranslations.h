#pragma once

namespace kolvex::ui {

// Qt's own texts (the file dialog, the standard buttons, the context menus) in Russian, whatever
// the system's locale, since every text of the windows is Russian; dates and sizes in the file
// dialog follow. False when Qt's Russian translations are not installed: those texts stay English.
bool installRussianTranslations();

} // namespace kolvex::ui
