#pragma once

#include <QDialog>
#include <string>

class QWidget;

namespace kolvex::ui {

class TextView;

// The file viewer: the content of a file as text, shown modally.
//
//   objectName   member
//   frmView      the window itself
//   rtfView      textView_
class FileViewer : public QDialog {
    Q_OBJECT

public:
    // The main window's view action: reads the file at path and shows it in a new viewer, modally,
    // with the busy pointer during the read. Returns when the viewer is closed. A file that cannot
    // be read is reported in a message box instead.
    static void showFile(QWidget* caller, const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    FileViewer(QWidget* caller, const QString& path, std::string viewText);

    TextView* textView_;
};

} // namespace kolvex::ui
