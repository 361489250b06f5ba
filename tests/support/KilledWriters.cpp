// The kill-at-write trial loop.
#include "support/KilledWriters.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kStarted = 'S';
constexpr char kEnded = 'E';

// The next progress report of the child; 0 when the child is gone.
char NextReport(int fd)
{
    char report = 0;
    for (;;) {
        const ssize_t n = read(fd, &report, 1);
        if (n == 1)
            return report;
        // A signal that interrupts the read is no sign of the child's end, so the read is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        return 0;
    }
}

void Report(int fd, char report)
{
    // Only an interrupted write is repeated; any other failure drops the report.
    while (::write(fd, &report, 1) < 0 && errno == EINTR) { }
}

} // namespace

std::string ReadWholeFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that could not be opened, like an empty one, leaves the text empty, so a trial counts
    // it as a fault unless wholeFiles holds an empty text.
    bytes << in.rdbuf();
    return bytes.str();
}

KillTrialOutcome RunKillTrials(const std::string& path, const std::function<void(int)>& write,
    const std::vector<std::string>& wholeFiles, int rounds, unsigned seed)
{
    using Clock = std::chrono::steady_clock;
    KillTrialOutcome outcome;
    std::mt19937 choices(seed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    // How long the child's whole writes have taken on average; the kill points
    // are spread over that.
    Clock::duration writeTimes {};
    int writesTimed = 0;
    for (int round = 0; round < rounds; ++round) {
        int reports[2];
        if (pipe(reports) != 0) {
            outcome.fault = "pipe failed";
            return outcome;
        }
        const pid_t child = fork();
        if (child < 0) {
            close(reports[0]);
            close(reports[1]);
            outcome.fault = "fork failed";
            return outcome;
        }
        if (child == 0) {
            close(reports[0]);
            // The loop has no exit, so the child never runs on into the parent's code below; it
            // ends only by dying.
            for (int i = 0;; ++i) {
                Report(reports[1], kStarted);
                write(i);
                Report(reports[1], kEnded);
            }
        }
        // The parent must give up its own write end: while it stayed open, the pipe would not end
        // with the child's death and NextReport would block for good.
        close(reports[1]);

        // Every tenth round (the first among them) waits for one whole write
        // and kills the next; the others kill the first write.
        const int wholeWrites = round % 10 == 0 ? 1 : 0;
        int ended = 0;
        bool writing = false;
        Clock::time_point started;
        // In round 0 the reports run S, E, S: the first S finds ended at 0, not 1, the E times
        // that write, and the second S stops the loop with a write under way. In round 1 the first
        // S already stops it.
        while (!writing) {
            const char report = NextReport(reports[0]);
            if (report == 0)
                break;
            if (report == kStarted) {
                started = Clock::now();
                writing = ended == wholeWrites;
            } else if (report == kEnded) {
                writeTimes += Clock::now() - started;
                ++writesTimed;
                ++ended;
            }
        }
        // With an average of 8 ms and a draw of 0.25 the kill comes about 2 ms into the write.
        // Round 0 has timed one write by now, so later rounds have an average too.
        if (writing && writesTimed > 0)
            std::this_thread::sleep_for(
                std::chrono::duration_cast<Clock::duration>(writeTimes / writesTimed * within(choices)));
        kill(child, SIGKILL);
        close(reports[0]);
        int status = 0;
        // Once the child is reaped it can no longer change the file that is read below.
        waitpid(child, &status, 0);
        if (!writing) {
            outcome.fault = "round " + std::to_string(round) + ": the writer died by itself";
            return outcome;
        }

        ++outcome.rounds;
        const std::string file = ReadWholeFileText(path);
        const auto whole = std::find(wholeFiles.begin(), wholeFiles.end(), file);
        if (whole == wholeFiles.end()) {
            // Later rounds still run after a bad file, but the first fault is the one kept.
            if (outcome.fault.empty())
                outcome.fault = "round " + std::to_string(round) + " left " + std::to_string(file.size()) + " bytes";
        } else if (whole != wholeFiles.begin()) {
            // The file is not put back between rounds, so a new one left by an earlier round
            // counts again when this kill came before the write replaced it.
            ++outcome.newFiles;
        }
    }
    return outcome;
}
