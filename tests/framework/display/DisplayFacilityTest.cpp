// The display facility on its own: surfaces, locks and pitch, blits (fill, copy,
// stretch, colour key, clipper), flips, lost surfaces, video memory, and frames
// kept by the headless back-end.
#include "DisplayFixture.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace platform;

namespace {

class FacilityTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(GetDisplaySystem().CreateDevice(device), DD_OK);
    }
    void TearDown() override
    {
        device.reset();
        DisplayTest::TearDown();
    }

    std::shared_ptr<DisplaySurface> Surface(int width, int height, uint32_t caps = CAPS_SYSTEMMEMORY)
    {
        SurfaceDescription d;
        d.fields = FIELD_CAPS | FIELD_WIDTH | FIELD_HEIGHT;
        d.caps = caps;
        d.width = width;
        d.height = height;
        std::shared_ptr<DisplaySurface> surface;
        EXPECT_EQ(device->CreateSurface(d, surface), DD_OK);
        return surface;
    }

    static uint32_t Get(DisplaySurface& s, int x, int y)
    {
        SurfaceDescription d;
        EXPECT_EQ(s.Lock(LOCK_WAIT, d), DD_OK);
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(d.pixels) + y * d.pitch + 4 * x, 4);
        s.Unlock();
        return v;
    }
    static void Put(DisplaySurface& s, int x, int y, uint32_t v)
    {
        SurfaceDescription d;
        ASSERT_EQ(s.Lock(LOCK_WAIT, d), DD_OK);
        std::memcpy(static_cast<uint8_t*>(d.pixels) + y * d.pitch + 4 * x, &v, 4);
        s.Unlock();
    }

    std::unique_ptr<DisplayDevice> device;
};

TEST_F(FacilityTest, SurfacesLockOnceWithAPitchOfTheirOwn)
{
    auto s = Surface(3, 2);
    SurfaceDescription d;
    ASSERT_EQ(s->Lock(LOCK_WAIT, d), DD_OK);
    EXPECT_EQ(d.width, 3);
    EXPECT_GE(d.pitch, 12);
    EXPECT_EQ(d.format, DisplayPixelFormat::Rgb888());
    SurfaceDescription again;
    EXPECT_EQ(s->Lock(LOCK_WAIT, again), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, BLT_COLORFILL, 0), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(), DD_OK);
    EXPECT_EQ(s->Unlock(), DDERR_NOTLOCKED);

    SurfaceDescription bad;
    bad.fields = FIELD_CAPS;
    std::shared_ptr<DisplaySurface> none;
    EXPECT_EQ(device->CreateSurface(bad, none), DDERR_INVALIDPARAMS);
    EXPECT_EQ(none, nullptr);
}

TEST_F(FacilityTest, BlitsFillCopyStretchAndKey)
{
    auto a = Surface(4, 4), b = Surface(2, 2);
    PixelRect all { 0, 0, 4, 4 };
    ASSERT_EQ(a->Blt(&all, nullptr, nullptr, BLT_COLORFILL | BLT_WAIT, 0x111111), DD_OK);
    Put(*b, 0, 0, 0xAA), Put(*b, 1, 0, 0xBB), Put(*b, 0, 1, 0xCC), Put(*b, 1, 1, 0xDD);
    ASSERT_EQ(a->Blt(&all, b.get(), nullptr, BLT_WAIT), DD_OK); // 2 x 2 stretched to 4 x 4
    EXPECT_EQ(Get(*a, 0, 0), 0xAAu);
    EXPECT_EQ(Get(*a, 1, 1), 0xAAu);
    EXPECT_EQ(Get(*a, 2, 0), 0xBBu);
    EXPECT_EQ(Get(*a, 3, 3), 0xDDu);

    EXPECT_EQ(a->Blt(nullptr, b.get(), nullptr, BLT_KEYSRC), DDERR_NOCOLORKEY);
    b->SetColorKey(0xBB, 0xBB);
    PixelRect corner { 2, 2, 4, 4 };
    a->Blt(&corner, nullptr, nullptr, BLT_COLORFILL, 0x1);
    ASSERT_EQ(a->Blt(&corner, b.get(), nullptr, BLT_KEYSRC), DD_OK);
    EXPECT_EQ(Get(*a, 2, 2), 0xAAu);
    EXPECT_EQ(Get(*a, 3, 2), 0x1u); // the key is not copied

    PixelRect outside { 3, 3, 5, 5 };
    EXPECT_EQ(a->Blt(&outside, b.get(), nullptr, BLT_WAIT), DDERR_INVALIDRECT);
    PixelRect sourceOutside { 1, 1, 3, 3 };
    EXPECT_EQ(a->Blt(&corner, b.get(), &sourceOutside, BLT_WAIT), DDERR_INVALIDRECT);
}

