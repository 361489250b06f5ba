// The test programs' run rules (tests/support/RunRules.h) on faults planted in
// this program's own tests: the program runs itself with a planted fault turned
// on (REEFCAST_PLANTED_RUN_FAULT) and a filter that picks the planted test, and
// its exit status and output are read. Without the variable the planted tests
// do nothing and pass.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool PlantedRunFault(const char* fault)
{
    const char* planted = std::getenv("REEFCAST_PLANTED_RUN_FAULT");
    return planted && std::strcmp(planted, fault) == 0;
}

struct ChildRun {
    int status = -1; // the exit status, or -1 when the child did not exit
    std::string output; // its standard output and error
};

// This program once more, running the tests the filter picks, with the run
// rules' variables as given (nullptr: unset) and the planted fault turned on.
ChildRun RunSelf(const std::string& filter, const char* fault, const char* mustRun, const char* caseTimeout)
{
    TempFolder folder(false);
    const std::string log = folder / "output.txt";
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // The parent's own sharding and filter, and the rules' variables, are not passed on.
        if (variable.rfind("GTEST_", 0) == 0 || variable.rfind("REEFCAST_TESTS_MUST_RUN=", 0) == 0
            || variable.rfind("REEFCAST_CASE_TIMEOUT=", 0) == 0
            || variable.rfind("REEFCAST_PLANTED_RUN_FAULT=", 0) == 0)
            continue;
        variables.push_back(variable);
    }
    variables.push_back(std::string("REEFCAST_PLANTED_RUN_FAULT=") + fault);
    if (mustRun)
        variables.push_back(std::string("REEFCAST_TESTS_MUST_RUN=") + mustRun);
    if (caseTimeout)
        variables.push_back(std::string("REEFCAST_CASE_TIMEOUT=") + caseTimeout);
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filterArgument = "--gtest_filter=" + filter;
    char* arguments[] = { program.data(), filterArgument.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    ChildRun run;
    const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        run.output = std::string("posix_spawn failed: ") + std::strerror(started);
        return run;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

// The planted faults.

TEST(PlantedRunFault, Skips)
{
    if (PlantedRunFault("skip"))
        GTEST_SKIP() << "planted skip";
}

TEST(PlantedRunFault, Hangs)
{
    if (!PlantedRunFault("hang"))
        return;
    // A read that never ends: the first reader of a FIFO that no one writes
    // waits in open for a writer.
    TempFolder folder(false);
    const std::string fifo = folder / "never-written";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = open(fifo.c_str(), O_RDONLY);
    char byte;
    [[maybe_unused]] const ssize_t got = read(fd, &byte, 1);
    FAIL() << "the FIFO was read";
}

class PlantedSuiteSkip : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (PlantedRunFault("suite-skip"))
            GTEST_SKIP() << "planted skip of the whole suite";
    }
};

TEST_F(PlantedSuiteSkip, Runs)
{
}

// The rules.

TEST(RunRules, ASkipFailsByNameWhereEveryTestMustRunAndIsASkipElsewhere)
{
    const ChildRun mustRun = RunSelf("PlantedRunFault.Skips", "skip", "1", nullptr);
    EXPECT_EQ(mustRun.status, 1) << mustRun.output;
    EXPECT_NE(mustRun.output.find("PlantedRunFault.Skips was skipped where every test must run"), std::string::npos)
        << mustRun.output;
    EXPECT_NE(mustRun.output.find("[  FAILED  ] PlantedRunFault.Skips"), std::string::npos) << mustRun.output;
    // Printed as failed only: ctest takes a case whose output says it was
    // skipped for a skip, whatever its exit status.
    EXPECT_EQ(mustRun.output.find("[  SKIPPED ]"), std::string::npos) << mustRun.output;

    const ChildRun developer = RunSelf("PlantedRunFault.Skips", "skip", nullptr, nullptr);
    EXPECT_EQ(developer.status, 0) << developer.output;
    EXPECT_NE(developer.output.find("[  SKIPPED ] PlantedRunFault.Skips"), std::string::npos) << developer.output;

    // Without the plant the same test passes where every test must run.
    const ChildRun unplanted = RunSelf("PlantedRunFault.Skips", "none", "1", nullptr);
    EXPECT_EQ(unplanted.status, 0) << unplanted.output;
}

TEST(RunRules, ASuiteSkippedInItsSetUpFailsWhereEveryTestMustRun)
{
    const ChildRun mustRun = RunSelf("PlantedSuiteSkip.*", "suite-skip", "1", nullptr);
    EXPECT_EQ(mustRun.status, 1) << mustRun.output;
    EXPECT_NE(mustRun.output.find("Skipped where every test must run"), std::string::npos) << mustRun.output;
    EXPECT_NE(mustRun.output.find("  PlantedSuiteSkip"), std::string::npos) << mustRun.output;
}

TEST(RunRules, AHungTestEndsTheProgramNamingIt)
{
    const ChildRun run = RunSelf("PlantedRunFault.Hangs", "hang", "1", "1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("[ TIMEOUT  ] PlantedRunFault.Hangs ran longer than its limit of 1 s"), std::string::npos)
        << run.output;
}

} // namespace
