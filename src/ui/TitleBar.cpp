#include "ui/TitleBar.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

namespace kolvex::ui {
namespace {

// The icon, three buttons and the margins between and around them, in lines of the title font.
constexpr int kFrameLines = 6;

} // namespace

int titleBarWidth(const QString& title) {
    // The window manager's own font is not to be had: most themes draw the title bold.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + kFrameLines * metrics.height();
}

} // namespace kolvex::ui
