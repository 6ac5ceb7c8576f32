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
#include <optional>

namespace {

const QString kHelp = QStringLiteral("help");
const QString kHelpAll = QStringLiteral("help-all");
const QString kVersion = QStringLiteral("version");

// kolvex [FILE], in the windows' language: Qt's own texts of the parser come from its Russian
// translations, installed before anything is printed. --help-all, which Qt would fill with its
// own options in English, is --help.
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Кодирует файл паролем и декодирует его снова. С ФАЙЛОМ окно открывается "
                       "с этим файлом в поле «Файл:»."));
    parser.addOption({{QStringLiteral("h"), kHelp},
                      QStringLiteral("Вывод справки по параметрам командной строки.")});
    QCommandLineOption helpAll(kHelpAll);
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(helpAll);
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("ФАЙЛ"),
        QStringLiteral("Файл, который нужно закодировать или декодировать."),
        QStringLiteral("[ФАЙЛ]"));
}

// Qt's own options (-platform xcb, -style=fusion ...), which the application takes out of the
// line once it exists; known here so that the line can be judged before the display is looked
// for. Like Qt, the parser takes "-name" and "--name" alike.
void acceptQtOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "session", "display", "name",
          "visual", "style", "stylesheet", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "testability", "dograb", "nograb", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The command line judged before any display is looked for: what it asks to print (the help, the
// version) or what is wrong with it, on the terminal with its exit status; nothing when it asks
// for the window.
std::optional<int> answerWithoutWindow(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    describe(parser);
    acceptQtOptions(parser);
    const bool parsed = parser.parse(arguments);
    if (parsed && !parser.isSet(kHelp) && !parser.isSet(kHelpAll) && !parser.isSet(kVersion) &&
        parser.positionalArguments().size() <= 1) {
        return std::nullopt;
    }
    // Again with the translations, which need an application: Qt's words in Russian.
    const QCoreApplication terminal(argc, argv);
    kolvex::ui::installRussianTranslations();
    QCommandLineParser russian;
    describe(russian);
    acceptQtOptions(russian);
    if (!russian.parse(arguments)) {
        std::fprintf(stderr, "kolvex: %s\n", qPrintable(russian.errorText()));
        return 1;
    }
    if (russian.isSet(kHelp) || russian.isSet(kHelpAll)) {
        russian.showHelp(0); // ends the process
    }
    if (russian.isSet(kVersion)) {
        russian.showVersion(); // ends the process
    }
    std::fputs("kolvex: можно указать только один файл\n", stderr);
    return 1;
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
    if (const std::optional<int> status = answerWithoutWindow(argc, argv)) {
        return *status;
    }

    const QtMessageHandler usual = qInstallMessageHandler(reportNoDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(usual);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvane.Kolvex"));
    kolvex::ui::installRussianTranslations();

    kolvex::ui::MainWindow window;
    if (const char* file = fileArgument(argc, argv)) {
        window.setPath(kolvex::ui::shownPath(file));
    }
    window.show();
    return QApplication::exec();
}
