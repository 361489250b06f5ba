// The bubbles that follow the pointer: over the menu screens, and over the sea
// while a board's playing field is slid away. A bubble ("particles/bubble.psi"
// with the picture IMAGE_BUBBLE) rises at the point of a motion that has gone
// more than 15 design units (across and down added up) from the point of the
// motion before it; the first motion a trail sees only marks its point. Points
// come in window pixels and are taken in design units. Main thread only.
#pragma once

#include <cstdint>

class CParticleManager;
class EffectsHost;

class BubbleTrail {
public:
    static constexpr int kSpacing = 16; // design units between two bubbles, at the least

    // The pointer moved to this point (window pixels): a bubble rises there when
    // it is due and the picture is there.
    void Follow(EffectsHost& host, CParticleManager& bubbles, int32_t windowX, int32_t windowY);
    // The next motion starts the trail afresh.
    void Restart() { seen = false; }

private:
    bool seen = false;
    int lastX = 0;
    int lastY = 0;
};
