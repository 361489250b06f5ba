// The software cursor: drawn into presented frames and onto the primary when a
// frame is late, moved by small steps, long jumps and areas that only touch, near
// the window's edges, and never leaving a trace of the old pointer.
#include "DisplayFixture.h"

#include "framework/graphics/Graphics.h"

using namespace platform;

namespace {

constexpr int kCursorScreenW = 300, kCursorScreenH = 200;
constexpr uint32_t kPointer = 0xFF00FF;

class SoftwareCursorTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(Open(kCursorScreenW, kCursorScreenH, true), RESULT_OK);
        // A 6 x 4 pointer, opaque except its top-left pixel.
        std::vector<uint32_t> pixels(24, 0xFF000000 | kPointer);
        pixels[0] = 0;
        pointer = std::make_unique<MemoryImage>(app.get());
        pointer->SetPixels(pixels.data(), 6, 4, true);
        PixelPoint o;
        GetWindowSystem().ClientToScreen(window, o);
        origin = o;
    }
    void TearDown() override
    {
        pointer.reset();
        DisplayTest::TearDown();
    }

    // The primary's pixels inside the window (and a rim of 3 pixels around it).
    std::vector<uint32_t> ReadPrimary()
    {
        std::vector<uint32_t> out;
        SurfaceDescription d;
        EXPECT_FALSE(DisplayFailed(dd->primarySurface->Lock(LOCK_WAIT, d)));
        for (int y = -3; y < kCursorScreenH + 3; ++y)
            for (int x = -3; x < kCursorScreenW + 3; ++x) {
                uint32_t v;
                std::memcpy(&v,
                    static_cast<uint8_t*>(d.pixels) + ptrdiff_t(origin.y + y) * d.pitch + ptrdiff_t(origin.x + x) * 4,
                    4);
                out.push_back(v & 0xFFFFFF);
            }
        dd->primarySurface->Unlock();
        return out;
    }

    void FillPrimary()
    {
        SurfaceDescription d;
        ASSERT_FALSE(DisplayFailed(dd->primarySurface->Lock(LOCK_WAIT, d)));
        std::mt19937 random(8);
        for (int y = -3; y < kCursorScreenH + 3; ++y)
            for (int x = -3; x < kCursorScreenW + 3; ++x) {
                uint32_t v = random() & 0xFFFFFF;
                if (v == kPointer)
                    v = 0;
                std::memcpy(
                    static_cast<uint8_t*>(d.pixels) + ptrdiff_t(origin.y + y) * d.pitch + ptrdiff_t(origin.x + x) * 4,
                    &v, 4);
            }
        dd->primarySurface->Unlock();
    }

    // The primary shows `clean` with the pointer at (px, py) drawn over it and
    // clipped to the window.
    void ExpectPointerAt(const std::vector<uint32_t>& clean, int px, int py, const std::string& what)
    {
        std::vector<uint32_t> now = ReadPrimary();
        for (int y = -3; y < kCursorScreenH + 3; ++y)
            for (int x = -3; x < kCursorScreenW + 3; ++x) {
                size_t i = size_t(y + 3) * (kCursorScreenW + 6) + size_t(x + 3);
                int ix = x - (px - 3), iy = y - (py - 2);
                bool inWindow = x >= 0 && y >= 0 && x < kCursorScreenW && y < kCursorScreenH;
                bool pointerPixel = inWindow && ix >= 0 && iy >= 0 && ix < 6 && iy < 4 && !(ix == 0 && iy == 0);
                ASSERT_EQ(now[i], pointerPixel ? kPointer : clean[i]) << what << " at " << x << "," << y;
            }
    }

    std::unique_ptr<MemoryImage> pointer;
    PixelPoint origin;
};

TEST_F(SoftwareCursorTest, MovesLeaveNoTraceInAnyOverlap)
{
    FillPrimary();
    const std::vector<uint32_t> clean = ReadPrimary();
    EXPECT_TRUE(dd->SetCursorImage(pointer.get()));
    EXPECT_FALSE(dd->SetCursorImage(pointer.get()));

    dd->SetCursorPosition(40, 30);
    ASSERT_TRUE(dd->cursorDrawn);
    ExpectPointerAt(clean, 40, 30, "first draw");

    struct Step {
        int x, y;
        const char* what;
    };
    const Step steps[] = {
        { 43, 31, "a few pixels" },
        { 43 + 256, 31, "areas touching on the side" },
        { 40, 31 + 256 - 100, "far back, the areas apart" },
        { 297, 198, "into the corner, clipped" },
        { 299, 2, "along the right edge" },
        { 1, 1, "across the window" },
        { 1 + 256, 1 + 100, "a long move whose areas only touch" },
        { 150, 100, "to the middle" },
        { 151, 99, "one pixel" },
    };
    for (const Step& step : steps) {
        dd->SetCursorPosition(step.x, step.y);
        ASSERT_TRUE(dd->cursorDrawn) << step.what;
        ExpectPointerAt(clean, step.x, step.y, step.what);
    }
}

