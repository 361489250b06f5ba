// libFuzzer target: the game texts file over arbitrary bytes (any byte-order mark).
#include "game/app/GameTexts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGameTexts texts;
    texts.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    volatile size_t length = texts.GetText(-1).size();
    (void)length;
    return 0;
}
