/*
 * Builds one list of candidate folders for the file dialog, then filters it. The helpers for the
 * user's folders, the bookmarks and the drives only parse text and append what they read, without
 * checking that a path exists. findPlaces runs them in a fixed order and then trims, compares and
 * tests each path, so a source that cannot be opened simply adds nothing.
 */
#include "ui/Places.h"

#include "files/LastName.h"
#include "files/TypedPath.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kolvex::ui {
namespace {

// stat follows symbolic links, so a link to a folder counts; a path that is missing or cannot be
// reached does not.
bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A relative XDG_CONFIG_HOME is passed over like an unset one, as it would depend on the directory
// the program runs in.
std::string configFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config != nullptr && config[0] == '/') {
        return config;
    }
    return homeFolder() + "/.config";
}

// The mount table writes a space, a tab, a newline and a backslash in octal: "\040".
std::string unescapedMountField(const std::string& field) {
    std::string plain;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The digits are checked first, so stoi always has a number to read: "040" in base 8 is
        // 32, a space. A backslash without three octal digits after it is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            plain += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

// Drives: file systems mounted from a device, other than the root and the system's own.
void addMounts(std::vector<Place>& places, const std::vector<std::string>& mountTables) {
    std::ifstream table;
    for (const std::string& name : mountTables) {
        table.open(name);
        if (table) {
            break;
        }
        table.clear();
    }
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        // File systems without a device node, such as proc or tmpfs, drop out here.
        if (!(fields >> device >> mountPoint) || !device.starts_with("/dev/")) {
            continue;
        }
        // Decoded only after the line is split, since a decoded space would have cut the field in
        // two.
        mountPoint = unescapedMountField(mountPoint);
        if (mountPoint == "/" || mountPoint.starts_with("/boot") ||
            mountPoint.starts_with("/proc") || mountPoint.starts_with("/sys") ||
            mountPoint.starts_with("/dev")) {
            continue;
        }
        places.push_back({lastName(mountPoint), mountPoint});
    }
}

// The desktop's bookmarks: "file:///path%20with%20spaces Label" a line.
void addBookmarks(std::vector<Place>& places) {
    std::ifstream bookmarks(configFolder() + "/gtk-3.0/bookmarks");
    std::string line;
    while (std::getline(bookmarks, line)) {
        if (!line.starts_with("file://")) {
            continue;
        }
        const std::size_t space = line.find(' ');
        const std::string url = line.substr(7, space == std::string::npos ? space : space - 7);
        const std::string path =
            QByteArray::fromPercentEncoding(QByteArray::fromStdString(url)).toStdString();
        places.push_back(
            {space == std::string::npos ? lastName(path) : line.substr(space + 1), path});
    }
}

// The user's folders: XDG_DOCUMENTS_DIR="$HOME/Documents" a line.
void addUserFolders(std::vector<Place>& places) {
    std::ifstream folders(configFolder() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(folders, line)) {
        const std::size_t open = line.find("=\"");
        // The prefix test comes first, so back() is not reached on an empty line.
        if (!line.starts_with("XDG_") || open == std::string::npos || line.back() != '"') {
            continue;
        }
        // Takes what is between the quotes: in XDG_A="/b" the mark is at 5 and the size is 10, so
        // 2 characters from 7 on.
        std::string path = line.substr(open + 2, line.size() - open - 3);
        if (path.starts_with("$HOME")) {
            path = homeFolder() + path.substr(5);
        }
        places.push_back({lastName(path), path});
    }
}

} // namespace

// The order decides the names: of two places with one path the earlier is kept, so a bookmark of
// the home folder does not rename it.
std::vector<Place> findPlaces(const std::vector<std::string>& mountTables) {
    std::vector<Place> places{{"Домашняя папка", homeFolder()}, {"Файловая система", "/"}};
    addUserFolders(places);
    addBookmarks(places);
    addMounts(places, mountTables);
    std::vector<Place> kept;
    for (Place& place : places) {
        // Trimmed before the comparison, so that "/data/" and "/data" count as one; the size test
        // leaves the root its slash.
        while (place.path.size() > 1 && place.path.back() == '/') {
            place.path.pop_back();
        }
        const bool again = std::any_of(kept.begin(), kept.end(),
                                       [&](const Place& one) { return one.path == place.path; });
        // isFolder comes last, so the disk is asked only about new, absolute paths.
        if (!again && !place.path.empty() && place.path[0] == '/' && isFolder(place.path)) {
            kept.push_back(std::move(place));
        }
    }
    return kept;
}

} // namespace kolvex::ui
