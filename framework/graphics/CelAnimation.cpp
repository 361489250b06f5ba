// Finishing a cel animation: ping-pong frame maps, first and last delays, and the
// total duration.
#include "framework/graphics/CelAnimation.h"

void CelAnimation::SetFrameDelay(int32_t delay, int32_t frameIndex)
{
    if (frameIndex < 0)
        return;
    if (frameDelays.size() < size_t(frameIndex) + 1)
        frameDelays.resize(size_t(frameIndex) + 1, 0);
    frameDelays[size_t(frameIndex)] = delay;
}

void CelAnimation::Compute(int32_t frames, int32_t firstDelay, int32_t lastDelay)
{
    frameCount = frames <= 0 ? 1 : frames;
    if (defaultDelay <= 0)
        defaultDelay = 1;

    // Ping-pong plays 0 .. n-1 and back down to 1, so that the loop does not show
    // the end cels twice.
    if (type == AnimationType::PingPong && frameCount > 1) {
        frameMap.clear();
        for (int32_t i = 0; i < frameCount; ++i)
            frameMap.push_back(i);
        for (int32_t i = frameCount - 2; i >= 1; --i)
            frameMap.push_back(i);
    }
    if (!frameMap.empty())
        frameCount = static_cast<int32_t>(frameMap.size());

    if (firstDelay > 0)
        SetFrameDelay(firstDelay, 0);
    if (lastDelay > 0)
        SetFrameDelay(lastDelay, frameCount - 1);

    if (!frameDelays.empty()) {
        frameDelays.resize(size_t(frameCount), 0);
        int64_t total = 0;
        for (int32_t& delay : frameDelays) {
            if (delay < 1)
                delay = defaultDelay;
            total += delay;
        }
        totalDuration = static_cast<int32_t>(total);
    } else {
        totalDuration = frameCount * defaultDelay;
    }
}
