#pragma once

#include "container/Classification.h"
#include "container/Leftovers.h"

#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kolvex::ui {

class BackgroundWork;
class FileQuery;

// The main window: pick a file, see whether it is sealed, seal or open it with a password.
// Which controls are enabled is the only record of what the path names.
//
//   objectName     member
//   frmKolvex      the window itself
//   txtFile        pathBox_
//   lblFile        pathLabel_
//   cmdBrowse      browseButton_
//   cmdEncrypt     encryptButton_
//   cmdDecrypt     decryptButton_
//   cmdView        viewButton_
//   txtPassword1   passwordBox_
//   lblPassword1   passwordLabel_
//   txtPassword2   confirmationBox_
//   lblPassword2   confirmationLabel_
//   Picture1       rightPicture_
//   Picture2       leftPicture_
//
// What the path names is asked off the window's thread (the FileQuery "classification"), and so
// is the viewer's opening ("viewOpening"): meanwhile the buttons that act on the path are
// disabled and, after a moment, the pointer shows that the window waits.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Puts the path in the path box, as if it had been typed there; once it is known to name a
    // file, the focus goes to the password.
    void setPath(const QString& path);

    // The action the user started Kolvex for: its button is the default, and the first password
    // box takes the focus once it is enabled.
    void offer(FileAction action);

    // A message for the user after the work: its text and its window's title.
    struct Report {
        QString text;
        QString title;
        QString details;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Whether a look at the path also deals with what an interrupted run left beside the file:
    // when a path is chosen, not again after the work, which told of them itself.
    enum class Leftovers { Ignore, DealWith };
    // What the look at a path found.
    struct Look {
        kolvex::Classification classification;
        std::vector<kolvex::Leftover> leftovers;
    };
    // Asks what the path names; showKind() takes the answer.
    void classify(Leftovers leftovers = Leftovers::Ignore);
    // Enables the controls that fit what the path names: no file, a plain or a sealed file, or
    // one that cannot be read; and says why where the system gave a reason.
    void showKind(const kolvex::Classification& found);
    void showReason(int error);
    void showWaiting();
    // A new path: classified, and what an interrupted run left beside its file dealt with.
    void onPathChanged();
    void onBrowseClicked();
    void onEncryptClicked();
    void onDecryptClicked();
    void onViewClicked();
    void onPasswordEntered();
    void onPictureClicked();
    void describeForAssistiveTechnology();

    // The busy state around sealing or opening the file at the path with the password, which
    // runs off the window's thread with its progress shown, then its report.
    void runOperation(bool sealing);

    std::string selectedPath() const;

    QPushButton* browseButton_;
    QLineEdit* pathBox_;
    QPushButton* encryptButton_;
    QPushButton* decryptButton_;
    QPushButton* viewButton_;
    QLabel* pathLabel_;
    QLineEdit* passwordBox_;
    QLineEdit* confirmationBox_;
    QLabel* passwordLabel_;
    QLabel* confirmationLabel_;
    QLabel* rightPicture_;
    QLabel* leftPicture_;

    FileQuery* classification_;
    FileQuery* viewOpening_;
    QTimer waiting_;                 // shows the busy pointer when an answer is slow to come
    std::optional<Report> report_;   // the work's report, shown once the file's state is known
    BackgroundWork* work_ = nullptr; // the operation running, if any
    bool closeAsked_ = false;        // closed during the work: closes once it has ended
    bool passwordFirst_ = false;     // setPath's path: its answer puts the focus on the password
};

} // namespace kolvex::ui
