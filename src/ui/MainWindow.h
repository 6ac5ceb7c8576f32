#pragma once

#include "container/Sealing.h"

#include <QWidget>
#include <string>

class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kolvex::ui {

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
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Puts the path in the path box, as if it had been typed there.
    void setPath(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Enables the controls that fit what the path names: no file, a plain or a sealed file.
    void classify();
    void onBrowseClicked();
    void onEncryptClicked();
    void onDecryptClicked();
    void onViewClicked();
    void onPasswordEntered();
    void onPictureClicked();
    void describeForAssistiveTechnology();

    // Seal or open the file at the path with the password box's text.
    kolvex::Outcome seal();
    kolvex::Outcome open();

    // The busy state around one operation, then its report.
    void runOperation(kolvex::Outcome (MainWindow::*operation)());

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
};

} // namespace kolvex::ui
