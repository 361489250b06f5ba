// The main of every test program (in place of GoogleTest's own): the tests run
// under the project's run rules (tests/support/RunRules.h).
#include "tests/support/CannotRunHere.h"
#include "tests/support/RunRules.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    testsupport::InstallRunRules(unit);
    const int status = RUN_ALL_TESTS();
    // A skip outside any test (a suite's or the program's set-up) is not a
    // test's failure; where every test must run it fails the program too.
    const std::vector<std::string> skipped = testsupport::SkippedParts(unit);
    if (status == 0 && testsupport::TestsMustRun() && !skipped.empty()) {
        std::fprintf(stderr, "Skipped where every test must run (REEFCAST_TESTS_MUST_RUN=1):\n");
        for (const std::string& part : skipped)
            std::fprintf(stderr, "  %s\n", part.c_str());
        return 1;
    }
    return status;
}
