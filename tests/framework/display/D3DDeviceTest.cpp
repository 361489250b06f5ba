// The Direct3D side on the software 3-D device: piece sizes and grids, texel
// conversions, the hardware test with its cache and its verdict on faulty
// devices, and the drawing entries against the pixels the software path gives.
#include "DisplayFixture.h"

#include "framework/display/D3DInterface.h"
#include "framework/display/D3DTester.h"
#include "framework/display/DirectXErrorName.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/ProcessDevice3D.h"
#include "framework/platform/SoftwareDevice3D.h"
#include "framework/platform/sdl/GlDevice3D.h"
#include "tests/support/CannotRunHere.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace platform;

// Draws through D3DInterface and runs D3DTester on interchangeable devices, checking pixels and
// verdicts against values worked out here. `active` names the device in use: the software one at
// first, the OpenGL one after UseOpenGl, the pipe's proxy after UseServedDevice. That choice has
// to come before MakeInterface, which hands `active` to the interface together with a fresh
// target. The two Check bodies are shared, so the same expectations apply to whichever device was
// chosen. HardwareTest adds a settings store, through which one tester's result reaches the next.
class D3DDeviceTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(GetDisplaySystem().CreateDevice(display), DD_OK);
    }
    void TearDown() override
    {
        // The interface goes first because it was started on a raw pointer to the active device;
        // freeing the OpenGL device or the proxy before it would leave it pointing at nothing.
        d3d.reset();
        openGl.reset();
        EndServing();
        display.reset();
        DisplayTest::TearDown();
    }
    // The field flags tell which members of the description count, so a size without its flag
    // would not be asked for. An ASSERT cannot stand in a function that returns a value; a failure
    // here is recorded and the caller goes on.
    std::shared_ptr<DisplaySurface> Target(int width, int height)
    {
        SurfaceDescription d;
        d.fields = FIELD_CAPS | FIELD_WIDTH | FIELD_HEIGHT;
        d.caps = CAPS_OFFSCREENPLAIN | CAPS_3DDEVICE;
        d.width = width;
        d.height = height;
        std::shared_ptr<DisplaySurface> surface;
        EXPECT_EQ(display->CreateSurface(d, surface), DD_OK);
        return surface;
    }
    void MakeInterface(int width = 32, int height = 32)
    {
        target = Target(width, height);
        d3d = std::make_unique<D3DInterface>(nullptr);
        // Set before InitDevice, so that an error during the device's start reaches `runtimeError`
        // too.
        d3d->recordRuntimeError = [this](const std::string& text) { runtimeError = text; };
        // A failed ASSERT leaves this helper only, not the test that called it.
        ASSERT_TRUE(d3d->InitDevice(active, target));
    }
    // Reads one pixel of the target, which must lie within its size. Rows are `pitch` bytes apart,
    // which may be more than four bytes a pixel. The top byte is masked off, so comparisons are of
    // colour alone. Callers end their drawing with EndDraw before they read.
    uint32_t Pixel(int x, int y)
    {
        SurfaceDescription locked;
        EXPECT_EQ(target->Lock(LOCK_WAIT, locked), DD_OK);
        uint32_t p;
        std::memcpy(&p, static_cast<uint8_t*>(locked.pixels) + y * locked.pitch + x * 4, 4);
        target->Unlock();
        return p & 0xFFFFFF;
    }
    void ClearTarget(uint32_t argb)
    {
        // Goes straight to the device, past the interface, so the target has to be set here first.
        active->SetRenderTarget(target);
        active->Clear(argb);
    }
    // Draws with the OpenGL device from here on; false (and the reason said)
    // where there is no display or no OpenGL with off-screen frame buffers.
    bool UseOpenGl()
    {
        // This reason stands when DISPLAY is unset, as the device is not even tried then.
        std::string why = "no display";
        if (std::getenv("DISPLAY"))
            openGl = GlDevice3D::Create(why);
        if (!openGl) {
            testsupport::CannotRunHere("OpenGL device", why);
            return false;
        }
        active = openGl.get();
        return true;
    }
    // Draws from here on through a device that forwards every call down a pipe
    // to a server drawing with the software device (on a thread of its own and a
    // display device of its own, as another process would).
    void UseServedDevice(Device3D* served = nullptr, const std::string& why = "")
    {
        // Lets a test call this repeatedly, once for each of its cases: assigning to a std::thread
        // that is still joinable ends the program.
        EndServing();
        // A socket pair carries both directions, so each side passes its one descriptor as both
        // input and output: ends[0] is the proxy's, ends[1] the server's.
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        ASSERT_EQ(GetDisplaySystem().CreateDevice(serverDisplay), DD_OK);
        Device3D* drawing = served ? served : &device;
        // A reason given means a server that has no device: it gets a null one and only the reason
        // to report.
        if (!why.empty())
            drawing = nullptr;
        // The descriptor, the device pointer and the reason are captured by value, since this
        // function's locals are gone while the thread still runs. The display device is reached
        // through `this` and so must outlive the thread.
        server = std::thread([this, end = ends[1], drawing, why] {
            ServeDevice3D(end, end, drawing, why, *serverDisplay);
            close(end);
        });
        std::string reason;
        proxy = ProcessDevice3D::Connect(ends[0], ends[0], -1, reason);
        // Kept for the tests to print or compare. When no proxy came back, `active` stays on the
        // device it had.
        connectWhy = reason;
        if (proxy)
            active = proxy.get();
    }
    // The order matters: joining before the proxy is gone would wait for a server that still waits
    // for requests, and the server's display device may go only once its thread has ended. With
    // nothing served this does no harm, as no thread is joinable then.
    void EndServing()
    {
        proxy.reset(); // its pipe closes: the server returns
        if (server.joinable())
            server.join();
        serverDisplay.reset();
    }
    void CheckDrawingEntries();
    void CheckFillsAndLines();

    std::unique_ptr<DisplayDevice> display;
    SoftwareDevice3D device;
    std::unique_ptr<GlDevice3D> openGl;
    std::unique_ptr<ProcessDevice3D> proxy;
    std::unique_ptr<DisplayDevice> serverDisplay;
    std::thread server;
    std::string connectWhy;
    // Owns nothing: it points at `device`, `openGl` or `proxy`.
    Device3D* active = &device;
    std::shared_ptr<DisplaySurface> target;
    std::unique_ptr<D3DInterface> d3d;
    std::string runtimeError;
};

