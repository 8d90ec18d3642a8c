#pragma once
// Entries for the two transfer stream decoders, shared by the libFuzzer
// programs and the seeded mutation test. A broken invariant traps.

#include <cstddef>
#include <cstdint>

namespace kelvora::fuzz {

int FuzzUsbStream(const uint8_t* data, std::size_t size);
int FuzzSerialStream(const uint8_t* data, std::size_t size);

}  // namespace kelvora::fuzz
