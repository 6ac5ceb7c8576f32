#pragma once

#include <QDialog>

class QWidget;

// The file viewer: the content of a file as text, shown modally.
class frmView : public QDialog {
    Q_OBJECT

public:
    // The main window's view action: reads the file at path and shows it in a new viewer, modally,
    // with the busy pointer on caller during the read. Returns when the viewer is closed.
    static void showFile(QWidget* caller, const QString& path);
};
