// The display object: building the display windowed and full screen, its format
// and tables, refresh rates, the letterbox rules, failures by the facility,
// presenting and the Direct3D error text.
#include "DisplayFixture.h"

#include "framework/display/D3DInterface.h"
#include "framework/display/DirectXErrorName.h"

using namespace platform;

namespace {

// A windowed display cannot choose its own mode, so depth, shifts and widths all follow the
// desktop. The screen image is attached to the draw surface and counts as fully opaque.
TEST_F(DisplayTest, WindowedOn32BitDesktopTakesItsFormat)
{
    ASSERT_EQ(Open(64, 48, true), RESULT_OK);
    EXPECT_TRUE(dd->IsInitialised());
    EXPECT_EQ(dd->pixelDepth, 32);
    EXPECT_EQ(dd->redShift, 16);
    EXPECT_EQ(dd->redBits, 8);
    EXPECT_TRUE(RgbOrderFlag);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Screen()->width, 64);
    EXPECT_EQ(Screen()->height, 48);
    EXPECT_TRUE(Screen()->surfaceGiven);
    EXPECT_FALSE(Screen()->hasAlpha);
    EXPECT_FALSE(Screen()->hasTransparency);
    EXPECT_EQ(dd->presentationRect, Rect(0, 0, 64, 48));
    EXPECT_EQ(dd->refreshRate, 60);
    // Whole milliseconds, rounded down: 1000 / 60 = 16.67 gives 16.
    EXPECT_EQ(dd->msPerRefresh, 16);
    EXPECT_NE(dd->oldCursorImage, nullptr);
    // The default width of the cursor area, since this test sets none before opening.
    EXPECT_EQ(dd->oldCursorImage->width, 256);
}

TEST_F(DisplayTest, Rgb565DisplayGivesItsWidthsShiftsAndTables)
{
    Facility().SetDesktopFormat(DisplayPixelFormat::Rgb565());
    ASSERT_EQ(Open(32, 16, true), RESULT_OK);
    EXPECT_EQ(dd->pixelDepth, 16);
    EXPECT_EQ((std::vector<int> { dd->redBits, dd->greenBits, dd->blueBits }), (std::vector<int> { 5, 6, 5 }));
    EXPECT_EQ((std::vector<int> { dd->redShift, dd->greenShift, dd->blueShift }), (std::vector<int> { 11, 5, 0 }));
    // A clamp table is indexed by the sum of two channel values. For 5 bits the largest sum is 31
    // + 31 = 62, hence 63 entries; for 6 bits it is 126, hence 127.
    EXPECT_EQ(dd->redClamp.size(), 63u);
    EXPECT_EQ(dd->greenClamp.size(), 127u);
    EXPECT_EQ(dd->blueClamp.size(), 63u);
    // The sum 40 exceeds the 5-bit maximum and is held at 31, while in the 6-bit green table it is
    // still in range and stays 40.
    EXPECT_EQ(dd->redClamp[40], 31);
    EXPECT_EQ(dd->greenClamp[40], 40);
    EXPECT_EQ(dd->redTable[0], 0);
    // The tables scale an 8-bit value to the channel's range instead of shifting it: 128 * 31 /
    // 255 = 15.56, rounded down to 15, and 15 << 11 = 0x7800. A plain shift by three would have
    // given 16 and 0x8000.
    EXPECT_EQ(dd->redTable[128], 0x7800);
    EXPECT_EQ(dd->redTable[255], 0xF800);
}

TEST_F(DisplayTest, FullScreenTakesTheAskedModeInEitherDepth)
{
    struct Case {
        int depth;
        DisplayPixelFormat sixteen;
        int greenMask;
    };
    // Both 16-bit formats report a depth of 16, so the green mask is what tells them apart: six
    // bits at 0x07E0 or five at 0x03E0.
    for (Case c : { Case { 32, DisplayPixelFormat::Rgb565(), 0xFF00 },
             Case { 16, DisplayPixelFormat::Rgb565(), 0x07E0 }, Case { 16, DisplayPixelFormat::Rgb555(), 0x03E0 } }) {
        Facility().SetSixteenBitFormat(c.sixteen);
        ASSERT_EQ(Open(40, 30, false, c.depth), RESULT_OK) << c.depth;
        EXPECT_EQ(dd->pixelDepth, c.depth);
        EXPECT_EQ(dd->greenMask, c.greenMask);
        // Without 3-D the display mode is the draw size even on a wide desktop.
        EXPECT_FALSE(dd->letterbox);
        EXPECT_EQ(dd->displayWidth, 40);
        EXPECT_NE(dd->backBuffer, nullptr);
        app.reset();
    }
}

