// seal_bench batch [--files N,...] [--size BYTES] [--rounds R] [--cpus N,...] [--folder DIR]
//
// For each number of files: each round makes the files afresh (random bytes, the same for both),
// syncs, then times batch_floor on one copy and kolvex-cli seal on the other, then kolvex-cli
// open on what it sealed, each a process of its own timed from fork to exit, with kolvex-cli's
// peak memory. Every figure is the median of the rounds, on all CPUs and then on those of --cpus
// (0,1 unless given), as `taskset` would run it.
#include "SealBatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Timed {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs the program with the arguments, on the CPUs (all when empty), in the folder.
Timed timed(const std::vector<std::string>& argv, const std::vector<int>& cpus,
            const fs::path& folder) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        if (!cpus.empty()) {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (const int cpu : cpus) {
                CPU_SET(static_cast<std::size_t>(cpu), &mask);
            }
            if (::sched_setaffinity(0, sizeof mask, &mask) != 0) {
                std::_Exit(126);
            }
        }
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        if (::chdir(folder.c_str()) == 0) {
            ::execv(args[0], args.data());
        }
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with %d\n", argv[0].c_str(), status);
        std::exit(2);
    }
    return {took.count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<int> numbers(const std::string& list) {
    std::vector<int> result;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        result.push_back(std::stoi(item));
    }
    return result;
}

// The names, and the files made afresh in both folders with the same content.
std::vector<std::string> makeFiles(int count, std::size_t size, const fs::path& a,
                                   const fs::path& b) {
    static std::mt19937_64 random(42);
    fs::remove_all(a);
    fs::remove_all(b);
    fs::create_directories(a);
    fs::create_directories(b);
    std::vector<std::string> names;
    std::string content(size, '\0');
    for (int i = 0; i < count; ++i) {
        for (char& c : content) {
            c = static_cast<char>(random());
        }
        names.push_back("file" + std::to_string(i));
        for (const fs::path& folder : {a, b}) {
            std::ofstream(folder / names.back(), std::ios::binary) << content;
        }
    }
    ::sync();
    return names;
}

} // namespace

int runBatchBench(int argc, char** argv) {
    std::vector<int> counts{1000, 10000};
    std::size_t size = 4096;
    int rounds = 5;
    std::vector<int> someCpus{0, 1};
    fs::path parent = fs::temp_directory_path();
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--files") {
            counts = numbers(value);
        } else if (option == "--size") {
            size = std::stoull(value);
        } else if (option == "--rounds") {
            rounds = std::stoi(value);
        } else if (option == "--cpus") {
            someCpus = value == "all" ? std::vector<int>{} : numbers(value);
        } else if (option == "--folder") {
            parent = value;
        }
    }
    const fs::path work = parent / ("seal-bench-batch-" + std::to_string(::getpid()));
    const fs::path kolvex = work / "kolvex";
    const fs::path floor = work / "floor";
    fs::create_directories(work);
    std::ofstream(work / "password") << "bench\n";
    const std::string password = (work / "password").string();
    std::printf("%zu-byte files, median of %d rounds (seconds; x floor)\n", size, rounds);
    for (const std::vector<int>& cpus : {std::vector<int>{}, someCpus}) {
        for (const int count : counts) {
            std::vector<double> floors;
            std::vector<double> seals;
            std::vector<double> opens;
            long peak = 0;
            for (int round = 0; round < rounds; ++round) {
                const std::vector<std::string> names = makeFiles(count, size, kolvex, floor);
                std::vector<std::string> floorArgs{KOLVEX_BATCH_FLOOR};
                floorArgs.insert(floorArgs.end(), names.begin(), names.end());
                floors.push_back(timed(floorArgs, cpus, floor).seconds);
                for (const char* command : {"seal", "open"}) {
                    std::vector<std::string> args{KOLVEX_CLI, "--password-file", password, command};
                    args.insert(args.end(), names.begin(), names.end());
                    const Timed run = timed(args, cpus, kolvex);
                    (command == std::string("seal") ? seals : opens).push_back(run.seconds);
                    peak = std::max(peak, run.peakKiB);
                }
            }
            const double f = median(floors);
            const double s = median(seals);
            const double o = median(opens);
            std::printf("  %-8s %6d files: floor %7.3f   seal %7.3f (%.2f x)   open %7.3f (%.2f x)"
                        "   peak %ld KiB\n",
                        cpus.empty() ? "all CPUs" : "CPUs 0,1", count, f, s, s / f, o, o / f, peak);
            std::fflush(stdout);
        }
    }
    fs::remove_all(work);
    return 0;
}
