// Every path a frame takes to an SDL window on an X server keeps its memory
// this user's alone: the primary in X shared memory, the window's pixels that
// other frames are copied into (plain memory, a 16-bit frame on a 24-bit
// window, a frame scaled into a larger window) and the program's own dialog
// windows. Each shared-memory segment this process made must have mode 0600
// while the frame is on the screen, and the window must show the frame. Runs
// where DISPLAY names a server (build.sh runs it under Xvfb at 24 bits); says
// so and passes elsewhere.
#include "framework/platform/Termination.h"
#include "framework/platform/sdl/SdlDialogWindows.h"
#include "framework/platform/sdl/SdlDisplay.h"
#include "framework/platform/sdl/SdlSharedImage.h"

#include "SdlWindowFixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace platform;

namespace {

constexpr int kFrameWidth = 40, kFrameHeight = 30;
constexpr int kWindowWidth = 2 * kFrameWidth, kWindowHeight = 2 * kFrameHeight;

struct Segment {
    int id = 0;
    unsigned mode = 0;
};

// The System V shared-memory segments this process made, with their modes.
std::vector<Segment> OwnSegments()
{
    std::vector<Segment> segments;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long long key = 0, size = 0;
        int id = 0, creator = 0;
        std::string perms;
        if (!(fields >> key >> id >> perms >> size >> creator))
            continue;
        if (creator == static_cast<int>(getpid()))
            segments.push_back(Segment { id, static_cast<unsigned>(std::stoul(perms, nullptr, 8)) & 0777u });
    }
    return segments;
}

std::string Octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "0%o", mode);
    return text;
}

// Every segment this process made is this user's alone; says which is not.
::testing::AssertionResult AllPrivate(const std::vector<Segment>& segments)
{
    for (const Segment& segment : segments)
        if (segment.mode != 0600)
            return ::testing::AssertionFailure() << "segment " << segment.id << " has mode " << Octal(segment.mode);
    return ::testing::AssertionSuccess();
}

class ShownDisplay : public SdlDisplaySystem {
public:
    explicit ShownDisplay(SDL_Window* window)
        : SdlDisplaySystem([window](WindowHandle) { return window; })
    {
    }
    using SdlDisplaySystem::MakePrimaryMemory;
    using SdlDisplaySystem::ShowFrame;
};

class PrivateFramesTest : public SdlWindowTest {
protected:
    // On a server started without shared memory on purpose, the test of the
    // other way fails should the server take it after all.
    bool Open()
    {
        if (!SdlWindowTest::Open("Private frames", kWindowWidth, kWindowHeight, true))
            return false;
        if (testsupport::ServerStartedWithoutSharedMemory()) {
            EXPECT_FALSE(ServerTakesSharedMemory()) << "the server was to be started without shared memory";
        }
        return true;
    }
    void TearDown() override
    {
        shown.reset();
        SdlWindowTest::TearDown();
    }

    // Without it (a server started with "-extension MIT-SHM") the pixels go
    // through the connection, and no segment is made at all.
    bool ServerTakesSharedMemory()
    {
        int opcode = 0, event = 0, error = 0;
        return XQueryExtension(display, "MIT-SHM", &opcode, &event, &error);
    }

    // The window's pixels as the server holds them, 8-8-8.
    uint32_t ShownAt(XImage& image, int x, int y) { return static_cast<uint32_t>(XGetPixel(&image, x, y)) & 0xFFFFFF; }

    std::unique_ptr<ShownDisplay> shown;
};

// One way a frame reaches the window.
struct FramePath {
    const char* name;
    bool sixteenBits;
    bool scaled;
    bool primaryMemory; // the primary's own memory (shared where the server takes it)
};