TEST_F(DisplayTest, DesktopOfOtherDepthsRefusesAWindowButNotFullScreen)
{
    for (DisplayPixelFormat format : { DisplayPixelFormat::Rgb24(), DisplayPixelFormat::Indexed8() }) {
        Facility().SetDesktopFormat(format);
        // A window has to live with the desktop's depth, and neither 24 nor 8 bits is supported.
        EXPECT_EQ(Open(32, 16, true), RESULT_INVALID_COLORDEPTH);
        EXPECT_TRUE(dd->errorText.empty()); // no error text for this result
        EXPECT_FALSE(dd->IsInitialised());
        // The display object exists after the failed Open but was never initialised, so presenting
        // must refuse rather than touch surfaces that were not made.
        EXPECT_FALSE(dd->PresentFrame(nullptr));
        app.reset();
        // Full screen sets a mode of its own, so the same desktop is no obstacle.
        EXPECT_EQ(Open(32, 16, false, 32), RESULT_OK);
        app.reset();
    }
    // A full-screen mode that is neither 16 nor 32 bits fails at the primary.
    EXPECT_EQ(Open(32, 16, false, 24), RESULT_SURFACE_FAIL);
    EXPECT_EQ(dd->errorText, "CreateSurface FullScreen Primary: DDERR_INVALIDPIXELFORMAT");
}

TEST_F(DisplayTest, FacilityFailuresGiveTheirResultsAndTexts)
{
    struct Case {
        DisplayOperation operation;
        DisplayCode code;
        bool windowed;
        DisplayResult result;
        const char* text;
    };
    // Each row breaks one step of the setup and gives the result and text expected from it. The
    // text names the step and the code. E_FAIL appears as DSERR_GENERIC because both names stand
    // for the same number and the lookup goes by number.
    const Case cases[] = {
        { DisplayOperation::CreateDevice, DDERR_NODIRECTDRAWHW, true, RESULT_DD_CREATE_FAIL,
            "DirectDrawCreateEx: DDERR_NODIRECTDRAWHW" },
        { DisplayOperation::SetCooperativeLevelExclusive, DDERR_EXCLUSIVEMODEALREADYSET, false, RESULT_EXCLUSIVE_FAIL,
            "SetCooperativeLevel FullScreen: DDERR_EXCLUSIVEMODEALREADYSET" },
        { DisplayOperation::SetDisplayMode, DDERR_UNSUPPORTEDMODE, false, RESULT_DISPCHANGE_FAIL,
            "SetDisplayMode FullScreen: DDERR_UNSUPPORTEDMODE" },
        { DisplayOperation::CreatePrimary, DDERR_OUTOFVIDEOMEMORY, false, RESULT_SURFACE_FAIL,
            "CreateSurface FullScreen Primary: DDERR_OUTOFVIDEOMEMORY" },
        { DisplayOperation::GetAttachedSurface, DDERR_NOTFOUND, false, RESULT_SURFACE_FAIL,
            "GetAttachedSurface: DDERR_NOTFOUND" },
        { DisplayOperation::CreatePrimary, E_FAIL, true, RESULT_SURFACE_FAIL,
            "CreateSurface Windowed Primary: DSERR_GENERIC" },
        { DisplayOperation::CreateSurface, E_OUTOFMEMORY, true, RESULT_SURFACE_FAIL,
            "CreateSurface Windowed DrawSurface: E_OUTOFMEMORY" },
        { DisplayOperation::CreateClipper, DDERR_INVALIDPARAMS, true, RESULT_FAIL,
            "CreateClipper Windowed: DDERR_INVALIDPARAMS" },
        { DisplayOperation::CreateClipper, DDERR_INVALIDPARAMS, false, RESULT_FAIL,
            "CreateClipper FullScreen: DDERR_INVALIDPARAMS" },
    };
    for (const Case& c : cases) {
        // Failures set without a count persist across displays, so the previous row's must be
        // cleared or it could strike first.
        Facility().ClearFailures();
        Facility().FailOperation(c.operation, c.code);
        EXPECT_EQ(Open(32, 16, c.windowed, 32), c.result) << c.text;
        EXPECT_EQ(dd->errorText, c.text);
        // The failed display is still there to be asked for its error text; it is discarded only
        // after these checks.
        EXPECT_FALSE(dd->IsInitialised());
        app.reset();
    }
    // A refused clipper window does not fail the display.
    Facility().ClearFailures();
    Facility().FailOperation(DisplayOperation::ClipperSetWindow, DDERR_INVALIDPARAMS);
    EXPECT_EQ(Open(32, 16, true), RESULT_OK);
}

