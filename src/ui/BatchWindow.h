#pragma once

#include "container/Classification.h"
#include "ui/BatchWork.h"

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace kolvex::ui {

class FileQuery;

// Several files sealed or opened with one password: the list of them with what each is, the
// password (twice where a file is to be sealed), then the work on them one after another off the
// window's thread, its progress over the files and their bytes, and a summary at the end.
//
//   objectName     member
//   frmBatch       the window itself
//   lblFiles       its label
//   lstFiles       fileList_: each file with what it is, then what became of it
//   lblPassword1   passwordLabel_
//   txtPassword1   passwordBox_
//   lblPassword2   confirmationLabel_
//   txtPassword2   confirmationBox_
//   lblProgress    progressLabel_: the file in flight
//   prgBatch       progressBar_: the bytes of the batch done
//   txtSummary     summary_
//   cmdStart       startButton_
//   cmdCancel      cancelButton_: cancels the work, or closes the window
//
// The listing ("listing") and the work ("batchWork") are FileQuery answers.
class BatchWindow : public QWidget {
    Q_OBJECT

public:
    // paths: the system's bytes.
    BatchWindow(FileAction action, std::vector<std::string> paths, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showListing(std::vector<BatchFile> files, const std::vector<Leftover>& leftovers);
    void onStartClicked();
    void onCancelClicked();
    void showProgress();
    void showEnd();
    bool sealsAny() const;

    FileAction action_;
    std::vector<std::string> paths_;
    std::vector<BatchFile> files_;
    std::uint64_t totalBytes_ = 0;

    QTreeWidget* fileList_;
    QLabel* passwordLabel_;
    QLineEdit* passwordBox_;
    QLabel* confirmationLabel_;
    QLineEdit* confirmationBox_;
    QLabel* progressLabel_;
    QProgressBar* progressBar_;
    QPlainTextEdit* summary_;
    QPushButton* startButton_;
    QPushButton* cancelButton_;

    FileQuery* listing_;
    FileQuery* work_;
    QTimer refresh_;                          // shows the progress while the work runs
    std::shared_ptr<BatchProgress> progress_; // the running work's, if any
    bool closeAsked_ = false;                 // closed during the work: closes once it has ended
};

} // namespace kolvex::ui
