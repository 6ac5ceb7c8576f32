// The floor for a batch of files: what replacing each file's content safely costs at the least,
// one file after another in one process. For each file it reads the content, writes as many
// bytes to an unnamed new file in the same folder, syncs it, links it in, renames it over the
// file and syncs the folder; no cipher, no checks, no look beside the file.
//
//   batch_floor FILE...
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    std::fprintf(stderr, "batch_floor: %s %s: %s\n", what.c_str(), path.c_str(),
                 std::strerror(errno));
    std::exit(1);
}

void replace(const std::string& path, std::vector<char>& buffer) {
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (folder < 0 || in < 0 || ::fstat(in, &status) != 0) {
        fail("open", path);
    }
    buffer.resize(static_cast<std::size_t>(status.st_size));
    if (::read(in, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) {
        fail("read", path);
    }
    ::close(in);
    const int out = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0 ||
        ::write(out, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()) ||
        ::fsync(out) != 0) {
        fail("write", path);
    }
    const std::string hidden = path + ".floor";
    const std::string self = "/proc/self/fd/" + std::to_string(out);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0 ||
        ::rename(hidden.c_str(), path.c_str()) != 0 || ::fsync(folder) != 0) {
        fail("replace", path);
    }
    ::close(out);
    ::close(folder);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char> buffer;
    for (int i = 1; i < argc; ++i) {
        replace(argv[i], buffer);
    }
    return 0;
}
