// libFuzzer entry for the pictures of a decoded result file.
#include "fuzz_pictures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kelvora::fuzz::EnsureGuiForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return kelvora::fuzz::FuzzPictures(data, size);
}
