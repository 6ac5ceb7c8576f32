#include "ui/Controls.h"

#include "ui/Artwork.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kolvex::ui {
namespace {

// The designed forms' font for buttons and labels.
constexpr qreal kFormPoints = 8.25;

} // namespace

QPushButton* button(QWidget* window, const char* name, const QString& caption,
                    const QRect& geometry) {
    auto* control = place<QPushButton>(window, name, geometry, kFormPoints);
    control->setText(caption);
    return control;
}

QLabel* label(QWidget* window, const char* name, const QString& caption, const QRect& geometry) {
    auto* control = place<QLabel>(window, name, geometry, kFormPoints);
    control->setText(caption);
    return control;
}

QLabel* label(QWidget* window, const char* name, const QString& caption, QWidget* buddy) {
    auto* control = new QLabel(caption, window);
    control->setObjectName(QLatin1String(name));
    control->setBuddy(buddy);
    return control;
}

QLineEdit* passwordBox(QWidget* window, const char* name) {
    auto* box = new QLineEdit(window);
    box->setObjectName(QLatin1String(name));
    box->setEchoMode(QLineEdit::Password);
    box->setFont(msSansSerif(12));
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return box;
}

QLineEdit* passwordBox(QWidget* window, const char* name, const QRect& geometry) {
    QLineEdit* box = passwordBox(window, name);
    box->setGeometry(geometry);
    return box;
}

QLabel* picture(QWidget* window, const char* name, const QString& artworkName,
                const QRect& geometry) {
    auto* control = new QLabel(window);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    control->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    control->setLineWidth(1);
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    control->setPixmap(artwork(artworkName, window->devicePixelRatioF()));
    return control;
}

} // namespace kolvex::ui
