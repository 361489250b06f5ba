// What every test program holds its run to, installed by its main
// (tests/support/main/TestMain.cpp) before the tests run:
// - Where every test must run (REEFCAST_TESTS_MUST_RUN=1, as the test command
//   sets), a test that was skipped fails, by name: a skip passes nothing untested
//   there. A test that cannot run here says so with REEFCAST_CANNOT_RUN_HERE
//   (CannotRunHere.h), which fails there already.
// - A test that runs past its time limit ends the program, naming the test:
//   REEFCAST_CASE_TIMEOUT seconds (kDefaultCaseTimeoutSeconds when unset; 0
//   for none), so that a test that hangs fails by name in place of holding its
//   stage until the stage's own limit.
#pragma once

#include <string>
#include <vector>

namespace testing {
class UnitTest;
}

namespace testsupport {

constexpr unsigned kDefaultCaseTimeoutSeconds = 900;

// The time limit of each test, in seconds, from REEFCAST_CASE_TIMEOUT (0: none).
unsigned CaseTimeoutSeconds();

// Adds the rules' listener to the program's listeners, so that a skip turned
// into a failure is printed as a failure, not as a skip.
void InstallRunRules(testing::UnitTest& unit);

// The tests, test suites and program-wide set-ups that were skipped, by name:
// after the run, what a skip left untested (each turned into a failure where
// every test must run; empty then, unless a skip happened outside any test).
std::vector<std::string> SkippedParts(const testing::UnitTest& unit);

} // namespace testsupport