TEST_F(D3DDeviceTest, PieceSizesLeaveLittleUnfilled)
{
    MakeInterface();
    struct Case {
        int in;
        // The expected sizes weigh unfilled texels against more pieces: 200 takes a 256 and wastes
        // 56, while 300 takes a 256 and leaves 44 for a further piece instead of wasting 212 of a
        // 512. 640 is exactly 512 + 128 and 768 exactly 512 + 256. 3000 goes no higher than 1024.
        int out;
    } cases[] = { { 300, 256 }, { 100, 128 }, { 200, 256 }, { 180, 128 }, { 640, 512 }, { 700, 128 }, { 768, 512 },
        { 800, 256 }, { 1024, 1024 }, { 3000, 1024 } };
    for (const Case& c : cases) {
        // Width and height are passed in and changed in place, so each case starts from its own
        // copies.
        int w = c.in, h = c.in;
        d3d->ChoosePieceSize(w, h, false, 0);
        EXPECT_EQ(w, c.out) << c.in;
        EXPECT_EQ(h, c.out) << c.in;
    }
    int w = 5, h = 5;
    // The flag overrides the choice by size: even 5 by 5 gets a piece of 64.
    d3d->ChoosePieceSize(w, h, false, TEXFLAG_PIECES64);
    EXPECT_EQ(w, 64);
    // With a ratio of 1 only square pieces are allowed, so the short side of 256 by 32 is raised
    // to 256 and the long one is not cut.
    d3d->maxAspectRatio = 1;
    w = 256, h = 32;
    d3d->ChoosePieceSize(w, h, true, 0);
    EXPECT_EQ(h, 256);
}

