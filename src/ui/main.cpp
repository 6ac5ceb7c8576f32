#include "ui/frmKolvex.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvane.Kolvex"));
    frmKolvex window;
    window.show();
    return QApplication::exec();
}
