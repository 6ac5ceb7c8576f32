#include "ui/MainWindow.h"

#include "container/Sealing.h"
#include "files/LastName.h"
#include "runtime/Clock.h"
#include "runtime/Wipe.h"
#include "ui/AboutWindow.h"
#include "ui/BackgroundWork.h"
#include "ui/BusyPointer.h"
#include "ui/Centring.h"
#include "ui/Controls.h"
#include "ui/FailureText.h"
#include "ui/FileDialog.h"
#include "ui/FileQuery.h"
#include "ui/Fonts.h"
#include "ui/LastWindow.h"
#include "ui/MessageBox.h"
#include "ui/PathText.h"
#include "ui/Twips.h"
#include "ui/viewer/FileViewer.h"
#include "words/OutcomeWords.h"
#include "words/PasswordWords.h"
#include "words/WorkReport.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <optional>
#include <system_error>
#include <utility>

namespace kolvex::ui {
namespace {

QRect pathLabelRect() {
    return twipsRect(2280, 120, 1755, 195);
}

// How long an answer about the path may take before the pointer shows that the window waits.
constexpr int kWaitingDelayMs = 300;

using Report = MainWindow::Report;

// What the user is told of what came of the work, after what it found left beside the file by an
// interrupted run; nothing for a work done, or cancelled as the user asked, that found nothing.
std::optional<Report> reportOf(const kolvex::words::WorkReport& work) {
    const QString title =
        work.outcome && !kolvex::words::outcomeTitled(*work.outcome) ? QString() : programTitle();
    const QString text = QString::fromStdString(work.text);
    const QString leftovers = QString::fromStdString(work.leftovers.summary);
    if (leftovers.isEmpty()) {
        return text.isEmpty() ? std::nullopt : std::optional(Report{text, title, QString()});
    }
    const QString names = QString::fromStdString(work.leftovers.names);
    if (text.isEmpty()) {
        return Report{leftovers, programTitle(), names};
    }
    return Report{leftovers + QStringLiteral("\n\n") + text, title, names};
}

// The first local file among the dropped items.
std::optional<QString> droppedPath(const QMimeData* data) {
    if (!data) {
        return std::nullopt;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            // The name's bytes as the URL carries them, also those that are not UTF-8.
            return shownPath(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                    .toStdString());
        }
    }
    return std::nullopt;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmKolvex"));
    setWindowTitle(programTitle());
    setWindowIcon(QIcon(QStringLiteral(":/kolvex/icon.png")));
    setFixedSize(twipsSize(9615, 3030));
    setFont(msSansSerif(8.25, true));
    setAcceptDrops(true);

    browseButton_ =
        button(this, "cmdBrowse", QStringLiteral("&Обзор..."), twipsRect(2280, 840, 1080, 400));
    pathBox_ = place<QLineEdit>(this, "txtFile", twipsRect(2280, 360, 5055, 285), 8.25);
    pathBox_->setText(QStringLiteral("txtFile"));
    // A drop anywhere on the window replaces the path; the box would insert it as text instead.
    pathBox_->setAcceptDrops(false);
    encryptButton_ =
        button(this, "cmdEncrypt", QStringLiteral("&Кодировать"), twipsRect(4680, 840, 1200, 400));
    encryptButton_->setEnabled(false);
    decryptButton_ = button(this, "cmdDecrypt", QStringLiteral("&Декодировать"),
                            twipsRect(6000, 840, 1335, 400));
    decryptButton_->setEnabled(false);
    viewButton_ =
        button(this, "cmdView", QStringLiteral("&Просмотр"), twipsRect(3480, 840, 1080, 400));
    pathLabel_ = label(this, "lblFile", QStringLiteral("Файл:"), pathLabelRect());
    passwordBox_ = passwordBox(this, "txtPassword1", twipsRect(2280, 1800, 5055, 285));
    confirmationBox_ = passwordBox(this, "txtPassword2", twipsRect(2280, 2520, 5055, 285));
    passwordLabel_ =
        label(this, "lblPassword1", QStringLiteral("Пароль:"), twipsRect(2280, 1440, 2415, 255));
    confirmationLabel_ = label(this, "lblPassword2", QStringLiteral("Подтверждение пароля:"),
                               twipsRect(2280, 2280, 2535, 255));
    rightPicture_ =
        picture(this, "Picture1", QStringLiteral("picture1"), twipsRect(7440, 120, 2175, 2895));
    leftPicture_ =
        picture(this, "Picture2", QStringLiteral("picture2"), twipsRect(0, 120, 2175, 2895));
    describeForAssistiveTechnology();
    classification_ = new FileQuery(this);
    classification_->setObjectName(QStringLiteral("classification"));
    viewOpening_ = new FileQuery(this);
    viewOpening_->setObjectName(QStringLiteral("viewOpening"));
    waiting_.setSingleShot(true);
    waiting_.setInterval(kWaitingDelayMs);
    connect(&waiting_, &QTimer::timeout, this, [this] { setCursor(Qt::BusyCursor); });
    connect(classification_, &FileQuery::settled, this, &MainWindow::showWaiting);
    connect(viewOpening_, &FileQuery::settled, this, &MainWindow::showWaiting);