TEST_F(DisplayTest, CursorAreaFailuresNameTheirArea)
{
    // The off-screen surfaces are made in order: draw surface, old and new cursor area.
    const char* texts[] = { "CreateSurface Windowed DrawSurface: DDERR_OUTOFVIDEOMEMORY",
        "CreateSurface OldCursorArea: DDERR_OUTOFVIDEOMEMORY", "CreateSurface NewCursorArea: DDERR_OUTOFVIDEOMEMORY" };
    // The last argument of FailOperation is the number of calls let through before the single
    // failure. With skip = 1 the draw surface is made and the old cursor area fails, so the texts
    // also pin the order of creation.
    for (int skip = 0; skip < 3; ++skip) {
        Facility().FailOperation(DisplayOperation::CreateSurface, DDERR_OUTOFVIDEOMEMORY, 1, skip);
        EXPECT_EQ(Open(32, 16, true), RESULT_SURFACE_FAIL);
        EXPECT_EQ(dd->errorText, texts[skip]);
        app.reset();
    }
}

TEST_F(DisplayTest, MonitorFrequencyIsClampedAndMarkedUnreliable)
{
    struct Case {
        uint32_t hertz;
        int rate, ms;
        bool unreliable;
    };
    // Rates are held between 60 and 100 Hz, and a reading outside that range is marked unreliable:
    // 0 and 59 become 60, 120 becomes 100. 75 passes unchanged and gives 1000 / 75 = 13.33, cut to
    // 13 ms. Exactly 60 is accepted as a true reading.
    for (Case c : { Case { 0, 60, 16, true }, Case { 59, 60, 16, true }, Case { 120, 100, 10, true },
             Case { 75, 75, 13, false }, Case { 60, 60, 16, false } }) {
        Facility().SetMonitorFrequency(c.hertz);
        ASSERT_EQ(Open(16, 16, true), RESULT_OK);
        EXPECT_EQ(dd->refreshRate, c.rate) << c.hertz;
        EXPECT_EQ(dd->msPerRefresh, c.ms) << c.hertz;
        EXPECT_EQ(app->refreshUnreliable, c.unreliable) << c.hertz;
        app.reset();
    }
}

TEST_F(DisplayTest, FullScreenWith3DLetterboxesOnAWideDesktop)
{
    headless->HeadlessWindows().SetDesktopSize(1920, 1080);
    // No count is given, so Direct3D fails in both passes of the loop.
    Facility().FailOperation(DisplayOperation::Create3D, E_NOINTERFACE);
    for (bool widen : { false, true }) {
        // The application is made without Open, because widenToDisplay and is3D must be set before
        // InitDisplay decides the geometry.
        MakeDisplayApp(1024, 768);
        app->widenToDisplay = widen;
        dd->is3D = true;
        window = MakeWindow(false);
        // Direct3D cannot be made here, so the display ends in the 3-D failure
        // after its geometry was decided.
        EXPECT_EQ(dd->InitDisplay(window, false), RESULT_3D_FAIL);
        // A match searched for at position 0 alone, that is, a test that the text starts with
        // these words; what follows depends on the facility.
        EXPECT_EQ(dd->errorText.rfind("3D init error: ", 0), 0u);
        EXPECT_TRUE(dd->letterbox);
        EXPECT_EQ(dd->displayWidth, 1920);
        EXPECT_EQ(dd->displayHeight, 1080);
        if (widen) {
            // Widening keeps the draw height of 768 and takes the desktop's proportions: 768 *
            // 1920 / 1080 = 1365.33, cut to 1365. The picture then fills the whole desktop.
            EXPECT_EQ(dd->drawWidth, 1365);
            EXPECT_EQ(dd->presentationRect, Rect(0, 0, 1920, 1080));
        } else {
            EXPECT_EQ(dd->drawWidth, 1024);
            // Without widening, the 4:3 picture is scaled to the full height: 1024 * 1080 / 768 =
            // 1440 wide. The remaining 480 columns are split into two bars, so the picture starts
            // at x = 240.
            EXPECT_EQ(dd->presentationRect, Rect(240, 0, 1440, 1080));
        }
        app.reset();
    }
}

