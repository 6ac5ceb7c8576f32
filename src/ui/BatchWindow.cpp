#include "ui/BatchWindow.h"

#include "files/LastName.h"
#include "runtime/Wipe.h"
#include "ui/Controls.h"
#include "ui/FailureText.h"
#include "ui/FileQuery.h"
#include "ui/Fonts.h"
#include "ui/LastWindow.h"
#include "ui/MessageBox.h"
#include "ui/PathText.h"
#include "ui/Twips.h"
#include "words/BatchWords.h"
#include "words/FailureWords.h"
#include "words/OutcomeWords.h"
#include "words/PasswordWords.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace kolvex::ui {
namespace {

constexpr int kRefreshMs = 100;
constexpr int kProgressSteps = 1000;

QString text(const std::string& words) {
    return QString::fromStdString(words);
}

} // namespace

BatchWindow::BatchWindow(FileAction action, std::vector<std::string> paths, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      action_(action), paths_(std::move(paths)), fileList_(new QTreeWidget(this)),
      passwordBox_(passwordBox(this, "txtPassword1")),
      confirmationBox_(passwordBox(this, "txtPassword2")), progressLabel_(new QLabel(this)),
      progressBar_(new QProgressBar(this)), summary_(new QPlainTextEdit(this)),
      startButton_(new QPushButton(this)),
      cancelButton_(new QPushButton(QStringLiteral("Отмена"), this)), listing_(new FileQuery(this)),
      work_(new FileQuery(this)) {
    setObjectName(QStringLiteral("frmBatch"));
    listing_->setObjectName(QStringLiteral("listing"));
    work_->setObjectName(QStringLiteral("batchWork"));
    setWindowTitle(programTitle());
    setWindowIcon(QIcon(QStringLiteral(":/kolvex/icon.png")));
    setFont(msSansSerif(8.25));
    // Of fixed size, as every window of Kolvex but the file dialog.
    setFixedSize(twipsSize(9615, 6615));

    fileList_->setObjectName(QStringLiteral("lstFiles"));
    fileList_->setHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Состояние")});
    fileList_->setRootIsDecorated(false);
    fileList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    fileList_->header()->setStretchLastSection(false);
    fileList_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (const std::string& path : paths_) {
        auto* item = new QTreeWidgetItem(fileList_, {shownPath(path), QStringLiteral("…")});
        item->setToolTip(0, shownPath(path));
    }
    auto* filesLabel = label(this, "lblFiles", QStringLiteral("Файлы:"), fileList_);
    passwordLabel_ = label(this, "lblPassword1", QStringLiteral("Пароль:"), passwordBox_);
    confirmationLabel_ =
        label(this, "lblPassword2", QStringLiteral("Подтверждение пароля:"), confirmationBox_);
    progressLabel_->setObjectName(QStringLiteral("lblProgress"));
    progressBar_->setObjectName(QStringLiteral("prgBatch"));
    progressBar_->setRange(0, kProgressSteps);
    progressBar_->setValue(0);
    summary_->setObjectName(QStringLiteral("txtSummary"));
    summary_->setReadOnly(true);
    summary_->hide();
    startButton_->setObjectName(QStringLiteral("cmdStart"));
    cancelButton_->setObjectName(QStringLiteral("cmdCancel"));
    // Enter on a button with the focus presses it, as in a dialog; Enter in a password box
    // presses «Start».
    startButton_->setAutoDefault(true);
    cancelButton_->setAutoDefault(true);
    startButton_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filesLabel);
    layout->addWidget(fileList_, 2);
    auto* passwords = new QGridLayout;
    passwords->addWidget(passwordLabel_, 0, 0);
    passwords->addWidget(passwordBox_, 0, 1);
    passwords->addWidget(confirmationLabel_, 1, 0);
    passwords->addWidget(confirmationBox_, 1, 1);
    layout->addLayout(passwords);
    layout->addWidget(progressLabel_);
    layout->addWidget(progressBar_);
    layout->addWidget(summary_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(startButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);

    setTabOrder(passwordBox_, confirmationBox_);
    setTabOrder(confirmationBox_, startButton_);
    setTabOrder(startButton_, cancelButton_);
    setTabOrder(cancelButton_, fileList_);

    connect(startButton_, &QPushButton::clicked, this, &BatchWindow::onStartClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &BatchWindow::onCancelClicked);
    connect(passwordBox_, &QLineEdit::returnPressed, startButton_, &QPushButton::click);
    connect(confirmationBox_, &QLineEdit::returnPressed, startButton_, &QPushButton::click);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, cancelButton_,
            &QPushButton::click);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &BatchWindow::showProgress);

    // Nothing to start until it is known what the files are.
    startButton_->setText(action_ == FileAction::Open ? QStringLiteral("&Декодировать")
                                                      : QStringLiteral("&Кодировать"));
    startButton_->setEnabled(false);
    passwordBox_->setEnabled(false);
    confirmationBox_->setEnabled(false);
    progressLabel_->setText(QString::fromUtf8(words::kBatchListing));
    const bool asked = listing_->ask(
        [paths = paths_](const std::atomic<bool>& stale) {
            std::vector<Leftover> leftovers;
            std::vector<BatchFile> files = listBatch(paths, leftovers, stale);
            return std::make_pair(std::move(files), std::move(leftovers));
        },
        [this](std::pair<std::vector<BatchFile>, std::vector<Leftover>> listed) {
            showListing(std::move(listed.first), listed.second);
        });
    if (!asked) {
        progressLabel_->setText(text(words::describeStartFailure(EAGAIN)));
    }
}

