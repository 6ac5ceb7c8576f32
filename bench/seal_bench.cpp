// Sealing and opening beside cp + sync, beside `dd conv=fsync` of the output's size, and beside
// the floor: a program that only reads the file, writes a new file of the same size as the
// operation's output, syncs it and renames it over the file, as the operation does, without
// computing anything. Each run is a whole process of its own (this program, started again in one
// of its modes), timed from fork to exit, with its own peak memory; for sealing and opening also
// until the result is there, which is when the window shows it. Every figure is the median of the
// rounds, all kinds taking turns in each. Each size is measured on all CPUs, then on the CPUs of
// --cpus only (0,1 unless given; "all" for none), as `taskset` would run it.
//
// With --warm, before each run the benchmark touches and frees a little more memory than the
// run's output: on a virtual machine that hands freed memory back to its host, the run's new
// page-cache pages then come from memory the guest still holds, where fresh ones would cost a
// fault on the host at a price that swings from run to run.
//
//   seal_bench [--folder DIR] [--sizes MIB,...] [--threads N,...] [--rounds R] [--cpus N,...]
//              [--warm]
//   seal_bench --memory [--folder DIR] [--sizes MIB,...]   peak memory of whole runs
//   seal_bench seal|open FILE PASSWORD-FILE|- [THREADS]    seals or opens FILE (THREADS 0: as
//                                                           many as the window would use)
//   seal_bench floor FILE SIZE                               the floor: read FILE, write SIZE
//   seal_bench batch [--files N,...] [--size BYTES] ...      many files in one call of kolvex-cli
//                                                           beside batch_floor (SealBatch.cpp)
#include "SealBatch.h"
#include "container/Sealing.h"
#include "files/FileError.h"
#include "format/SealedFormat.h"
#include "runtime/BlockRing.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFloorChunk = std::size_t{1} << 20;
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

// The first line of the stream, without its line end.
std::string readPassword(std::istream& in) {
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

// The variable through which the benchmark learns when a run's result is there.
constexpr const char* kResultFd = "SEAL_BENCH_RESULT_FD";

// Tells the benchmark, if it runs this process, that the result is there.
void tellResult() {
    if (const char* fd = std::getenv(kResultFd)) {
        const char mark = 'r';
        (void)::write(std::atoi(fd), &mark, 1);
    }
}

int runFileMode(const std::string& mode, const std::string& path, const std::string& source,
                unsigned threads) {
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
            mode == "seal" ? kolvex::sealFile(path, password, kolvex::SystemClock(), {}, threads)
                           : kolvex::openSealedFile(path, password, {}, threads);
        tellResult();
        std::cout << kolvex::outcomeName(outcome) << "\n";
        return outcome == kolvex::Outcome::Done ? 0 : 1;
    } catch (const std::exception& error) { // a failed file operation, or memory running out
        std::cerr << error.what() << "\n";
        return 2;
    }
}

[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(2);
}

// Reads the file through, writes size bytes to an unnamed file in its folder, syncs it, names it
// and renames it over the file, then syncs the folder: the operations' own steps, minus the work.
// Writeback starts every 8 MiB, as the operations start it, so that only the computing differs.
int runFloor(const std::string& path, std::uint64_t size) {
    const std::string folder = fs::path(path).parent_path().string();
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) {
        fail("open");
    }
    void* buffer = std::aligned_alloc(4096, kFloorChunk);
    std::memset(buffer, 'x', kFloorChunk);
    for (;;) {
        const ssize_t got = ::read(in, buffer, kFloorChunk);
        if (got < 0) {
            fail("read");
        }
        if (got == 0) {
            break;
        }
    }
    std::uint64_t writtenBack = 0;
    for (std::uint64_t written = 0; written < size;) {
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - written, kFloorChunk));
        const ssize_t put = ::write(out, buffer, take);
        if (put <= 0) {
            fail("write");
        }
        written += static_cast<std::uint64_t>(put);
        if (written - writtenBack >= kWritebackStep) {
            ::sync_file_range(out, static_cast<off_t>(writtenBack),
                              static_cast<off_t>(written - writtenBack), SYNC_FILE_RANGE_WRITE);
            writtenBack = written;
        }
    }
    if (::fsync(out) != 0) {
        fail("fsync");
    }
    const std::string self = "/proc/self/fd/" + std::to_string(out);
    const std::string named = path + ".floor";
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0 ||
        ::rename(named.c_str(), path.c_str()) != 0) {
        fail("link and rename");
    }
    ::close(out);
    ::close(in);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        fail("folder sync");
    }
    ::close(dir);
    std::free(buffer);
    return 0;
}

struct Run {
    double seconds = 0;
    double resultSeconds = 0; // until the result was there; the whole run for other programs
    long peakKiB = 0;
    int status = 0;
};

// The CPUs the runs may use; all when empty.
std::vector<unsigned> runCpus;
// Memory touched and freed before each run; none when 0.
std::uint64_t warmBytes = 0;

void warmMemory() {
    if (warmBytes == 0) {
        return;
    }
    void* memory = ::mmap(nullptr, warmBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) {
        fail("mmap");
    }
    ::munmap(memory, warmBytes);
}

