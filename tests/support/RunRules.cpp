#include "tests/support/RunRules.h"

#include "tests/support/CannotRunHere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace testsupport {

namespace {

// What the alarm's handler writes: made before the test starts, since the
// handler may only write bytes that are already there.
char gOverTimeMessage[1024];
size_t gOverTimeLength = 0;

extern "C" void EndTestOverTime(int)
{
    // Only async-signal-safe calls: the test's own threads may hold any lock.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, gOverTimeMessage, gOverTimeLength);
    _exit(1);
}

class RunRulesListener : public testing::EmptyTestEventListener {
public:
    explicit RunRulesListener(unsigned timeoutSeconds)
        : timeoutSeconds(timeoutSeconds)
    {
        if (timeoutSeconds == 0)
            return;
        struct sigaction action = {};
        action.sa_handler = EndTestOverTime;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
    }

    void OnTestStart(const testing::TestInfo& test) override
    {
        if (timeoutSeconds == 0)
            return;
        const int length = std::snprintf(gOverTimeMessage, sizeof gOverTimeMessage,
            "\n[ TIMEOUT  ] %s.%s ran longer than its limit of %u s (REEFCAST_CASE_TIMEOUT): the program is ended\n",
            test.test_suite_name(), test.name(), timeoutSeconds);
        gOverTimeLength = length < 0 ? 0 : std::min<size_t>(size_t(length), sizeof gOverTimeMessage - 1);
        alarm(timeoutSeconds);
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (timeoutSeconds != 0)
            alarm(0);
        // Still the current test here: the failure is recorded in its result
        // before the printer (after this listener) reports it.
        if (TestsMustRun() && test.result() && test.result()->Skipped())
            ADD_FAILURE_AT(test.file(), test.line())
                << test.test_suite_name() << "." << test.name()
                << " was skipped where every test must run (REEFCAST_TESTS_MUST_RUN=1): a skipped test passes"
                   " nothing. A test that cannot run here says why with REEFCAST_CANNOT_RUN_HERE.";
    }

private:
    unsigned timeoutSeconds;
};

bool Skipped(const testing::TestResult& result)
{
    return result.Skipped();
}

} // namespace

unsigned CaseTimeoutSeconds()
{
    const char* value = std::getenv("REEFCAST_CASE_TIMEOUT");
    if (!value || !*value)
        return kDefaultCaseTimeoutSeconds;
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(value, &end, 10);
    if (*end != '\0' || seconds > 24ul * 3600) {
        std::fprintf(stderr, "REEFCAST_CASE_TIMEOUT=%s is not a number of seconds up to a day; %u s is used\n", value,
            kDefaultCaseTimeoutSeconds);
        return kDefaultCaseTimeoutSeconds;
    }
    return unsigned(seconds);
}

void InstallRunRules(testing::UnitTest& unit)
{
    // After the printer: GoogleTest tells a test's end to its listeners last
    // first, so the rules turn a skip into a failure before the printer reports
    // the test, as failed, never as skipped ("[  SKIPPED ]", which ctest's
    // cases take for a skip whatever the exit status).
    unit.listeners().Append(new RunRulesListener(CaseTimeoutSeconds()));
}

std::vector<std::string> SkippedParts(const testing::UnitTest& unit)
{
    std::vector<std::string> parts;
    if (Skipped(unit.ad_hoc_test_result()))
        parts.push_back("the program's environment set-up");
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite* suite = unit.GetTestSuite(s);
        if (Skipped(suite->ad_hoc_test_result()))
            parts.push_back(std::string(suite->name()) + " (its SetUpTestSuite)");
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const testing::TestInfo* test = suite->GetTestInfo(t);
            if (test->should_run() && Skipped(*test->result()))
                parts.push_back(std::string(suite->name()) + "." + test->name());
        }
    }
    return parts;
}

} // namespace testsupport