TEST_F(DisplayTest, ResultCodeNames)
{
    EXPECT_STREQ(DDInterface::ResultCodeName(0), "RESULT_OK");
    EXPECT_STREQ(DDInterface::ResultCodeName(6), "RESULT_INVALID_COLORDEPTH");
    // Numbers on either side of the named codes must give a fallback name.
    EXPECT_STREQ(DDInterface::ResultCodeName(7), "RESULT_UNKNOWN");
    EXPECT_STREQ(DDInterface::ResultCodeName(-1), "RESULT_UNKNOWN");
}

TEST_F(DisplayTest, PresentShowsTheDrawBufferInTheWindow)
{
    MakeDisplayApp(8, 4);
    // Without a successful InitDisplay there is nothing to present, and the call reports it by its
    // return value.
    EXPECT_FALSE(dd->PresentFrame(nullptr)); // before any successful initialisation
    window = MakeWindow(true);
    ASSERT_EQ(dd->InitDisplay(window, true), RESULT_OK);
    SetRawPixel(Screen(), 0, 0, 0x00123456);
    SetRawPixel(Screen(), 7, 3, 0x00ABCDEF);
    int before = Facility().FrameCount();
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    // Checks that frames were added without fixing how many one present may produce.
    EXPECT_GT(Facility().FrameCount(), before);
    const HeadlessFrame& frame = Facility().LastFrame();
    ASSERT_EQ(frame.width, 8);
    ASSERT_EQ(frame.height, 4);
    EXPECT_EQ(frame.window, window);
    EXPECT_EQ(frame.Raw(0, 0), 0x00123456u);
    EXPECT_EQ(frame.Raw(7, 3), 0x00ABCDEFu);

    // A dirty rectangle copies only its part.
    SetRawPixel(Screen(), 0, 0, 0x00111111);
    SetRawPixel(Screen(), 5, 2, 0x00222222);
    // Covers columns 4 and 5 of row 2. Both pixels above were changed in the draw buffer, but only
    // (5, 2) lies inside, so the window must keep the earlier value at (0, 0).
    DisplayRect dirty(4, 2, 2, 1);
    ASSERT_TRUE(dd->PresentFrame(&dirty));
    EXPECT_EQ(Facility().LastFrame().Raw(0, 0), 0x00123456u);
    EXPECT_EQ(Facility().LastFrame().Raw(5, 2), 0x00222222u);

    // What a window showed is the last shown frame while the window lasts: a
    // window made after it shows nothing of it (the frame checks of a program's
    // first frames compared them with an earlier program's last one).
    std::vector<uint32_t> shown;
    int32_t width = 0, height = 0;
    EXPECT_TRUE(Facility().LastShownPixels(shown, width, height));
    // One word for each pixel of the 8 by 4 frame.
    EXPECT_EQ(shown.size(), 32u);
    platform::GetWindowSystem().DestroyWindow(window);
    window = MakeWindow(true);
    EXPECT_FALSE(Facility().LastShownPixels(shown, width, height));
}

TEST_F(DisplayTest, FullScreenPresentFlipsOrBlits)
{
    ASSERT_EQ(Open(6, 4, false, 16), RESULT_OK);
    SetRawPixel(Screen(), 2, 1, 0xF800);
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    EXPECT_TRUE(Facility().LastFrame().fullScreen);
    EXPECT_EQ(Facility().LastFrame().Raw(2, 1), 0xF800u);
    // The 5-bit red 31 widens to 31 << 3 = 0xF8 with the low bits zero, the same rule as for
    // reading an image back.
    EXPECT_EQ(Facility().LastFrame().Argb(2, 1), 0xFFF80000u);

    app->systemDialogActive = true; // a system dialog shows: blit instead of flipping
    SetRawPixel(Screen(), 3, 1, 0x001F);
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    EXPECT_EQ(Facility().LastFrame().Raw(3, 1), 0x001Fu);

    // Each of the two failures hits just one operation, so the error text also proves which route
    // the present took: Blt while the dialog shows, Flip once it is gone.
    Facility().FailOperation(DisplayOperation::Blt, DDERR_SURFACELOST, 1);
    EXPECT_FALSE(dd->PresentFrame(nullptr));
    EXPECT_EQ(dd->errorText, "Redraw FullScreen Blt: DDERR_SURFACELOST");
    app->systemDialogActive = false;
    Facility().FailOperation(DisplayOperation::Flip, DDERR_SURFACELOST, 1);
    EXPECT_FALSE(dd->PresentFrame(nullptr));
    EXPECT_EQ(dd->errorText, "Redraw FullScreen Flip: DDERR_SURFACELOST");
}

