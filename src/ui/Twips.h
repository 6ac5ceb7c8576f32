#pragma once

#include <QRect>
#include <QSize>

namespace kolvex::ui {

// The windows are laid out in twips, 15 to the pixel at 96 dots per inch; rounded to the nearest.
constexpr int pixels(int twips) {
    return (twips + 7) / 15;
}

inline QSize twipsSize(int width, int height) {
    return {pixels(width), pixels(height)};
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return {pixels(left), pixels(top), pixels(width), pixels(height)};
}

} // namespace kolvex::ui
