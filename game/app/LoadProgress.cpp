// The load's progress bar count.
#include "game/app/LoadProgress.h"

#include <algorithm>

// Keeps a stack of ranges, the whole bar at the bottom and the open splits above it, and counts in
// the innermost. Finished steps move that range's low edge towards its high one, while a fraction
// of a step is shown without moving the edge. Both reach the shared counter through Show, which
// drops a value that would not advance the bar. The bottom range is never popped, so ranges.back()
// is valid even before Start.
LoadProgress::LoadProgress(std::atomic<int>& done, std::atomic<int>& total)
    : done(done)
    , total(total)
{
    ranges.push_back({});
}

void LoadProgress::Start(int steps)
{
    ranges.assign(1, Range { 0, 1, static_cast<double>(std::max(steps, 0)), 0 });
    shown = 0;
    currentSteps = 1;
    total.store(kScale, std::memory_order_release);
    done.store(0, std::memory_order_release);
}

double LoadProgress::StepShare(const Range& range) const
{
    // Past its count, the current step takes what is left.
    return range.stepsLeft >= 1 ? (range.high - range.low) / range.stepsLeft : range.high - range.low;
}

void LoadProgress::Show(double fraction)
{
    if (fraction <= shown)
        return;
    shown = std::min(fraction, 1.0);
    done.store(static_cast<int>(shown * kScale), std::memory_order_release);
}

void LoadProgress::AddSteps(int steps)
{
    if (steps <= 0)
        return;
    Range& range = ranges.back();
    // What the current step showed of itself stays shown: the rest is shared anew.
    range.low = std::clamp(shown, range.low, range.high);
    // A half-done first step of four shows 0.125; three more steps leave seven sharing 0.875, so
    // 0.125 each.
    range.stepsLeft = std::max(range.stepsLeft, 1.0) + steps;
}

void LoadProgress::BeginStep(int steps)
{
    currentSteps = std::max(steps, 1);
}

void LoadProgress::StepDone(int steps)
{
    if (steps == 0)
        steps = currentSteps;
    currentSteps = 1;
    Range& range = ranges.back();
    for (int i = 0; i < steps && range.low < range.high; ++i) {
        // The share is worked out anew each turn, yet stays equal: 1/4, then 0.75/3.
        range.low = std::min(range.low + StepShare(range), range.high);
        range.stepsLeft = std::max(range.stepsLeft - 1, 0.0);
    }
    Show(range.low);
}

void LoadProgress::StepFraction(double fraction)
{
    const Range& range = ranges.back();
    const double share = std::min(StepShare(range) * currentSteps, range.high - range.low);
    Show(range.low + share * std::clamp(fraction, 0.0, 1.0));
}

void LoadProgress::Split(int steps, int items)
{
    Range& range = ranges.back();
    steps = std::max(steps, 0);
    // With four steps left of a whole bar, splitting two gives the pieces 0 to 0.5.
    const double share = range.stepsLeft >= 1 ? (range.high - range.low) * std::min(steps / range.stepsLeft, 1.0)
                                              : range.high - range.low;
    ranges.push_back(Range { range.low, range.low + share, static_cast<double>(std::max(items, 0)), steps });
    currentSteps = 1;
}

void LoadProgress::EndSplit()
{
    if (ranges.size() < 2)
        return;
    const Range split = ranges.back();
    ranges.pop_back();
    Range& range = ranges.back();
    currentSteps = 1;
    // Jumps to the split's end even if fewer pieces were finished than announced.
    range.low = split.high;
    range.stepsLeft = std::max(range.stepsLeft - split.parentSteps, 0.0);
    Show(range.low);
}
