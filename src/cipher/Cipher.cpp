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

char armour(unsigned value) {
    return static_cast<char>(value + kBase);
}

// The six-bit value of an armour character. Outside the alphabet the value wraps into 0..63, so
// that any text shrinks deterministically; sealed bodies are checked before they get here.
unsigned sixBits(unsigned char code) {
    return (code - kBase) & 63u;
}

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

std::string Cipher::Text() const {
    return text_;
}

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
    // One stream byte per code, floor(r * 256) of the next generator value r.
    generator().xorWithStream(reinterpret_cast<unsigned char*>(text_.data()), text_.size());
}

void Cipher::Stretch() {
    const std::size_t n = text_.size();
    std::string out(n + (n + 2) / 3, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text_.data());
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const unsigned a = in[i];
        const unsigned b = in[i + 1];
        const unsigned c = in[i + 2];
        o[0] = armour(a & 63u);
        o[1] = armour(b & 63u);
        o[2] = armour(c & 63u);
        o[3] = armour(16 * (a >> 6) + 4 * (b >> 6) + (c >> 6));
    }
    // A short last group of one or two codes: the missing fields of its high bits are 0.
    if (n - i == 1) {
        o[0] = armour(in[i] & 63u);
        o[1] = armour(16u * (in[i] >> 6u));
    } else if (n - i == 2) {
        o[0] = armour(in[i] & 63u);
        o[1] = armour(in[i + 1] & 63u);
        o[2] = armour(16u * (in[i] >> 6u) + 4u * (in[i + 1] >> 6u));
    }
    Text(std::move(out));
}

void Cipher::Shrink() {
    const std::size_t length = text_.size();
    std::string out(length - (length + 3) / 4, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text_.data());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::size_t p = 0;
    for (; p + 4 <= length; p += 4, o += 3) {
        const unsigned high = sixBits(in[p + 3]);
        o[0] = static_cast<unsigned char>(sixBits(in[p]) + 64 * ((high >> 4) & 3u));
        o[1] = static_cast<unsigned char>(sixBits(in[p + 1]) + 64 * ((high >> 2) & 3u));
        o[2] = static_cast<unsigned char>(sixBits(in[p + 2]) + 64 * (high & 3u));
    }
    // A short last group's final character is its high-bits character; a group of one
    // character stands for no code.
    if (length - p == 2) {
        o[0] = static_cast<unsigned char>(sixBits(in[p]) + 64 * ((sixBits(in[p + 1]) >> 4) & 3u));
    } else if (length - p == 3) {
        const unsigned high = sixBits(in[p + 2]);
        o[0] = static_cast<unsigned char>(sixBits(in[p]) + 64 * ((high >> 4) & 3u));
        o[1] = static_cast<unsigned char>(sixBits(in[p + 1]) + 64 * ((high >> 2) & 3u));
    }
    Text(std::move(out));
}

} // namespace kolvex
