#include "files/OpenWriters.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace kolvex {
namespace {

// The access mode in a descriptor's fdinfo ("flags:\t0100002"): whether it may write.
bool opensForWriting(const std::string& fdinfo) {
    std::ifstream in(fdinfo);
    std::string key;
    std::string flags;
    while (in >> key >> flags) {
        if (key == "flags:") {
            const long mode = std::strtol(flags.c_str(), nullptr, 8) & O_ACCMODE;
            return mode == O_WRONLY || mode == O_RDWR;
        }
        in.ignore(1 << 16, '\n');
    }
    return false;
}

bool writesTo(const std::string& process, dev_t device, ino_t inode) {
    DIR* fds = ::opendir((process + "/fd").c_str());
    if (fds == nullptr) { // another user's, or ended meanwhile
        return false;
    }
    bool writes = false;
    while (const dirent* fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.') {
            continue;
        }
        struct stat held {};
        if (::stat((process + "/fd/" + fd->d_name).c_str(), &held) == 0 && held.st_dev == device &&
            held.st_ino == inode && opensForWriting(process + "/fdinfo/" + fd->d_name)) {
            writes = true;
            break;
        }
    }
    ::closedir(fds);
    return writes;
}

// Any process may call itself anything: control codes, which would reach a terminal as they are,
// are shown as "?".
std::string programOf(const std::string& process) {
    std::ifstream in(process + "/comm");
    std::string name;
    std::getline(in, name);
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return name;
}

} // namespace

std::vector<FileWriter> writersOf(dev_t device, ino_t inode) {
    std::vector<FileWriter> found;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(processes)) {
        if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) == 0) {
            continue;
        }
        const std::string process = std::string("/proc/") + entry->d_name;
        if (writesTo(process, device, inode)) {
            found.push_back({static_cast<pid_t>(std::atol(entry->d_name)), programOf(process)});
        }
    }
    ::closedir(processes);
    return found;
}

} // namespace kolvex
