// The sealed-file reader on any bytes: the header is the first line's first 24 characters, the
// body every further character but the line ends, read in chunks of any size; the armour check
// agrees with the body; and a body that it accepts, written back as a sealed file, reads the same.
#include "FuzzFiles.h"
#include "container/SealedFormat.h"
#include "container/SealedReader.h"
#include "container/SealedWriter.h"
#include "runtime/SafeReplacement.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
    const auto armourLength = SealedReader(path).armourBodyLength();
    require(armourLength.has_value() == isArmour(body));
    require(!armourLength || *armourLength == body.size());

    if (armourLength && header.size() == kHeaderLength) {
        {
            SafeReplacement out(path);
            SealedWriter writer(out, header);
            // In two pieces, so that a line may be cut where the pieces meet.
            writer.append(std::string_view(body).substr(0, body.size() / 3));
            writer.append(std::string_view(body).substr(body.size() / 3));
            writer.finish();
            require(out.commit() == SafeReplacement::Committed::Durable);
        }
        struct stat written {};
        require(::stat(path.c_str(), &written) == 0);
        const std::size_t lines = std::max<std::size_t>(1, (body.size() + 69) / 70);
        require(static_cast<std::size_t>(written.st_size) == 26 + body.size() + 2 * lines);
        SealedReader again(path);
        require(again.header() == header);
        require(readBody(again, chunkSize) == body);
    }
    ::unlink(path.c_str());
    return 0;
}
