// Fuzz target for the hardware test's video card lists ("vhw.dat", "vhwb.dat"):
// the bytes are a list, matched against a card description.
#include "FuzzFile.h"

#include "framework/display/D3DTester.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size);
    if (!input.IsOpen())
        return 0;
    const std::string& path = input.Path();
    const size_t slash = path.rfind('/');
    D3DTester tester;
    tester.cardListFolder = path.substr(0, slash);
    bool matched = false;
    tester.ReadCardList(path.substr(slash + 1), "NVIDIA GeForce Mesa llvmpipe (LLVM 15.0.6, 256 bits)", matched);
    return 0;
}
