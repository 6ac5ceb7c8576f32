/*
 * Takes a range of the viewed file's bytes to the clipboard or the primary selection. copy() and
 * offer() turn away what is empty or too large, the first with a message and the second silently,
 * and put() does the rest for both. Bytes already held go out at once; otherwise a FileQuery reads
 * the whole range and its answer ends in the same local function.
 */
#include "ui/viewer/SelectionCopy.h"

#include "runtime/CodePage.h"
#include "ui/FileQuery.h"
#include "ui/MessageBox.h"
#include "viewer/ViewerDocument.h"
#include "words/OutcomeWords.h"
#include "words/ViewerWords.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <new>
#include <optional>
#include <string>

namespace kolvex::ui {
namespace {

QString windows1251Text(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    // One character per byte, so the length reserved is exact. The cast matters where char is
    // signed: 0xC0 must reach the table as 192, not as -64.
    for (const char c : bytes) {
        text.append(QChar(static_cast<char16_t>(fromWindows1251(static_cast<unsigned char>(c)))));
    }
    return text;
}

// The selected bytes as their Windows-1251 characters, if the file holds them all.
std::optional<QString> heldSelection(ViewerDocument& text, std::uint64_t start, std::uint64_t end) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(end - start));
    ViewedLines::Reading held = ViewedLines::heldOnly();
    text.lines().walk(start, end, held, [&](std::uint64_t, unsigned char code) {
        bytes.push_back(static_cast<char>(code));
        return true;
    });
    // Fewer bytes than asked for mean that a block in the range is not held, and a partial text
    // must not pass for the whole.
    if (bytes.size() != end - start) {
        return std::nullopt;
    }
    return windows1251Text(bytes);
}

// No text with outOfMemory false stands for a failed read, which put() leaves without a message.
struct SelectedText {
    std::optional<QString> text; // nothing when a part cannot be read
    bool outOfMemory = false;
};

} // namespace

SelectionCopy::SelectionCopy(QWidget& view)
    : QObject(&view), view_(view), copying_(new FileQuery(this)), offering_(new FileQuery(this)) {
    copying_->setObjectName(QStringLiteral("copying"));
    offering_->setObjectName(QStringLiteral("offering"));
}

void SelectionCopy::copy(const std::shared_ptr<ViewerDocument>& text, std::uint64_t start,
                         std::uint64_t end) {
    // An empty selection leaves the clipboard as it was.
    if (start == end) {
        return;
    }
    // Exactly 32 MiB still passes. start must not exceed end, as the unsigned difference would
    // wrap round.
    if (end - start > kCopyLimit) {
        showExclamation(&view_,
                        QString::fromStdString(words::selectionTooLarge(end - start, kCopyLimit)),
                        QString::fromUtf8(words::kTitle));
        return;
    }
    put(QClipboard::Clipboard, text, start, end);
}

void SelectionCopy::offer(const std::shared_ptr<ViewerDocument>& text, std::uint64_t start,
                          std::uint64_t end) {
    if (!QGuiApplication::clipboard()->supportsSelection() || start == end ||
        end - start > kCopyLimit) {
        return;
    }
    put(QClipboard::Selection, text, start, end);
}

void SelectionCopy::put(QClipboard::Mode mode, const std::shared_ptr<ViewerDocument>& text,
                        std::uint64_t start, std::uint64_t end) {
    const auto put = [this, mode](const SelectedText& selected) {
        if (selected.text) {
            QGuiApplication::clipboard()->setText(*selected.text, mode);
        } else if (selected.outOfMemory && mode == QClipboard::Clipboard) {
            showExclamation(&view_, QString::fromUtf8(words::kSelectionOutOfMemory),
                            QString::fromUtf8(words::kTitle));
        }
    };
    // Each target has its own query, so selecting more text does not cancel a clipboard copy still
    // being read.
    FileQuery* reading = mode == QClipboard::Clipboard ? copying_ : offering_;
    // Dropped even when the new range is held: a late answer to the older request would otherwise
    // replace the newer text.
    reading->drop();
    try {
        if (std::optional<QString> held = heldSelection(*text, start, end)) {
            put({std::move(held), false});
            return;
        }
    } catch (const std::bad_alloc&) {
        put({std::nullopt, true});
        return;
    }
    // The query holds its own share of the document, which stays alive if the view changes to
    // another meanwhile.
    reading->ask(
        [text, start, end] {
            // Running out of memory here is returned as a value, so that put reports it just as
            // for held bytes.
            try {
                std::string bytes(static_cast<std::size_t>(end - start), '\0');
                if (text->file().read(start, bytes.data(), bytes.size()) != bytes.size()) {
                    return SelectedText{};
                }
                return SelectedText{windows1251Text(bytes), false};
            } catch (const std::bad_alloc&) {
                return SelectedText{std::nullopt, true};
            }
        },
        put);
}

} // namespace kolvex::ui
