/*
 * Digests a text by running one Cipher twice, the first result keying the second run.
 */
#include "container/Hash.h"

#include "cipher/Cipher.h"
#include "runtime/Wipe.h"

namespace kolvex {

std::string Hash(std::string_view text) {
    std::string peppered;
    WipeOnExit wipePeppered(peppered);
    // Room for both parts up front, so that appending never reallocates and leaves an unwiped copy
    // behind.
    peppered.reserve(text.size() + kDigestPepper.size());
    peppered.append(text).append(kDigestPepper);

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
