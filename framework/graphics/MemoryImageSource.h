// Where a drawing operation of the in-memory image reads its source pixels from:
// 32-bit words or a palette. Both index the source image's pixels row-major.
#pragma once

#include "framework/graphics/MemoryImage.h"

#include <cstddef>
#include <cstdint>

struct WordSource {
    const uint32_t* words;
    uint32_t Get(size_t index) const { return words[index]; }
};

struct PaletteSource {
    const uint32_t* table;
    const uint8_t* indices;
    uint32_t Get(size_t index) const { return table[indices[index]]; }
};

// Calls body(source) with the source's palette when it is in palette form (it
// keeps that form), else with its 32-bit pixels. A destination's pixels must be
// taken first: when the source is the destination itself, that ends its palette
// form before it is read here.
template <typename Body> void WithSource(MemoryImage* source, Body body)
{
    if (source->colorTable && source->colorIndices)
        body(PaletteSource { source->colorTable.get(), source->colorIndices.get() });
    else
        body(WordSource { source->GetPixels() });
}
