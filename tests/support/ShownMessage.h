#pragma once

#include <QMessageBox>
#include <QString>

namespace kolvex::test {

// What a message box that a window built holds, read from the box itself.
struct ShownMessage {
    explicit ShownMessage(const QMessageBox& box)
        : text(box.text()), title(box.windowTitle()), icon(box.icon()),
          buttons(box.standardButtons()) {}

    // The windows' one kind of box: the exclamation icon and a single OK button.
    bool isExclamation() const {
        return icon == QMessageBox::Warning &&
               buttons == QMessageBox::StandardButtons(QMessageBox::Ok);
    }

    QString text;
    QString title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

} // namespace kolvex::test
