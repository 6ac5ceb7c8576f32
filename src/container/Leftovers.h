#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvex {

class SafeReplacement;

// A file found beside a file that sealing or opening, stopped before it ended (a crash, a kill),
// may have left: its new content under a hidden name, or its former content after the exchange.
struct Leftover {
    std::string path; // as the user can find it
    bool removed = false;
    bool sealed = false; // what it holds: sealed text, or content in the clear
    std::uint64_t size = 0;
};

// Looks beside the file for leftovers and removes each one that the file makes redundant: one
// side sealed, the other plain, and the leftover a start of (or all of) what sealing or opening
// the file itself gives; so a leftover goes only if every byte of it can be had from the file.
// Any other (another program's version, say) is kept, and reported as found. Nothing is done
// while another program holds the file's lock. A leftover that cannot be read is kept.
std::vector<Leftover> tidyLeftovers(const SafeReplacement& file);

// The same for the file at the path, as the window classifies it; nothing when it cannot be
// opened. Never throws.
std::vector<Leftover> tidyLeftovers(const std::string& path);

} // namespace kolvex
