#include "ui/BatchWindow.h"
#include "ui/MainWindow.h"
#include "ui/PathText.h"
#include "ui/RussianTranslations.h"
#include "ui/viewer/FileViewer.h"
#include "words/LaunchWords.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace words = kolvex::words;

const QString kHelp = QStringLiteral("help");
const QString kHelpAll = QStringLiteral("help-all");
const QString kVersion = QStringLiteral("version");
const QString kSeal = QStringLiteral("seal");
const QString kOpen = QStringLiteral("open");
const QString kView = QStringLiteral("view");

// kolvex [--seal | --open | --view] [FILE...], in the windows' language: Qt's own texts of the
// parser come from its Russian translations, installed before anything is printed. --help-all,
// which Qt would fill with its own options in English, is --help.
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QString::fromUtf8(words::kLaunchDescription));
    parser.addOption({{QStringLiteral("h"), kHelp}, QString::fromUtf8(words::kHelpOption)});
    QCommandLineOption helpAll(kHelpAll);
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(helpAll);
    parser.addVersionOption();
    parser.addOption({kSeal, QString::fromUtf8(words::kSealOption)});
    parser.addOption({kOpen, QString::fromUtf8(words::kOpenOption)});
    parser.addOption({kView, QString::fromUtf8(words::kViewOption)});
    parser.addPositionalArgument(QString::fromUtf8(words::kFileArgument),
                                 QString::fromUtf8(words::kFileArgumentText),
                                 QString::fromUtf8(words::kFileArgumentSyntax));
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

// What the command line asks of the windows.
struct Asked {
    kolvex::FileAction action = kolvex::FileAction::Fitting;
    bool viewing = false;
};

// What is wrong with the options and files asked for together; null when nothing is.
const char* mismatch(const QCommandLineParser& parser) {
    const bool viewing = parser.isSet(kView);
    const qsizetype files = parser.positionalArguments().size();
    if (int(parser.isSet(kSeal)) + int(parser.isSet(kOpen)) + int(viewing) > 1) {
        return words::kOneActionOnly;
    }
    if ((viewing || parser.isSet(kSeal) || parser.isSet(kOpen)) && files == 0) {
        return words::kNoFileToAct;
    }
    if (viewing && files > 1) {
        return words::kOneFileToView;
    }
    return nullptr;
}

// The command line judged before any display is looked for: what it asks of the windows, or,
// when it asks to print something (the help, the version) or is wrong, the exit status once that
// is on the terminal.
std::variant<Asked, int> judge(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QCommandLineParser parser;
    describe(parser);
    acceptQtOptions(parser);
    if (parser.parse(arguments) && !parser.isSet(kHelp) && !parser.isSet(kHelpAll) &&
        !parser.isSet(kVersion) && mismatch(parser) == nullptr) {
        Asked asked;
        asked.viewing = parser.isSet(kView);
        if (parser.isSet(kSeal)) {
            asked.action = kolvex::FileAction::Seal;
        } else if (parser.isSet(kOpen)) {
            asked.action = kolvex::FileAction::Open;
        }
        return asked;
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
    std::fprintf(stderr, "kolvex: %s\n", mismatch(russian));
    return 1;
}

// While the application connects to the display: a failure to connect is the end of the program
// with a message in Russian, not Qt's abort; the platform's own lines about it are not shown.
void reportNoDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "kolvex: %s\n", words::kNoDisplay);
        std::_Exit(1);
    }
    if (context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The files as the system gave them, bytes and all: the parser's text of them would lose the
// bytes of a name that is not UTF-8. The application has taken its own options out of argv by now.
std::vector<std::string> fileArguments(int argc, char** argv) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnded && std::strcmp(argv[i], "--") == 0) {
            optionsEnded = true;
        } else if (optionsEnded || argv[i][0] != '-' || argv[i][1] == '\0') {
            files.emplace_back(argv[i]);
        }
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("kolvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KOLVEX_VERSION));
    const std::variant<Asked, int> judged = judge(argc, argv);
    if (const int* status = std::get_if<int>(&judged)) {
        return *status;
    }
    const Asked asked = std::get<Asked>(judged);

    const QtMessageHandler usual = qInstallMessageHandler(reportNoDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(usual);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvane.Kolvex"));
    kolvex::ui::installRussianTranslations();

    const std::vector<std::string> files = fileArguments(argc, argv);
    if (asked.viewing && !files.empty()) {
        kolvex::ui::FileViewer::showFile(nullptr, kolvex::ui::shownPath(files.front()));
        return 0;
    }
    if (files.size() > 1) {
        kolvex::ui::BatchWindow batch(asked.action, files);
        batch.show();
        return QApplication::exec();
    }
    kolvex::ui::MainWindow window;
    if (!files.empty()) {
        window.setPath(kolvex::ui::shownPath(files.front()));
    }
    window.offer(asked.action);
    window.show();
    return QApplication::exec();
}
