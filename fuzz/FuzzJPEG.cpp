// libFuzzer target: the JPEG reader over arbitrary bytes.
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzPictureReader(
        data, size, [](ImageLib::ByteSource& source) { return ImageLib::DecodeJPEGImage(source); });
}