TEST_F(D3DDeviceTest, GridOfA300By100ImageRepeatsItsLastColumnAndRow)
{
    MakeInterface();
    MemoryImage image(app.get());
    image.SetSize(300, 100);
    uint32_t* pixels = image.GetPixels();
    // The factor makes neighbouring pixels differ, so a repeated column or row is told from its
    // neighbours. The product grows to 237562081, past 24 bits, but the OR holds alpha at 255,
    // which the opaque format expected below relies on.
    for (int i = 0; i < 300 * 100; ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 7919);
    // The interface goes by this count, not by the pixels: without raising it after a write, a
    // texture already made would pass for current.
    ++image.changeCount;
    ASSERT_TRUE(d3d->BeginDraw());
    ASSERT_TRUE(d3d->PrepareImageTexture(&image));
    auto* data = static_cast<TextureData*>(image.textureData);
    // 300 columns become a piece of 256 and one of 64 for the remaining 44; 100 rows fit one piece
    // of 128.
    ASSERT_EQ(data->pieces.size(), 2u);
    EXPECT_EQ(data->pieces[0].width, 256);
    EXPECT_EQ(data->pieces[0].height, 128);
    EXPECT_EQ(data->pieces[1].width, 64);
    EXPECT_EQ(data->pieces[1].height, 128);
    // The scales are the image's size in units of the first piece: 300 / 256 = 1.171875 and 100 /
    // 128 = 0.78125.
    EXPECT_FLOAT_EQ(data->uScale, 1.171875f);
    EXPECT_FLOAT_EQ(data->vScale, 0.78125f);
    EXPECT_EQ(data->format, TEXFMT_R5G6B5); // opaque
    // The device keeps the texels in this process: they count in the image's
    // ledger beside its pixels (two 5-6-5 pieces of 256 x 128 and 64 x 128).
    constexpr uint64_t kTexelBytes = (256 * 128 + 64 * 128) * 2;
    // The two pieces hold 32768 + 8192 texels of two bytes, 81920 bytes in all.
    EXPECT_EQ(image.kept.Bytes(), image.pixels.Bytes() + kTexelBytes);
    void* texels;
    int32_t pitch;
    ASSERT_EQ(data->pieces[1].surface->Lock(0, texels, pitch), DD_OK);
    auto texel = [&](int x, int y) {
        uint16_t t;
        std::memcpy(&t, static_cast<uint8_t*>(texels) + y * pitch + x * 2, 2);
        return t;
    };
    // The second piece starts at image column 256, so its column 43 holds the last one, 299, and
    // column 44 is the first beyond the image. Likewise row 99 is the last and row 100 the first
    // beyond. Linear filtering at the image's edge can reach these texels, so they repeat the
    // edge.
    EXPECT_EQ(texel(44, 10), texel(43, 10));
    EXPECT_EQ(texel(20, 100), texel(20, 99));
    data->pieces[1].surface->Unlock();

    // A changed pixel re-uploads into the same surfaces; read-back gives the
    // pixels as 5-6-5 holds them.
    Texture3D* firstSurface = data->pieces[0].surface.get();
    pixels[0] = 0xFF12F456;
    ++image.changeCount;
    ASSERT_TRUE(d3d->PrepareImageTexture(&image));
    EXPECT_EQ(data->pieces[0].surface.get(), firstSurface);
    ASSERT_TRUE(d3d->ReadBackTextures(&image));
    // Red 0x12 keeps five bits and comes back as 0x10, green 0xF4 fits its six bits, blue 0x56
    // keeps five and becomes 0x50; alpha returns as 255.
    EXPECT_EQ(image.GetPixels()[0], 0xFF10F450u);
    ++image.changeCount;
    EXPECT_FALSE(d3d->ReadBackTextures(&image)); // stale
    // Neither the upload into the same surfaces nor the refused read-back may count the texels a
    // second time.
    EXPECT_EQ(image.kept.Bytes(), image.pixels.Bytes() + kTexelBytes);
    d3d->RemoveImageTextures(&image);
    EXPECT_EQ(image.textureData, nullptr);
    EXPECT_FALSE(d3d->HasTextures(&image));
    EXPECT_EQ(image.kept.Bytes(), image.pixels.Bytes());
}

TEST(TexelConversions, TruncateAndRoundTripOnTheKeptBits)
{
    // Each channel keeps its upper four bits: 80, FF, 7F, 10 give 8, F, 7, 1. On the way back the
    // lower bits are zero, so 0xFF returns as 0xF0.
    EXPECT_EQ(ToTexelA4R4G4B4(0x80FF7F10u), 0x8F71u);
    EXPECT_EQ(FromTexelA4R4G4B4(0x8F71u), 0x80F07010u);
    // Alpha is dropped, red FF becomes 31, green 7F becomes 31 of 63 and blue 0F becomes 1: 0xF800
    // + 0x03E0 + 1 = 0xFBE1. Back again, alpha is 255 and the lost low bits are zero.
    EXPECT_EQ(ToTexelR5G6B5(0x12FF7F0Fu), 0xFBE1u);
    EXPECT_EQ(FromTexelR5G6B5(0xFBE1u), 0xFFF87C08u);
    for (uint32_t t : { 0u, 0x1234u, 0xFFFFu, 0xA5A5u }) {
        EXPECT_EQ(ToTexelA4R4G4B4(FromTexelA4R4G4B4(t)), t);
        EXPECT_EQ(ToTexelR5G6B5(FromTexelR5G6B5(t)), t);
    }
}

TEST_F(D3DDeviceTest, TextureFormatFollowsAlphaFlagsAndDevice)
{
    MakeInterface();
    MemoryImage image(app.get());
    image.SetSize(4, 4);
    image.GetPixels();
    image.ForceAlphaFlags(false, false);
    EXPECT_EQ(d3d->ChooseTextureFormat(&image), TEXFMT_R5G6B5);
    // An opaque image that may not use 5-6-5 goes to full 8-8-8-8, and to 4-4-4-4 only when the
    // second flag asks for it.
    image.textureFlags = TEXFLAG_NO_R5G6B5;
    EXPECT_EQ(d3d->ChooseTextureFormat(&image), TEXFMT_A8R8G8B8);
    image.textureFlags = TEXFLAG_NO_R5G6B5 | TEXFLAG_PREFER_A4R4G4B4;
    EXPECT_EQ(d3d->ChooseTextureFormat(&image), TEXFMT_A4R4G4B4);
    image.textureFlags = 0;
    image.ForceAlphaFlags(false, true);
    // Takes 8-8-8-8 away from the device's formats. Of the two left only 4-4-4-4 can carry the
    // alpha the image now has.
    d3d->textureFormats = TEXFMT_A4R4G4B4 | TEXFMT_R5G6B5;
    EXPECT_EQ(d3d->ChooseTextureFormat(&image), TEXFMT_A4R4G4B4);
}

