// Seeded mutations of real files through every reader: truncation at every
// byte, hostile counts at every aligned offset and random byte changes. Runs
// in every build (and under the sanitizers), where libFuzzer may be missing.
// The largest single allocation during a read is recorded and must stay
// within a small multiple of the input's size.

#include "fuzz_readers.h"
#include "test_helpers.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

namespace {

std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};

void NoteAllocation(std::size_t n)
{
    if (!g_tracking.load(std::memory_order_relaxed))
        return;
    std::size_t prev = g_largest.load(std::memory_order_relaxed);
    while (n > prev && !g_largest.compare_exchange_weak(prev, n)) {
    }
}

}  // namespace

void* operator new(std::size_t n)
{
    NoteAllocation(n);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Entry = int (*)(const uint8_t*, std::size_t);

void Feed(Entry entry, const std::vector<char>& bytes)
{
    g_largest = 0;
    g_tracking = true;
    entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    g_tracking = false;
    // Records are a little larger in memory than on disk; 64 KiB covers the
    // fixed costs (text conversion buffers).
    ASSERT_LE(g_largest.load(), 4 * bytes.size() + 65536) << "input of " << bytes.size() << " bytes";
}

void Mutate(Entry entry, const std::vector<char>& seed, std::size_t countWidth, unsigned rounds)
{
    for (std::size_t n = 0; n <= seed.size(); ++n)
        Feed(entry, std::vector<char>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n)));

    const uint32_t hostile[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x0000FFFFu, 0x00007FFFu, 0x00008000u, 1u};
    for (std::size_t at = 0; at + countWidth <= seed.size(); at += 2) {
        for (uint32_t v : hostile) {
            std::vector<char> bytes = seed;
            for (std::size_t b = 0; b < countWidth; ++b)
                bytes[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
            Feed(entry, bytes);
        }
    }

    std::mt19937 rng(20261218u);
    for (unsigned r = 0; r < rounds; ++r) {
        std::vector<char> bytes = seed;
        const unsigned changes = 1 + rng() % 8;
        for (unsigned c = 0; c < changes && !bytes.empty(); ++c)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        if (rng() % 4 == 0)
            bytes.resize(rng() % (bytes.size() + 1));
        Feed(entry, bytes);
    }
}

std::vector<char> Sample(const char* name)
{
    return kelvora::test::ReadBytes(std::string(KELVORA_SAMPLE_DIR "/") + name);
}

}  // namespace

TEST(ReaderMutations, ResultFile)
{
    const std::vector<char> seed = Sample("sample.XSY");
    ASSERT_FALSE(seed.empty());
    Mutate(kelvora::fuzz::FuzzResultFile, seed, 4, 3000);
}

TEST(ReaderMutations, RawIndex)
{
    std::vector<char> seed = Sample("sample.DEX");
    ASSERT_FALSE(seed.empty());
    seed[2] = '.';  // a name with "../" in it
    seed[3] = '.';
    seed[4] = '/';
    Mutate(kelvora::fuzz::FuzzRawIndex, seed, 2, 3000);
}

TEST(ReaderMutations, RawArea)
{
    for (const char* name : {"A001.DAT", "A004.DAT"}) {
        const std::vector<char> seed = Sample(name);
        ASSERT_FALSE(seed.empty()) << name;
        Mutate(kelvora::fuzz::FuzzRawArea, seed, 2, 2000);
    }
}
