#pragma once

#include <cstdint>
#include <string>

namespace kolvex {

// A key text and a working text. Assigning the key runs the key schedule on the process-wide
// generator; DoXor then XORs the working text with the keyed stream, and Stretch / Shrink turn
// it into six-bit printable armour and back. Between a KeyString assignment and the end of the
// DoXor that follows it nothing else may draw from the generator: whoever uses it on a thread
// that others may share holds generatorLock() meanwhile.
//
// Hash works on its texts with a Cipher. Sealing and opening take only the stream's origin from
// the key schedule (keyedStreamOrigin) and leave the content to the block ring's workers, which use
// the armour and the stream directly; Shrink serves the tests as Stretch's inverse.
//
// Texts cross the interface by value; the destructor wipes both texts.
class Cipher {
public:
    Cipher() = default;
    ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // Stores the key and runs the key schedule, at every assignment.
    void KeyString(std::string key);

    void Text(std::string text);
    std::string Text() const;

    // XORs every code with the next stream byte; a second call continues the stream.
    void DoXor();
    // Three codes become four characters of ';' (59) to 'z' (122).
    void Stretch();
    // The inverse of Stretch.
    void Shrink();

    // The key schedule's fixed seed. It is part of the sealed-file format: changing it makes
    // every file sealed so far unopenable.
    static constexpr std::int16_t kFixedSeed = -23117;

private:
    void keySchedule();

    std::string key_;
    std::string text_;
};

// Where the stream that the key text yields starts: the key schedule, run under the generator's
// lock. Sealing and opening XOR their content from there with Generator::xorStream, at any
// offset and on any thread, touching no generator.
std::uint64_t keyedStreamOrigin(const std::string& key);

} // namespace kolvex