TEST_F(FacilityTest, ClipperKeepsPrimaryBlitsInsideTheWindow)
{
    MakeDisplayApp(4, 4);
    window = MakeWindow(true); // client area at (100, 50)
    ASSERT_EQ(device->SetCooperativeLevel(window, COOP_NORMAL), DD_OK);
    SurfaceDescription d;
    d.fields = FIELD_CAPS;
    d.caps = CAPS_PRIMARYSURFACE;
    std::shared_ptr<DisplaySurface> primary;
    ASSERT_EQ(device->CreateSurface(d, primary), DD_OK);
    EXPECT_EQ(primary->Width(), 1920); // the desktop
    std::shared_ptr<DisplaySurface> second;
    EXPECT_EQ(device->CreateSurface(d, second), DDERR_PRIMARYSURFACEALREADYEXISTS);
    std::shared_ptr<DisplayClipper> clipper;
    ASSERT_EQ(device->CreateClipper(clipper), DD_OK);
    ASSERT_EQ(clipper->SetWindow(window), DD_OK);
    primary->SetClipper(clipper);

    auto source = Surface(8, 8);
    PixelRect all { 0, 0, 8, 8 };
    source->Blt(&all, nullptr, nullptr, BLT_COLORFILL, 0x777777);
    PixelRect to { 98, 48, 106, 56 }; // overlaps the window's top-left corner
    ASSERT_EQ(primary->Blt(&to, source.get(), nullptr, BLT_WAIT), DD_OK);
    EXPECT_EQ(Get(*primary, 99, 50), 0u);
    EXPECT_EQ(Get(*primary, 100, 49), 0u);
    EXPECT_EQ(Get(*primary, 100, 50), 0x777777u);
    EXPECT_EQ(Get(*primary, 103, 53), 0x777777u);
    EXPECT_EQ(Get(*primary, 104, 50), 0u); // right of the 4-pixel client area
    // The shown frame is the window's client area.
    const HeadlessFrame& frame = Facility().LastFrame();
    EXPECT_EQ(frame.width, 4);
    EXPECT_EQ(frame.Raw(0, 0), 0x777777u);
    // With hashing on each shown frame leaves its hash: the same picture the
    // same hash, another picture another.
    EXPECT_TRUE(Facility().FrameHashes().empty());
    Facility().SetFrameHashing(true);
    ASSERT_EQ(primary->Blt(&to, source.get(), nullptr, BLT_WAIT), DD_OK);
    ASSERT_EQ(Facility().FrameHashes().size(), 1u);
    const uint64_t first = Facility().FrameHashes().back();
    ASSERT_EQ(primary->Blt(&to, source.get(), nullptr, BLT_WAIT), DD_OK);
    EXPECT_EQ(Facility().FrameHashes().back(), first);
    source->Blt(&all, nullptr, nullptr, BLT_COLORFILL, 0x777778);
    ASSERT_EQ(primary->Blt(&to, source.get(), nullptr, BLT_WAIT), DD_OK);
    EXPECT_NE(Facility().FrameHashes().back(), first);
}