// A device made anew starts on an opaque black target with point filtering,
// whatever the target held and whatever filter was set before.
TEST_F(D3DDeviceTest, DeviceCreationClearsTheTargetAndResetsTheFilter)
{
    MakeInterface(8, 4);
    ClearTarget(0xFFFFFFFF);
    ASSERT_TRUE(d3d->BeginDraw());
    d3d->SetLinearFilter(true);
    d3d->EndDraw();
    // Proves the target was white before the device is made anew, so that the black found below
    // comes from InitDevice.
    EXPECT_EQ(Pixel(7, 3), 0xFFFFFFu);
    ASSERT_TRUE(d3d->InitDevice(active, target));
    EXPECT_FALSE(d3d->linearFilter);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
}

TEST_F(D3DDeviceTest, FailedDrawIsRecordedWithItsOperation)
{
    MakeInterface();
    MemoryImage image(app.get());
    image.SetSize(4, 4);
    std::fill(image.GetPixels(), image.GetPixels() + 16, 0xFFFFFFFFu);
    device.faults.failDraws = D3DERR_SCENE_BEGIN_FAILED;
    d3d->DrawImage(&image, 0, 0, Rect(0, 0, 4, 4), Color(255, 255, 255), DrawMode::Normal, false);
    // The callback's text and the global D3DErrorText are to be the same: the operation, then the
    // error's name.
    EXPECT_EQ(runtimeError, "DrawPrimitive (Tri) 1: " + DirectXErrorName(D3DERR_SCENE_BEGIN_FAILED));
    EXPECT_EQ(D3DErrorText, runtimeError);
    d3d->EndDraw();
    d3d->EndDraw(); // ends the scene once
    // The second EndDraw finds no open scene and must not record an error for it; nor does the
    // failed draw's text outlast the scene.
    EXPECT_TRUE(D3DErrorText.empty());
    d3d->RemoveImageTextures(&image);
}

// The device draws what the software display path draws: each case puts a small
// image over a grey background and checks every pixel against integer
// arithmetic (source over or added to the destination).
void D3DDeviceTest::CheckDrawingEntries()
{
    struct Case {
        const char* name;
        DrawMode mode;
        uint32_t color; // ARGB of the drawing colour
        int kind; // 0 plain, 1 mirrored, 2 stretched x2, 3 matrix translate
    } cases[] = {
        { "plain", DrawMode::Normal, 0xFFFFFFFF, 0 },
        { "tinted", DrawMode::Normal, 0x80FF8040, 0 },
        { "additive", DrawMode::Additive, 0xFFFFFFFF, 0 },
        { "mirrored", DrawMode::Normal, 0xFFFFFFFF, 1 },
        { "stretched", DrawMode::Normal, 0xFFFFFFFF, 2 },
        { "clipped", DrawMode::Normal, 0xFFFFFFFF, 3 },
    };
    MakeInterface(32, 32);
    MemoryImage image(app.get());
    image.SetSize(5, 3);
    uint32_t* pixels = image.GetPixels();
    // Alpha climbs in steps of 17 from 0 to 238, so the one image holds a wholly transparent
    // pixel, many half-clear ones and a nearly opaque one.
    for (int i = 0; i < 15; ++i)
        pixels[i] = (static_cast<uint32_t>(i * 17) << 24) | static_cast<uint32_t>(0x102030 * (i + 1) & 0xFFFFFF);
    ++image.changeCount;
    const uint32_t grey = 0x404040;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTarget(0xFF000000u | grey);
        Color color = Color(static_cast<int>((c.color >> 16) & 255), static_cast<int>((c.color >> 8) & 255),
            static_cast<int>(c.color & 255), static_cast<int>(c.color >> 24));
        Rect all(0, 0, 5, 3);
        int scale = c.kind == 2 ? 2 : 1;
        switch (c.kind) {
        case 0:
            d3d->DrawImage(&image, 4, 6, all, color, c.mode, false);
            break;
        case 1:
            d3d->DrawImageMirrored(&image, 4, 6, all, color, c.mode);
            break;
        case 2:
            d3d->DrawImageStretched(&image, Rect(4, 6, 10, 6), all, Rect(0, 0, 32, 32), color, c.mode, true, false);
            break;
        case 3:
            // The clip cuts the image's first column.
            d3d->DrawImageClippedF(&image, 4, 6, all, Rect(5, 0, 27, 32), color, c.mode);
            break;
        }
        d3d->EndDraw();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                int sx = (x - 4) / scale, sy = (y - 6) / scale;
                // Mirrored, target column 4 shows image column 4 and target column 8 shows column
                // 0.
                if (c.kind == 1)
                    sx = 4 - (x - 4);
                uint32_t expected = grey;
                // The tests on x and y themselves are needed beside those on sx and sy: integer
                // division rounds toward zero, so at scale 2 target column 3 gives (3 - 4) / 2 = 0
                // and would pass for the image's first column.
                bool inside = x >= 4 && y >= 6 && sx >= 0 && sx < 5 && sy >= 0 && sy < 3 && x - 4 < 5 * scale
                    && y - 6 < 3 * scale && !(c.kind == 3 && x < 5);
                if (inside) {
                    uint32_t s = pixels[sy * 5 + sx];
                    // The pixel's alpha times the colour's, rounded to nearest; the channels below
                    // are truncated instead.
                    int32_t a = static_cast<int32_t>(((s >> 24) * (c.color >> 24) + 127) / 255);
                    expected = 0;
                    for (int shift = 0; shift < 24; shift += 8) {
                        int32_t src = static_cast<int32_t>(((s >> shift) & 255) * ((c.color >> shift) & 255) / 255);
                        int32_t dst = static_cast<int32_t>((grey >> shift) & 255);
                        // For the last image pixel drawn plain, alpha is 238 and blue 208: over
                        // grey 64 that gives (208 * 238 + 64 * 17) / 255 = 198. Added instead, 64
                        // + 194 = 258 is held at 255; without the limit it would spill into the
                        // next channel.
                        int32_t out = c.mode == DrawMode::Normal ? (src * a + dst * (255 - a)) / 255
                                                                 : std::min(255, dst + src * a / 255);
                        expected |= static_cast<uint32_t>(out) << shift;
                    }
                }
                // Allows for devices that round their blending otherwise than these truncating
                // divisions do.
                EXPECT_LE(ColorDistanceSquared(Pixel(x, y), expected), 12) << x << "," << y;
            }
    }
    // The image is local and ends before the interface does, so its textures are taken off it
    // here.
    d3d->RemoveImageTextures(&image);
}

