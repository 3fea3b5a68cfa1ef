#pragma once

// The fixture of the tests that run the Windows build under Wine.

#include "tests/windows/support/wine_desktop.h"
#include "tests/windows/support/wine_session.h"

#include <gtest/gtest.h>

#include <string>

// Each test fails at once, with the line saying what to do, when the Windows
// executable is missing or the session cannot start; the session starts with
// the first test and serves them all.
struct WineTest : ::testing::Test {
    void SetUp() override
    {
        const std::string missing = missingProgramMessage(windowsExecutable());
        ASSERT_TRUE(missing.empty()) << missing;
        std::string error;
        ASSERT_TRUE(startWineSession(error)) << error;
        ASSERT_TRUE(watchWineWindows(error)) << error;
    }
};

// A run's outcome for a failure message.
inline std::string describeRun(const WineRun& run)
{
    return (run.timedOut ? std::string("timed out") : "exit " + std::to_string(run.exitCode)) + "\n--- stdout:\n" +
           run.out + "\n--- stderr:\n" + run.err;
}
