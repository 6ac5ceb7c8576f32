#pragma once

#include <QMessageBox>
#include <QString>

namespace kolvex::test {

// What a message box that a window built holds, read from the box itself.
struct ShownMessage {
    explicit ShownMessage(const QMessageBox& box)
        : text(box.text()), title(box.windowTitle()), icon(box.icon()),
          buttons(box.standardButtons()), format(box.textFormat()) {}

    // The windows' one kind of box: the exclamation icon, a single OK button, and the text shown
    // as it is, never read as markup.
    bool isExclamation() const {
        return icon == QMessageBox::Warning &&
               buttons == QMessageBox::StandardButtons(QMessageBox::Ok) && format == Qt::PlainText;
    }

    QString text;
    QString title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format;
};

} // namespace kolvex::test
