// Kill-at-write trials: a forked child writes a file over and over until it is
// killed; after each kill the file must be one of the whole files the writer can
// leave, never a torn or empty one.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct KillTrialOutcome {
    int rounds = 0;
    int newFiles = 0; // rounds that left a file other than the first whole one
    std::string fault; // the first round that left something else, described; empty when none did
};

// Runs `rounds` trials. In each a child calls write(0), write(1), ... without end,
// telling the parent through a pipe when each call starts and ends; the parent
// kills it while a write is under way: in every tenth round (the first among
// them) once one write has ended, in the others during the first write, at a
// point within the write chosen from `seed` and from how long the child's whole
// writes have taken on average. Then `path` is read and must equal one of
// wholeFiles (wholeFiles[0] is the file before the trials). The kill moments
// follow the child's own progress, so a busy machine changes where in a write
// the kills land, never what the rounds prove: every round after a whole write
// leaves a new file.
KillTrialOutcome RunKillTrials(const std::string& path, const std::function<void(int)>& write,
    const std::vector<std::string>& wholeFiles, int rounds, unsigned seed);

// The file's bytes; empty when it cannot be read.
std::string ReadWholeFileText(const std::string& path);