Run runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    warmMemory();
    std::fflush(stdout); // or the child would write what is buffered once more
    int result[2];
    if (::pipe(result) != 0) {
        fail("pipe");
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        // Only the figures on standard output; failures still reach standard error.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            ::_exit(127);
        }
        ::close(result[0]);
        ::setenv(kResultFd, std::to_string(result[1]).c_str(), 1);
        if (!runCpus.empty()) {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (const unsigned cpu : runCpus) {
                CPU_SET(cpu, &mask);
            }
            if (::sched_setaffinity(0, sizeof mask, &mask) != 0) {
                std::perror("sched_setaffinity");
                ::_exit(127);
            }
        }
        ::execv(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    ::close(result[1]);
    const auto seconds = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    Run run;
    char mark = 0;
    (void)::read(result[0], &mark, 1); // the result, or the end of a program that tells none
    run.resultSeconds = seconds();
    ::close(result[0]);
    rusage usage{};
    if (::wait4(pid, &run.status, 0, &usage) != pid) {
        fail("wait4");
    }
    run.seconds = seconds();
    run.peakKiB = usage.ru_maxrss;
    if (run.status != 0) {
        std::fprintf(stderr, "failed: %s %s\n", args[0].c_str(),
                     args.size() > 1 ? args[1].c_str() : "");
        std::exit(1);
    }
    return run;
}