TEST_F(SoftwareCursorTest, PresentDrawsThePointerIntoTheFrameOnly)
{
    Screen()->FillRect(Rect(0, 0, kCursorScreenW, kCursorScreenH), Color(0, 0, 255), DrawMode::Normal);
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    const std::vector<uint32_t> clean = ReadPrimary();
    dd->SetCursorImage(pointer.get());
    dd->pendingCursorX = 100;
    dd->pendingCursorY = 60;
    const std::vector<uint32_t> frameBefore = RawSurface(Screen());
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    ExpectPointerAt(clean, 100, 60, "presented");
    EXPECT_TRUE(dd->cursorDrawn);
    // The frame itself keeps no pointer.
    EXPECT_EQ(RawSurface(Screen()), frameBefore);

    // A late frame: the move goes straight to the primary.
    dd->SetCursorPosition(104, 63);
    ExpectPointerAt(clean, 104, 63, "moved while late");

    // A move arriving during a present only hands the position on.
    dd->presentInProgress = true;
    dd->SetCursorPosition(10, 10);
    dd->presentInProgress = false;
    ExpectPointerAt(clean, 104, 63, "during a present");
    EXPECT_EQ(dd->pendingCursorX.load(), 10);
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    ExpectPointerAt(clean, 10, 10, "next present");

    // Without a cursor image no present draws a pointer.
    EXPECT_TRUE(dd->SetCursorImage(nullptr));
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    EXPECT_FALSE(dd->cursorDrawn);
    EXPECT_EQ(ReadPrimary(), clean);
    dd->SetCursorPosition(50, 50);
    EXPECT_EQ(ReadPrimary(), clean);
}

// A pointer whose picture changed where it stands (the computer's turning
// shell) is drawn anew by a present of a part far from it.
TEST_F(SoftwareCursorTest, APartPresentShowsAPointerPictureChangedInPlace)
{
    Screen()->FillRect(Rect(0, 0, kCursorScreenW, kCursorScreenH), Color(0, 0, 255), DrawMode::Normal);
    dd->SetCursorImage(pointer.get());
    dd->pendingCursorX = 100;
    dd->pendingCursorY = 60;
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    const std::vector<uint32_t> before = ReadPrimary();

    constexpr uint32_t kNextFrame = 0x00FF00;
    auto next = std::make_unique<MemoryImage>(app.get());
    std::vector<uint32_t> pixels(24, 0xFF000000 | kNextFrame);
    next->SetPixels(pixels.data(), 6, 4, true);
    ASSERT_TRUE(dd->SetCursorImage(next.get()));
    Rect part(250, 150, 20, 20);
    ASSERT_TRUE(dd->PresentFrame(&part));
    const std::vector<uint32_t> after = ReadPrimary();
    const auto at = [](const std::vector<uint32_t>& shown, int x, int y) {
        return shown[size_t(y + 3) * (kCursorScreenW + 6) + size_t(x + 3)];
    };
    // The new picture's top-left pixel is opaque where the old one's was not.
    for (int y = 58; y < 62; ++y)
        for (int x = 97; x < 103; ++x) {
            EXPECT_EQ(at(after, x, y), kNextFrame) << x << "," << y;
            EXPECT_NE(at(before, x, y), kNextFrame) << x << "," << y;
        }
    dd->SetCursorImage(nullptr);
}

TEST_F(SoftwareCursorTest, CursorThreadMovesThePointerOnlyWhenTheFrameIsLate)
{
    Screen()->FillRect(Rect(0, 0, kCursorScreenW, kCursorScreenH), Color(0, 128, 0), DrawMode::Normal);
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    const std::vector<uint32_t> clean = ReadPrimary();
    dd->SetCursorImage(pointer.get());
    app->PublishCursorView(); // what the main thread hands the cursor thread each step
    app->playing = true;
    app->demoMouseX = 70;
    app->demoMouseY = 40;
    Clock().Set(1000);
    app->nextDrawTime = 1000;
    int32_t drawnX = 0, drawnY = 0;

    // On time: only the position is handed on.
    Clock().Set(1000 + uint32_t(dd->msPerRefresh) + 5);
    app->CursorThreadStep(drawnX, drawnY);
    EXPECT_FALSE(dd->cursorDrawn);
    EXPECT_EQ(dd->pendingCursorX.load(), 70);
    EXPECT_EQ(ReadPrimary(), clean);

    // Late: the pointer is drawn on the primary, then moved.
    Clock().Advance(1);
    app->CursorThreadStep(drawnX, drawnY);
    ASSERT_TRUE(dd->cursorDrawn);
    ExpectPointerAt(clean, 70, 40, "late frame");
    app->demoMouseX = 72;
    app->CursorThreadStep(drawnX, drawnY);
    ExpectPointerAt(clean, 72, 40, "late frame moved");
    app->playing = false;
}

} // namespace
