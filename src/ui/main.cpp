#include "ui/MainWindow.h"
#include "ui/PathText.h"
#include "ui/RussianTranslations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const QString kHelp = QStringLiteral("help");
const QString kHelpAll = QStringLiteral("help-all");
const QString kVersion = QStringLiteral("version");

// kolvex [FILE], in the windows' language: Qt's own texts of the parser come from its Russian
// translations, installed before this runs.
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Кодирует файл паролем и декодирует его снова. С ФАЙЛОМ окно открывается "
                       "с этим файлом в поле «Файл:»."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("ФАЙЛ"),
        QStringLiteral("Файл, который нужно закодировать или декодировать."),
        QStringLiteral("[ФАЙЛ]"));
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

// While the application connects to the display: a failure to connect is the end of the program
// with a message in Russian, not Qt's abort; the platform's own lines about it are not shown.
void reportNoDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs("kolvex: нет доступа к графическому дисплею, а окну Kolvex он нужен. Запустите "
                   "Kolvex на рабочем столе (переменная DISPLAY или WAYLAND_DISPLAY).\n",
                   stderr);
        std::_Exit(1);
    }
    if (context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The file as the system gave it, bytes and all: the parser's text of it would lose the bytes of
// a name that is not UTF-8. The application has taken its own options out of argv by now.
const char* fileArgument(int argc, char** argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnded && std::strcmp(argv[i], "--") == 0) {
            optionsEnded = true;
        } else if (optionsEnded || argv[i][0] != '-' || argv[i][1] == '\0') {
            return argv[i];
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("kolvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KOLVEX_VERSION));
    if (asksForTextOnly(argc, argv)) {
        const QCoreApplication terminal(argc, argv);
        kolvex::ui::installRussianTranslations();
        QCommandLineParser parser;
        describe(parser);
        parser.process(terminal); // prints the help or the version and ends the process
        return 0;
    }

    const QtMessageHandler usual = qInstallMessageHandler(reportNoDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(usual);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvane.Kolvex"));
    kolvex::ui::installRussianTranslations();
    QCommandLineParser parser;
    describe(parser);
    parser.process(application);
    if (parser.positionalArguments().size() > 1) {
        std::fputs("kolvex: можно указать только один файл\n", stderr);
        return 1;
    }

    kolvex::ui::MainWindow window;
    if (const char* file = fileArgument(argc, argv)) {
        window.setPath(kolvex::ui::shownPath(file));
    }
    window.show();
    return QApplication::exec();
}