TEST_F(PrivateFramesTest, EveryPathOfAFrameToTheWindowKeepsItsMemoryPrivate)
{
    if (!Open())
        return;
    shown = std::make_unique<ShownDisplay>(window);
    const FramePath paths[] = {
        { "the primary put from X shared memory", false, false, true },
        { "a frame in plain memory copied into the window", false, false, false },
        { "a 5-6-5 frame on a 24-bit window", true, false, true },
        { "a frame scaled into a larger window", false, true, true },
    };
    for (const FramePath& path : paths) {
        SCOPED_TRACE(path.name);
        const int bytes = path.sixteenBits ? 2 : 4;
        const int pitch = kFrameWidth * bytes;
        const size_t size = static_cast<size_t>(pitch) * kFrameHeight;
        std::unique_ptr<SurfaceMemory> memory
            = path.primaryMemory ? shown->MakePrimaryMemory(kNoWindow, size) : SurfaceMemory::Plain(size);
        ASSERT_TRUE(memory);
        // Each pixel its own colour.
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x) {
                uint8_t* at = memory->Data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes;
                if (path.sixteenBits) {
                    const auto pixel = static_cast<uint16_t>((x % 32) << 11 | ((x + y) % 64) << 5 | (y % 32));
                    std::memcpy(at, &pixel, 2);
                } else {
                    const uint32_t pixel = static_cast<uint32_t>(y * 7) << 16 | static_cast<uint32_t>(x * 5) << 8
                        | static_cast<uint32_t>((x * y) & 0xFF);
                    std::memcpy(at, &pixel, 4);
                }
            }
        DisplayFrame frame;
        frame.memory = memory.get();
        frame.memoryWidth = kFrameWidth;
        frame.memoryHeight = kFrameHeight;
        frame.pixels = memory->Data();
        frame.pitch = pitch;
        frame.width = kFrameWidth;
        frame.height = kFrameHeight;
        frame.format = path.sixteenBits ? DisplayPixelFormat::Rgb565() : DisplayPixelFormat::Rgb888();
        frame.outputWidth = kWindowWidth;
        frame.outputHeight = kWindowHeight;
        frame.target = path.scaled ? PixelRect { 0, 0, kWindowWidth, kWindowHeight }
                                   : PixelRect { 0, 0, kFrameWidth, kFrameHeight };
        shown->ShowFrame(frame);
        shown->FinishShows();

        // The window shows the frame: each pixel the frame's; a 5-6-5 one
        // stretched to 8 bits a channel, its own bits on top.
        XImage* image = XGetImage(display, xWindow, 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
        ASSERT_TRUE(image);
        const int scale = path.scaled ? 2 : 1;
        for (int y = 0; y < kFrameHeight * scale; ++y)
            for (int x = 0; x < kFrameWidth * scale; ++x) {
                const uint8_t* at
                    = memory->Data() + static_cast<size_t>(y / scale) * pitch + static_cast<size_t>(x / scale) * bytes;
                const uint32_t shownPixel = ShownAt(*image, x, y);
                if (path.sixteenBits) {
                    uint16_t pixel = 0;
                    std::memcpy(&pixel, at, 2);
                    const uint32_t topBits
                        = (shownPixel >> 19) << 11 | ((shownPixel >> 10) & 63) << 5 | ((shownPixel >> 3) & 31);
                    ASSERT_EQ(topBits, pixel) << x << "," << y;
                } else {
                    uint32_t pixel = 0;
                    std::memcpy(&pixel, at, 4);
                    ASSERT_EQ(shownPixel, pixel & 0xFFFFFF) << x << "," << y;
                }
            }
        XDestroyImage(image);

        const std::vector<Segment> segments = OwnSegments();
        if (ServerTakesSharedMemory()) {
            EXPECT_FALSE(segments.empty()) << "the server takes shared memory: the frame's way uses some";
        }
        EXPECT_TRUE(AllPrivate(segments));
    }
}

// The program's own message box: its pixels while it is on the screen.
std::vector<Segment> segmentsWhileOpen;
bool sawTheBox = false;

int WatchTheBox(void*, SDL_Event* event)
{
    if (!sawTheBox && event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED) {
        sawTheBox = true;
        segmentsWhileOpen = OwnSegments();
        RequestTermination();
    }
    return 1;
}

