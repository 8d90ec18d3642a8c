// libFuzzer entry for the serial stream decoder.
#include "fuzz_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return kelvora::fuzz::FuzzSerialStream(data, size);
}
