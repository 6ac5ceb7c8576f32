// The viewer on big files: the time from the view action until the viewer has painted, the time
// until every line is found, and the peak memory of the process after the view has also been
// scrolled to the end. Files of random bytes, of text lines, of nothing but line feeds, and one
// 100 MB line. Each case runs in a child process of its own so that its peak is its own;
// an empty file gives what the windows take without any content. Beside them, reading each file
// once with read(2) (the floor for finding lines or a text in it), and a search for a text that
// the file does not hold, which reads it all.
//
// Usage: view_bench [MiB...]   (50 1024 4096 unless given)

#include "ui/viewer/FileViewer.h"
#include "ui/viewer/TextView.h"
#include "viewer/ByteSearch.h"
#include "viewer/ViewedFile.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Fills a file of size bytes chunk by chunk from next(), which appends to the chunk it is given.
template <typename Next> void writeFile(const std::string& path, std::size_t size, Next next) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    std::size_t written = 0;
    while (written < size) {
        chunk.clear();
        while (chunk.size() < kMiB) {
            next(chunk);
        }
        const std::size_t count = std::min(chunk.size(), size - written);
        out.write(chunk.data(), static_cast<std::streamsize>(count));
        written += count;
    }
}

void writeRandomBytes(const std::string& path, std::size_t size) {
    std::mt19937_64 random(1);
    writeFile(path, size, [&](std::string& chunk) {
        const std::uint64_t value = random();
        chunk.append(reinterpret_cast<const char*>(&value), sizeof value);
    });
}

// Lines of 0 to 100 characters: words of Windows-1251 Cyrillic and Latin letters; the first
// 64 MiB over and over, which writes large files faster and looks the same to the viewer.
void writeText(const std::string& path, std::size_t size) {
    std::string text;
    std::mt19937 random(2);
    std::uniform_int_distribution<int> lineLength(0, 100);
    std::uniform_int_distribution<int> wordLength(1, 12);
    std::uniform_int_distribution<int> letter(0, 63 + 26);
    std::size_t repeated = 0;
    writeFile(path, size, [&](std::string& chunk) {
        if (text.size() >= 64 * kMiB) {
            const std::size_t count = std::min(text.size() - repeated, kMiB);
            chunk.append(text, repeated, count);
            repeated = (repeated + count) % text.size();
            return;
        }
        const auto length = static_cast<std::size_t>(lineLength(random));
        std::string line;
        while (line.size() < length) {
            for (int i = wordLength(random); i > 0; --i) {
                const int pick = letter(random);
                line += static_cast<char>(pick < 64 ? 0xC0 + pick : 'a' + pick - 64);
            }
            line += ' ';
        }
        line.resize(length);
        line += '\n';
        chunk += line;
        text += line;
    });
}

// Nothing but line feeds: the most lines a file of its size can have.
void writeLineFeeds(const std::string& path, std::size_t size) {
    writeFile(path, size, [](std::string& chunk) { chunk.append(kMiB, '\n'); });
}

// One line of size - 1 letters and its line end.
void writeOneLine(const std::string& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    const std::string letters(kMiB, 'x');
    for (std::size_t left = size - 1; left > 0;) {
        const std::size_t count = std::min(left, letters.size());
        out.write(letters.data(), static_cast<std::streamsize>(count));
        left -= count;
    }
    out << '\n';
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// In a child process: opens the viewer on path; prints the time until it has painted, until
// every line is found, and the peak memory once it has been scrolled to the end.
[[noreturn]] void measure(const char* name, const std::string& path, std::size_t size) {
    int argc = 1;
    char program[] = "view_bench";
    char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    const QString shownPath = QString::fromStdString(path);

    double painted = -1;
    double indexed = -1;
    const auto start = std::chrono::steady_clock::now();
    // Looked for until it shows: the file is opened off the window's thread first.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* viewer = QApplication::activeModalWidget();
        if (viewer == nullptr || !viewer->isVisible()) {
            return;
        }
        poll.stop();
        viewer->repaint();
        painted = secondsSince(start);
        auto* view = viewer->findChild<kolvex::ui::TextView*>(QStringLiteral("rtfView"));
        while (!view->linesComplete()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        indexed = secondsSince(start);
        QApplication::processEvents();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        viewer->repaint();
        viewer->close();
    });
    poll.start(1);
    kolvex::ui::FileViewer::showFile(nullptr, shownPath);

    if (painted < 0) {
        std::printf("%-22s the viewer was not shown\n", name);
        std::fflush(stdout);
        _exit(1);
    }
    const double peak = peakMiB();
    std::printf("%-22s painted in %8.1f ms, all lines in %7.2f s, peak memory %7.1f MiB", name,
                painted * 1000, indexed, peak);
    if (size != 0) {
        std::printf(" (%.3f x the file)",
                    peak * static_cast<double>(kMiB) / static_cast<double>(size));
    }
    std::printf("\n");
    std::fflush(stdout);
    _exit(0);
}

