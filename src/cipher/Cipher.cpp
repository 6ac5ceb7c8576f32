#include "cipher/Cipher.h"

#include "runtime/Generator.h"
#include "runtime/Wipe.h"

#include <cstddef>
#include <utility>

namespace kolvex {
namespace {

constexpr unsigned kBase = 59; // ';', the first armour character

unsigned char codeAt(const std::string& text, std::size_t index) {
    return static_cast<unsigned char>(text[index]);
}

char armour(unsigned value) { return static_cast<char>(value + kBase); }

// The six-bit value of an armour character. Outside the alphabet the value wraps into 0..63, so
// that any text shrinks deterministically; sealed bodies are checked before they get here.
unsigned sixBits(unsigned char code) { return (code - kBase) & 63u; }

} // namespace

Cipher::~Cipher() {
    wipe(key_);
    wipe(text_);
}

void Cipher::KeyString(std::string key) {
    wipe(key_);
    key_ = std::move(key);
    keySchedule();
}

void Cipher::Text(std::string text) {
    wipe(text_);
    text_ = std::move(text);
}

std::string Cipher::Text() const { return text_; }

void Cipher::keySchedule() {
    Generator& gen = generator();
    const float v = gen.reseed(static_cast<float>(kFixedSeed));
    gen.mix(v);
    // A size_t counter: keys of any length are processed, where a 16-bit one would overflow.
    const std::size_t n = key_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<float>(codeAt(key_, i));
        const float r = gen.next();
        const float x = -(r * c);
        const float y = gen.random(x);
        gen.mix(y);
    }
}

void Cipher::DoXor() {
    Generator& gen = generator();
    const std::size_t n = text_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto k = static_cast<unsigned>(gen.next() * 256.0f);
        text_[i] = static_cast<char>(codeAt(text_, i) ^ k);
    }
}

void Cipher::Stretch() {
    const std::size_t n = text_.size();
    std::string out(n + (n + 2) / 3, '\0');
    std::size_t o = 0;
    unsigned high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = codeAt(text_, i);
        out[o++] = armour(c & 63u);
        switch (i % 3) {
        case 0:
            high = 16 * (c >> 6);
            break;
        case 1:
            high |= 4 * (c >> 6);
            break;
        default:
            out[o++] = armour(high | (c >> 6));
            high = 0;
            break;
        }
    }
    if (n % 3 != 0) {
        out[o] = armour(high);
    }
    Text(std::move(out));
}

void Cipher::Shrink() {
    const std::size_t length = text_.size();
    if (length == 0) {
        return;
    }
    const std::size_t m = length - (length + 3) / 4;
    std::string out(m, '\0');
    std::size_t p = 0; // next character to read
    std::size_t q = 0; // one past the current group's high-bits character
    unsigned high = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const unsigned low = sixBits(codeAt(text_, p++));
        unsigned top = 0;
        switch (i % 3) {
        case 0:
            // A short last group's final character serves as its high-bits character.
            q = q + 4 < length ? q + 4 : length;
            high = sixBits(codeAt(text_, q - 1));
            top = (high >> 4) & 3u;
            break;
        case 1:
            top = (high >> 2) & 3u;
            break;
        default:
            top = high & 3u;
            ++p; // pass over the high-bits character
            break;
        }
        out[i] = static_cast<char>(low + 64 * top);
    }
    Text(std::move(out));
}

} // namespace kolvex