TEST_F(PrivateFramesTest, AMessageBoxKeepsItsPixelsPrivate)
{
    if (!Open())
        return;
    const bool sharedMemory = ServerTakesSharedMemory();
    // Only the box's window from here on.
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ClearTerminationRequest();
    sawTheBox = false;
    SDL_AddEventWatch(WatchTheBox, nullptr);
    // Should the box never be shown, it is closed all the same, and the test
    // fails instead of waiting for ever.
    const SDL_TimerID giveUp = SDL_AddTimer(
        30000,
        [](Uint32, void*) -> Uint32 {
            RequestTermination();
            return 0;
        },
        nullptr);
    bool boxShown = false;
    RunSdlMessageBox(u"The player's name", u"Private", 0, boxShown);
    SDL_DelEventWatch(WatchTheBox, nullptr);
    SDL_RemoveTimer(giveUp);
    ClearTerminationRequest();
    ASSERT_TRUE(boxShown);
    ASSERT_TRUE(sawTheBox);
    if (sharedMemory) {
        EXPECT_FALSE(segmentsWhileOpen.empty()) << "the server takes shared memory: the box's pixels use some";
    }
    EXPECT_TRUE(AllPrivate(segmentsWhileOpen));
}

// Where the window's own pixels cannot be made, the box draws all the same:
// what it shows is read from the server through a connection of the test's own
// while the box waits for its answer.
std::atomic<unsigned long> boxWindow { 0 };
std::atomic<bool> boxDrawn { false };
std::atomic<int> looks { 0 };
::Display* boxProbe = nullptr; // the timer's alone while the box is up

int NoteTheBoxWindow(void*, SDL_Event* event)
{
    if (boxWindow == 0 && event->type == SDL_WINDOWEVENT) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* box = SDL_GetWindowFromID(event->window.windowID);
        if (box && SDL_GetWindowWMInfo(box, &info) && info.subsystem == SDL_SYSWM_X11)
            boxWindow = info.info.x11.window;
    }
    return 1;
}

// The box shows its face with its text and buttons in ink on it.
bool ShowsTheBox(::Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    long face = 0, ink = 0;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            face += pixel == 0xE0E0E0;
            ink += pixel == 0;
        }
    XDestroyImage(image);
    const long all = static_cast<long>(attributes.width) * attributes.height;
    return face > all / 2 && ink > 0;
}

Uint32 LookAtTheBox(Uint32 interval, void*)
{
    const unsigned long window = boxWindow;
    if (window != 0 && ShowsTheBox(boxProbe, window)) {
        boxDrawn = true;
        RequestTermination();
        return 0;
    }
    // Should the box never show, it is closed all the same after a while, and
    // the test fails instead of waiting for ever.
    if (++looks > 1500) {
        RequestTermination();
        return 0;
    }
    return interval;
}

TEST_F(PrivateFramesTest, AMessageBoxDrawsWhereItsOwnPixelsCannotBeMade)
{
    if (!Open())
        return;
    boxProbe = XOpenDisplay(nullptr);
    ASSERT_TRUE(boxProbe);
    SDL_DestroyWindow(window);
    window = nullptr;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ClearTerminationRequest();
    boxWindow = 0;
    boxDrawn = false;
    looks = 0;
    PrivateWindowPixels::Refuse(true);
    SDL_AddEventWatch(NoteTheBoxWindow, nullptr);
    const SDL_TimerID look = SDL_AddTimer(20, LookAtTheBox, nullptr);
    bool boxShown = false;
    RunSdlMessageBox(u"Nothing but plain memory", u"Plain", 0, boxShown);
    SDL_RemoveTimer(look);
    SDL_DelEventWatch(NoteTheBoxWindow, nullptr);
    PrivateWindowPixels::Refuse(false);
    ClearTerminationRequest();
    const std::vector<Segment> segments = OwnSegments();
    XCloseDisplay(boxProbe);
    boxProbe = nullptr;
    ASSERT_TRUE(boxShown);
    EXPECT_NE(boxWindow.load(), 0u);
    EXPECT_TRUE(boxDrawn.load()) << "the box's window never showed the box";
    EXPECT_TRUE(AllPrivate(segments));
}

} // namespace
