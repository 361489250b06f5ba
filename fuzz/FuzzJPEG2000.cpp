// libFuzzer target: the JPEG 2000 reader over arbitrary bytes. The first and last
// pixel of every picture it gives are read, so a pixel array shorter than its
// declared size shows up at once.
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLibByteSource.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageLib::LoadJPEG2000Codec();
    ImageLib::MemoryByteSource source(data, size);
    auto image = ImageLib::DecodeJPEG2000Image(source);
    if (image) {
        const size_t count = size_t(image->GetWidth()) * size_t(image->GetHeight());
        if (count > 0) {
            volatile uint32_t first = image->GetBits()[0];
            volatile uint32_t last = image->GetBits()[count - 1];
            (void)first;
            (void)last;
        }
    }
    return 0;
}