    setTabOrder(browseButton_, pathBox_);
    setTabOrder(pathBox_, encryptButton_);
    setTabOrder(encryptButton_, decryptButton_);
    setTabOrder(decryptButton_, viewButton_);
    setTabOrder(viewButton_, passwordBox_);
    setTabOrder(passwordBox_, confirmationBox_);

    connect(pathBox_, &QLineEdit::textChanged, this, &MainWindow::onPathChanged);
    connect(browseButton_, &QPushButton::clicked, this, &MainWindow::onBrowseClicked);
    connect(encryptButton_, &QPushButton::clicked, this, &MainWindow::onEncryptClicked);
    connect(decryptButton_, &QPushButton::clicked, this, &MainWindow::onDecryptClicked);
    connect(viewButton_, &QPushButton::clicked, this, &MainWindow::onViewClicked);
    rightPicture_->installEventFilter(this);
    leftPicture_->installEventFilter(this);
    // Enter in either password box does what the enabled one of the two buttons does.
    connect(passwordBox_, &QLineEdit::returnPressed, this, &MainWindow::onPasswordEntered);
    connect(confirmationBox_, &QLineEdit::returnPressed, this, &MainWindow::onPasswordEntered);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &MainWindow::onPictureClicked);

    // Start-up: centred, with the path box cleared, which classifies it as no file.
    centreByFrame(*this);
    pathBox_->clear();
    browseButton_->setFocus();
}

// What a screen reader says for each box and picture; the labels name their boxes.
void MainWindow::describeForAssistiveTechnology() {
    pathLabel_->setBuddy(pathBox_);
    passwordLabel_->setBuddy(passwordBox_);
    confirmationLabel_->setBuddy(confirmationBox_);
    pathBox_->setAccessibleName(QStringLiteral("Файл"));
    pathBox_->setAccessibleDescription(QStringLiteral(
        "Путь к файлу. Обычный файл можно закодировать, закодированный — декодировать."));
    passwordBox_->setAccessibleName(QStringLiteral("Пароль"));
    passwordBox_->setAccessibleDescription(
        QStringLiteral("Пароль, которым файл кодируется или декодируется."));
    confirmationBox_->setAccessibleName(QStringLiteral("Подтверждение пароля"));
    confirmationBox_->setAccessibleDescription(
        QStringLiteral("Тот же пароль ещё раз; нужен только для кодирования."));
    const QString opensAbout = QStringLiteral("Открывает окно о программе (F1).");
    rightPicture_->setAccessibleName(QStringLiteral("Закрытый замок"));
    rightPicture_->setAccessibleDescription(opensAbout);
    leftPicture_->setAccessibleName(QStringLiteral("Открытый замок"));
    leftPicture_->setAccessibleDescription(opensAbout);
}

void MainWindow::setPath(const QString& path) {
    pathBox_->setText(path);
    // Given a file, the user's next keys are its password, not a new path.
    passwordFirst_ = true;
}

