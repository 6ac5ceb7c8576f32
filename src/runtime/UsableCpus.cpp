#include "runtime/UsableCpus.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <new>
#include <sched.h>
#include <string>
#include <thread>

namespace kolvex {
namespace {

// The first line of a small file of the system's, empty when there is none.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The quota of this process's own control group (cgroup v2), where the system shows one.
std::optional<unsigned> groupQuota() {
    // "0::/user.slice/...": the group's path under the v2 hierarchy, among the lines of v1's.
    std::ifstream groups("/proc/self/cgroup");
    std::string group;
    for (std::string line; std::getline(groups, line);) {
        if (line.starts_with("0::")) {
            group = line.substr(3);
        }
    }
    for (const std::string& folder : {"/sys/fs/cgroup" + group, std::string("/sys/fs/cgroup")}) {
        if (const std::optional<unsigned> cpus = cpusOfQuota(firstLine(folder + "/cpu.max"))) {
            return cpus;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<unsigned> cpusOfQuota(std::string_view cpuMax) {
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    unsigned long long quota = 0;
    unsigned long long period = 0;
    const std::string_view quotaText = cpuMax.substr(0, space);
    const std::string_view periodText = cpuMax.substr(space + 1);
    if (std::from_chars(quotaText.data(), quotaText.data() + quotaText.size(), quota).ec !=
            std::errc() ||
        std::from_chars(periodText.data(), periodText.data() + periodText.size(), period).ec !=
            std::errc() ||
        period == 0) {
        return std::nullopt; // "max": no limit
    }
    return static_cast<unsigned>(std::max<unsigned long long>(1, (quota + period - 1) / period));
}

unsigned usableCpus() noexcept {
    unsigned cpus = std::thread::hardware_concurrency();
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
        cpus = static_cast<unsigned>(CPU_COUNT(&mask));
    }
    try {
        if (const std::optional<unsigned> quota = groupQuota()) {
            cpus = std::min(cpus, *quota);
        }
    } catch (const std::bad_alloc&) { // too little memory to read it: the mask alone, then
    }
    return std::max(cpus, 1u);
}

} // namespace kolvex
