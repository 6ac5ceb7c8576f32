#include "cipher/Cipher.h"

#include "cipher/Armour.h"
#include "runtime/Generator.h"
#include "runtime/Wipe.h"

#include <cstddef>
#include <mutex>
#include <utility>

namespace kolvex {

Cipher::~Cipher() {
    wipe(key_);
    wipe(text_);
}

void Cipher::KeyString(std::string key) {
    wipe(key_);
    key_ = std::move(key);
    keySchedule();
}

std::uint64_t keyedStreamOrigin(const std::string& key) {
    const std::lock_guard lock(generatorLock());
    Cipher cipher;
    cipher.KeyString(key);
    return generator().state();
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
        const auto c = static_cast<float>(static_cast<unsigned char>(key_[i]));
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
    std::string out(armour::stretchedLength(n), '\0');
    armour::stretch(reinterpret_cast<const unsigned char*>(text_.data()), n, out.data());
    Text(std::move(out));
}

void Cipher::Shrink() {
    const std::size_t length = text_.size();
    std::string out(armour::shrunkLength(length), '\0');
    // Characters outside the alphabet wrap into six bits; sealed bodies are checked elsewhere.
    static_cast<void>(
        armour::shrink(text_.data(), length, reinterpret_cast<unsigned char*>(out.data())));
    Text(std::move(out));
}

} // namespace kolvex