TEST_F(D3DDeviceTest, DrawingEntriesMatchTheSoftwarePath)
{
    CheckDrawingEntries();
}

TEST_F(D3DDeviceTest, ServedDeviceDrawsWhatTheDeviceItServesDraws)
{
    UseServedDevice();
    ASSERT_TRUE(proxy) << connectWhy;
    EXPECT_EQ(proxy->Identity().description, device.Identity().description);
    EXPECT_EQ(proxy->Identity().guid, device.Identity().guid);
    EXPECT_EQ(proxy->Caps().textureFormats, device.Caps().textureFormats);
    // Both bodies run over one connection; the second makes a new interface and target on the same
    // proxy.
    CheckDrawingEntries();
    CheckFillsAndLines();
}

TEST_F(D3DDeviceTest, OpenGlDrawingEntriesMatchTheSoftwarePath)
{
    if (!UseOpenGl())
        return;
    CheckDrawingEntries();
}

// Checks pixels just inside and just outside each shape. The rectangle at 2,3 of size 4 by 2
// covers columns 2 to 5 and rows 3 to 4, its far edges excluded, whereas the line from 1 to 6
// includes both its ends.
void D3DDeviceTest::CheckFillsAndLines()
{
    MakeInterface(16, 16);
    ClearTarget(0xFF000000u);
    d3d->FillRect(Rect(2, 3, 4, 2), Color(255, 0, 0), DrawMode::Normal);
    d3d->DrawLine(Color(0, 255, 0), DrawMode::Normal, 1, 10, 6, 10);
    PolygonVertex triangle[3] = { { 10, 0 }, { 16, 0 }, { 16, 6 } };
    // In row 1 the triangle reaches from column 11 to its right edge at 16, so pixels 13 and 14
    // both lie in it; only the clip's right side at 14 keeps the second one dark.
    Rect clip(0, 0, 14, 16);
    d3d->FillPolygon(Color(0, 0, 255), triangle, 3, &clip, DrawMode::Normal, 0, 0);
    d3d->EndDraw();
    EXPECT_EQ(Pixel(2, 3), 0xFF0000u);
    EXPECT_EQ(Pixel(5, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(6, 4), 0u);
    EXPECT_EQ(Pixel(2, 5), 0u);
    for (int x = 1; x <= 6; ++x)
        EXPECT_EQ(Pixel(x, 10), 0x00FF00u) << x;
    EXPECT_EQ(Pixel(7, 10), 0u);
    EXPECT_EQ(Pixel(13, 1), 0x0000FFu);
    EXPECT_EQ(Pixel(14, 1), 0u); // clipped
}

TEST_F(D3DDeviceTest, FillsAndLinesCoverTheirPixels)
{
    CheckFillsAndLines();
}

TEST_F(D3DDeviceTest, OpenGlFillsAndLinesCoverTheirPixels)
{
    if (!UseOpenGl())
        return;
    CheckFillsAndLines();
}

// Triangles of every slant, slivers among them, cover the pixels whose centres
// lie inside them and those on a top or a left edge, however the device bounds
// a row's pixels. Corners on a quarter-pixel grid keep the device's arithmetic
// exact, so every pixel is checked against edge functions in integers.
TEST_F(D3DDeviceTest, TrianglesCoverThePixelCentresInsideThem)
{
    constexpr int kWidth = 40, kHeight = 30;
    target = Target(kWidth, kHeight);
    ASSERT_EQ(device.SetRenderTarget(target), DD_OK);
    ASSERT_EQ(device.SetTexture(0, nullptr), DD_OK);
    // A fixed seed draws the same triangles in every run, so a round named in a failure can be
    // repeated.
    std::mt19937 random(11);
    // Quarter pixels from -5 to 45 across and -5 to 35 down.
    auto quarter = [&](int cells) { return static_cast<int64_t>(random() % uint32_t(cells * 4)) - 20; };
    int wrong = 0, covered = 0;
    for (int round = 0; round < 400; ++round) {
        int64_t corner[3][2];
        for (auto& c : corner) {
            c[0] = quarter(kWidth + 10);
            c[1] = quarter(kHeight + 10);
        }
        // Flat and upright edges, and slivers a quarter pixel thin.
        if (round % 4 == 1)
            corner[1][1] = corner[0][1];
        if (round % 4 == 2)
            corner[2][0] = corner[1][0];
        // One edge runs a quarter pixel across and 30 pixels down.
        if (round % 8 == 3) {
            corner[1][0] = corner[0][0] + 1;
            corner[1][1] = corner[0][1] + 4 * 30;
        }
        Vertex3D v[3];
        for (int i = 0; i < 3; ++i) {
            v[i].x = static_cast<float>(corner[i][0]) / 4;
            v[i].y = static_cast<float>(corner[i][1]) / 4;
            v[i].diffuse = 0xFFFFFFFFu;
        }
        ASSERT_EQ(device.Clear(0xFF000000u), DD_OK);
        ASSERT_EQ(device.BeginScene(), DD_OK);
        ASSERT_EQ(device.DrawPrimitive(PRIM3D_TRIANGLELIST, v, 3), DD_OK);
        ASSERT_EQ(device.EndScene(), DD_OK);
        // Twice the signed area, in quarter-pixel units. Its sign tells which way round the
        // corners go; multiplying by it below lets one test serve both windings. Corners on one
        // line give 0 and must draw nothing.
        const int64_t area = (corner[1][0] - corner[0][0]) * (corner[2][1] - corner[0][1])
            - (corner[1][1] - corner[0][1]) * (corner[2][0] - corner[0][0]);
        const int64_t sign = area > 0 ? 1 : -1;
        auto inside = [&](int64_t px, int64_t py) {
            if (area == 0)
                return false;
            for (int i = 0; i < 3; ++i) {
                const int64_t* p = corner[(i + 1) % 3];
                const int64_t* q = corner[(i + 2) % 3];
                int64_t w = ((q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0])) * sign;
                int64_t dx = (q[0] - p[0]) * sign, dy = (q[1] - p[1]) * sign;
                // Decides pixels exactly on an edge, so that two triangles sharing it draw them
                // once. For corners (0,0), (4,0), (4,4) in quarter pixels, the edge back to the
                // first corner has dy = -4 and is a left edge, the one along the top has dy = 0
                // and dx = 4, and both are owned. The upright right edge has dy = 4 and is not:
                // pixel 0,0 is drawn and pixel 1,0 is left out.
                bool ownsEdge = dy < 0 || (dy == 0 && dx > 0);
                if (w < 0 || (w == 0 && !ownsEdge))
                    return false;
            }
            return true;
        };
        SurfaceDescription locked;
        ASSERT_EQ(target->Lock(LOCK_WAIT, locked), DD_OK);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, static_cast<uint8_t*>(locked.pixels) + y * locked.pitch + x * 4, 4);
                const bool drawn = (pixel & 0xFFFFFF) == 0xFFFFFF;
                covered += drawn;
                // A pixel's centre is at its whole-number coordinates, hence 4 * x in quarter
                // pixels. Each mismatch is counted, but only the first five are written out.
                if (drawn != inside(4 * x, 4 * y) && ++wrong <= 5)
                    ADD_FAILURE() << "round " << round << " pixel " << x << "," << y << " drawn " << drawn;
            }
        target->Unlock();
    }
    EXPECT_EQ(wrong, 0);
    // Asks for more than 100 drawn pixels a triangle on average; a device that drew nothing could
    // otherwise agree with triangles lying off the target.
    EXPECT_GT(covered, 400 * 100); // the triangles were mostly on the target
}

