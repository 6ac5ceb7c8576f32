#include "ui/MessageBox.h"

#include "ui/Artwork.h"
#include "ui/X11Hints.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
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

// Room left on the screen for the title bar and the frame, which the window manager adds.
constexpr int kFrameRoom = 64;

// A box that, shown taller than its screen, moves its last paragraphs into the details, which
// scroll, until it fits.
class FittedBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        const QScreen* shownOn = screen();
        if (shownOn == nullptr) {
            return;
        }
        const int room = shownOn->availableGeometry().height() - kFrameRoom;
        const QString between = QStringLiteral("\n\n");
        QStringList paragraphs = text().split(between);
        QStringList moved;
        const QString given = detailedText();
        while (height() > room && paragraphs.size() > 1) {
            moved.prepend(paragraphs.takeLast());
            setText(paragraphs.join(between));
            setDetailedText((given.isEmpty() ? moved : moved + QStringList{given}).join(between));
        }
    }
};

} // namespace

void showExclamation(QWidget* parent, const QString& text, const QString& title,
                     const QString& details) {
    FittedBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Messages quote paths, and a file name such as "<b>x</b>" must read as it is.
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(details);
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
