// The sealed-file reader on any bytes: the header is the first line's first 24 characters, the
// body every further character but the line ends, read in chunks of any size; and a body written
// back in lines of 70 characters reads the same.
#include "FuzzFiles.h"
#include "format/SealedFormat.h"
#include "format/SealedReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace kolvex;
using namespace kolvex::fuzz;

std::string readBody(SealedReader& reader, std::size_t chunkSize) {
    std::string body;
    std::string chunk;
    while (const std::size_t got = reader.readBody(chunk, chunkSize)) {
        require(got == chunk.size() && got <= chunkSize);
        body += chunk;
    }
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const SealedParts parts = sealedParts(bytes);
    const std::string& header = parts.header;
    const std::string& body = parts.body;

    const std::string path = folder() + "/f";
    writeFile(path, bytes);
    const std::size_t chunkSize = 1 + (size * 2654435761u) % 100000;
    {
        SealedReader reader(path);
        require(reader.header() == header);
        require(readBody(reader, chunkSize) == body);
    }
    if (header.size() == kHeaderLength) {
        std::string lines = header + "\r\n";
        std::size_t at = 0;
        do {
            lines += body.substr(at, kLineWidth) + "\r\n";
            at += kLineWidth;
        } while (at < body.size());
        writeFile(path, lines);
        SealedReader again(path);
        require(again.header() == header);
        require(readBody(again, chunkSize) == body);
    }
    ::unlink(path.c_str());
    return 0;
}