TEST_F(DisplayTest, DirectXErrorTextSurvivesSceneEndsUntilThePresentReadsIt)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    dd->is3D = true; // as if Direct3D drew this frame
    D3DErrorText = "DrawPrimitive: D3DERR_INVALIDVERTEXTYPE";
    // Ending a scene must not consume the text. An error from earlier in the frame would then go
    // unnoticed, and the present would report success.
    dd->d3dInterface->EndDraw(); // a mid-frame scene end (system-font text)
    EXPECT_FALSE(D3DErrorText.empty());
    // The present finds the text, fails, leaves 3-D mode and clears the text. The next present
    // therefore runs without Direct3D and succeeds, instead of failing again on the same error.
    EXPECT_FALSE(dd->PresentFrame(nullptr));
    EXPECT_FALSE(dd->is3D);
    EXPECT_TRUE(D3DErrorText.empty());
    EXPECT_TRUE(dd->PresentFrame(nullptr));
}

TEST_F(DisplayTest, RemovingTexturesTakesTheImageOutOfTheSetBeforeFreeing)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    {
        // The inner scope destroys the image while the application and its Direct3D object still
        // exist, as its destructor needs them to release the textures.
        MemoryImage image(app.get());
        dd->d3dInterface->AdoptTextures(&image, new TextureData);
        EXPECT_TRUE(dd->d3dInterface->HasTextures(&image));
        // Takes the image out of the set as well as freeing the data. An entry left behind would
        // point to an image that may no longer exist.
        image.ReleaseDisplayTextures();
        EXPECT_EQ(image.textureData, nullptr);
        EXPECT_FALSE(dd->d3dInterface->HasTextures(&image));
        // The image's destructor releases these through the application (the
        // leak checker sees it when it does not).
        dd->d3dInterface->AdoptTextures(&image, new TextureData);
    }
}

TEST_F(DisplayTest, VideoMegabytesSumWithoutWrapping)
{
    // 1024 * 768 * 4 bytes is exactly 3 MB, plus the 8 MB given.
    EXPECT_EQ(DisplayVideoMegabytes(1024, 768, 32, 8u << 20), 11u);
    // 1920 * 1080 * 4 bytes is 7.91 MB, which with 4096 MB is cut to 4103. The second amount alone
    // is 2^32 bytes, so a 32-bit sum would wrap round and lose it.
    EXPECT_EQ(DisplayVideoMegabytes(1920, 1080, 32, 4096ull << 20), 4103u);
    uint64_t total = 0, free = 0;
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    Facility().SetVideoMemory(6ull << 30);
    ASSERT_EQ(dd->device->GetAvailableVideoMemory(total, free), DD_OK);
    // 6 GB does not fit in 32 bits either, so the query has to carry 64-bit amounts throughout.
    EXPECT_EQ(total, 6ull << 30);
    // The open display's own surfaces already take up part of the memory.
    EXPECT_LT(free, total);
}

TEST_F(DisplayTest, VideoMemoryScreenImageFallsBackWhenTheCardIsFull)
{
    ASSERT_EQ(Open(16, 8, true), RESULT_OK);
    dd->CreateScreenImage(true);
    EXPECT_TRUE(dd->drawInVideoMemory);
    EXPECT_TRUE(Screen()->noReadBack);
    EXPECT_EQ(Screen()->GetPixels(), nullptr); // not read back from video memory
    // Drawing and presenting still work with the screen image in video memory; it is the reading
    // back through GetPixels that is refused.
    SetRawPixel(Screen(), 1, 1, 0x00FF00FF);
    ASSERT_TRUE(dd->PresentFrame(nullptr));
    EXPECT_EQ(Facility().LastFrame().Raw(1, 1), 0x00FF00FFu);

    app.reset();
    Facility().SetVideoMemory(1); // no room for anything in video memory
    Facility().SetDesktopFormat(DisplayPixelFormat::Rgb565());
    MakeDisplayApp(16, 8);
    window = MakeWindow(true);
    // Set before InitDisplay, so the attempt is made with drawing in video memory asked for.
    dd->drawInVideoMemory = true;
    // Even the primary lives in video memory, so nothing can be made.
    EXPECT_EQ(dd->InitDisplay(window, true), RESULT_SURFACE_FAIL);
}

