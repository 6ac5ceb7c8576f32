/*
 * The viewer's search bar only gathers the request and shows the answer; it never searches itself.
 * The button and Enter both emit findRequested, and FileViewer reads text() and matchCase(), runs
 * the search and hands the outcome back through showResult(). Closing works the same way: the bar
 * hides itself, then emits closed(), on which FileViewer gives the focus back to the text.
 */
#include "ui/viewer/FindBar.h"

#include "words/ViewerWords.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace kolvex::ui {

FindBar::FindBar(QWidget* parent)
    : QWidget(parent), textBox_(new QLineEdit(this)),
      matchCaseBox_(new QCheckBox(QStringLiteral("С учётом регистра"), this)),
      resultLabel_(new QLabel(this)) {
    setObjectName(QStringLiteral("fraFind"));
    textBox_->setObjectName(QStringLiteral("txtFind"));
    matchCaseBox_->setObjectName(QStringLiteral("chkMatchCase"));
    resultLabel_->setObjectName(QStringLiteral("lblFindResult"));
    auto* findNext = new QPushButton(QStringLiteral("Найти далее"), this);
    findNext->setObjectName(QStringLiteral("cmdFindNext"));
    // Enter in the text box finds; as the dialog's default button it would find twice.
    findNext->setAutoDefault(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("Найти:"), this));
    layout->addWidget(textBox_, 1);
    layout->addWidget(findNext);
    layout->addWidget(matchCaseBox_);
    layout->addWidget(resultLabel_);

    connect(findNext, &QPushButton::clicked, this, [this] { emit findRequested(false); });
    // Enter always searches forward, like the button; backward searches come from the viewer's
    // Shift+F3.
    connect(textBox_, &QLineEdit::returnPressed, this, [this] { emit findRequested(false); });
    // A result belongs to the text it was found for, so the first edit by the user clears it.
    connect(textBox_, &QLineEdit::textEdited, resultLabel_, &QLabel::clear);
    // Escape closes the bar before it would close the viewer.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works only while the focus is in the bar or its children; elsewhere Escape keeps its usual
    // effect on the dialog.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        hide();
        emit closed();
    });
}

void FindBar::open() {
    show();
    textBox_->setFocus();
    textBox_->selectAll();
}

QString FindBar::text() const {
    return textBox_->text();
}

bool FindBar::matchCase() const {
    return matchCaseBox_->isChecked();
}

void FindBar::showResult(Result result) {
    switch (result) {
    case Result::Found:
        // A match needs no words: the viewer has selected it in the text.
        resultLabel_->clear();
        break;
    case Result::NotFound:
        resultLabel_->setText(QString::fromUtf8(kolvex::words::kNotFound));
        break;
    case Result::NotFoundInWhatWasRead:
        resultLabel_->setText(QString::fromUtf8(kolvex::words::kNotFoundInWhatWasRead));
        break;
    }
}

} // namespace kolvex::ui