bool BatchWindow::sealsAny() const {
    if (action_ != FileAction::Fitting) {
        return action_ == FileAction::Seal;
    }
    return std::any_of(files_.begin(), files_.end(),
                       [](const BatchFile& file) { return seals(FileAction::Fitting, file.kind); });
}

void BatchWindow::showListing(std::vector<BatchFile> files,
                              const std::vector<Leftover>& leftovers) {
    files_ = std::move(files);
    totalBytes_ = 0;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        fileList_->topLevelItem(static_cast<int>(i))
            ->setText(1, text(words::kindWord(files_[i].kind)));
        totalBytes_ += files_[i].size;
    }
    if (action_ == FileAction::Fitting) {
        const bool opensAny = std::any_of(files_.begin(), files_.end(), [](const BatchFile& file) {
            return file.kind == FileKind::Sealed;
        });
        if (opensAny && !sealsAny()) {
            startButton_->setText(QStringLiteral("&Декодировать"));
        } else if (opensAny) {
            startButton_->setText(QStringLiteral("&Кодировать и декодировать"));
        }
    }
    const bool confirm = sealsAny();
    progressLabel_->clear();
    passwordLabel_->setEnabled(true);
    passwordBox_->setEnabled(true);
    confirmationLabel_->setEnabled(confirm);
    confirmationBox_->setEnabled(confirm);
    startButton_->setEnabled(true);
    passwordBox_->setFocus();
    if (const LeftoverText told = describeLeftovers(leftovers); !told.summary.isEmpty()) {
        showExclamation(this, told.summary, programTitle(), told.names);
    }
}

void BatchWindow::onStartClicked() {
    if (confirmationBox_->isEnabled() && passwordBox_->text() != confirmationBox_->text()) {
        showExclamation(this, QString::fromUtf8(words::kPasswordsDiffer), programTitle());
        return;
    }
    // The work owns what it uses, so that it may outlive the window; the password is wiped when
    // the work lets it go.
    const std::shared_ptr<std::string> password = sharedWiped(passwordBox_->text().toStdString());
    // Only where a file is to be sealed, as in the main window.
    if (const auto refusal = words::passwordRefusal(*password);
        refusal && confirmationBox_->isEnabled()) {
        showExclamation(this, QString::fromStdString(*refusal), programTitle());
        return;
    }
    auto progress = std::make_shared<BatchProgress>(files_.size());
    const bool asked = work_->ask(
        [action = action_, files = files_, password, progress] {
            runBatch(action, files, *password, *progress);
            return true;
        },
        [this](bool) { showEnd(); });
    if (!asked) {
        showExclamation(this, text(words::describeStartFailure(EAGAIN)), programTitle());
        return;
    }
    progress_ = std::move(progress);
    passwordLabel_->setEnabled(false);
    passwordBox_->setEnabled(false);
    confirmationLabel_->setEnabled(false);
    confirmationBox_->setEnabled(false);
    startButton_->setEnabled(false);
    cancelButton_->setFocus();
    refresh_.start();
    showProgress();
}

void BatchWindow::onCancelClicked() {
    if (progress_) {
        progress_->cancel();
        cancelButton_->setEnabled(false);
        progressLabel_->setText(QString::fromUtf8(words::kBatchCancelling));
        return;
    }
    close();
}

void BatchWindow::showProgress() {
    if (!progress_) {
        return;
    }
    const std::vector<words::FileFate> fates = progress_->fates();
    const std::size_t current = progress_->current();
    for (std::size_t i = 0; i < fates.size(); ++i) {
        QTreeWidgetItem* item = fileList_->topLevelItem(static_cast<int>(i));
        if (fates[i].fate != words::Fate::Waiting) {
            item->setText(1, text(words::fateWord(fates[i].fate)));
        } else if (i == current) {
            item->setText(1, QString::fromUtf8(words::kInFlight));
        }
    }
    if (!progress_->cancelFlag() && current < files_.size()) {
        const BatchFile& file = files_[current];
        progressLabel_->setText(
            text(words::batchStep(seals(action_, file.kind), lastName(shownPathText(file.path)),
                                  current + 1, files_.size())));
    }
    const std::uint64_t done = std::min(progress_->bytesDone(), totalBytes_);
    progressBar_->setValue(totalBytes_ == 0
                               ? 0
                               : static_cast<int>(static_cast<double>(done) * kProgressSteps /
                                                  static_cast<double>(totalBytes_)));
}

void BatchWindow::showEnd() {
    showProgress();
    refresh_.stop();
    const std::vector<words::FileFate> fates = progress_->fates();
    for (std::size_t i = 0; i < fates.size(); ++i) {
        fileList_->topLevelItem(static_cast<int>(i))
            ->setText(1, text(words::fateWord(fates[i].fate)));
    }
    progress_.reset();
    if (closeAsked_) {
        close();
        quitIfNoWindowShows();
        return;
    }
    progressBar_->setValue(kProgressSteps);
    progressLabel_->setText(QString::fromUtf8(words::kBatchEnded));
    summary_->setPlainText(text(words::batchSummary(fates)));
    summary_->show();
    cancelButton_->setText(QStringLiteral("Закрыть"));
    cancelButton_->setEnabled(true);
    cancelButton_->setFocus();
}

void BatchWindow::closeEvent(QCloseEvent* event) {
    if (progress_) {
        // The window goes at once; it closes for good once the file in flight is done or left
        // as it was.
        progress_->cancel();
        closeAsked_ = true;
        hide();
        event->ignore();
        return;
    }
    listing_->drop();
    QWidget::closeEvent(event);
}

} // namespace kolvex::ui
