#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace kolvex::ui {

// The viewer's search bar: the text to find, «Найти далее», whether case counts, and the result.
// Escape hides it.
//
//   objectName     member
//   fraFind        the bar itself
//   txtFind        textBox_
//   cmdFindNext    the button
//   chkMatchCase   matchCaseBox_
//   lblFindResult  resultLabel_
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    // Shows the bar with its text selected, ready to be typed over.
    void open();
    QString text() const;
    bool matchCase() const;
    enum class Result { Found, NotFound, NotFoundInWhatWasRead };
    void showResult(Result result);

signals:
    void findRequested(bool backward);
    void closed();

private:
    QLineEdit* textBox_;
    QCheckBox* matchCaseBox_;
    QLabel* resultLabel_;
};

} // namespace kolvex::ui