TEST_F(DisplayTest, ReinitialisingLosesTheOldSurfaces)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    // The shared pointer keeps the old surface object alive past the second InitDisplay, so that
    // it can still be asked for its state.
    std::shared_ptr<DisplaySurface> old = dd->drawSurface;
    ASSERT_EQ(dd->InitDisplay(window, true), RESULT_OK);
    SurfaceDescription locked;
    // A holder of an old surface gets an error code, not access to freed memory, and the new
    // surface locks normally.
    EXPECT_EQ(old->Lock(LOCK_WAIT, locked), DDERR_SURFACELOST);
    EXPECT_EQ(dd->drawSurface->Lock(LOCK_WAIT, locked), DD_OK);
    dd->drawSurface->Unlock();
}

} // namespace

// A present of the changed part, with the pointer moving or not, windowed and in
// full screen (which otherwise flips), shows what a present of the whole frame
// shows.
TEST_F(DisplayTest, PartsPresentedShowWhatWholePresentsShow)
{
    // All four combinations are run, because the window and full screen present by different
    // routes and the pointer adds saving and restoring of what lies under it.
    for (bool windowed : { true, false })
        for (bool withPointer : { false, true }) {
            SCOPED_TRACE(std::string(windowed ? "windowed" : "full screen") + (withPointer ? " with a pointer" : ""));
            MakeDisplayApp(64, 48, windowed ? 32 : 16);
            // Set before InitDisplay, which makes the cursor area surfaces. 16 by 16 is large
            // enough for the 6 by 4 pointer.
            dd->cursorAreaWidth = 16;
            dd->cursorAreaHeight = 16;
            window = MakeWindow(windowed);
            ASSERT_EQ(dd->InitDisplay(window, windowed), RESULT_OK);
            auto pointer = std::make_unique<MemoryImage>(app.get());
            std::vector<uint32_t> pointerPixels(6 * 4, 0xFFFF00FF);
            pointer->SetPixels(pointerPixels.data(), 6, 4, true);
            if (withPointer)
                dd->SetCursorImage(pointer.get());
            // The fixed seed repeats the same parts and pointer moves on each run, so a failure
            // can be reproduced from the part number in its message.
            std::mt19937 random(3);
            Scramble(Screen(), random);
            dd->pendingCursorX = 5;
            dd->pendingCursorY = 5;
            // A whole present first, so that what is shown matches the draw buffer. The partial
            // presents that follow rely on everything outside their part being right already.
            ASSERT_TRUE(dd->PresentFrame(nullptr));
            // Keeps the random values within the format: 24 colour bits in the window, 16 bits in
            // full screen.
            const uint32_t mask = windowed ? 0xFFFFFFu : 0xFFFFu;
            for (int i = 0; i < 30; ++i) {
                // Starts at up to (59, 43) with sides of 1 to 8, so a part can reach past the 64
                // by 48 screen, for example to column 67. The pixel loops stop at the edge, but
                // the present receives the rectangle uncut and has to cope with it.
                DisplayRect part(int(random() % 60), int(random() % 44), 1 + int(random() % 8), 1 + int(random() % 8));
                for (int y = part.y; y < std::min(part.y + part.height, 48); ++y)
                    for (int x = part.x; x < std::min(part.x + part.width, 64); ++x)
                        SetRawPixel(Screen(), x, y, random() & mask);
                // The pointer moves on every third pass, often outside the changed part. The
                // present must then restore its old place and draw it at the new one, though
                // neither belongs to the part. It may also overhang the right or bottom edge.
                if (i % 3 == 0) {
                    dd->pendingCursorX = int(random() % 64);
                    dd->pendingCursorY = int(random() % 48);
                }
                ASSERT_TRUE(dd->PresentFrame(&part));
                // Copied by value, because the whole present on the next line replaces the last
                // frame.
                const std::vector<uint32_t> shown = Facility().LastFrame().pixels;
                // Nothing was changed since the partial present, so this one gives the reference:
                // a differing pixel is one the part failed to bring up to date.
                ASSERT_TRUE(dd->PresentFrame(nullptr));
                ASSERT_EQ(shown, Facility().LastFrame().pixels) << "after part " << i;
            }
            // The display was given a plain pointer to the image, so it is detached before the
            // image is destroyed, and the application goes last.
            dd->SetCursorImage(nullptr);
            pointer.reset();
            app.reset();
        }
}
