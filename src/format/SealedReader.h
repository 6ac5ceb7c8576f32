#pragma once

#include "files/InputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kolvex {

// Reads a sealed file: the header from its first line, then the body as the join of all further
// characters without line ends. CR LF, a lone LF and a lone CR all end a line; empty lines add
// nothing. A first line longer than the header gives its first 24 characters as the header and
// the rest of that line as the start of the body. Throws FileError when the file cannot be read.
class SealedReader {
public:
    explicit SealedReader(const std::string& path);
    explicit SealedReader(InputFile file);
    ~SealedReader(); // wipes the header: it is the body's key
    SealedReader(const SealedReader&) = delete;
    SealedReader& operator=(const SealedReader&) = delete;

    // The first line, at most its first 24 characters.
    const std::string& header() const noexcept { return header_; }

    // Whether the file ends right after the header, without even a line end: cut there.
    bool endsAfterHeader();

    // The file's size as it was opened.
    std::uint64_t size() const noexcept { return file_.size(); }

    // Replaces chunk with the next body characters, up to count of them; fewer only at the end.
    std::size_t readBody(std::string& chunk, std::size_t count);
    // Writes the next body characters, up to count of them, at into; fewer only at the end.
    std::size_t readBody(char* into, std::size_t count);

    // Whether the header stands alone on the first line, ended by CR LF, as sealing writes it;
    // if so, passes that line end, and readRaw gives the body from its first byte.
    bool startRawBody();
    // Writes the next bytes of the file as they stand, line ends included, up to count of them;
    // fewer only at the end.
    std::size_t readRaw(char* into, std::size_t count);
    // Makes readBody go on after the first n bytes of the body that startRawBody found.
    void resumeBody(std::uint64_t n);

private:
    bool fill();

    InputFile file_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    std::string header_;
};

} // namespace kolvex