void MainWindow::offer(FileAction action) {
    if (action != FileAction::Fitting) {
        (action == FileAction::Seal ? encryptButton_ : decryptButton_)->setDefault(true);
        passwordFirst_ = true;
    }
}

std::string MainWindow::selectedPath() const {
    return pathBytes(pathBox_->text());
}

void MainWindow::classify(Leftovers leftovers) {
    // A view asked for the former path is not shown, and no button acts on the new one until
    // its answer has come.
    viewOpening_->drop();
    encryptButton_->setEnabled(false);
    decryptButton_->setEnabled(false);
    viewButton_->setEnabled(false);
    const std::string path = selectedPath();
    if (path.empty()) {
        classification_->drop();
        showKind({});
        return;
    }
    const bool tidy = leftovers == Leftovers::DealWith;
    // A look beside the file stops once its answer would be dropped: a new path, the window gone.
    const auto look = [path, tidy](const std::atomic<bool>& stale) {
        Look found;
        if (tidy) {
            found.leftovers = kolvex::tidyLeftovers(path, &stale);
        }
        found.classification = kolvex::classify(path);
        return found;
    };
    const auto take = [this](const Look& found) {
        showKind(found.classification);
        if (std::exchange(passwordFirst_, false) && passwordBox_->isEnabled()) {
            passwordBox_->setFocus();
        }
        if (const LeftoverText told = describeLeftovers(found.leftovers); !told.summary.isEmpty()) {
            showExclamation(this, told.summary, programTitle(), told.names);
        }
    };
    if (!classification_->ask(look, take)) {
        showKind({});
    }
    showWaiting();
}

void MainWindow::showKind(const Classification& found) {
    const FileKind kind = found.kind;
    if (kind == FileKind::NoFile || kind == FileKind::Unreadable) {
        encryptButton_->setEnabled(false);
        decryptButton_->setEnabled(false);
        viewButton_->setEnabled(false);
        passwordLabel_->setEnabled(false);
        passwordBox_->setEnabled(false);
        confirmationLabel_->setEnabled(false);
        confirmationBox_->setEnabled(false);
        confirmationBox_->clear();
        if (kind == FileKind::Unreadable) {
            browseButton_->setEnabled(true);
        }
    } else {
        const bool sealed = kind == FileKind::Sealed;
        encryptButton_->setEnabled(!sealed);
        decryptButton_->setEnabled(sealed);
        confirmationLabel_->setEnabled(!sealed);
        confirmationBox_->setEnabled(!sealed);
        if (sealed) {
            confirmationBox_->clear();
        }
        passwordLabel_->setEnabled(true);
        passwordBox_->setEnabled(true);
        browseButton_->setEnabled(true);
        viewButton_->setEnabled(true);
    }
    showReason(found.error);
    // The work's report, with the controls showing what the work left.
    if (std::optional<Report> report = std::exchange(report_, std::nullopt)) {
        showExclamation(this, report->text, report->title, report->details);
    }
}

// Why the path can be worked on neither way, beside the path box's label, which then takes the
// box's width; the designed label otherwise.
void MainWindow::showReason(int error) {
    const QRect designed = pathLabelRect();
    if (error == 0) {
        pathLabel_->setText(QStringLiteral("Файл:"));
        pathLabel_->setGeometry(designed);
        return;
    }
    pathLabel_->setText(QStringLiteral("Файл: ") + systemReason(error));
    pathLabel_->setGeometry(designed.x(), designed.y(), pathBox_->width(), designed.height());
}

// The busy pointer while an answer is pending for longer than a moment.
void MainWindow::showWaiting() {
    if (classification_->pending() || viewOpening_->pending()) {
        if (!waiting_.isActive() && cursor().shape() != Qt::BusyCursor) {
            waiting_.start();
        }
        return;
    }
    waiting_.stop();
    unsetCursor();
}

void MainWindow::onPathChanged() {
    passwordFirst_ = false;
    classify(Leftovers::DealWith);
}