// In a child process: a search that crosses the whole file, through the viewer's reading, as
// exact codes and with case ignored.
[[noreturn]] void measureFind(const char* name, const std::string& path) {
    const kolvex::ViewedFile file(path);
    for (const auto letterCase :
         {kolvex::ByteSearch::Case::Exact, kolvex::ByteSearch::Case::Ignored}) {
        const kolvex::ByteSearch search("\xCD\xE5\xF2 \xF2\xE0\xEA\xEE\xE3\xEE", letterCase);
        const auto start = std::chrono::steady_clock::now();
        const bool found = search.next(file, 0, file.size()).has_value();
        const double seconds = secondsSince(start);
        std::printf("%-22s find (%s) %s in %6.2f s (%6.0f MB/s), peak memory %6.1f MiB\n", name,
                    letterCase == kolvex::ByteSearch::Case::Exact ? "exact" : "any case",
                    found ? "found" : "nothing", seconds,
                    static_cast<double>(file.size()) / seconds / 1e6, peakMiB());
    }
    std::fflush(stdout);
    _exit(0);
}

// In a child process: the file read once with read(2), for comparison.
[[noreturn]] void measureRead(const char* name, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(kMiB);
    std::size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        total += static_cast<std::size_t>(got);
    }
    const double seconds = secondsSince(start);
    ::close(fd);
    std::printf("%-22s read(2) once in %6.2f s (%6.0f MB/s)\n", name, seconds,
                static_cast<double>(total) / seconds / 1e6);
    std::fflush(stdout);
    _exit(0);
}

template <typename Child> bool inChild(Child child) {
    const pid_t pid = fork();
    if (pid == 0) {
        child();
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool runCase(const std::string& name, const std::string& path, std::size_t size) {
    return inChild([&] { measureRead(name.c_str(), path); }) &&
           inChild([&] { measure(name.c_str(), path, size); });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    if (sizes.empty()) {
        sizes = {50, 1024, 4096};
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string folder = dir.path().toStdString();
    const std::string empty = folder + "/empty";
    std::ofstream(empty).close();
    bool ok = inChild([&] { measure("empty file", empty, 0); });

    const std::string line = folder + "/line.txt";
    const std::size_t lineSize = std::size_t{100} * 1000 * 1000;
    writeOneLine(line, lineSize);
    ok = ok && runCase("one 100 MB line", line, lineSize);
    std::remove(line.c_str());

    for (const std::size_t mib : sizes) {
        const std::size_t size = mib * kMiB;
        const std::string random = folder + "/random.bin";
        const std::string text = folder + "/text.txt";
        writeRandomBytes(random, size);
        ok = ok && runCase("random, " + std::to_string(mib) + " MiB", random, size);
        std::remove(random.c_str());
        writeText(text, size);
        ok = ok && runCase("text, " + std::to_string(mib) + " MiB", text, size);
        if (mib == 1024) {
            ok = ok && inChild([&] { measureFind("text, 1024 MiB", text); });
        }
        std::remove(text.c_str());
        const std::string feeds = folder + "/feeds.txt";
        writeLineFeeds(feeds, size);
        ok = ok && runCase("line feeds, " + std::to_string(mib) + " MiB", feeds, size);
        std::remove(feeds.c_str());
    }
    return ok ? 0 : 1;
}
