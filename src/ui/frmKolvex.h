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

// The main window: pick a file, see whether it is sealed, seal or open it with a password.
// Which controls are enabled is the only record of what the path names.
class frmKolvex : public QWidget {
    Q_OBJECT

public:
    explicit frmKolvex(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Form_Load();
    void txtFile_Change();
    void cmdBrowse_Click();
    void cmdEncrypt_Click();
    void cmdDecrypt_Click();
    void cmdView_Click();
    void Picture1_Click();
    void Picture2_Click();

    // Seal or open the file at the path with the first password box's text.
    kolvex::Outcome Encrypt();
    kolvex::Outcome Decrypt();

    // The busy state around one operation, then its report.
    void runOperation(kolvex::Outcome (frmKolvex::*operation)());

    std::string selectedPath() const;

    QPushButton* cmdBrowse;
    QLineEdit* txtFile;
    QPushButton* cmdEncrypt;
    QPushButton* cmdDecrypt;
    QPushButton* cmdView;
    QLabel* lblFile;
    QLineEdit* txtPassword1;
    QLineEdit* txtPassword2;
    QLabel* lblPassword1;
    QLabel* lblPassword2;
    QLabel* Picture1;
    QLabel* Picture2;
};