void MainWindow::onBrowseClicked() {
    if (const std::optional<std::string> chosen =
            chooseFile(this, programTitle(), selectedPath())) {
        pathBox_->setText(shownPath(*chosen));
    }
}

void MainWindow::onEncryptClicked() {
    if (passwordBox_->text() != confirmationBox_->text()) {
        showExclamation(this, QString::fromUtf8(kolvex::words::kPasswordsDiffer), programTitle());
        return;
    }
    // Only when sealing: a file sealed before with such a password must still open.
    std::string typed = passwordBox_->text().toStdString();
    const kolvex::WipeOnExit wipeTyped(typed);
    if (const auto refusal = kolvex::words::passwordRefusal(typed)) {
        showExclamation(this, QString::fromStdString(*refusal), programTitle());
        return;
    }
    runOperation(true);
}

void MainWindow::onDecryptClicked() {
    runOperation(false);
}

void MainWindow::onViewClicked() {
    viewButton_->setEnabled(false);
    const QString path = pathBox_->text();
    const bool asked =
        viewOpening_->ask([native = selectedPath()] { return FileViewer::open(native); },
                          [this, path](FileViewer::Opened opened) {
                              viewButton_->setEnabled(true);
                              FileViewer::show(this, path, std::move(opened));
                          });
    if (!asked) {
        viewButton_->setEnabled(true);
        showExclamation(this, describeViewNotStarted(), programTitle());
    }
    showWaiting();
}

void MainWindow::onPasswordEntered() {
    if (encryptButton_->isEnabled()) {
        encryptButton_->click();
    } else if (decryptButton_->isEnabled()) {
        decryptButton_->click();
    }
}

void MainWindow::onPictureClicked() {
    AboutWindow::open();
}

void MainWindow::runOperation(bool sealing) {
    // Written by the work's thread; read only once the work has ended.
    const auto report = std::make_shared<kolvex::words::WorkReport>();
    bool ended = false;
    {
        const BusyPointer busy;
        viewOpening_->drop();
        encryptButton_->setEnabled(false);
        decryptButton_->setEnabled(false);
        viewButton_->setEnabled(false);
        browseButton_->setEnabled(false);
        repaint();
        // What the work needs, taken from the controls here: it must not touch them. The work
        // owns it, so that a work left to end on its own still has it; the password is wiped
        // when the work lets it go.
        const std::string path = selectedPath();
        const std::shared_ptr<std::string> password =
            kolvex::sharedWiped(passwordBox_->text().toStdString());
        BackgroundWork work(this, programTitle(),
                            QString::fromStdString(kolvex::words::workLabel(
                                sealing, kolvex::lastName(shownPathText(path)))));
        work_ = &work;
        try {
            ended = work.run([sealing, path, password, report](const kolvex::Progress& shown) {
                *report = kolvex::words::reportOfWork(
                    [&](const kolvex::Progress& progress) {
                        return sealing ? kolvex::sealFile(path, *password, kolvex::SystemClock(),
                                                          progress)
                                       : kolvex::openSealedFile(path, *password, progress);
                    },
                    shown, shownPathText);
            });
        } catch (const std::system_error& failure) {
            ended = true;
            *report = kolvex::words::notStarted(failure.code().value());
        }
        work_ = nullptr;
    }
    // Closed during the work, which has now left the file intact or is stuck where it cannot
    // change it: the window goes, unasked.
    if (closeAsked_) {
        close();
        // Hidden since the close, it no longer ends the program as the last window shown would.
        quitIfNoWindowShows();
        return;
    }
    // Reported with the ordinary pointer back, once the controls show the file's state. A work
    // given up after a cancel says nothing more: it was cancelled.
    if (ended) {
        report_ = reportOf(*report);
    }
    classify();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (work_ != nullptr) {
        // The window goes at once; the program ends once the work has left the file intact.
        work_->cancel();
        closeAsked_ = true;
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == rightPicture_ || watched == leftPicture_) {
            onPictureClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedPath(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (const std::optional<QString> path = droppedPath(event->mimeData())) {
        pathBox_->setText(*path);
        event->acceptProposedAction();
    }
}

} // namespace kolvex::ui
