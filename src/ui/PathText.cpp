#include "ui/PathText.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>

namespace kolvex::ui {
namespace {

constexpr char kBackslash = '\\';

// A control character (a newline, a tab) would cut a name's line short or not show at all.
bool isControl(int byte) {
    return byte < 0x20 || byte == 0x7F;
}

// The length of the valid UTF-8 sequence at i, or 0 when the byte there starts none.
std::size_t validSequence(const std::string& text, std::size_t i) {
    // char may be signed, so bytes are compared as unsigned: a negative 0xC2 would miss the ranges
    // below.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char first = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first < 0x80) {
        return 1;
    }
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // The second byte's range is narrowed to refuse overlong forms after E0 and F0, surrogates
        // after ED and values above U+10FFFF after F4: E0 80 80 gives 0, E0 A0 80 gives 3.
        low = first == 0xE0 ? 0xA0 : 0x80;
        high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

// The byte of the escape "\xNN" at i, or -1: only the bytes shownPath escapes.
int escapedByte(const QString& text, qsizetype i) {
    if (i + 3 >= text.size() || text[i] != QLatin1Char(kBackslash) ||
        text[i + 1] != QLatin1Char('x')) {
        return -1;
    }
    const int high = hexValue(text[i + 2]);
    const int low = hexValue(text[i + 3]);
    if (high < 0 || low < 0) {
        return -1;
    }
    const int value = high * 16 + low;
    return value >= 0x80 || value == kBackslash || isControl(value) ? value : -1;
}

QString escape(unsigned char byte) {
    return QStringLiteral("\\x") +
           QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

QString shownPath(const std::string& path) {
    QString shown;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t length = validSequence(path, i);
        if (length == 0 || isControl(static_cast<unsigned char>(path[i]))) {
            shown += escape(static_cast<unsigned char>(path[i]));
            ++i;
            continue;
        }
        // A backslash that the text would read back as an escape is escaped itself.
        if (path[i] == kBackslash && i + 3 < path.size() &&
            escapedByte(QString::fromLatin1(path.data() + i, 4), 0) >= 0) {
            shown += escape(static_cast<unsigned char>(kBackslash));
        } else {
            shown += QString::fromUtf8(path.data() + i, static_cast<qsizetype>(length));
        }
        i += length;
    }
    return shown;
}

std::string shownPathText(const std::string& path) {
    return shownPath(path).toStdString();
}

std::string pathBytes(const QString& shown) {
    std::string bytes;
    qsizetype i = 0;
    while (i < shown.size()) {
        if (const int byte = escapedByte(shown, i); byte >= 0) {
            bytes += static_cast<char>(byte);
            i += 4;
            continue;
        }
        // One character, or a surrogate pair, as UTF-8.
        const qsizetype length = shown[i].isHighSurrogate() && i + 1 < shown.size() ? 2 : 1;
        // The halves of a pair must be converted together, as neither has a UTF-8 form alone.
        bytes += shown.mid(i, length).toUtf8().toStdString();
        i += length;
    }
    return bytes;
}

} // namespace kolvex::ui
