// Kill-at-write trials: a forked child writes a file over and over until it is
// killed at a random moment; after each kill the file must be one of the whole
// files the writer can leave, never a torn or empty one.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct KillTrialOutcome {
    int rounds = 0;
    int newFiles = 0; // rounds that left a file other than the first whole one
    std::string fault; // the first round that left something else, described; empty when none did
};

// Runs `rounds` trials. In each a child calls write(0), write(1), ... without end
// and is killed after a random delay of up to maxMicroseconds; then `path` is read
// and must equal one of wholeFiles (wholeFiles[0] is the file before the trials).
// The delays come from `seed`, so a failing run repeats.
KillTrialOutcome RunKillTrials(const std::string& path, const std::function<void(int)>& write,
    const std::vector<std::string>& wholeFiles, int rounds, unsigned seed, int maxMicroseconds = 20000);

// The file's bytes; empty when it cannot be read.
std::string ReadWholeFileText(const std::string& path);
