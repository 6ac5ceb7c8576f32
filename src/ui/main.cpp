#include "ui/BatchWindow.h"
#include "ui/MainWindow.h"
#include "ui/PathText.h"
#include "ui/RussianTranslations.h"
#include "ui/viewer/FileViewer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const QString kHelp = QStringLiteral("help");
const QString kHelpAll = QStringLiteral("help-all");
const QString kVersion = QStringLiteral("version");
const QString kSeal = QStringLiteral("seal");
const QString kOpen = QStringLiteral("open");
const QString kView = QStringLiteral("view");

// kolvex [--seal | --open | --view] [FILE...], in the windows' language: Qt's own texts of the
// parser come from its Russian translations, installed before this runs.
void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Кодирует файл паролем и декодирует его снова. С ФАЙЛОМ окно открывается "
                       "с этим файлом в поле «Файл:»; с несколькими файлами одно окно "
                       "обрабатывает их один за другим."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({kSeal, QStringLiteral("Закодировать ФАЙЛЫ: один — в главном окне, "
                                            "несколько — в одном окне, один за другим.")});
    parser.addOption({kOpen, QStringLiteral("Декодировать ФАЙЛЫ, как --seal.")});
    parser.addOption({kView, QStringLiteral("Показать содержимое ФАЙЛА.")});
    parser.addPositionalArgument(
        QStringLiteral("ФАЙЛ"),
        QStringLiteral("Файл, который нужно закодировать или декодировать; с несколькими "
                       "файлами каждый кодируется или декодируется, как предлагает его "
                       "содержимое."),
        QStringLiteral("[ФАЙЛ...]"));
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

// What the options ask for; two of them at once are refused in main.
kolvex::ui::FileAction actionAsked(const QCommandLineParser& parser) {
    if (parser.isSet(kSeal)) {
        return kolvex::ui::FileAction::Seal;
    }
    return parser.isSet(kOpen) ? kolvex::ui::FileAction::Open : kolvex::ui::FileAction::Fitting;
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
    const std::vector<std::string> files = fileArguments(argc, argv);
    const bool viewing = parser.isSet(kView);
    const kolvex::ui::FileAction action = actionAsked(parser);
    if (int(parser.isSet(kSeal)) + int(parser.isSet(kOpen)) + int(viewing) > 1) {
        std::fputs("kolvex: можно указать только одно из --seal, --open и --view\n", stderr);
        return 1;
    }
    if ((viewing || action != kolvex::ui::FileAction::Fitting) && files.empty()) {
        std::fputs("kolvex: не указан файл\n", stderr);
        return 1;
    }
    if (viewing && files.size() > 1) {
        std::fputs("kolvex: можно указать только один файл\n", stderr);
        return 1;
    }

    if (viewing) {
        kolvex::ui::FileViewer::showFile(nullptr, kolvex::ui::shownPath(files.front()));
        return 0;
    }
    if (files.size() > 1) {
        kolvex::ui::BatchWindow batch(action, files);
        batch.show();
        return QApplication::exec();
    }
    kolvex::ui::MainWindow window;
    if (!files.empty()) {
        window.setPath(kolvex::ui::shownPath(files.front()));
    }
    window.offer(action);
    window.show();
    return QApplication::exec();
}
