// Sealing and opening a 256 MiB file of random bytes, beside cp of the same file followed by
// sync: wall time, MB/s of the plain size and peak memory. Each operation runs as a child
// process of its own (this program, started again in its file mode), so its peak memory is its
// own alone.
//
//   seal_bench [folder]                     the benchmark, in a temporary folder under folder
//   seal_bench seal|open FILE PASSWORD-FILE  seals or opens FILE; the password is the first line
//                                            of PASSWORD-FILE, or of standard input for "-"
#include "container/Sealing.h"
#include "runtime/FileError.h"
#include "runtime/Wipe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSize = std::uint64_t{256} << 20;

// The first line of the stream, without its line end.
std::string readPassword(std::istream& in) {
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

int runFileMode(const std::string& mode, const std::string& path, const std::string& source) {
    std::string password;
    kolvex::WipeOnExit wipePassword(password);
    if (source == "-") {
        password = readPassword(std::cin);
    } else {
        std::ifstream in(source);
        if (!in) {
            std::cerr << "cannot read the password file " << source << "\n";
            return 2;
        }
        password = readPassword(in);
    }
    try {
        const kolvex::Outcome outcome =
            mode == "seal" ? kolvex::sealFile(path, password, kolvex::SystemClock())
                           : kolvex::openSealedFile(path, password);
        std::cout << kolvex::outcomeName(outcome) << "\n";
        return outcome == kolvex::Outcome::Done ? 0 : 1;
    } catch (const kolvex::FileError& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0; // user and system
    long peakKiB = 0;
    int status = 0;
};

Run runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::fflush(stdout); // or the child would write what is buffered once more
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        // Only the figures on standard output; failures still reach standard error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    Run run;
    rusage usage{};
    if (::wait4(pid, &run.status, 0, &usage) != pid) {
        std::perror("wait4");
        std::exit(2);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

void writeRandomFile(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 rng(1);
    std::vector<std::uint64_t> block(std::size_t{1} << 17);
    for (std::uint64_t written = 0; written < kSize; written += block.size() * 8) {
        for (auto& word : block) {
            word = rng();
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
    if (!out.flush()) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(2);
    }
}

bool sameContent(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    std::vector<char> p(std::size_t{1} << 20);
    std::vector<char> q(p.size());
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), p.size()) != 0) {
            return false;
        }
    }
    return x.eof() && y.eof();
}

void report(const char* name, const Run& run) {
    const double mb = static_cast<double>(kSize) / 1e6;
    std::printf("%-10s %6.2f s (cpu %5.2f s) %8.1f MB/s %7.1f MiB peak%s\n", name, run.seconds,
                run.cpuSeconds, mb / run.seconds, static_cast<double>(run.peakKiB) / 1024.0,
                run.status == 0 ? "" : "  (failed)");
}

int runBenchmark(const std::string& self, const fs::path& parent) {
    std::string pattern = (parent / "seal-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = pattern;
    const fs::path original = dir / "original";
    const fs::path copy = dir / "copy";
    const fs::path work = dir / "work";
    const fs::path password = dir / "password";
    std::ofstream(password) << "bench password\n";
    writeRandomFile(original);
    fs::copy_file(original, work);
    ::sync();

    std::printf("file: %llu MiB of random bytes in %s\n",
                static_cast<unsigned long long>(kSize >> 20), dir.c_str());
    const Run cp = runChild({"/bin/sh", "-c", "cp \"$0\" \"$1\" && sync", original, copy});
    const Run seal = runChild({self, "seal", work, password});
    const std::uint64_t sealedSize = fs::file_size(work);
    const Run open = runChild({self, "open", work, password});
    report("cp + sync", cp);
    report("seal", seal);
    report("open", open);
    std::printf("sealed size %.3f x the plain size; seal %.2f x, open %.2f x the copy's time\n",
                static_cast<double>(sealedSize) / static_cast<double>(kSize),
                seal.seconds / cp.seconds, open.seconds / cp.seconds);
    const bool same = sameContent(original, work);
    std::printf("opened content %s the original\n", same ? "equals" : "DIFFERS FROM");
    fs::remove_all(dir);
    return same && cp.status == 0 && seal.status == 0 && open.status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    if (argc == 4 && (std::strcmp(argv[1], "seal") == 0 || std::strcmp(argv[1], "open") == 0)) {
        return runFileMode(argv[1], argv[2], argv[3]);
    }
    if (argc <= 2) {
        return runBenchmark(self, argc == 2 ? fs::path(argv[1]) : fs::temp_directory_path());
    }
    std::cerr << "usage: " << argv[0] << " [folder]\n"
              << "       " << argv[0] << " seal|open FILE PASSWORD-FILE|-\n";
    return 2;
}