void writeRandomFile(const fs::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 rng(1);
    std::vector<std::uint64_t> block(std::size_t{1} << 17);
    for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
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

std::vector<unsigned> numbers(const std::string& list) {
    std::vector<unsigned> values;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        values.push_back(static_cast<unsigned>(std::stoul(item)));
    }
    return values;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Setup {
    std::string self;
    fs::path dir;
    fs::path password;
};

// Copies the source to the work file outside the timing, syncs it, and times one run on it.
Run onCopy(const fs::path& source, const fs::path& work, const std::vector<std::string>& args) {
    fs::copy_file(source, work, fs::copy_options::overwrite_existing);
    const int fd = ::open(work.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        fail("sync of the copy");
    }
    ::close(fd);
    return runChild(args);
}

std::string cpusShown() {
    if (runCpus.empty()) {
        return "all CPUs";
    }
    std::string shown = "CPUs";
    for (const unsigned cpu : runCpus) {
        shown += (shown == "CPUs" ? " " : ",") + std::to_string(cpu);
    }
    return shown;
}

void benchmarkSize(const Setup& setup, std::uint64_t mib, const std::vector<unsigned>& threads,
                   int rounds, bool warm) {
    const std::uint64_t size = mib << 20;
    const fs::path original = setup.dir / "original";
    const fs::path sealed = setup.dir / "sealed";
    const fs::path work = setup.dir / "work";
    const fs::path copy = setup.dir / "copy";
    writeRandomFile(original, size);
    fs::copy_file(original, sealed, fs::copy_options::overwrite_existing);
    runChild({setup.self, "seal", sealed.string(), setup.password.string()});
    const std::uint64_t sealedSize = fs::file_size(sealed);
    warmBytes = warm ? sealedSize + (std::uint64_t{256} << 20) : 0;

    std::map<std::string, std::vector<double>> times;
    // Writes as many zero bytes as the operation's output, then syncs: the disk's own speed.
    const std::string dd = "dd if=/dev/zero of=\"$0\" bs=1M iflag=count_bytes count=\"$1\" "
                           "conv=fsync status=none";
    const auto ddOf = [&copy, &dd](std::uint64_t bytes) {
        return std::vector<std::string>{"/bin/sh", "-c", dd, copy.string(), std::to_string(bytes)};
    };
    for (int round = 0; round < rounds; ++round) {
        fs::remove(copy);
        times["cp + sync"].push_back(runChild({"/bin/sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"",
                                               original.string(), copy.string()})
                                         .seconds);
        fs::remove(copy);
        times["dd seal"].push_back(runChild(ddOf(sealedSize)).seconds);
        fs::remove(copy);
        times["dd open"].push_back(runChild(ddOf(size)).seconds);
        times["floor seal"].push_back(
            onCopy(original, work, {setup.self, "floor", work.string(), std::to_string(sealedSize)})
                .seconds);
        times["floor open"].push_back(
            onCopy(sealed, work, {setup.self, "floor", work.string(), std::to_string(size)})
                .seconds);
        for (const unsigned t : threads) {
            for (const std::string operation : {"seal", "open"}) {
                const Run run = onCopy(operation == "seal" ? original : sealed, work,
                                       {setup.self, operation, work.string(),
                                        setup.password.string(), std::to_string(t)});
                times[operation + " " + std::to_string(t)].push_back(run.seconds);
                times[operation + " result " + std::to_string(t)].push_back(run.resultSeconds);
            }
            if (round == 0 && !sameContent(original, work)) {
                std::fprintf(stderr, "opened content differs from the original\n");
                std::exit(1);
            }
        }
    }
    const double cp = median(times["cp + sync"]);
    const double floorSeal = median(times["floor seal"]);
    const double floorOpen = median(times["floor open"]);
    const double ddSeal = median(times["dd seal"]);
    const double ddOpen = median(times["dd open"]);
    std::printf("\n%llu MiB (sealed %.3f x) on %s, medians of %d rounds%s, seconds:\n",
                static_cast<unsigned long long>(mib),
                static_cast<double>(sealedSize) / static_cast<double>(size), cpusShown().c_str(),
                rounds, warm ? ", memory warmed before each" : "");
    std::printf("  cp + sync %.3f   floor seal %.3f (%.2f x cp)   floor open %.3f (%.2f x cp)\n",
                cp, floorSeal, floorSeal / cp, floorOpen, floorOpen / cp);
    std::printf("  dd conv=fsync of the sealed size %.3f, of the plain size %.3f\n", ddSeal,
                ddOpen);
    std::printf("  %-8s %7s %8s %6s %7s %7s %8s %6s %7s\n", "threads", "seal", "x floor", "x dd",
                "result", "open", "x floor", "x dd", "result");
    for (const unsigned t : threads) {
        const std::string n = std::to_string(t);
        const double seal = median(times["seal " + n]);
        const double open = median(times["open " + n]);
        std::printf("  %-8s %7.3f %8.2f %6.2f %7.3f %7.3f %8.2f %6.2f %7.3f\n",
                    t == 0 ? "default" : n.c_str(), seal, seal / floorSeal, seal / ddSeal,
                    median(times["seal result " + n]), open, open / floorOpen, open / ddOpen,
                    median(times["open result " + n]));
    }
    fs::remove(original);
    fs::remove(sealed);
    fs::remove(work);
    fs::remove(copy);
}

void measureMemory(const Setup& setup, std::uint64_t mib) {
    const fs::path work = setup.dir / "work";
    writeRandomFile(work, mib << 20);
    const Run seal = runChild({setup.self, "seal", work.string(), setup.password.string()});
    const Run open = runChild({setup.self, "open", work.string(), setup.password.string()});
    std::printf("%6llu MiB: seal %.2f s, peak %.1f MiB; open %.2f s, peak %.1f MiB\n",
                static_cast<unsigned long long>(mib), seal.seconds,
                static_cast<double>(seal.peakKiB) / 1024.0, open.seconds,
                static_cast<double>(open.peakKiB) / 1024.0);
    fs::remove(work);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "batch") {
        return runBatchBench(argc, argv);
    }
    if (args.size() >= 3 && (args[0] == "seal" || args[0] == "open")) {
        const unsigned given = args.size() >= 4 ? static_cast<unsigned>(std::stoul(args[3])) : 0;
        const unsigned threads = given != 0 ? given : kolvex::defaultThreads();
        return runFileMode(args[0], args[1], args[2], threads);
    }
    if (args.size() == 3 && args[0] == "floor") {
        return runFloor(args[1], std::stoull(args[2]));
    }
    fs::path parent = fs::temp_directory_path();
    bool memory = false;
    bool warm = false;
    std::string sizes;
    std::string threads = "0,1,2,4,8";
    std::string cpus = "0,1";
    int rounds = 5;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--memory") {
            memory = true;
        } else if (args[i] == "--folder" && hasValue) {
            parent = args[++i];
        } else if (args[i] == "--sizes" && hasValue) {
            sizes = args[++i];
        } else if (args[i] == "--threads" && hasValue) {
            threads = args[++i];
        } else if (args[i] == "--rounds" && hasValue) {
            rounds = std::stoi(args[++i]);
        } else if (args[i] == "--cpus" && hasValue) {
            cpus = args[++i];
        } else if (args[i] == "--warm") {
            warm = true;
        } else {
            std::cerr << "usage: seal_bench [--folder DIR] [--sizes MIB,...] [--threads N,...] "
                         "[--rounds R] [--cpus N,...|all] [--warm]\n"
                         "       seal_bench --memory [--folder DIR] [--sizes MIB,...]\n"
                         "       seal_bench seal|open FILE PASSWORD-FILE|- [THREADS]\n"
                         "       seal_bench floor FILE SIZE\n";
            return 2;
        }
    }
    if (sizes.empty()) {
        sizes = memory ? "256,4096" : "256,1024";
    }
    std::string pattern = (parent / "seal-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp");
    }
    Setup setup{fs::canonical("/proc/self/exe").string(), pattern, fs::path(pattern) / "password"};
    std::ofstream(setup.password) << "bench password\n";
    std::printf("in %s; %u threads by default\n", setup.dir.c_str(), kolvex::defaultThreads());
    for (const unsigned mib : numbers(sizes)) {
        if (memory) {
            measureMemory(setup, mib);
            continue;
        }
        runCpus.clear();
        benchmarkSize(setup, mib, numbers(threads), rounds, warm);
        if (cpus != "all") {
            runCpus = numbers(cpus);
            benchmarkSize(setup, mib, numbers(threads), rounds, warm);
        }
    }
    fs::remove_all(setup.dir);
    return 0;
}
