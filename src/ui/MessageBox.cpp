#include "ui/MessageBox.h"

#include "ui/X11Hints.h"

#include <QMessageBox>
#include <utility>

namespace kolvex::ui {
namespace {

std::function<void(const QMessageBox&)>& sink() {
    static std::function<void(const QMessageBox&)> instance;
    return instance;
}

} // namespace

void showExclamation(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Messages quote paths, and a file name such as "<b>x</b>" must read as it is.
    box.setTextFormat(Qt::PlainText);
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
