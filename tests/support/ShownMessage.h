#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QString>

namespace kolvex::test {

// What a message box that a window built holds, read from the box itself.
struct ShownMessage {
    explicit ShownMessage(const QMessageBox& box)
        : text(box.text()), details(box.detailedText()), title(box.windowTitle()), icon(box.icon()),
          buttons(box.standardButtons()), format(box.textFormat()),
          iconShown(box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))->pixmap()),
          ratio(box.devicePixelRatioF()) {}

    // The windows' one kind of box: the exclamation icon, a single OK button, and the text shown
    // as it is, never read as markup.
    bool isExclamation() const {
        return icon == QMessageBox::Warning &&
               buttons == QMessageBox::StandardButtons(QMessageBox::Ok) && format == Qt::PlainText;
    }

    QString text;
    QString details;
    QString title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format;
    // The picture the icon's label shows, and the device pixel ratio of the box's screen.
    QPixmap iconShown;
    qreal ratio;
};

} // namespace kolvex::test
