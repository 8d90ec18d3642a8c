#pragma once
// One entry per file reader, shared by the libFuzzer programs and the seeded
// mutation test. Each decodes the bytes and, when they decode, checks that
// the records write back to bytes that decode to the same records; a broken
// invariant traps so both drivers see it as a crash.

#include <cstddef>
#include <cstdint>

namespace kelvora::fuzz {

int FuzzResultFile(const uint8_t* data, std::size_t size);
int FuzzRawIndex(const uint8_t* data, std::size_t size);
int FuzzRawArea(const uint8_t* data, std::size_t size);

}  // namespace kelvora::fuzz
