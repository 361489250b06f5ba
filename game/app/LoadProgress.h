// How far a load has come, as the load screen's bar shows it. A load's work is
// counted in steps, each an equal share of what is left of the bar: the steps
// known when the load starts (the group's resources, the music to open), and
// those its work finds on the way (the pictures a level names), which share the
// rest of the bar with the steps not yet done. A step made of many pieces is
// split into them, and a long piece (a picture's decode) reports how far into it
// the work has come, so that the bar moves while any work goes on. The bar only
// moves forward, whatever the counts do.
//
// Threads: Start on the main thread before the loading thread starts; the rest
// on the loading thread while it runs (or on the main thread once it has waited
// for it). The main thread reads the bar through the two counters, which are
// the application's (VelaAppBase::loadingStepsDone and loadingStepsTotal).
#pragma once

#include <atomic>
#include <vector>

class LoadProgress {
public:
    // The counters' scale: `total` is set to it, `done` counts up to it.
    static constexpr int kScale = 1 << 20;

    LoadProgress(std::atomic<int>& done, std::atomic<int>& total);

    // A new load of `steps` steps known so far; the bar empty.
    void Start(int steps);
    // More work found: `steps` more steps, sharing the rest of the bar with the
    // steps not yet done (in the innermost split, when one is open).
    void AddSteps(int steps);
    // The current step ended; `steps` ends as many (0: those BeginStep gave).
    void StepDone(int steps = 0);
    // How far into the current step the work has come: 0 to 1.
    void StepFraction(double fraction);
    // The work begun now spans the next `steps` steps (a piece weighed by its
    // length): StepFraction moves through all of them, and StepDone() ends them.
    void BeginStep(int steps);
    // The next `steps` steps are made of `items` pieces (found as the load goes:
    // a list read): until EndSplit, StepDone, StepFraction and AddSteps count
    // pieces, each an equal share of those steps. Splits nest.
    void Split(int steps, int items);
    // Ends the innermost split: its steps are done, however many pieces were.
    void EndSplit();

    // The part of the bar filled: 0 to 1.
    double Shown() const { return shown; }

private:
    struct Range {
        double low = 0; // where the current step begins
        double high = 1; // where the range ends
        double stepsLeft = 0; // the current step among them
        int parentSteps = 0; // the steps of the range around it that this one is
    };
    double StepShare(const Range& range) const;
    void Show(double fraction);

    std::atomic<int>& done;
    std::atomic<int>& total;
    std::vector<Range> ranges; // the whole bar first, then the open splits
    int currentSteps = 1; // the steps the current piece of work spans
    double shown = 0;
};
