// libFuzzer target: the JPEG 2000 reader over arbitrary bytes. The reader bounds
// the codec's memory for one picture at 256 MB (and the picture at 64 MB): run it
// with -rss_limit_mb=1024 so that a file that gets past the bound is reported.
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageLib::LoadJPEG2000Codec();
    return FuzzPictureReader(
        data, size, [](ImageLib::ByteSource& source) { return ImageLib::DecodeJPEG2000Image(source); });
}
