#pragma once

#include "viewer/ViewerDocument.h"

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QWidget;

namespace kolvex::ui {

class FileQuery;
class FindBar;
class TextView;

// The file viewer: the content of a file as text, shown modally. Ctrl+F opens the search bar,
// F3 and Shift+F3 find the next and the previous match. A notice above the text says when the
// file grew, changed or could not be read while shown; a file that only grows is followed.
//
//   objectName   member
//   frmView      the window itself
//   rtfView      textView_
//   fraFind      findBar_
//   lblChanged   changeNotice_
class FileViewer : public QDialog {
    Q_OBJECT

public:
    // A file opened for the viewer, with its first piece read: the text, or why there is none.
    struct Opened {
        std::unique_ptr<ViewerDocument> text;
        QString failure;
    };
    // Opens the file at the path for viewing. It may block on the file system: never call it on
    // the window's thread.
    static Opened open(const std::string& nativePath);
    // Shows what was opened in a new viewer, modally, and returns when the viewer is closed; a
    // file that could not be opened is reported in a message box instead.
    static void show(QWidget* caller, const QString& path, Opened opened);
    // Both, for a caller that may wait: opens the file off the window's thread with the busy
    // pointer, the windows going on meanwhile, then shows it.
    static void showFile(QWidget* caller, const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    FileViewer(QWidget* caller, const QString& path, std::unique_ptr<ViewerDocument> text);

    void find(bool backward);
    // Compares the file with what it was at opening, off the window's thread.
    void checkFile();
    void showState(ViewedFile::State state);

    QString path_;
    std::uint64_t shownSize_ = 0; // the file's size at the last look
    TextView* textView_;
    FindBar* findBar_;
    QLabel* changeNotice_;
    QTimer fileCheck_;
    FileQuery* check_;
    FileQuery* search_;
};

} // namespace kolvex::ui