TEST(D3DClipping, PolygonClipEmitsCrossingsAndKeepsInside)
{
    D3DVertex a, b, c;
    a.x = -2, a.y = 0, a.diffuse = 0xFF000000u;
    b.x = 2, b.y = 0, b.diffuse = 0xFF0000FFu;
    c.x = 2, c.y = 4, c.diffuse = 0xFF0000FFu;
    D3DVertexList out = ClipPolygonMin({ a, b, c }, 0, 0);
    // Keeping x from 0 up cuts off `a` and puts two crossings in its place, beside `b` and `c`.
    // Both crossings lie halfway between x = -2 and x = 2, so blue is 255 / 2, truncated to 0x7F.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_FLOAT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].diffuse & 0xFF, 0x7Fu); // interpolated, truncated
    EXPECT_TRUE(ClipPolygonMax({ a, b, c }, 0, -3).empty());
    EXPECT_TRUE(ClipPolygonMin({ a }, 0, 0).empty());
}

class HardwareTest : public D3DDeviceTest {
protected:
    // Testers run this way share one store, so a later one in the same test can find the result of
    // an earlier one.
    void Run(D3DTester& tester) { tester.RunTest(display.get(), &device, &settings, "Reefcast"); }
    MemorySettingsStore settings;
};

TEST_F(HardwareTest, PassesCachesAndReadsBack)
{
    D3DTester tester;
    Run(tester);
    EXPECT_EQ(tester.failureReason, "");
    EXPECT_EQ(tester.warning, "");
    EXPECT_TRUE(tester.freshResult);
    SettingValue value;
    ASSERT_TRUE(settings.QueryValue("Reefcast\\Test3D", "Version", value));

    int32_t draws = device.drawCalls;
    // A new tester has no result of its own, so what it reports can come only from the store.
    D3DTester again;
    Run(again);
    EXPECT_EQ(again.failureReason, "");
    EXPECT_FALSE(again.freshResult);
    EXPECT_EQ(device.drawCalls, draws); // nothing rendered the second time

    // Another memory requirement makes the cache stale.
    D3DTester changed;
    changed.SetVideoMemoryLimits(6, 15);
    Run(changed);
    EXPECT_TRUE(changed.freshResult);
    EXPECT_GT(device.drawCalls, draws);
}

