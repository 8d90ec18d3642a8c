// libFuzzer entry for the usb stream decoder.
#include "fuzz_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return kelvora::fuzz::FuzzUsbStream(data, size);
}
