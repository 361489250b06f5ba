// Test fillers that draw nothing and record each call with the table index they
// stand in for, so that the dispatcher's and the driver's choices can be read.
#pragma once

#include "framework/rasterizer/TriangleFillerTable.h"

#include <array>
#include <utility>
#include <vector>

struct RecordedFill {
    int index;
    FillerVertex vertices[3];
    void* destination;
    uint32_t pitch;
    FillerTexture texture;
    FillerColor color;
    RasterClipRect clip;
};

inline std::vector<RecordedFill>& RecordedFills()
{
    static std::vector<RecordedFill> fills;
    return fills;
}

template <int Index>
void RecordFill(const FillerVertex* vertices, void* destination, uint32_t pitch, const FillerTexture& texture,
    const FillerColor& color, const RasterClipRect& clip)
{
    RecordedFill fill { Index, { vertices[0], vertices[1], vertices[2] }, destination, pitch, texture, color, clip };
    RecordedFills().push_back(fill);
}

template <std::size_t... I> void InstallRecorders(std::index_sequence<I...>)
{
    ((TriangleFillerTable[I] = &RecordFill<int(I)>), ...);
}

// Puts a recorder in every entry for the lifetime of the object, then restores
// the built-in fillers.
class RecordingTable {
public:
    RecordingTable()
    {
        RecordedFills().clear();
        InstallRecorders(std::make_index_sequence<kTriangleFillerCount>());
    }
    ~RecordingTable()
    {
        InitTriangleFillerTable();
        RecordedFills().clear();
    }
    RecordingTable(const RecordingTable&) = delete;
    RecordingTable& operator=(const RecordingTable&) = delete;

    const std::vector<RecordedFill>& Fills() const { return RecordedFills(); }
};
