// Opening the viewer on big files: the time from the view action until the viewer has painted,
// and the peak memory of the process. Each case runs in a child process of its own so that its
// peak is its own; an empty file gives what the windows take without any content.
//
// Usage: view_bench [MiB]   (50 unless given)

#include "ui/FileViewer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Lines of 0 to 100 characters: words of Windows-1251 Cyrillic and Latin letters.
void writeText(const std::string& path, std::size_t size) {
    std::mt19937 random(2);
    std::uniform_int_distribution<int> lineLength(0, 100);
    std::uniform_int_distribution<int> wordLength(1, 12);
    std::uniform_int_distribution<int> letter(0, 63 + 26);
    writeFile(path, size, [&](std::string& chunk) {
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
        chunk += line;
        chunk += '\n';
    });
}

// In a child process: opens the viewer on path, and prints the time until it has painted and
// the process's peak memory.
[[noreturn]] void measure(const char* name, const std::string& path, std::size_t size) {
    int argc = 1;
    char program[] = "view_bench";
    char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    const QString shownPath = QString::fromStdString(path);

    std::chrono::steady_clock::duration elapsed{};
    bool shown = false;
    const auto start = std::chrono::steady_clock::now();
    QTimer::singleShot(0, [&] {
        if (QWidget* viewer = QApplication::activeModalWidget()) {
            viewer->repaint();
            elapsed = std::chrono::steady_clock::now() - start;
            shown = true;
            viewer->close();
        }
    });
    kolvex::ui::FileViewer::showFile(nullptr, shownPath);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    if (!shown) {
        std::printf("%-14s the viewer was not shown\n", name);
        std::fflush(stdout);
        _exit(1);
    }
    if (size == 0) {
        std::printf("%-14s shown in %7.1f ms, peak memory %6.1f MiB\n", name, ms, peakMiB);
    } else {
        std::printf("%-14s shown in %7.1f ms, peak memory %6.1f MiB (%.2f x the file)\n", name, ms,
                    peakMiB, peakMiB * static_cast<double>(kMiB) / static_cast<double>(size));
    }
    std::fflush(stdout);
    _exit(0);
}

bool runCase(const char* name, const std::string& path, std::size_t size) {
    const pid_t child = fork();
    if (child == 0) {
        measure(name, path, size);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const std::size_t size = mib * kMiB;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string folder = dir.path().toStdString();
    const std::string empty = folder + "/empty";
    const std::string random = folder + "/random.bin";
    const std::string text = folder + "/text.txt";
    std::ofstream(empty).close();
    writeRandomBytes(random, size);
    writeText(text, size);

    std::printf("viewer on %zu MiB files\n", mib);
    std::fflush(stdout);
    const bool ok = runCase("empty file", empty, 0) && runCase("random bytes", random, size) &&
                    runCase("text", text, size);
    return ok ? 0 : 1;
}
