#include "ui/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("kolvex"));
    kolvex::ui::MainWindow window;
    window.show();
    return QApplication::exec();
}
