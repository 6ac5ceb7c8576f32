#include "ui/ViewText.h"

#include "runtime/CodePage.h"

#include <algorithm>

namespace kolvex::ui {

namespace {

constexpr std::size_t kReplacedPrefix = 5000;
constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;

} // namespace

void makeViewText(std::string& content) {
    const auto prefixEnd =
        content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), kReplacedPrefix));
    std::replace(content.begin(), prefixEnd, '\0', '\1');
}

char32_t shownCharacter(unsigned char code) {
    if (code < 0x20) {
        return kControlPictures + code;
    }
    if (code == 0x7F) {
        return kDeletePicture;
    }
    return fromWindows1251(code);
}

} // namespace kolvex::ui
