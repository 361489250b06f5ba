// The program started for real on an X server, as a player starts it, with what
// it shows read back from the screen: a start that fails shows its box and ends
// with a failure status, a crash shows the crash window, and a player file it
// cannot read is told of in a box before the game goes on. build.sh runs these
// under Xvfb without the shared-memory extension (as ssh forwarding and some
// remote desktops give), where the windows' own pixels must go through the
// connection. Runs where DISPLAY names a server; says so and passes elsewhere.
#include "support/CannotRunHere.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The dialogs' face and ink (SdlDialogWindows).
constexpr unsigned long kFace = 0xE0E0E0;
constexpr unsigned long kInk = 0x000000;
// Polls of the screen and the program, 20 ms apart at least: only a guard
// against a hang, far beyond what a start takes on a loaded machine.
constexpr int kPolls = 1500;

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The X server the program is started on, seen through a connection of the test's own.
class Screen {
public:
    Screen()
        : display(XOpenDisplay(nullptr))
    {
        // A window that went meanwhile is an error of the server's, which
        // would otherwise end the test.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~Screen()
    {
        if (display)
            XCloseDisplay(display);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    ::Display* display;

    bool TakesSharedMemory() const
    {
        int opcode = 0, event = 0, error = 0;
        return XQueryExtension(display, "MIT-SHM", &opcode, &event, &error);
    }

    // The mapped windows named `name` (the program's windows are the root's
    // children: there is no window manager to frame them).
    std::vector<::Window> WindowsNamed(const std::string& name)
    {
        std::vector<::Window> found;
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i) {
            char* title = nullptr;
            XWindowAttributes attributes {};
            if (XFetchName(display, children[i], &title) && title) {
                if (name == title && XGetWindowAttributes(display, children[i], &attributes)
                    && attributes.map_state == IsViewable)
                    found.push_back(children[i]);
                XFree(title);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // The screen's 8-8-8 pixels where the window lies; none when it is gone.
    std::vector<unsigned long> PixelsOf(::Window window)
    {
        std::vector<unsigned long> pixels;
        XWindowAttributes attributes {};
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable
            || !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            return pixels;
        const int width = std::min(attributes.width, DisplayWidth(display, DefaultScreen(display)) - x);
        const int height = std::min(attributes.height, DisplayHeight(display, DefaultScreen(display)) - y);
        if (x < 0 || y < 0 || width <= 0 || height <= 0)
            return pixels;
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    // The window shows a dialog: its face over a good part, and ink on it. A
    // window that nothing was put into shows black.
    bool ShowsADialog(::Window window)
    {
        const std::vector<unsigned long> pixels = PixelsOf(window);
        const auto face = std::count(pixels.begin(), pixels.end(), kFace);
        const auto ink = std::count(pixels.begin(), pixels.end(), kInk);
        return face > static_cast<long>(pixels.size()) / 4 && ink > 0;
    }

    // The window shows a picture: black no more than here and there.
    bool ShowsAPicture(::Window window)
    {
        const std::vector<unsigned long> pixels = PixelsOf(window);
        return !pixels.empty() && std::count(pixels.begin(), pixels.end(), 0ul) < static_cast<long>(pixels.size()) / 2;
    }

    // What the window's close box does.
    void Close(::Window window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
};

// The program, started with its output in a file.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::string& folder, const std::string& log)
    {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (text.rfind("REEFCAST_PLATFORM=", 0) != 0 && text.rfind("SDL_VIDEODRIVER=", 0) != 0
                && text.rfind("ASAN_OPTIONS=", 0) != 0)
                variables.push_back(text);
        }
        variables.push_back("REEFCAST_PLATFORM=sdl");
        variables.push_back("SDL_VIDEODRIVER=x11");
        // A fault is handed on to the default action, as for a player, not to
        // the sanitizer's report; the graphics and sound libraries the real
        // back-end loads keep memory past the end, which is theirs.
        variables.push_back("ASAN_OPTIONS=handle_segv=0:detect_leaks=0");
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::vector<std::string> words { REEFCAST_PROGRAM };
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, REEFCAST_PROGRAM, &actions, nullptr, argv.data(), environment.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (Running()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid > 0; }

    bool Running()
    {
        if (pid <= 0 || ended)
            return false;
        if (waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        return !ended;
    }

    // Waits for the end (a guard ends a program that hangs); the status as
    // waitpid gives it, and whether it ended by itself.
    bool WaitForEnd()
    {
        for (int poll = 0; poll < kPolls && Running(); ++poll)
            Pause();
        return !Running();
    }

    void Signal(int number) { kill(pid, number); }

    int status = 0;

private:
    pid_t pid = -1;
    bool ended = false;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A copy of the built game's folder, without the program.
void CopyGameFolder(const fs::path& to)
{
    for (const char* part : { "main.pak", "play.url", "vhwb.dat", "data", "fonts", "particles", "music" })
        if (fs::exists(fs::path(REEFCAST_GAME_FOLDER) / part))
            fs::copy(fs::path(REEFCAST_GAME_FOLDER) / part, to / part, fs::copy_options::recursive);
}

enum class End {
    FailureStatus, // exits by itself with status 1
    CrashSignal, // the fault's signal ends it once the window is closed
    GoesOn, // runs on once the box is closed; a termination signal ends it in order
};

struct Case {
    const char* name;
    std::function<void(const fs::path& game, const fs::path& dataHome)> damage;
    std::vector<std::string> options;
    const char* caption; // of the window that must show
    End end;
};

TEST(WindowsOnScreen, FatalStartsAndCrashesShowTheirWindowsAndFail)
{
    Screen screen;
    if (!screen.display) {
        testsupport::CannotRunHere("Windows on screen", "no display");
        return;
    }
    if (!fs::exists(fs::path(REEFCAST_GAME_FOLDER) / "main.pak")) {
        testsupport::CannotRunHere("Windows on screen", "no game data built in " REEFCAST_GAME_FOLDER);
        return;
    }
    std::printf("The server %s shared memory\n", screen.TakesSharedMemory() ? "takes" : "takes no");
    if (testsupport::ServerStartedWithoutSharedMemory()) {
        ASSERT_FALSE(screen.TakesSharedMemory()) << "the server was to be started without shared memory";
    }

    const Case cases[] = {
        { "an empty data archive",
            [](const fs::path& game, const fs::path&) { std::ofstream(game / "main.pak", std::ios::trunc); }, {},
            "FATAL ERROR", End::FailureStatus },
        { "a crash", nullptr, { "-crash" }, "Fatal Error!", End::CrashSignal },
        { "the player file a folder",
            [](const fs::path&, const fs::path& dataHome) {
                fs::create_directories(dataHome / "Cobaltwhisk/Lagoon_pet_store/data.dat/inside");
            },
            {}, "Reefcast", End::GoesOn },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home; // the user's folders, and the working folder
        const fs::path game = fs::path(home.Path()) / "game";
        fs::create_directories(game);
        CopyGameFolder(game);
        if (c.damage)
            c.damage(game, fs::path(home.Path()) / "data-home");
        std::vector<std::string> options { "-changedir=" + game.string() };
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string log = home / "output.txt";
        Program program(options, home.Path(), log);
        if (!program.Started()) {
            ADD_FAILURE() << "the program could not be started";
            continue;
        }

        // The window, once its pixels are on the screen.
        ::Window shown = 0;
        for (int poll = 0; poll < kPolls && !shown && program.Running(); ++poll) {
            for (::Window window : screen.WindowsNamed(c.caption))
                if (screen.ShowsADialog(window))
                    shown = window;
            if (!shown)
                Pause();
        }
        if (!shown) {
            ADD_FAILURE() << "no \"" << c.caption << "\" window showed; the program "
                          << (program.Running() ? "ran on" : "ended") << ": " << ReadText(log);
            continue;
        }
        screen.Close(shown);
        if (c.end == End::GoesOn) {
            // The box goes, and the game with it once asked to end.
            for (int poll = 0; poll < kPolls && screen.ShowsADialog(shown) && program.Running(); ++poll)
                Pause();
            // The game's window has the keyboard back and draws: the program
            // does not stand still, inactive, behind a box that went.
            bool gameShown = false;
            for (int poll = 0; poll < kPolls && !gameShown && program.Running(); ++poll) {
                for (::Window window : screen.WindowsNamed(c.caption))
                    gameShown = gameShown || screen.ShowsAPicture(window);
                if (!gameShown)
                    Pause();
            }
            EXPECT_TRUE(gameShown) << "the game's window stayed black: " << ReadText(log);
            EXPECT_TRUE(program.Running()) << ReadText(log);
            program.Signal(SIGTERM);
        }
        if (!program.WaitForEnd()) {
            ADD_FAILURE() << "the program did not end: " << ReadText(log);
            continue;
        }
        switch (c.end) {
        case End::FailureStatus:
            EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 1)
                << "status " << program.status << ": " << ReadText(log);
            break;
        case End::CrashSignal:
            EXPECT_TRUE(WIFSIGNALED(program.status) && WTERMSIG(program.status) == SIGSEGV)
                << "status " << program.status << ": " << ReadText(log);
            break;
        case End::GoesOn:
            EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0)
                << "status " << program.status << ": " << ReadText(log);
            break;
        }
    }
}

} // namespace