TEST_F(FacilityTest, FullScreenNeedsTheExclusiveLevelAndFlips)
{
    MakeDisplayApp(4, 2);
    window = MakeWindow(false);
    EXPECT_EQ(device->SetDisplayMode(4, 2, 16), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(device->SetCooperativeLevel(window, COOP_EXCLUSIVE | COOP_FULLSCREEN), DD_OK);
    EXPECT_EQ(device->SetDisplayMode(4, 2, 12), DDERR_INVALIDMODE);
    auto before = Surface(1, 1);
    ASSERT_EQ(device->SetDisplayMode(4, 2, 16), DD_OK);
    SurfaceDescription locked;
    EXPECT_EQ(before->Lock(LOCK_WAIT, locked), DDERR_SURFACELOST); // made in the old mode

    SurfaceDescription d;
    d.fields = FIELD_CAPS | FIELD_BACKBUFFERCOUNT;
    d.caps = CAPS_PRIMARYSURFACE | CAPS_FLIP | CAPS_COMPLEX;
    d.backBufferCount = 1;
    std::shared_ptr<DisplaySurface> primary, back;
    ASSERT_EQ(device->CreateSurface(d, primary), DD_OK);
    EXPECT_EQ(primary->Format(), DisplayPixelFormat::Rgb565());
    ASSERT_EQ(primary->GetAttachedSurface(CAPS_BACKBUFFER, back), DD_OK);
    PixelRect all { 0, 0, 4, 2 };
    back->Blt(&all, nullptr, nullptr, BLT_COLORFILL, 0x07E0);
    ASSERT_EQ(primary->Flip(FLIP_WAIT), DD_OK);
    EXPECT_TRUE(Facility().LastFrame().fullScreen);
    EXPECT_EQ(Facility().LastFrame().Raw(3, 1), 0x07E0u);
    EXPECT_EQ(back->Flip(FLIP_WAIT), DDERR_NOTFLIPPABLE);

    ASSERT_EQ(device->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(primary->Flip(FLIP_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(device->Query3D(), DD_OK);
    Facility().FailOperation(DisplayOperation::Create3D, E_NOINTERFACE);
    EXPECT_EQ(device->Query3D(), E_NOINTERFACE);
}

// Each change of the primary shows the frame with the part that changed; held
// shows come out as one frame with every part; a change made on another thread
// makes the next frame a whole one.
TEST_F(FacilityTest, ShownFramesTellTheirChangedParts)
{
    MakeDisplayApp(8, 6);
    window = MakeWindow(false);
    ASSERT_EQ(device->SetCooperativeLevel(window, COOP_EXCLUSIVE | COOP_FULLSCREEN), DD_OK);
    ASSERT_EQ(device->SetDisplayMode(8, 6, 32), DD_OK);
    SurfaceDescription d;
    d.fields = FIELD_CAPS;
    d.caps = CAPS_PRIMARYSURFACE;
    std::shared_ptr<DisplaySurface> primary;
    ASSERT_EQ(device->CreateSurface(d, primary), DD_OK);
    auto same = [](const std::vector<PixelRect>& a, const std::vector<PixelRect>& b) {
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [](const PixelRect& x, const PixelRect& y) {
                   return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
               });
    };

    const PixelRect first { 1, 1, 3, 2 }, second { 5, 3, 8, 6 };
    int frames = Facility().FrameCount();
    primary->Blt(&first, nullptr, nullptr, BLT_COLORFILL, 0xFF0000);
    EXPECT_EQ(Facility().FrameCount(), frames + 1);
    EXPECT_TRUE(same(Facility().LastFrame().changed, { first }));

    GetDisplaySystem().HoldShows();
    primary->Blt(&first, nullptr, nullptr, BLT_COLORFILL, 0x00FF00);
    primary->Blt(&second, nullptr, nullptr, BLT_COLORFILL, 0x0000FF);
    EXPECT_EQ(Facility().FrameCount(), frames + 1);
    GetDisplaySystem().ReleaseShows();
    EXPECT_EQ(Facility().FrameCount(), frames + 2);
    EXPECT_TRUE(same(Facility().LastFrame().changed, { first, second }));
    EXPECT_EQ(Facility().LastFrame().Raw(1, 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Facility().LastFrame().Raw(7, 5) & 0xFFFFFF, 0x0000FFu);

    std::thread([&] { primary->Blt(&second, nullptr, nullptr, BLT_COLORFILL, 0xFFFFFF); }).join();
    EXPECT_EQ(Facility().FrameCount(), frames + 2); // shown by the main thread's next change
    primary->Blt(&first, nullptr, nullptr, BLT_COLORFILL, 0);
    EXPECT_TRUE(same(Facility().LastFrame().changed, { PixelRect { 0, 0, 8, 6 } }));
    EXPECT_EQ(Facility().LastFrame().Raw(7, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(FacilityTest, VideoMemoryIsCountedAndRunsOut)
{
    Facility().SetVideoMemory(1000);
    uint64_t total = 0, free = 0;
    ASSERT_EQ(device->GetAvailableVideoMemory(total, free), DD_OK);
    EXPECT_EQ(free, 1000u);
    auto small = Surface(4, 4, CAPS_VIDEOMEMORY); // 64 bytes
    ASSERT_NE(small, nullptr);
    device->GetAvailableVideoMemory(total, free);
    EXPECT_EQ(free, 1000u - 64u);
    SurfaceDescription d;
    d.fields = FIELD_CAPS | FIELD_WIDTH | FIELD_HEIGHT;
    d.caps = CAPS_VIDEOMEMORY;
    d.width = d.height = 32;
    std::shared_ptr<DisplaySurface> big;
    EXPECT_EQ(device->CreateSurface(d, big), DDERR_OUTOFVIDEOMEMORY);
    small.reset();
    device->GetAvailableVideoMemory(total, free);
    EXPECT_EQ(free, 1000u);
}

TEST_F(FacilityTest, ShownFrameIsWrittenAsPng)
{
    ASSERT_EQ(Open(5, 3, true), RESULT_OK);
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    TempFolder temp;
    std::string path = temp.Path() + "/frame.png";
    ASSERT_TRUE(Facility().WriteLastFramePng(path));
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_FALSE(Facility().WriteLastFramePng(temp.Path() + "/no/such/folder/frame.png"));
}

} // namespace

namespace {

// A display mode shown on a desktop of another size: where the frame lands, and
// points of the desktop taken back into the frame through the same placement.
TEST(FramePlacement, FitsWithTheAspectKeptAndMapsPointsBothWays)
{
    struct Case {
        int frameWidth, frameHeight, outputWidth, outputHeight;
        PixelRect target;
    };
    const Case cases[] = {
        { 1024, 768, 1280, 1024, { 0, 32, 1280, 992 } }, // taller desktop: bars above and below
        { 1024, 768, 1920, 1080, { 240, 0, 1680, 1080 } }, // wider desktop: bars left and right
        { 1024, 768, 800, 600, { 0, 0, 800, 600 } }, // smaller, same aspect
        { 1024, 768, 1024, 768, { 0, 0, 1024, 768 } }, // its own size
        { 7, 5, 10, 10, { 0, 1, 10, 8 } }, // odd sizes round down and centre
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameWidth << "x" << c.frameHeight << " on " << c.outputWidth << "x"
                                        << c.outputHeight);
        PixelRect target = FitFrame(c.frameWidth, c.frameHeight, c.outputWidth, c.outputHeight);
        EXPECT_EQ(target.left, c.target.left);
        EXPECT_EQ(target.top, c.target.top);
        EXPECT_EQ(target.right, c.target.right);
        EXPECT_EQ(target.bottom, c.target.bottom);
        // Every output pixel of the target names a frame pixel, in order, and
        // the frame pixel's own output pixel maps back to it when the frame is
        // shown at least at its size.
        int lastX = -1;
        for (int x = target.left; x < target.right; ++x) {
            int fx = OutputToFrame(PixelPoint { x, target.top }, target, c.frameWidth, c.frameHeight).x;
            ASSERT_GE(fx, lastX);
            ASSERT_LE(fx, lastX + (target.Width() >= c.frameWidth ? 1 : 2));
            lastX = fx;
        }
        EXPECT_EQ(lastX, c.frameWidth - 1);
        if (target.Width() >= c.frameWidth) {
            for (int fy : { 0, c.frameHeight / 3, c.frameHeight - 1 })
                for (int fx = 0; fx < c.frameWidth; ++fx) {
                    PixelPoint out = FrameToOutput(PixelPoint { fx, fy }, target, c.frameWidth, c.frameHeight);
                    PixelPoint back = OutputToFrame(out, target, c.frameWidth, c.frameHeight);
                    ASSERT_EQ(back.x, fx);
                    ASSERT_EQ(back.y, fy);
                }
        }
        // The bars and anything beyond the output take the nearest edge.
        PixelPoint corner = OutputToFrame(PixelPoint { -5, c.outputHeight + 40 }, target, c.frameWidth, c.frameHeight);
        EXPECT_EQ(corner.x, 0);
        EXPECT_EQ(corner.y, c.frameHeight - 1);
        PixelPoint far = OutputToFrame(PixelPoint { c.outputWidth - 1, 0 }, target, c.frameWidth, c.frameHeight);
        EXPECT_EQ(far.x, c.frameWidth - 1);
        EXPECT_EQ(far.y, 0);
    }
}

} // namespace

// A full-screen window covers the desktop: its mode's frames are placed on a
// desktop of another size as FitFrame says, and the facility maps the desktop's
// points back through that placement; a window shown at its own size keeps its
// points as they are.
TEST_F(FacilityTest, FullScreenFramesArePlacedOnTheDesktopAndPointsMappedBack)
{
    headless->HeadlessWindows().SetDesktopSize(1280, 1024);
    MakeDisplayApp(1024, 768);
    window = MakeWindow(false);
    ASSERT_EQ(device->SetCooperativeLevel(window, COOP_EXCLUSIVE | COOP_FULLSCREEN), DD_OK);
    ASSERT_EQ(device->SetDisplayMode(1024, 768, 32), DD_OK);
    SurfaceDescription d;
    d.fields = FIELD_CAPS | FIELD_BACKBUFFERCOUNT;
    d.caps = CAPS_PRIMARYSURFACE | CAPS_FLIP | CAPS_COMPLEX;
    d.backBufferCount = 1;
    std::shared_ptr<DisplaySurface> primary, back;
    ASSERT_EQ(device->CreateSurface(d, primary), DD_OK);
    ASSERT_EQ(primary->GetAttachedSurface(CAPS_BACKBUFFER, back), DD_OK);
    PixelPoint untouched { 700, 600 };
    EXPECT_FALSE(Facility().OutputPointToFrame(window, untouched)); // nothing shown yet
    ASSERT_EQ(primary->Flip(FLIP_WAIT), DD_OK);

    const HeadlessFrame& frame = Facility().LastFrame();
    EXPECT_EQ(frame.width, 1024);
    EXPECT_EQ(frame.outputWidth, 1280);
    EXPECT_EQ(frame.outputHeight, 1024);
    EXPECT_EQ(frame.target.top, 32);
    EXPECT_EQ(frame.target.bottom, 992);
    struct Case {
        PixelPoint desktop, frame;
    };
    for (const Case& c :
        { Case { { 0, 32 }, { 0, 0 } }, Case { { 1279, 991 }, { 1023, 767 } }, Case { { 640, 512 }, { 512, 384 } },
            Case { { 1100, 1010 }, { 880, 767 } }, Case { { 300, 5 }, { 240, 0 } } }) {
        PixelPoint point = c.desktop;
        ASSERT_TRUE(Facility().OutputPointToFrame(window, point));
        EXPECT_EQ(point.x, c.frame.x) << c.desktop.x << "," << c.desktop.y;
        EXPECT_EQ(point.y, c.frame.y) << c.desktop.x << "," << c.desktop.y;
    }
    Facility().ForgetPlacement(window);
    PixelPoint forgotten { 640, 512 };
    EXPECT_FALSE(Facility().OutputPointToFrame(window, forgotten));
}

namespace {

// A back-end that gives primaries memory of its own (as the SDL back-end gives
// X shared memory) and keeps where each shown frame lies in it.
class OwnMemoryDisplay : public HeadlessDisplaySystem {
public:
    using HeadlessDisplaySystem::HeadlessDisplaySystem;

    class Memory : public SurfaceMemory {
    public:
        Memory(size_t bytes, int& freed)
            : bytes(bytes, 0)
            , freed(freed)
        {
            data = this->bytes.data();
            size = bytes;
        }
        ~Memory() override { ++freed; }

    private:
        std::vector<uint8_t> bytes;
        int& freed;
    };

    std::vector<const SurfaceMemory*> made;
    int freed = 0;
    size_t shortBy = 0;
    DisplayFrame shown;

protected:
    std::unique_ptr<SurfaceMemory> MakePrimaryMemory(WindowHandle, size_t bytes) override
    {
        auto memory = std::make_unique<Memory>(bytes - shortBy, freed);
        made.push_back(memory.get());
        return memory;
    }
    void ShowFrame(const DisplayFrame& frame) override
    {
        shown = frame;
        HeadlessDisplaySystem::ShowFrame(frame);
    }
};

} // namespace

// A primary and its back buffer lie in the memory the back-end gives (plain
// memory stands in for memory too small), a flip swaps the two, and every
// shown frame says which memory it lies in and where.
TEST_F(FacilityTest, PrimariesLieInTheBackEndsMemoryAndFramesSayWhere)
{
    MakeDisplayApp(4, 4);
    OwnMemoryDisplay display(headless->HeadlessWindows());
    std::unique_ptr<DisplayDevice> own;
    ASSERT_EQ(display.CreateDevice(own), DD_OK);
    window = MakeWindow(true); // client area at (100, 50)
    ASSERT_EQ(own->SetCooperativeLevel(window, COOP_NORMAL), DD_OK);
    SurfaceDescription d;
    d.fields = FIELD_CAPS;
    d.caps = CAPS_PRIMARYSURFACE;
    std::shared_ptr<DisplaySurface> primary;
    ASSERT_EQ(own->CreateSurface(d, primary), DD_OK);
    ASSERT_EQ(display.made.size(), 1u);
    SurfaceDescription locked;
    ASSERT_EQ(primary->Lock(LOCK_WAIT, locked), DD_OK);
    EXPECT_EQ(locked.pixels, display.made[0]->Data());
    primary->Unlock();
    std::shared_ptr<DisplayClipper> clipper;
    ASSERT_EQ(own->CreateClipper(clipper), DD_OK);
    ASSERT_EQ(clipper->SetWindow(window), DD_OK);
    primary->SetClipper(clipper);
    const PixelRect part { 101, 51, 103, 53 };
    ASSERT_EQ(primary->Blt(&part, nullptr, nullptr, BLT_COLORFILL, 0x123456), DD_OK);
    EXPECT_EQ(display.shown.memory, display.made[0]);
    EXPECT_EQ(display.shown.memoryLeft, 100);
    EXPECT_EQ(display.shown.memoryTop, 50);
    EXPECT_EQ(display.shown.memoryWidth, primary->Width());
    EXPECT_EQ(display.shown.memoryHeight, primary->Height());
    EXPECT_EQ(display.shown.pixels, display.made[0]->Data() + 50 * locked.pitch + 100 * 4);
    primary.reset();

    ASSERT_EQ(own->SetCooperativeLevel(window, COOP_EXCLUSIVE | COOP_FULLSCREEN), DD_OK);
    ASSERT_EQ(own->SetDisplayMode(4, 2, 32), DD_OK);
    d.fields = FIELD_CAPS | FIELD_BACKBUFFERCOUNT;
    d.caps = CAPS_PRIMARYSURFACE | CAPS_FLIP | CAPS_COMPLEX;
    d.backBufferCount = 1;
    ASSERT_EQ(own->CreateSurface(d, primary), DD_OK);
    ASSERT_EQ(display.made.size(), 3u);
    std::shared_ptr<DisplaySurface> back;
    ASSERT_EQ(primary->GetAttachedSurface(CAPS_BACKBUFFER, back), DD_OK);
    const PixelRect all { 0, 0, 4, 2 };
    back->Blt(&all, nullptr, nullptr, BLT_COLORFILL, 0xABCDEF);
    ASSERT_EQ(primary->Flip(FLIP_WAIT), DD_OK);
    EXPECT_EQ(display.shown.memory, display.made[2]) << "the back buffer's memory is shown";
    EXPECT_EQ(display.shown.memoryLeft, 0);
    uint32_t shownPixel;
    std::memcpy(&shownPixel, display.shown.pixels, 4);
    EXPECT_EQ(shownPixel, 0xABCDEFu);
    ASSERT_EQ(back->Lock(LOCK_WAIT, locked), DD_OK);
    EXPECT_EQ(locked.pixels, display.made[1]->Data());
    back->Unlock();
    back.reset();
    primary.reset();

    EXPECT_EQ(display.freed, 3);

    // Memory too small is let go at once; plain memory holds the surfaces.
    display.shortBy = 1;
    ASSERT_EQ(own->CreateSurface(d, primary), DD_OK);
    EXPECT_EQ(display.made.size(), 5u);
    EXPECT_EQ(display.freed, 5);
    ASSERT_EQ(primary->Lock(LOCK_WAIT, locked), DD_OK);
    static_cast<uint8_t*>(locked.pixels)[locked.pitch * 2 - 1] = 1;
    primary->Unlock();
}

namespace {

// Primaries whose memory the window system reads after each show until the
// program says it will write into it again (as X shared memory is read by the
// server after a put): a write in between would tear the frame on the screen.
// The memory remembers what was shown and, at the next wait, whether it
// changed before that wait.
class ReadAfterShowDisplay : public HeadlessDisplaySystem {
public:
    using HeadlessDisplaySystem::HeadlessDisplaySystem;

    class Memory : public SurfaceMemory {
    public:
        explicit Memory(size_t bytes)
            : bytes(bytes, 0)
        {
            data = this->bytes.data();
            size = bytes;
        }
        void Shown()
        {
            std::lock_guard<std::mutex> lock(mutex);
            read = true;
            atShow = bytes;
        }
        void BeforeWrite() override
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (read) {
                ++waits;
                if (bytes != atShow)
                    ++tornWrites;
            }
            read = false;
        }
        // A write since the last show that did not wait first.
        bool WrittenWhileRead()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return tornWrites > 0 || (read && bytes != atShow);
        }
        int Waits()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return waits;
        }

    private:
        std::mutex mutex;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> atShow;
        bool read = false;
        int waits = 0;
        int tornWrites = 0;
    };

    std::vector<Memory*> made;

protected:
    std::unique_ptr<SurfaceMemory> MakePrimaryMemory(WindowHandle, size_t bytes) override
    {
        auto memory = std::make_unique<Memory>(bytes);
        made.push_back(memory.get());
        return memory;
    }
    void ShowFrame(const DisplayFrame& frame) override
    {
        HeadlessDisplaySystem::ShowFrame(frame);
        for (Memory* memory : made)
            if (memory == frame.memory)
                memory->Shown();
    }
};

} // namespace

// Every way the program writes into a primary or its back buffer (a lock, each
// kind of blit, a blit from another thread, a flip and the writes into the
// memory it hands back) first waits until the window system is done reading
// the frame shown from that memory.
TEST_F(FacilityTest, WritesIntoAShownPrimaryWaitUntilTheWindowSystemIsDone)
{
    MakeDisplayApp(8, 4);
    ReadAfterShowDisplay display(headless->HeadlessWindows());
    std::unique_ptr<DisplayDevice> own;
    ASSERT_EQ(display.CreateDevice(own), DD_OK);
    window = MakeWindow(false);
    ASSERT_EQ(own->SetCooperativeLevel(window, COOP_EXCLUSIVE | COOP_FULLSCREEN), DD_OK);
    ASSERT_EQ(own->SetDisplayMode(8, 4, 32), DD_OK);
    SurfaceDescription d;
    d.fields = FIELD_CAPS | FIELD_BACKBUFFERCOUNT;
    d.caps = CAPS_PRIMARYSURFACE | CAPS_FLIP | CAPS_COMPLEX;
    d.backBufferCount = 1;
    std::shared_ptr<DisplaySurface> primary, back;
    ASSERT_EQ(own->CreateSurface(d, primary), DD_OK);
    ASSERT_EQ(primary->GetAttachedSurface(CAPS_BACKBUFFER, back), DD_OK);
    ASSERT_EQ(display.made.size(), 2u);
    std::shared_ptr<DisplaySurface> source;
    SurfaceDescription plain;
    plain.fields = FIELD_CAPS | FIELD_WIDTH | FIELD_HEIGHT;
    plain.caps = CAPS_SYSTEMMEMORY;
    plain.width = 4;
    plain.height = 2;
    ASSERT_EQ(own->CreateSurface(plain, source), DD_OK);
    ASSERT_EQ(source->Blt(nullptr, nullptr, nullptr, BLT_COLORFILL, 0x00FF00), DD_OK);
    ASSERT_EQ(source->SetColorKey(0, 0), DD_OK);
    const PixelRect left { 0, 0, 4, 2 }, right { 4, 2, 8, 4 }, all { 0, 0, 8, 4 };

    struct Write {
        const char* name;
        std::function<void()> write;
    };
    uint32_t colour = 1;
    const Write writes[] = {
        { "a fill", [&] { ASSERT_EQ(primary->Blt(&left, nullptr, nullptr, BLT_COLORFILL, ++colour), DD_OK); } },
        { "a copy", [&] { ASSERT_EQ(primary->Blt(&right, source.get(), nullptr, 0), DD_OK); } },
        { "a keyed copy", [&] { ASSERT_EQ(primary->Blt(&left, source.get(), nullptr, BLT_KEYSRC), DD_OK); } },
        { "a stretched copy", [&] { ASSERT_EQ(primary->Blt(&all, source.get(), nullptr, 0), DD_OK); } },
        { "a copy within the primary", [&] { ASSERT_EQ(primary->Blt(&right, primary.get(), &left, 0), DD_OK); } },
        { "a lock",
            [&] {
                SurfaceDescription locked;
                ASSERT_EQ(primary->Lock(LOCK_WAIT, locked), DD_OK);
                static_cast<uint8_t*>(locked.pixels)[0] ^= 0xFF;
                primary->Unlock();
            } },
        { "a fill from another thread",
            [&] {
                std::thread([&] { primary->Blt(&left, nullptr, nullptr, BLT_COLORFILL, ++colour); }).join();
                primary->Blt(&right, nullptr, nullptr, BLT_COLORFILL, ++colour); // shows the frame
            } },
        { "the back buffer after a flip",
            [&] {
                ASSERT_EQ(back->Blt(&all, nullptr, nullptr, BLT_COLORFILL, ++colour), DD_OK);
                ASSERT_EQ(primary->Flip(FLIP_WAIT), DD_OK);
                // The back buffer now holds the memory of the frame shown before.
                SurfaceDescription locked;
                ASSERT_EQ(back->Lock(LOCK_WAIT, locked), DD_OK);
                static_cast<uint8_t*>(locked.pixels)[0] ^= 0xFF;
                back->Unlock();
                ASSERT_EQ(back->Blt(&right, nullptr, nullptr, BLT_COLORFILL, ++colour), DD_OK);
                ASSERT_EQ(primary->Flip(FLIP_WAIT), DD_OK);
            } },
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        int waitsBefore = 0;
        for (auto* memory : display.made)
            waitsBefore += memory->Waits();
        // Twice: the second write meets the frame the first one showed.
        write.write();
        write.write();
        int waits = 0;
        for (auto* memory : display.made) {
            EXPECT_FALSE(memory->WrittenWhileRead());
            waits += memory->Waits();
        }
        EXPECT_GT(waits, waitsBefore) << "the write met a shown frame and waited";
    }
}
