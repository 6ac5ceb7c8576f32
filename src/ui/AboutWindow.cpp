#include "ui/AboutWindow.h"

#include "ui/Artwork.h"
#include "ui/Controls.h"
#include "ui/FailureText.h"
#include "ui/Twips.h"
#include "ui/X11Hints.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace kolvex::ui {
namespace {

const QColor kNavy(0, 0, 128);

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  qreal points, Qt::Alignment alignment, const QColor& colour) {
    auto* label = place<QLabel>(parent, name, geometry, points, true);
    label->setText(text);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

void AboutWindow::open() {
    static QPointer<AboutWindow> window;
    if (!window) {
        window = new AboutWindow;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

AboutWindow::AboutWindow() : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form1"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The main window alone keeps the program running: closing it ends the program even while
    // this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(twipsSize(4335, 2505));
    // The background is white whatever the colour scheme, so the text, the lines and the frame
    // keep the standard scheme's colours too: a dark scheme's light text would not show on it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    colours.setColor(QPalette::Dark, Qt::darkGray);
    setPalette(colours);
    setAutoFillBackground(true);
    skipTaskBar(*this);
    // It has no caption: window lists show no name for it either.
    keepTitleEmpty(*this);
    // Taken from the keyboard too: Escape, Enter or Space close it.
    setFocusPolicy(Qt::StrongFocus);

    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("Picture1"));
    picture_->setGeometry(twipsRect(120, 120, 510, 525));
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture_->setPixmap(artwork(QStringLiteral("icon"), devicePixelRatioF()));

    const QColor text = palette().color(QPalette::WindowText);
    nameLabel_ = makeLabel(this, "Label1", programTitle(), twipsRect(840, 240, 3015, 255), 9.75,
                           Qt::AlignCenter, kNavy);
    purposeLabel_ =
        makeLabel(this, "Label2",
                  QStringLiteral("Программа предназначена для шифрования - дешифрования "
                                 "файлов."),
                  twipsRect(120, 840, 3975, 615), 8.25, Qt::AlignHCenter | Qt::AlignTop, text);
    purposeLabel_->setWordWrap(true);
    noticeLabel_ =
        makeLabel(this, "Label3", QStringLiteral("Бесплатная программа для всех."),
                  twipsRect(120, 1320, 4095, 255), 8.25, Qt::AlignLeft | Qt::AlignTop, kNavy);
    yearLabel_ =
        makeLabel(this, "Label4", programTitle() + QStringLiteral(", 2026"),
                  twipsRect(720, 1560, 2895, 255), 8.25, Qt::AlignHCenter | Qt::AlignTop, kNavy);
}

void AboutWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(pixels(120), pixels(720), pixels(4200), pixels(720));
    painter.drawLine(pixels(120), pixels(1920), pixels(4200), pixels(1920));
    // Without a title bar the window still has its thin dialog frame.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool AboutWindow::closesOnClick(const QWidget* target) const {
    return target == nullptr || target == picture_ || target == purposeLabel_;
}

// Labels pass mouse events on to the window, so clicks on every control arrive here, with the
// position in the window's coordinates. A click is a press and a release on the same control.
void AboutWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = childAt(event->position().toPoint());
        pressing_ = true;
    }
}

void AboutWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressing_) {
        return;
    }
    pressing_ = false;
    const QPoint at = event->position().toPoint();
    if (rect().contains(at) && childAt(at) == pressed_ && closesOnClick(pressed_)) {
        close();
    }
}

} // namespace kolvex::ui
