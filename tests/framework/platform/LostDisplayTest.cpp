// The sdl back-end on an X server that goes away while a window is up: the
// program ends at once instead of waiting for ever on the dead connection in
// its teardown. The test runs a virtual X server of its own (skipped without
#include "tests/support/CannotRunHere.h"
// Xvfb) and the window in a child process.
#include "framework/platform/Platform.h"
#include "framework/platform/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

intptr_t PlainProcedure(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return platform::GetWindowSystem().DefWindowProc(window, message, wParam, lParam);
}

// Reads what a pipe brings within the time; empty when nothing came.
std::string ReadWithin(int fd, int milliseconds)
{
    pollfd wait { fd, POLLIN, 0 };
    if (poll(&wait, 1, milliseconds) <= 0)
        return std::string();
    char buffer[32] = {};
    const ssize_t count = read(fd, buffer, sizeof buffer - 1);
    return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
}

// A virtual X server on a display number of its own choosing; killed by the
// test or, at the latest, when this object goes.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;

    bool Start()
    {
        int numberPipe[2];
        if (pipe(numberPipe) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            dup2(devNull, 2);
            const std::string fd = std::to_string(numberPipe[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        const std::string number = ReadWithin(numberPipe[0], 20000);
        close(numberPipe[0]);
        if (pid < 0 || number.empty())
            return false;
        name = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void Kill()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    ~VirtualDisplay() { Kill(); }
};

// The child's exit status, or -1 when it has not ended within the time (it is
// then killed).
int WaitForExit(pid_t child, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LostDisplay, TheProgramEndsWhenTheXServerGoesAway)
{
    VirtualDisplay display;
    if (!display.Start()) {
        testsupport::CannotRunHere("A lost display", "no virtual X server (Xvfb) could be started");
        return;
    }

    int readyPipe[2];
    ASSERT_EQ(pipe(readyPipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(readyPipe[0]);
        setenv("DISPLAY", display.name.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::string error;
        if (!platform::StartPlatform(platform::PlatformKind::Sdl, error))
            _exit(77);
        platform::WindowSystem& windows = platform::GetWindowSystem();
        windows.RegisterWindowClass("LostDisplay", PlainProcedure, 0);
        // Full screen, as the game runs: leaving it waits on the server.
        const platform::WindowHandle window
            = windows.CreateWindow(platform::WS_EX_TOPMOST, "LostDisplay", u"", platform::WS_POPUP, 0, 0, 320, 240);
        windows.ShowWindow(window, platform::SW_SHOWNORMAL);
        if (write(readyPipe[1], "r", 1) != 1)
            _exit(78);
        // The pump meets the lost connection; a program that never notices
        // ends with 0 after a while, which fails the test as well.
        for (int i = 0; i < 1000; ++i) {
            platform::MessageRecord record;
            while (windows.PeekMessage(record))
                windows.DispatchMessage(record);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        _exit(0);
    }
    close(readyPipe[1]);
    const std::string ready = ReadWithin(readyPipe[0], 30000);
    close(readyPipe[0]);
    if (ready.empty()) {
        const int status = WaitForExit(child, std::chrono::seconds(5));
        if (status == 77) {
            testsupport::CannotRunHere("A lost display", "the sdl back-end does not start on the virtual X server");
            return;
        }
        FAIL() << "the window did not come up (status " << status << ")";
    }

    display.Kill();
    EXPECT_EQ(WaitForExit(child, std::chrono::seconds(20)), 1);
}

} // namespace
