// Shrink on any text: it never reads or writes outside the text, it gives one code for every
// armour character but the group ends, and Stretch gives back a text that it could have made.
#include "cipher/Armour.h"
#include "cipher/Cipher.h"
#include "format/SealedFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using kolvex::Cipher;

std::string shrunk(const std::string& text) {
    Cipher cipher;
    cipher.Text(text);
    cipher.Shrink();
    return cipher.Text();
}

std::string stretched(const std::string& codes) {
    Cipher cipher;
    cipher.Text(codes);
    cipher.Stretch();
    return cipher.Text();
}

// What Stretch makes: armour, no group of one character, and a short last group's high-bits
// character without the bits of codes that are not there.
bool wellFormed(const std::string& text) {
    const bool armour = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c - kolvex::armour::kFirst) < kolvex::armour::kSize;
    });
    if (!armour || text.size() % 4 == 1) {
        return false;
    }
    const unsigned lastBits = static_cast<unsigned>(text.back() - kolvex::armour::kFirst);
    return text.size() % 4 == 2   ? (lastBits & 15u) == 0
           : text.size() % 4 == 3 ? (lastBits & 3u) == 0
                                  : true;
}

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string codes = shrunk(text);
    require(codes.size() == kolvex::contentSize(size));
    // Codes of any value come back from their armour.
    require(shrunk(stretched(text)) == text);
    if (!text.empty() && wellFormed(text)) {
        require(stretched(codes) == text);
    } else {
        require(shrunk(stretched(codes)) == codes);
    }
    return 0;
}
