#pragma once

#include <QString>
#include <string>

namespace kolvex::ui {

// A path is the system's bytes; the path box and the messages show it as text. Bytes that are not
// valid UTF-8 and control characters (a newline) show as "\xNN" (as file managers show such
// names), and so does a backslash that would otherwise read as one of these, so that every path has
// a text and the text gives back the very bytes.
QString shownPath(const std::string& path);

// The same text as UTF-8, for the Russian words of src/words (their ShowPath).
std::string shownPathText(const std::string& path);

// The bytes a shown path stands for: UTF-8, with each "\xNN" that shownPath writes read back as
// its byte.
std::string pathBytes(const QString& shown);

} // namespace kolvex::ui
