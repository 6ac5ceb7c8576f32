#include "runtime/Generator.h"

namespace kolvex {
namespace {

std::uint64_t finalise(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t bitsOf(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

} // namespace

float Generator::reseed(float x) {
    state_ = finalise(0x9e3779b97f4a7c15ULL ^ bitsOf(x));
    return next();
}

void Generator::mix(float v) {
    state_ = finalise(state_ ^ (bitsOf(v) * 0xd6e8feb86659fd93ULL));
}

float Generator::random(float x) {
    if (x < 0.0f) {
        return reseed(x);
    }
    if (x == 0.0f) {
        return last_;
    }
    return next();
}

Generator& generator() {
    static Generator instance;
    return instance;
}

} // namespace kolvex
