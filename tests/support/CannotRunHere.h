// A test that finds nothing to test on here (no X server, not the server it
// needs, no built data set) says why. Where the test command runs it, which
// sets REEFCAST_TESTS_MUST_RUN=1, that is a failure: a stage that could not
// test must not pass. Elsewhere (a developer's run without a display) the test
// is recorded as skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

inline bool TestsMustRun()
{
    const char* value = std::getenv("REEFCAST_TESTS_MUST_RUN");
    return value && std::strcmp(value, "1") == 0;
}

// Whether the X server was started without the shared-memory extension on
// purpose, so that a test of the other way must find none.
inline bool ServerStartedWithoutSharedMemory()
{
    const char* value = std::getenv("REEFCAST_X_WITHOUT_SHM");
    return value && std::strcmp(value, "1") == 0;
}

// Records that `what` is not tested here and why: a failure where tests must
// run, a skip elsewhere. The caller returns from the test after it.
inline void CannotRunHere(const std::string& what, const std::string& why)
{
    const std::string message = what + " not tested: " + why;
    if (TestsMustRun())
        ADD_FAILURE() << message;
    else
        GTEST_MESSAGE_(message.c_str(), ::testing::TestPartResult::kSkip);
}

} // namespace testsupport

// The same for a test body or a fixture's SetUp, which it leaves: a fatal
// failure where tests must run, a skip elsewhere. The message may stream
// (REEFCAST_CANNOT_RUN_HERE("no data in " << folder)).
#define REEFCAST_CANNOT_RUN_HERE(message)                                                                              \
    do {                                                                                                               \
        if (testsupport::TestsMustRun())                                                                               \
            GTEST_FAIL() << message;                                                                                   \
        GTEST_SKIP() << message;                                                                                       \
    } while (0)
