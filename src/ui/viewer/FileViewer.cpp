#include "ui/viewer/FileViewer.h"

#include "files/FileError.h"
#include "runtime/CodePage.h"
#include "ui/BusyPointer.h"
#include "ui/Centring.h"
#include "ui/FailureText.h"
#include "ui/FileQuery.h"
#include "ui/MessageBox.h"
#include "ui/PathText.h"
#include "ui/Twips.h"
#include "ui/X11Hints.h"
#include "ui/viewer/FindBar.h"
#include "ui/viewer/TextView.h"
#include "ui/viewer/ViewerKeys.h"
#include "viewer/ByteSearch.h"
#include "viewer/HeldText.h"
#include "viewer/ViewerDocument.h"
#include "words/OutcomeWords.h"
#include "words/ViewerWords.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace kolvex::ui {
namespace {

constexpr auto kFileCheckInterval = std::chrono::milliseconds(500);

const QString kTitle = QString::fromUtf8(kolvex::words::kTitle);

// Where a match is, from the selection on and round the text's end.
template <typename Text>
std::optional<std::uint64_t> findAround(const ByteSearch& search, const Text& text,
                                        std::uint64_t from, std::uint64_t after, bool backward) {
    if (backward) {
        const std::optional<std::uint64_t> found = search.previous(text, 0, from);
        return found ? found : search.previous(text, from, text.size());
    }
    const std::optional<std::uint64_t> found = search.next(text, after, text.size());
    return found ? found : search.next(text, 0, after);
}

// A search for codes after the selection's start (backward: before it), going round the text's
// end: it gives where the match starts, or nothing. It reads the file and holds what it needs,
// so that it can run off the window's thread and outlive the view; once the file can no longer
// be read, it searches a copy of what the view holds (std::bad_alloc when the memory runs out).
std::function<std::optional<std::uint64_t>()> finder(const std::shared_ptr<ViewerDocument>& text,
                                                     std::uint64_t start, std::uint64_t end,
                                                     const std::string& codes,
                                                     ByteSearch::Case letterCase, bool backward) {
    const std::uint64_t after = start == end ? start : start + 1;
    ByteSearch search(codes, letterCase);
    if (text->file().state() == ViewedFile::State::Intact || text->file().held()) {
        return [text, search = std::move(search), start, after, backward] {
            return findAround(search, text->file(), start, after, backward);
        };
    }
    // The file can no longer be read: what it holds is searched, as it is what is shown.
    return [held = std::make_shared<const HeldText>(text->file().heldText(text->shownEnd())),
            search = std::move(search), start, after,
            backward] { return findAround(search, *held, start, after, backward); };
}

} // namespace

FileViewer::Opened FileViewer::open(const std::string& nativePath) {
    try {
        auto text = std::make_unique<ViewerDocument>(std::make_unique<ViewedFile>(nativePath));
        // The first screen's piece, read here rather than by the first paint.
        text->file().piece(0);
        return Opened{std::move(text), QString()};
    } catch (const FileError& failure) {
        return Opened{nullptr, describeFailure(failure)};
    } catch (const std::bad_alloc&) {
        // A file larger than the memory left is a failure to read it, not the program's end.
        return Opened{nullptr,
                      describeFailure(FileError(FileError::Step::Read, nativePath, ENOMEM))};
    }
}

void FileViewer::show(QWidget* caller, const QString& path, Opened opened) {
    if (!opened.text) {
        showExclamation(caller, opened.failure, kTitle);
        return;
    }
    FileViewer viewer(caller, path, std::move(opened.text));
    viewer.exec();
}

void FileViewer::showFile(QWidget* caller, const QString& path) {
    Opened opened;
    {
        const BusyPointer busy;
        FileQuery opening;
        // ask() only starts the opening; the loop keeps this function waiting, and the references
        // to opened and loop valid, until the answer quits it.
        QEventLoop loop;
        if (opening.ask([native = pathBytes(path)] { return open(native); },
                        [&](Opened answer) {
                            opened = std::move(answer);
                            loop.quit();
                        })) {
            loop.exec();
        } else {
            // Nothing would quit the loop here, so it is not entered; the null text makes show()
            // report this message.
            opened.failure = describeViewNotStarted();
        }
    }
    show(caller, path, std::move(opened));
}

