#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolvex {

// The digest pepper: six decimal digits built into every digest. A public format constant, not a
// secret: changing it makes every sealed file unopenable, since opening recomputes the password
// check digest with it.
inline constexpr std::string_view kDigestPepper = "730914";

// The most codes a password may have. The format's key schedule takes keys of at most 32,766
// characters, and the second stage's key, the armoured first stage, has (L + 6) + ⌈(L + 6) / 3⌉
// for an input of L; the password's digest is that of the 8-character salt digest and the password.
inline constexpr std::size_t kMaxPasswordCodes = 24560;
static_assert((8 + kMaxPasswordCodes + 6) + (8 + kMaxPasswordCodes + 6 + 2) / 3 == 32766);

// The 8-character digest of a text, each character in the armour alphabet ';'..'z'. Two stages
// on one Cipher of its own: the text and the pepper key and feed the first, whose armoured result
// keys the second over the pepper alone. The same text always gives the same digest.
std::string Hash(std::string_view text);

} // namespace kolvex