// The test's key and its six values are one change to the store: on a first
// start the settings file is written once for them, not seven times.
TEST_F(HardwareTest, TheResultIsSavedOnce)
{
    // Counts the commits of a store that otherwise works as the plain one; each commit stands for
    // one writing of the settings.
    class CountingStore : public MemorySettingsStore {
    public:
        int saves = 0;

    protected:
        bool Commit() override
        {
            ++saves;
            return true;
        }
    } counting;
    D3DTester tester;
    tester.RunTest(display.get(), &device, &counting, "Reefcast");
    EXPECT_EQ(counting.saves, 1);
    SettingValue value;
    EXPECT_TRUE(counting.QueryValue("Reefcast\\Test3D", "FailureReason", value));
}

TEST_F(HardwareTest, FaultyDevicesAreRefusedOrWarnedAbout)
{
    struct Case {
        const char* name;
        DeviceFaults3D faults;
        const char* failure;
        const char* warning;
    } cases[] = {
        { "blending ignored", { true, false, false, false, DD_OK }, "Alpha blend Not Supported", "" },
        { "diffuse alpha ignored", { false, true, false, false, DD_OK }, "AlphaModulated blend not supported.", "" },
        { "half-pixel shift", { false, false, true, false, DD_OK }, "", "Clip problem detected." },
        { "dithering", { false, false, false, true, DD_OK }, "", "AlphaModulated blend test not uniform." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device's identity is the same in each case, so a shared store could answer with the
        // verdict of the case before.
        MemorySettingsStore fresh;
        device.faults = c.faults;
        D3DTester tester;
        tester.RunTest(display.get(), &device, &fresh, "Reefcast");
        // The first two faults refuse the device; the last two leave it in use with a warning.
        EXPECT_EQ(tester.failureReason, c.failure);
        EXPECT_EQ(tester.warning, c.warning);
    }
}

TEST_F(HardwareTest, ServedDevicesGetTheVerdictsOfTheDevicesTheyServe)
{
    // The same faults as above, and none, drawn through the pipe.
    struct Case {
        const char* name;
        DeviceFaults3D faults;
    } cases[] = {
        { "sound", {} },
        { "blending ignored", { true, false, false, false, DD_OK } },
        { "diffuse alpha ignored", { false, true, false, false, DD_OK } },
        { "half-pixel shift", { false, false, true, false, DD_OK } },
        { "dithering", { false, false, false, true, DD_OK } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device.faults = c.faults;
        // Two stores, so that the served run has to draw for itself and cannot read the direct
        // run's result; comparing `freshResult` below confirms it.
        MemorySettingsStore here, there;
        D3DTester direct;
        direct.RunTest(display.get(), &device, &here, "Reefcast");
        UseServedDevice();
        ASSERT_TRUE(proxy) << connectWhy;
        D3DTester served;
        served.RunTest(display.get(), proxy.get(), &there, "Reefcast");
        EXPECT_EQ(served.failureReason, direct.failureReason);
        EXPECT_EQ(served.warning, direct.warning);
        EXPECT_EQ(served.freshResult, direct.freshResult);
        SettingValue a, b;
        ASSERT_TRUE(here.QueryValue("Reefcast\\Test3D", "DisplayGUID", a));
        ASSERT_TRUE(there.QueryValue("Reefcast\\Test3D", "DisplayGUID", b));
        EXPECT_EQ(a.data, b.data);
    }
}

TEST_F(HardwareTest, ServerWithoutDeviceOrGoneIsRefusedWithoutHarm)
{
    // A server that made no device says why.
    UseServedDevice(nullptr, "no OpenGL context: none here");
    EXPECT_FALSE(proxy);
    EXPECT_EQ(connectWhy, "no OpenGL context: none here");

    // A server that ends mid-way fails every call from then on; the test
    // refuses the device.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    std::thread gone([end = ends[1], this] {
        std::unique_ptr<DisplayDevice> own;
        GetDisplaySystem().CreateDevice(own);
        // Greets, then finds its requests at their end at once and goes.
        int closing[2];
        if (pipe(closing) == 0) {
            close(closing[1]);
            ServeDevice3D(closing[0], end, &device, "", *own);
            close(closing[0]);
        }
        close(end);
    });
    std::string why;
    std::unique_ptr<ProcessDevice3D> orphan = ProcessDevice3D::Connect(ends[0], ends[0], -1, why);
    // Waits until the server is surely gone, so that the calls that follow meet a closed
    // connection and not one about to close.
    gone.join();
    ASSERT_TRUE(orphan) << why;
    MemorySettingsStore fresh;
    D3DTester tester;
    tester.RunTest(display.get(), orphan.get(), &fresh, "Reefcast");
    EXPECT_NE(tester.failureReason, "");
    EXPECT_EQ(orphan->BeginScene(), D3DERR_SCENE_IN_SCENE); // no target was taken
    std::shared_ptr<Texture3D> texture;
    EXPECT_EQ(orphan->CreateTexture(64, 64, TEXEL3D_A8R8G8B8, texture), E_FAIL);
}

