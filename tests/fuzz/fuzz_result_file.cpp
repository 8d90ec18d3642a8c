// libFuzzer entry for the result_file reader.
#include "fuzz_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return kelvora::fuzz::FuzzResultFile(data, size);
}
