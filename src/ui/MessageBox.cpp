#include "ui/MessageBox.h"

#include "ui/Artwork.h"
#include "ui/X11Hints.h"

#include <QLabel>
#include <QMessageBox>
#include <utility>

namespace kolvex::ui {
namespace {

std::function<void(const QMessageBox&)>& sink() {
    static std::function<void(const QMessageBox&)> instance;
    return instance;
}

// The style has the warning only as a 32-pixel bitmap, blurred on a screen of more than one pixel
// per pixel. The box keeps its kind (icon(), which screen readers are told and the tests read);
// its label shows the kind's drawing at the screen's own pixels instead, at the same size.
void drawIconAtScreenPixels(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    if (label == nullptr || box.icon() != QMessageBox::Warning) {
        return;
    }
    const QPixmap drawn =
        drawing(QStringLiteral("warning"), label->pixmap().deviceIndependentSize().toSize(),
                box.devicePixelRatioF());
    if (!drawn.isNull()) {
        label->setPixmap(drawn);
    }
}

} // namespace

void showExclamation(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Messages quote paths, and a file name such as "<b>x</b>" must read as it is.
    box.setTextFormat(Qt::PlainText);
    drawIconAtScreenPixels(box);
    if (sink()) {
        sink()(box);
        return;
    }
    if (title.isEmpty()) {
        keepTitleEmpty(box);
    }
    box.exec();
}

void setMessageSink(std::function<void(const QMessageBox&)> newSink) {
    sink() = std::move(newSink);
}

} // namespace kolvex::ui
