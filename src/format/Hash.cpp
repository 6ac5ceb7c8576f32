#include "format/Hash.h"

#include "cipher/Cipher.h"
#include "runtime/Generator.h"
#include "runtime/Wipe.h"

#include <mutex>

namespace kolvex {

std::string Hash(std::string_view text) {
    std::string peppered;
    WipeOnExit wipePeppered(peppered);
    peppered.reserve(text.size() + kDigestPepper.size());
    peppered.append(text).append(kDigestPepper);

    // Two key schedules and their streams: nothing else may draw from the generator meanwhile.
    const std::lock_guard lock(generatorLock());
    Cipher cipher;
    cipher.KeyString(peppered);
    cipher.Text(peppered);
    cipher.DoXor();
    cipher.Stretch();

    std::string secondKey = cipher.Text();
    WipeOnExit wipeSecondKey(secondKey);
    cipher.KeyString(secondKey);
    cipher.Text(std::string(kDigestPepper));
    cipher.DoXor();
    cipher.Stretch();
    return cipher.Text();
}

} // namespace kolvex
