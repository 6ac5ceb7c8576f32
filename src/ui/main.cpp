#include "ui/MainWindow.h"
#include "ui/RussianTranslations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

const QString kHelp = QStringLiteral("help");
const QString kHelpAll = QStringLiteral("help-all");
const QString kVersion = QStringLiteral("version");

// kolvex [FILE]
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Seals a file with a password and opens it again. With FILE, the window "
                       "starts with FILE in its path box."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to seal or open."),
                                 QStringLiteral("[FILE]"));
}

// Whether the command line only asks for the help or the version, which are printed without
// connecting to a display. Qt's own options (-platform ...) are only known once the application
// has taken them out, so a line this parse does not understand is left to the second one.
bool asksForTextOnly(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    describe(parser);
    return parser.parse(arguments) &&
           (parser.isSet(kHelp) || parser.isSet(kHelpAll) || parser.isSet(kVersion));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("kolvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KOLVEX_VERSION));
    if (asksForTextOnly(argc, argv)) {
        const QCoreApplication terminal(argc, argv);
        QCommandLineParser parser;
        describe(parser);
        parser.process(terminal); // prints the help or the version and ends the process
        return 0;
    }

    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvane.Kolvex"));
    kolvex::ui::installRussianTranslations();
    QCommandLineParser parser;
    describe(parser);
    parser.process(application);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fputs("kolvex: one file at most\n", stderr);
        return 1;
    }

    kolvex::ui::MainWindow window;
    if (!files.isEmpty()) {
        window.setPath(files.constFirst());
    }
    window.show();
    return QApplication::exec();
}
