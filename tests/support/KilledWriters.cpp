// The kill-at-write trial loop.
#include "support/KilledWriters.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::string ReadWholeFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

KillTrialOutcome RunKillTrials(const std::string& path, const std::function<void(int)>& write,
    const std::vector<std::string>& wholeFiles, int rounds, unsigned seed, int maxMicroseconds)
{
    KillTrialOutcome outcome;
    std::mt19937 delays(seed);
    std::uniform_int_distribution<int> microseconds(0, maxMicroseconds);
    for (int round = 0; round < rounds; ++round) {
        const pid_t child = fork();
        if (child < 0) {
            outcome.fault = "fork failed";
            return outcome;
        }
        if (child == 0) {
            for (int i = 0;; ++i)
                write(i);
        }
        usleep(static_cast<useconds_t>(microseconds(delays)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ++outcome.rounds;
        const std::string file = ReadWholeFileText(path);
        const auto whole = std::find(wholeFiles.begin(), wholeFiles.end(), file);
        if (whole == wholeFiles.end()) {
            if (outcome.fault.empty())
                outcome.fault = "round " + std::to_string(round) + " left " + std::to_string(file.size()) + " bytes";
        } else if (whole != wholeFiles.begin()) {
            ++outcome.newFiles;
        }
    }
    return outcome;
}