FileViewer::FileViewer(QWidget* caller, const QString& path, std::unique_ptr<ViewerDocument> text)
    : QDialog(caller, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      path_(path), textView_(new TextView(this)), findBar_(new FindBar(this)),
      changeNotice_(new QLabel(this)), check_(new FileQuery(this)), search_(new FileQuery(this)) {
    setObjectName(QStringLiteral("frmView"));
    // A title shows "[*]" only when doubled; a path holding it must still read exactly.
    QString shownPath = path;
    shownPath.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(programTitle() + QStringLiteral(" - ") + shownPath);
    setWindowIcon(caller ? caller->window()->windowIcon() : QApplication::windowIcon());
    setFixedSize(twipsSize(7230, 3735));
    skipTaskBar(*this);

    changeNotice_->setObjectName(QStringLiteral("lblChanged"));
    changeNotice_->setWordWrap(true);
    changeNotice_->setMargin(4);
    changeNotice_->setAutoFillBackground(true);
    changeNotice_->setBackgroundRole(QPalette::ToolTipBase);
    changeNotice_->setForegroundRole(QPalette::ToolTipText);
    changeNotice_->hide();
    textView_->setObjectName(QStringLiteral("rtfView"));
    addStartAndEndKeys(*textView_);
    textView_->setDocument(std::move(text));
    shownSize_ = textView_->file().size();
    findBar_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(changeNotice_);
    layout->addWidget(textView_, 1);
    layout->addWidget(findBar_);

    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, findBar_,
            &FindBar::open);
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { find(false); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this,
            [this] { find(true); });
    connect(findBar_, &FindBar::findRequested, this, &FileViewer::find);
    connect(findBar_, &FindBar::closed, textView_, [this] { textView_->setFocus(); });

    fileCheck_.setInterval(kFileCheckInterval);
    connect(&fileCheck_, &QTimer::timeout, this, &FileViewer::checkFile);
    check_->setObjectName(QStringLiteral("fileCheck"));
    search_->setObjectName(QStringLiteral("search"));
    connect(search_, &FileQuery::settled, this, [this] { unsetCursor(); });
    fileCheck_.start();
    checkFile();
}

void FileViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreByFrame(*this);
}

// The search reads the file off the window's thread, with the busy pointer over the viewer; a
// newer search, or closing the viewer, drops its answer.
void FileViewer::find(bool backward) {
    if (findBar_->text().isEmpty()) {
        findBar_->open();
        return;
    }
    // A text the code page cannot hold stands nowhere in the file.
    const std::optional<std::string> codes = toWindows1251(findBar_->text().toStdString());
    if (!codes) {
        findBar_->showResult(FindBar::Result::NotFound);
        return;
    }
    const std::size_t length = codes->size();
    const ViewedFile& file = textView_->file();
    // Once the file can no longer be read, all of the text is searched only if it is held whole.
    const bool readable = file.state() == ViewedFile::State::Intact;
    std::function<std::optional<std::uint64_t>()> finder;
    try {
        finder = kolvex::ui::finder(
            textView_->document(), textView_->selectionStart(), textView_->selectionEnd(), *codes,
            findBar_->matchCase() ? ByteSearch::Case::Exact : ByteSearch::Case::Ignored, backward);
    } catch (const std::bad_alloc&) {
        // No copy of what is held could be made: nothing was searched.
        findBar_->showResult(FindBar::Result::NotFoundInWhatWasRead);
        return;
    }
    const bool asked = search_->ask(
        std::move(finder), [this, length, backward, readable](std::optional<std::uint64_t> found) {
            const ViewedFile& viewed = textView_->file();
            if (found) {
                textView_->select(*found, *found + length);
                findBar_->showResult(FindBar::Result::Found);
            } else if (readable && viewed.state() != ViewedFile::State::Intact) {
                // The file changed during the search, which then read nothing more: again, in
                // what is held.
                find(backward);
                return;
            } else {
                findBar_->showResult(readable || viewed.held()
                                         ? FindBar::Result::NotFound
                                         : FindBar::Result::NotFoundInWhatWasRead);
            }
            checkFile();
        });
    if (asked) {
        setCursor(Qt::BusyCursor);
    } else {
        findBar_->showResult(FindBar::Result::NotFound);
    }
}

void FileViewer::checkFile() {
    if (check_->pending()) {
        return; // the one before has not come back yet
    }
    check_->ask([text = textView_->document()] { return text->file().check(); },
                [this](ViewedFile::State state) { showState(state); });
}

void FileViewer::showState(ViewedFile::State state) {
    const ViewedFile& file = textView_->file();
    if (state == ViewedFile::State::Intact) {
        // Grown since the last look: its new lines are followed.
        if (file.size() != shownSize_) {
            shownSize_ = file.size();
            textView_->followGrowth();
        }
        if (file.grew() && !changeNotice_->isVisible()) {
            changeNotice_->setText(QString::fromUtf8(kolvex::words::kFileGrew));
            changeNotice_->show();
        }
        return;
    }
    fileCheck_.stop();
    const std::string failure =
        state == ViewedFile::State::Unreadable
            ? describeFailure(FileError(FileError::Step::Read, pathBytes(path_), file.readError()))
                  .toStdString()
            : std::string();
    changeNotice_->setText(QString::fromStdString(kolvex::words::noLongerRead(file, failure)));
    changeNotice_->show();
}

} // namespace kolvex::ui
