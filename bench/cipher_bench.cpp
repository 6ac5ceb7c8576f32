// Throughput of the cipher's three passes over 64 MiB, beside memcpy of the same size, so the
// figures read as ratios; and of the stream XOR and the armour in each version this CPU runs,
// the armour also in whole units with their line ends.
#include "cipher/Armour.h"
#include "cipher/Cipher.h"
#include "runtime/Generator.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kSize = 64u << 20;

std::string randomBytes(std::size_t n) {
    std::mt19937_64 rng(42);
    std::string text(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const auto word = rng();
        std::memcpy(text.data() + i, &word, 8);
    }
    return text;
}

void BM_Memcpy(benchmark::State& state) {
    const std::string source = randomBytes(kSize);
    std::string target(kSize, '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

// A copy into a new text: the same fresh pages that Stretch and Shrink's new texts must touch.
void BM_CopyToNewText(benchmark::State& state) {
    const std::string source = randomBytes(kSize);
    for (auto _ : state) {
        std::string target(source);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

void BM_DoXor(benchmark::State& state) {
    kolvex::Cipher cipher;
    cipher.KeyString("[Kolvex]RtuQ;zkXpH`b^_Oo");
    cipher.Text(randomBytes(kSize));
    for (auto _ : state) {
        cipher.DoXor();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

// Stretch and Shrink replace the text; each iteration restores it outside the timing.
void BM_Stretch(benchmark::State& state) {
    const std::string plain = randomBytes(kSize);
    kolvex::Cipher cipher;
    for (auto _ : state) {
        state.PauseTiming();
        cipher.Text(plain);
        state.ResumeTiming();
        cipher.Stretch();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

void BM_Shrink(benchmark::State& state) {
    kolvex::Cipher cipher;
    cipher.Text(randomBytes(kSize));
    cipher.Stretch();
    const std::string armour = cipher.Text();
    for (auto _ : state) {
        state.PauseTiming();
        cipher.Text(armour);
        state.ResumeTiming();
        cipher.Shrink();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

// Stretch and Shrink as sealing and opening use them: over chunks of 48 KiB that the heap reuses,
// so the figure is the passes' own cost, not the first touch of fresh pages.
constexpr std::size_t kSmallChunk = 3u << 14;

void armourInChunks(benchmark::State& state, void (kolvex::Cipher::*pass)(),
                    const std::string& chunk) {
    kolvex::Cipher cipher;
    for (auto _ : state) {
        for (std::size_t done = 0; done < kSize; done += kSmallChunk) {
            cipher.Text(chunk);
            (cipher.*pass)();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

void BM_StretchChunked(benchmark::State& state) {
    armourInChunks(state, &kolvex::Cipher::Stretch, randomBytes(kSmallChunk));
}

void BM_ShrinkChunked(benchmark::State& state) {
    kolvex::Cipher cipher;
    cipher.Text(randomBytes(kSmallChunk));
    cipher.Stretch();
    armourInChunks(state, &kolvex::Cipher::Shrink, cipher.Text());
}

// How sealing uses the cipher: 64 MiB passed through in chunks of 768 KiB (a multiple of 3 codes),
// text in, XOR, armour, text out.
constexpr std::size_t kChunk = 3u << 18;

void BM_SealChunks(benchmark::State& state) {
    const std::string plain = randomBytes(kSize);
    kolvex::Cipher cipher;
    cipher.KeyString("[Kolvex]RtuQ;zkXpH`b^_Oo");
    for (auto _ : state) {
        for (std::size_t at = 0; at < kSize; at += kChunk) {
            cipher.Text(plain.substr(at, kChunk));
            cipher.DoXor();
            cipher.Stretch();
            benchmark::DoNotOptimize(cipher.Text());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

// The kernels themselves, each version on the same 64 MiB, in place or into a buffer made once.
// The stream XOR also on one chunk of 48 KiB again and again, as a worker does with its block in
// cache: the version's own cost, without the memory's.
void BM_StreamXorVersion(benchmark::State& state) {
    const auto simd = static_cast<kolvex::Simd>(state.range(0));
    const auto size = static_cast<std::size_t>(state.range(1));
    std::string text = randomBytes(size);
    std::uint64_t offset = 0;
    for (auto _ : state) {
        kolvex::Generator::xorStream(0x1234, offset, reinterpret_cast<unsigned char*>(text.data()),
                                     text.size(), simd);
        offset += size;
        benchmark::ClobberMemory();
    }
    state.SetLabel(kolvex::simdName(simd));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void BM_StretchVersion(benchmark::State& state) {
    const auto simd = static_cast<kolvex::Simd>(state.range(0));
    const std::string plain = randomBytes(kSize);
    std::string armour(kolvex::armour::stretchedLength(kSize), '\0');
    for (auto _ : state) {
        kolvex::armour::stretch(reinterpret_cast<const unsigned char*>(plain.data()), kSize,
                                armour.data(), simd);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kolvex::simdName(simd));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

void BM_ShrinkVersion(benchmark::State& state) {
    const auto simd = static_cast<kolvex::Simd>(state.range(0));
    const std::string plain = randomBytes(kSize);
    std::string armour(kolvex::armour::stretchedLength(kSize), '\0');
    kolvex::armour::stretch(reinterpret_cast<const unsigned char*>(plain.data()), kSize,
                            armour.data());
    std::string codes(kSize, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(kolvex::armour::shrink(
            armour.data(), armour.size(), reinterpret_cast<unsigned char*>(codes.data()), simd));
        benchmark::ClobberMemory();
    }
    state.SetLabel(kolvex::simdName(simd));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kSize));
}

// Whole units, a block of 500 in cache, into their lines and back, as sealing's and opening's
// workers armour them.
constexpr std::size_t kUnits = 500;

void BM_StretchUnitsVersion(benchmark::State& state) {
    const auto simd = static_cast<kolvex::Simd>(state.range(0));
    const std::string plain = randomBytes(kUnits * kolvex::armour::kUnitCodes);
    std::string lines(kUnits * kolvex::armour::kUnitBytes, '\0');
    for (auto _ : state) {
        for (std::size_t u = 0; u < kUnits; ++u) {
            kolvex::armour::stretchUnit(reinterpret_cast<const unsigned char*>(plain.data()) +
                                            u * kolvex::armour::kUnitCodes,
                                        lines.data() + u * kolvex::armour::kUnitBytes, simd);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(kolvex::simdName(simd));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
}

void BM_ShrinkUnitsVersion(benchmark::State& state) {
    const auto simd = static_cast<kolvex::Simd>(state.range(0));
    const std::string plain = randomBytes(kUnits * kolvex::armour::kUnitCodes);
    std::string lines(kUnits * kolvex::armour::kUnitBytes, '\0');
    for (std::size_t u = 0; u < kUnits; ++u) {
        kolvex::armour::stretchUnit(reinterpret_cast<const unsigned char*>(plain.data()) +
                                        u * kolvex::armour::kUnitCodes,
                                    lines.data() + u * kolvex::armour::kUnitBytes);
    }
    std::string codes(plain.size(), '\0');
    for (auto _ : state) {
        bool fits = true;
        for (std::size_t u = 0; u < kUnits; ++u) {
            fits &= kolvex::armour::shrinkUnit(lines.data() + u * kolvex::armour::kUnitBytes,
                                               reinterpret_cast<unsigned char*>(codes.data()) +
                                                   u * kolvex::armour::kUnitCodes,
                                               simd);
        }
        benchmark::DoNotOptimize(fits);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kolvex::simdName(simd));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
}

// Every version this CPU runs.
std::vector<int> supportedVersions() {
    std::vector<int> supported;
    for (const kolvex::Simd simd :
         {kolvex::Simd::Scalar, kolvex::Simd::Ssse3, kolvex::Simd::Avx2, kolvex::Simd::Avx512}) {
        if (kolvex::cpuSupports(simd)) {
            supported.push_back(static_cast<int>(simd));
        }
    }
    return supported;
}

void versions(benchmark::internal::Benchmark* bench) {
    for (const int simd : supportedVersions()) {
        bench->Arg(simd);
    }
}

void versionsOnBothSizes(benchmark::internal::Benchmark* bench) {
    for (const int simd : supportedVersions()) {
        for (const std::size_t size : {kSize, kSmallChunk}) {
            bench->Args({simd, static_cast<std::int64_t>(size)});
        }
    }
}

} // namespace

BENCHMARK(BM_StreamXorVersion)
    ->Apply(versionsOnBothSizes)
    ->ArgNames({"version", "bytes"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchVersion)->Apply(versions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkVersion)->Apply(versions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchUnitsVersion)->Apply(versions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShrinkUnitsVersion)->Apply(versions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyToNewText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoXor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shrink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchChunked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkChunked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealChunks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
