// libFuzzer entry for the raw_area reader.
#include "fuzz_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return kelvora::fuzz::FuzzRawArea(data, size);
}
