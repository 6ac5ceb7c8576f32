#pragma once

#include <QClipboard>
#include <QObject>
#include <cstdint>
#include <memory>

class QWidget;

namespace kolvex {
class ViewerDocument;
} // namespace kolvex

namespace kolvex::ui {

class FileQuery;

// Puts a selection of the viewer's text on the clipboard as its Windows-1251 characters: what
// is held at once, a selection with parts never read once they are read off the window's
// thread. A part that can no longer be read is not put as if it were the whole.
//
//   objectName   member
//   copying      copying_, the read for the clipboard
//   offering     offering_, the read for the primary selection
class SelectionCopy : public QObject {
    Q_OBJECT

public:
    // More than this is not copied: the clipboard would hold it several times over.
    static constexpr std::uint64_t kCopyLimit = std::uint64_t{32} << 20;

    // Messages go over view.
    explicit SelectionCopy(QWidget& view);

    // [start, end) of text to the clipboard; one above kCopyLimit is refused with a message.
    void copy(const std::shared_ptr<ViewerDocument>& text, std::uint64_t start, std::uint64_t end);
    // To the primary selection, for a middle click elsewhere: silently left out when it is too
    // large or cannot be read.
    void offer(const std::shared_ptr<ViewerDocument>& text, std::uint64_t start, std::uint64_t end);

private:
    void put(QClipboard::Mode mode, const std::shared_ptr<ViewerDocument>& text,
             std::uint64_t start, std::uint64_t end);

    QWidget& view_;
    FileQuery* copying_;
    FileQuery* offering_;
};

} // namespace kolvex::ui
