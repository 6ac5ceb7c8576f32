#pragma once

#include <string>
#include <string_view>

namespace kolvex {

// The digest pepper: six decimal digits built into every digest. A public format constant, not a
// secret: changing it makes every sealed file unopenable, since opening recomputes the password
// check digest with it.
inline constexpr std::string_view kDigestPepper = "730914";

// The 8-character digest of a text, each character in the armour alphabet ';'..'z'. Two stages
// on one Cipher of its own: the text and the pepper key and feed the first, whose armoured result
// keys the second over the pepper alone. The same text always gives the same digest.
std::string Hash(std::string_view text);

} // namespace kolvex
