// A headless application for tests: a temporary folder for the user's data and
// settings, the headless platform with its fake clock, and an application whose
// process exit is turned into an exception the test can catch.
#pragma once

#include "framework/core/VelaAppBase.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Files.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Thrown by the test's exit handler in place of ending the process.
struct ExitCalled : std::runtime_error {
    explicit ExitCalled(int code)
        : std::runtime_error("ExitNow")
        , code(code)
    {
    }
    int code;
};

class HeadlessAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Headless, error)) << error;
        headless = platform::GetHeadlessPlatform();
        headless->HeadlessMessageBoxes().SetEcho(false);
        platform::SetCommandLineArguments(std::vector<std::string> { "reefcast" });
    }

    // The application's start-up moves into its program folder, this test's
    // temporary one: the tests after it find the working folder as it was.
    void TearDown() override
    {
        platform::StopPlatform();
        platform::SetCurrentFolder(workingFolder);
    }

    // Makes the application ready for StartUp: it works in the temporary folder.
    template <typename App = VelaAppBase> std::unique_ptr<App> MakeApp()
    {
        auto app = std::make_unique<App>();
        app->exitHandler = [](int code) { throw ExitCalled(code); };
        app->programFolder = folder.Path();
        app->companyName = "Maker";
        app->productName = "Game";
        return app;
    }

    platform::FakeClock& Clock() { return headless->Clock(); }
    platform::HeadlessDialogs& Boxes() { return headless->HeadlessMessageBoxes(); }
    platform::HeadlessWindowSystem& Windows() { return headless->HeadlessWindows(); }

    const std::string workingFolder = platform::CurrentFolder();
    TempFolder folder;
    platform::HeadlessPlatform* headless = nullptr;
};
