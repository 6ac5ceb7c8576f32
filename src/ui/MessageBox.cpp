#include "ui/MessageBox.h"

#include <utility>

namespace kolvex::ui {
namespace {

std::function<void(const ShownMessage&)>& sink() {
    static std::function<void(const ShownMessage&)> instance;
    return instance;
}

} // namespace

void showExclamation(QWidget* parent, const QString& text, const QString& title) {
    if (sink()) {
        sink()({text, title, QMessageBox::Warning});
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void setMessageSink(std::function<void(const ShownMessage&)> newSink) {
    sink() = std::move(newSink);
}

} // namespace kolvex::ui