TEST_F(HardwareTest, OpenGlDevicePasses)
{
    if (!UseOpenGl())
        return;
    D3DTester tester;
    tester.RunTest(display.get(), openGl.get(), &settings, "Reefcast");
    EXPECT_EQ(tester.failureReason, "");
    EXPECT_EQ(tester.warning, "");
    EXPECT_TRUE(tester.freshResult);
}

TEST_F(HardwareTest, MemoryAndCardGates)
{
    D3DTester tester;
    // More memory than the device reports, so the test refuses it for that reason.
    tester.SetVideoMemoryLimits(100000, 100000);
    Run(tester);
    EXPECT_EQ(tester.failureReason, "Not enough video memory.");

    device.identity.driverYear = 2001;
    device.identity.description = "Some Card";
    D3DTester old;
    // A folder that does not exist leaves both card lists missing, so the driver's year and the
    // card's name decide.
    old.cardListFolder = "/nonexistent";
    Run(old);
    EXPECT_EQ(old.warning, "Unsupported video card: Some Card");
    D3DTester radeon;
    // Set by hand because CheckCardLists is called here without RunTest. With the same old year
    // the Radeon still passes by its name, the unknown card does not.
    radeon.driverYear = 2001;
    radeon.cardListFolder = "/nonexistent";
    EXPECT_TRUE(radeon.CheckCardLists("ATI RADEON 9000"));
    EXPECT_FALSE(radeon.CheckCardLists("Some Card"));

    device.caps.textureFormats = TEXEL3D_A4R4G4B4;
    MemorySettingsStore fresh;
    D3DTester sixteen;
    // Back to a recent year, so that the old driver's warning does not stand in for the one about
    // the texture format.
    device.identity.driverYear = 2020;
    sixteen.RunTest(display.get(), &device, &fresh, "Reefcast");
    EXPECT_EQ(sixteen.failureReason, "");
    EXPECT_EQ(sixteen.warning, "A8R8G8B8 texture format not supported.");
}
