/*
 * Shows one small frameless window with labels at fixed pixel positions and closes it on a click
 * in the right place. open() reuses the window while it exists; closing deletes it, which sets the
 * static pointer to null, so the next open() builds a new one. For a click, the press handler
 * notes what lay under the pointer, and the release handler compares that with what lies there now
 * before it asks closesOnClick().
 */
#include "ui/Form1.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace {

const QColor kNavy(0, 0, 128);

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  qreal points, Qt::Alignment alignment, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPointSizeF(points);
    label->setFont(font);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

void Form1::open() {
    static QPointer<Form1> window;
    if (!window) {
        window = new Form1;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

Form1::Form1() : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form1"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The main window alone keeps the program running: closing it ends the program even while
    // this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(289, 167);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    setAutoFillBackground(true);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(8, 8, 34, 35);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setPixmap(QPixmap(QStringLiteral(":/kolvex/icon.png")));

    const QColor text = palette().color(QPalette::WindowText);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Norvane(R) Kolvex"), {56, 16, 201, 17}, 9.75,
                       Qt::AlignCenter, kNavy);
    Label2 = makeLabel(this, "Label2",
                       QStringLiteral("Программа предназначена для шифрования - дешифрования "
                                      "файлов."),
                       {8, 56, 265, 41}, 8.25, Qt::AlignHCenter | Qt::AlignTop, text);
    Label2->setWordWrap(true);
    // Label2 reaches down to 56 + 41 = 97 and Label3 begins at 88, so they overlap. Label3 is made
    // later and lies on top: childAt() gives Label3 in the shared strip, and a click there does
    // not close the window.
    Label3 = makeLabel(this, "Label3", QStringLiteral("Бесплатная программа для всех."),
                       {8, 88, 273, 17}, 8.25, Qt::AlignLeft | Qt::AlignTop, kNavy);
    Label4 = makeLabel(this, "Label4", QStringLiteral("Norvane(R) Kolvex, 2026"),
                       {48, 104, 193, 17}, 8.25, Qt::AlignHCenter | Qt::AlignTop, kNavy);
}

void Form1::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Both lines run clear of the labels, this one between Picture1, which ends above 43, and
    // Label2, which begins at 56, so childAt() gives null on them as on the background.
    painter.drawLine(8, 48, 280, 48);
    painter.drawLine(8, 128, 280, 128);
    // Without a title bar the window still has its thin dialog frame.
    painter.setPen(palette().color(QPalette::Dark));
    // An outline one pixel thick reaches one pixel beyond the rectangle's width and height, so
    // without the -1 the right and bottom edges would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool Form1::closesOnClick(const QWidget* target) const {
    return target == nullptr || target == Picture1 || target == Label2;
}

// Labels pass mouse events on to the window, so clicks on every control arrive here, with the
// position in the window's coordinates. A click is a press and a release on the same control.
void Form1::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = childAt(event->position().toPoint());
        // Needed beside pressed_, where null already stands for the background.
        pressing_ = true;
    }
}

void Form1::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressing_) {
        return;
    }
    pressing_ = false;
    const QPoint at = event->position().toPoint();
    // Without the rect() check, a press on the background and a release outside the window would
    // both give null and count as a click.
    if (rect().contains(at) && childAt(at) == pressed_ && closesOnClick(pressed_)) {
        close();
    }
}
