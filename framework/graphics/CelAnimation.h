// Frame timing of an animated image: which cel each frame shows and for how long.
// The resource manager fills it from a manifest's image attributes and calls
// Compute; it is copied along with its image. Delays are in the manifest's units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class AnimationType : int32_t { None = 0, Once = 1, PingPong = 2, Loop = 3 };

class CelAnimation {
public:
    AnimationType type = AnimationType::None;
    int32_t defaultDelay = 1;
    int32_t frameCount = 1;
    std::vector<int32_t> frameDelays;
    // The cel shown in each frame; empty means frame n shows cel n.
    std::vector<int32_t> frameMap;
    int32_t totalDuration = 0;

    // Grows the per-frame delays (new entries 0) so that the index exists.
    void SetFrameDelay(int32_t delay, int32_t frameIndex);
    // Finishes the record once its type, default delay, per-frame delays and frame
    // map are set.
    void Compute(int32_t frames, int32_t firstDelay, int32_t lastDelay);
};
