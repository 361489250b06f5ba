// libFuzzer target: the JPEG 2000 reader over arbitrary bytes.
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageLib::LoadJPEG2000Codec();
    return FuzzPictureReader(
        data, size, [](ImageLib::ByteSource& source) { return ImageLib::DecodeJPEG2000Image(source); });
}
