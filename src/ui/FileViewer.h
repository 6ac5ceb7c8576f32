#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>

class QLabel;
class QWidget;

namespace kolvex {
class ViewedText;
}

namespace kolvex::ui {

class FindBar;
class TextView;

// The file viewer: the content of a file as text, shown modally. Ctrl+F opens the search bar,
// F3 and Shift+F3 find the next and the previous match. A notice above the text says when the
// file changed (or could not be read) while shown.
//
//   objectName   member
//   frmView      the window itself
//   rtfView      textView_
//   fraFind      findBar_
//   lblChanged   changeNotice_
class FileViewer : public QDialog {
    Q_OBJECT

public:
    // The main window's view action: opens the file at path and shows it in a new viewer,
    // modally, with the busy pointer during the opening. Returns when the viewer is closed. A file
    // that cannot be opened is reported in a message box instead.
    static void showFile(QWidget* caller, const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    FileViewer(QWidget* caller, const QString& path, std::unique_ptr<ViewedText> text);

    void find(bool backward);
    void checkFile();

    QString path_;
    TextView* textView_;
    FindBar* findBar_;
    QLabel* changeNotice_;
    QTimer fileCheck_;
};

} // namespace kolvex::ui
