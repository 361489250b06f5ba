// The application's display: the main window made windowed or full screen in 32
// and 16 bits, a frame painted by the widget tree through Graphics into the screen
// image and presented, the fallbacks when the facility refuses a mode, and the
// live and shared images.
#include "DisplayFixture.h"

#include "framework/display/D3DInterface.h"
#include "framework/display/D3DTester.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/SettingsStore.h"
#include "framework/platform/Threads.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <fstream>
#include <functional>

using namespace platform;

namespace {

// Paints a test card: fills, lines, an image with a transparent pixel, an
// additive draw and a mirrored draw.
class CardWidget : public Widget {
public:
    explicit CardWidget(DDInterface* display)
    {
        uint32_t keyed[4] = { 0xFF00FF00, 0x00000000, 0xFF00FF00, 0xFF00FF00 };
        sprite = std::make_unique<DDImage>(display);
        sprite->SetPixels(keyed, 2, 2, true);
        uint32_t glow[1] = { 0xFF0000FF };
        light = std::make_unique<MemoryImage>(display->application);
        light->SetPixels(glow, 1, 1, true);
        uint32_t row[3] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF };
        strip = std::make_unique<MemoryImage>(display->application);
        strip->SetPixels(row, 3, 1, true);
    }

    void Paint(Graphics* g) override
    {
        ++paints;
        g->SetColor(Color(255, 0, 0));
        g->FillRect(0, 0, width, height);
        g->SetColor(Color(255, 255, 255));
        g->DrawLine(0, 5, 7, 5); // a horizontal line becomes a fill
        g->DrawLine(10, 0, 13, 3); // a stepped line
        g->DrawImage(sprite.get(), 0, 1); // (1, 1) of the sprite is transparent
        g->SetDrawMode(DrawMode::Additive);
        g->DrawImage(light.get(), 4, 1); // red + blue
        g->SetDrawMode(DrawMode::Normal);
        g->DrawImageMirrored(strip.get(), 4, 3, Rect(0, 0, 3, 1));
    }

    std::unique_ptr<DDImage> sprite;
    std::unique_ptr<MemoryImage> light;
    std::unique_ptr<MemoryImage> strip;
    int paints = 0;
};

class AppDisplayTest : public DisplayTest {
protected:
    // Starts a framework application of the size, depth and mode.
    void StartApp(int width, int height, int depth, bool windowed)
    {
        app = MakeApp();
        app->width = width;
        app->height = height;
        app->colorDepth = depth;
        app->windowed = windowed;
        app->StartUp();
        dd = app->ddInterface.get();
    }

    // Paints the card into the screen image and presents it; the shown frame.
    const HeadlessFrame& DrawCard()
    {
        if (card) {
            app->widgetManager->RemoveChild(card);
            delete card;
        }
        card = new CardWidget(dd);
        card->SetBounds(0, 0, app->width, app->height);
        app->widgetManager->AddChild(card);
        EXPECT_TRUE(app->DrawFrame());
        return Facility().LastFrame();
    }

    void TearDown() override
    {
        if (app && card) {
            app->widgetManager->RemoveChild(card);
            delete card;
        }
        DisplayTest::TearDown();
    }

    CardWidget* card = nullptr;
};

TEST_F(AppDisplayTest, FramesReachTheScreenInEveryMode)
{
    struct Case {
        int depth;
        bool windowed;
        DisplayPixelFormat sixteen;
        uint32_t red, white, line, green, magenta, blue;
    };
    const Case cases[] = {
        // 32 bits: an opaque fill of 255 stores 254; copies are exact.
        // Line pixels round each channel by half its mask.
        { 32, true, DisplayPixelFormat::Rgb565(), 0xFE0000, 0xFEFEFE, 0xFEFEFE, 0x00FF00, 0xFE00FF, 0x0000FF },
        { 32, false, DisplayPixelFormat::Rgb565(), 0xFE0000, 0xFEFEFE, 0xFEFEFE, 0x00FF00, 0xFE00FF, 0x0000FF },
        { 16, false, DisplayPixelFormat::Rgb565(), 0xF800, 0xFFFF, 0xF7DE, 0x07E0, 0xF81F, 0x001F },
        { 16, false, DisplayPixelFormat::Rgb555(), 0x7C00, 0x7FFF, 0x7BDE, 0x03E0, 0x7C1F, 0x001F },
    };
    for (const Case& c : cases) {
        Facility().SetSixteenBitFormat(c.sixteen);
        StartApp(16, 8, c.depth, c.windowed);
        ASSERT_TRUE(dd->IsInitialised());
        EXPECT_EQ(app->windowedNow, c.windowed);
        EXPECT_EQ(app->widgetManager->screenImage, dd->GetScreenImage());
        const HeadlessFrame& frame = DrawCard();
        ASSERT_EQ(frame.width, 16);
        ASSERT_EQ(frame.height, 8);
        EXPECT_EQ(frame.fullScreen, !c.windowed);
        auto at = [&](int x, int y) { return frame.Raw(x, y) & (c.depth == 32 ? 0xFFFFFFu : 0xFFFFu); };
        std::string what = std::to_string(c.depth) + (c.windowed ? " windowed" : " full screen");
        EXPECT_EQ(at(15, 7), c.red) << what;
        EXPECT_EQ(at(3, 5), c.white) << what;
        EXPECT_EQ(at(12, 2), c.line) << what;
        EXPECT_EQ(at(12, 3), c.red) << what;
        EXPECT_EQ(at(0, 1), c.green) << what;
        EXPECT_EQ(at(1, 1), c.red) << what; // the sprite's transparent pixel
        EXPECT_EQ(at(1, 2), c.green) << what;
        EXPECT_EQ(at(4, 1), c.magenta) << what;
        EXPECT_EQ(at(6, 3), c.red == 0xFE0000 ? 0xFF0000u : c.red) << what; // mirrored: red lands last
        EXPECT_EQ(at(4, 3), c.blue) << what;
        EXPECT_EQ(card->paints, 1);

        // Nothing changed: no paint, and no present within the second.
        int frames = Facility().FrameCount();
        EXPECT_FALSE(app->DrawFrame());
        EXPECT_EQ(Facility().FrameCount(), frames);

        app->widgetManager->RemoveChild(card);
        delete card;
        card = nullptr;
        app.reset();
    }
}

TEST_F(AppDisplayTest, ScreenModeSwitchRebuildsTheDisplay)
{
    StartApp(16, 8, 32, true);
    ASSERT_TRUE(app->windowedNow);
    app->SetWindowed(false);
    EXPECT_FALSE(app->windowedNow);
    EXPECT_TRUE(dd->IsInitialised());
    EXPECT_EQ(app->widgetManager->screenImage, dd->GetScreenImage());
    const HeadlessFrame& frame = DrawCard();
    EXPECT_TRUE(frame.fullScreen);
    app->SetWindowed(true);
    EXPECT_TRUE(app->windowedNow);
    app->widgetManager->InvalidateTree();
    EXPECT_TRUE(app->DrawFrame());
    EXPECT_FALSE(Facility().LastFrame().fullScreen);
}

TEST_F(AppDisplayTest, RefusedFullScreenFallsBackToAWindow)
{
    for (DisplayOperation refused :
        { DisplayOperation::SetCooperativeLevelExclusive, DisplayOperation::SetDisplayMode }) {
        Facility().ClearFailures();
        Facility().FailOperation(refused, DDERR_UNSUPPORTED);
        StartApp(16, 8, 32, false);
        EXPECT_TRUE(app->windowFallback);
        EXPECT_TRUE(app->windowed);
        EXPECT_TRUE(app->windowedNow);
        EXPECT_TRUE(dd->IsInitialised());
        app.reset();
    }
}

TEST_F(AppDisplayTest, RefusedColourDepthInAWindowGoesFullScreen)
{
    Facility().SetDesktopFormat(DisplayPixelFormat::Rgb24());
    StartApp(16, 8, 32, true);
    EXPECT_TRUE(app->fullScreenForced);
    EXPECT_FALSE(app->windowedNow);
    EXPECT_TRUE(dd->IsInitialised());
}

TEST_F(AppDisplayTest, BothRefusalsEndTheProgramWithTheColourDepthMessage)
{
    Facility().SetDesktopFormat(DisplayPixelFormat::Rgb24());
    Facility().FailOperation(DisplayOperation::SetCooperativeLevelExclusive, DDERR_NOEXCLUSIVEMODE);
    try {
        StartApp(16, 8, 32, false);
        FAIL() << "the program went on";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_FALSE(Boxes().ShownBoxes().empty());
    EXPECT_EQ(Boxes().ShownBoxes().back().text, u"Please set your desktop color depth to 16 bit.");
}

TEST_F(AppDisplayTest, OtherFailuresWithout3DEndTheProgramNamingTheStep)
{
    Facility().FailOperation(DisplayOperation::CreateDevice, DDERR_NODIRECTDRAWHW);
    try {
        StartApp(16, 8, 32, true);
        FAIL() << "the program went on";
    } catch (const ExitCalled& exit) {
        EXPECT_EQ(exit.code, 1);
    }
    ASSERT_FALSE(Boxes().ShownBoxes().empty());
    EXPECT_EQ(Boxes().ShownBoxes().back().text,
        u"Failed to initialize DirectDraw: RESULT_DD_CREATE_FAIL DirectDrawCreateEx: DDERR_NODIRECTDRAWHW");
}

TEST_F(AppDisplayTest, FramesDrawnThroughThe3DDeviceMatchTheSoftwareOnes)
{
    app = MakeApp();
    app->width = 16, app->height = 8, app->colorDepth = 32, app->windowed = true;
    app->test3D = app->autoEnable3D = true;
    app->StartUp();
    dd = app->ddInterface.get();
    ASSERT_TRUE(dd->testRan);
    EXPECT_EQ(dd->tester->failureReason, "");
    EXPECT_EQ(dd->tester->warning, "");
    ASSERT_TRUE(app->Is3DAccelerated());
    const HeadlessFrame& frame = DrawCard();
    auto at = [&](int x, int y) { return frame.Raw(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(at(15, 7), 0xFF0000u);
    EXPECT_EQ(at(3, 5), 0xFFFFFFu);
    EXPECT_EQ(at(0, 1), 0x00FF00u);
    EXPECT_EQ(at(1, 1), 0xFF0000u); // the sprite's transparent pixel
    EXPECT_EQ(at(4, 1), 0xFF00FFu); // red + blue
    EXPECT_EQ(at(6, 3), 0xFF0000u); // mirrored: red lands last
    EXPECT_EQ(at(4, 3), 0x0000FFu);
    EXPECT_TRUE(D3DErrorText.empty());
    EXPECT_TRUE(app->Is3DAccelerated());
}

// With 3-D on, the developer's Shift+F8 (a key of demo playback) switches it off
// and on again, and full screen and back keep it; every switch leaves a display
// that draws.
TEST_F(AppDisplayTest, ThreeDSurvivesTheDeveloperSwitchAndFullScreen)
{
    app = MakeApp();
    app->width = 16, app->height = 8, app->colorDepth = 32, app->windowed = true;
    app->test3D = app->autoEnable3D = true;
    app->StartUp();
    dd = app->ddInterface.get();
    ASSERT_TRUE(app->Is3DAccelerated());
    app->widgetManager->keyDown[platform::VK_SHIFT] = true;
    app->HandleDebugKey(platform::VK_F1 + 7); // F8
    EXPECT_FALSE(app->Is3DAccelerated());
    EXPECT_EQ(DrawCard().Raw(15, 7) & 0xF0F0F0u, 0xF00000u);
    app->widgetManager->keyDown[platform::VK_SHIFT] = true;
    app->HandleDebugKey(platform::VK_F1 + 7); // F8
    app->widgetManager->keyDown[platform::VK_SHIFT] = false;
    ASSERT_TRUE(app->Is3DAccelerated());
    EXPECT_EQ(DrawCard().Raw(15, 7) & 0xFFFFFFu, 0xFF0000u);

    app->SwitchScreenMode(false, true, false);
    EXPECT_FALSE(app->windowed);
    EXPECT_TRUE(app->Is3DAccelerated());
    EXPECT_TRUE(DrawCard().fullScreen);
    app->SwitchScreenMode(true, true, false);
    EXPECT_TRUE(app->windowed);
    EXPECT_TRUE(app->Is3DAccelerated());
    EXPECT_EQ(DrawCard().Raw(15, 7) & 0xF0F0F0u, 0xF00000u);
    EXPECT_TRUE(D3DErrorText.empty());
}

// A recorded demo keeps the hardware test's verdict; playing it back gives the
// recorded verdict without testing the device.
TEST_F(AppDisplayTest, PlayedDemoTakesTheRecordedHardwareVerdict)
{
    app = MakeApp();
    app->width = 16, app->height = 8;
    app->test3D = app->autoEnable3D = true;
    app->recording = true;
    Facility().FailOperation(DisplayOperation::Create3D, E_NOINTERFACE);
    app->StartUp();
    const std::string recordedFailure = app->ddInterface->tester->failureReason;
    ASSERT_FALSE(recordedFailure.empty());
    Buffer recorded;
    recorded.PutBytes(app->demoStream.Bits().DataPointer(), app->demoStream.Bits().ByteLength());
    app.reset();
    Facility().ClearFailures();

    app = MakeApp();
    app->width = 16, app->height = 8;
    app->test3D = app->autoEnable3D = true;
    app->playing = true;
    app->demoStream.StartPlayback(recorded);
    app->StartUp();
    EXPECT_EQ(app->ddInterface->tester->failureReason, recordedFailure);
    EXPECT_FALSE(app->Is3DAccelerated());
}

TEST_F(AppDisplayTest, AskingFor3DFallsBackToSoftware)
{
    Facility().FailOperation(DisplayOperation::Create3D, E_NOINTERFACE);
    StartApp(16, 8, 32, true);
    EXPECT_EQ(Facility().Prepared3DDevices(), 0); // no hardware test was asked for
    app->Set3DAcceleration(true, true);
    EXPECT_TRUE(app->hwAccelChangedThisRun);
    EXPECT_FALSE(app->Is3DAccelerated());
    EXPECT_TRUE(dd->IsInitialised());
    EXPECT_EQ(app->widgetManager->screenImage, dd->GetScreenImage());

    // The hardware test finds no Direct3D and keeps 3-D off.
    app.reset();
    app = MakeApp();
    app->width = 16, app->height = 8;
    app->test3D = app->autoEnable3D = true;
    Facility().FailOperation(DisplayOperation::Create3D, E_NOINTERFACE);
    app->StartUp();
    EXPECT_TRUE(app->ddInterface->testRan);
    EXPECT_FALSE(app->Is3DAccelerated());
}

TEST_F(AppDisplayTest, LostPresentRebuildsTheDisplay)
{
    StartApp(16, 8, 32, true);
    DrawCard();
    GetWindowSystem().SetForegroundWindow(app->mainWindow);
    app->active = true;
    Facility().FailOperation(DisplayOperation::Blt, DDERR_SURFACELOST, 1);
    app->widgetManager->InvalidateTree();
    app->DrawFrame(); // the present fails; the display is made again
    EXPECT_TRUE(dd->IsInitialised());
    EXPECT_EQ(app->widgetManager->screenImage, dd->GetScreenImage());
    EXPECT_FALSE(app->DrawFrame()); // the lost display is presented once more first
    EXPECT_FALSE(app->displayLost);
    EXPECT_TRUE(app->DrawFrame());
    EXPECT_EQ(Facility().LastFrame().Raw(15, 7) & 0xFFFFFF, 0xFE0000u);
}

TEST_F(AppDisplayTest, SharedImagesAreKeyedWithoutCaseAndLoadedOnce)
{
    StartApp(16, 8, 32, true);
    int loads = 0;
    app->pictureReader = [&](const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
        ++loads;
        if (path.find("missing") != std::string::npos)
            return false;
        pixels.assign(4, 0xFF336699);
        width = height = 2;
        return true;
    };
    bool created = false;
    SharedImageHandle a = app->ObtainSharedImage("Images/Fish.png", "", &created);
    EXPECT_TRUE(created);
    SharedImageHandle b = app->ObtainSharedImage("IMAGES/FISH.PNG", "", &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(a.GetImage(), b.GetImage());
    EXPECT_EQ(loads, 1);
    ASSERT_NE(dynamic_cast<DDImage*>(a.GetImage()), nullptr);
    EXPECT_EQ(a.GetImage()->name, "Images/Fish.png");

    SharedImageHandle variant = app->ObtainSharedImage("images/fish.png", "small", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(loads, 2);
    SharedImageHandle empty = app->ObtainSharedImage("!scratch", "");
    EXPECT_EQ(loads, 2);
    ASSERT_NE(empty.GetImage(), nullptr);
    SharedImageHandle missing = app->ObtainSharedImage("missing.png", "");
    EXPECT_EQ(missing.GetImage(), nullptr);
    EXPECT_EQ(app->sharedImages.size(), 4u);

    // Released entries go at the next clean-up pass, not before.
    variant.Release();
    missing.Release();
    EXPECT_EQ(app->sharedImages.size(), 4u);
    app->ReleaseUnusedSharedImages();
    EXPECT_EQ(app->sharedImages.size(), 2u);
    // An entry obtained again before the pass keeps its image.
    a.Release();
    SharedImageHandle again = app->ObtainSharedImage("images/fish.png", "");
    b.Release();
    app->ReleaseUnusedSharedImages();
    EXPECT_NE(again.GetImage(), nullptr);
    EXPECT_EQ(loads, 3); // the fish twice (two variants) and the missing file once
}

TEST_F(AppDisplayTest, ResourceManagersLoadThroughTheApplication)
{
    StartApp(16, 8, 32, true);
    // A picture that exists only as its alpha companion, and an opaque one.
    ImageLib::Image mask;
    ASSERT_TRUE(mask.Allocate(2, 1));
    mask.bits[0] = 0xFF000000;
    mask.bits[1] = 0xFF0000FF;
    ASSERT_TRUE(ImageLib::WritePNGImage(folder / "images/_glow.png", mask));
    ImageLib::Image opaque;
    ASSERT_TRUE(opaque.Allocate(2, 2));
    std::fill(opaque.bits, opaque.bits + 4, 0xFF00FF00);
    ASSERT_TRUE(ImageLib::WritePNGImage(folder / "images/block.png", opaque));
    std::ofstream(folder / "manifest.xml")
        << "<ResourceManifest><Resources id=\"G\"><SetDefaults path=\"" << folder / "images"
        << "\"/><Image id=\"RED\" path=\"glow.png\" alphacolor=\"FF0000\" nopal=\"\"/>"
           "<Image id=\"BLOCK\" path=\"block.png\" ddsurface=\"\" nopal=\"\"/></Resources></ResourceManifest>";

    ResourceManager manager(app->GetResourceServices());
    ASSERT_TRUE(manager.ParseManifestFile(folder / "manifest.xml")) << manager.GetErrorText();
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.GetErrorText();
    auto* red = dynamic_cast<DDImage*>(manager.GetImage("RED").GetImage());
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetPixels()[1], 0xFFFF0000u) << "the manifest's colour went with the load";
    auto* block = dynamic_cast<DDImage*>(manager.GetImage("BLOCK").GetImage());
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->surfaceWanted);

    // The same picture loaded without a colour of its own is white.
    SharedImageHandle white = app->ObtainSharedImage(folder / "images/glow.png", "plain");
    ASSERT_NE(white.GetImage(), nullptr);
    EXPECT_EQ(static_cast<DDImage*>(white.GetImage())->GetPixels()[1], 0xFFFFFFFFu);
}

TEST_F(AppDisplayTest, PicturesPastTheBudgetAreRefusedNamingThem)
{
    StartApp(16, 8, 32, true);
    // Pictures of 10 x 10 against a budget of two and a half of them.
    app->pictureBudgetBytes = app->PictureCost(10, 10) * 5 / 2;
    app->pictureReader = [](const std::string&, std::vector<uint32_t>& pixels, int& width, int& height) {
        width = height = 10;
        pixels.assign(100, 0xFF112233);
        return true;
    };
    std::ofstream(folder / "manifest.xml")
        << "<ResourceManifest><Resources id=\"G\"><SetDefaults path=\"big/\"/>"
           "<Image id=\"A\" path=\"a.png\"/><Image id=\"B\" path=\"b.png\"/><Image id=\"C\" path=\"c.png\"/>"
           "</Resources><Resources id=\"H\"><Image id=\"D\" path=\"big/d.png\"/></Resources></ResourceManifest>";
    ResourceManager manager(app->GetResourceServices());
    ASSERT_TRUE(manager.ParseManifestFile(folder / "manifest.xml")) << manager.GetErrorText();
    EXPECT_FALSE(manager.LoadGroup("G"));
    const std::string error = manager.GetErrorText();
    EXPECT_EQ(error.find("The game's pictures need more memory than the 1 MB it allows: big/c.png (10 x 10, 1 MB)"), 0u)
        << error;
    EXPECT_NE(error.find("big/a.png"), std::string::npos) << error;
    EXPECT_NE(error.find("big/b.png"), std::string::npos) << error;
    EXPECT_NE(manager.GetImage("B").GetImage(), nullptr);
    EXPECT_EQ(manager.GetImage("C").GetImage(), nullptr);
    EXPECT_EQ(app->PictureRefusal("big/a.png"), "");

    // Pictures let go make room again.
    manager.DeleteGroup("G");
    app->ReleaseUnusedSharedImages();
    EXPECT_TRUE(manager.LoadGroup("H")) << manager.GetErrorText();
    EXPECT_NE(manager.GetImage("D").GetImage(), nullptr);
}

// The manifest's texture options reach the textures the 3-D device draws from:
// the format each picture gets, the pieces it is cut into, and the colours
// drawn, as many bits of them as the format keeps.
TEST_F(AppDisplayTest, ManifestTextureOptionsChooseTheFormatAndPiecesOf3DTextures)
{
    app = MakeApp();
    app->width = 64, app->height = 32, app->colorDepth = 32, app->windowed = true;
    app->test3D = app->autoEnable3D = true;
    app->StartUp();
    dd = app->ddInterface.get();
    ASSERT_TRUE(app->Is3DAccelerated());
    constexpr uint32_t kOpaque = 0xFF3A6B9C;
    constexpr uint32_t kSoft = 0x803A6B9C;
    app->pictureReader = [&](const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height) {
        width = 300;
        height = 20;
        pixels.assign(300 * 20, path.find("soft") != std::string::npos ? kSoft : kOpaque);
        return true;
    };
    struct Case {
        const char* id;
        const char* picture;
        const char* options;
        int32_t format;
        std::vector<int> pieceWidths; // every piece is one row high
        int pieceHeight;
    } cases[] = {
        { "PLAIN", "opaque.png", "", TEXFMT_R5G6B5, { 256, 64 }, 32 },
        { "WIDE", "opaque.png", "a8r8g8b8=\"\"", TEXFMT_A8R8G8B8, { 256, 64 }, 32 },
        { "NARROW", "opaque.png", "a8r8g8b8=\"\" a4r4g4b4=\"\"", TEXFMT_A4R4G4B4, { 256, 64 }, 32 },
        // An opaque picture takes 5-6-5 before any 4-4-4-4 preference.
        { "OPAQUE4444", "opaque.png", "a4r4g4b4=\"\"", TEXFMT_R5G6B5, { 256, 64 }, 32 },
        { "SOFT", "soft.png", "", TEXFMT_A8R8G8B8, { 256, 64 }, 32 },
        { "SOFT4444", "soft.png", "a4r4g4b4=\"\"", TEXFMT_A4R4G4B4, { 256, 64 }, 32 },
        // The fewest pieces: one power-of-two texture for the whole picture.
        { "WHOLE", "opaque.png", "minsubdivide=\"\"", TEXFMT_R5G6B5, { 512 }, 32 },
        { "WHOLESOFT", "soft.png", "minsubdivide=\"\" a8r8g8b8=\"\"", TEXFMT_A8R8G8B8, { 512 }, 32 },
    };
    std::string manifest = "<ResourceManifest><Resources id=\"G\">";
    for (const Case& c : cases)
        manifest += std::string("<Image id=\"") + c.id + "\" path=\"" + c.picture + "\" variant=\"" + c.id
            + "\" nopal=\"\" " + c.options + "/>";
    manifest += "</Resources></ResourceManifest>";
    std::ofstream(folder / "manifest.xml") << manifest;
    ResourceManager manager(app->GetResourceServices());
    ASSERT_TRUE(manager.ParseManifestFile(folder / "manifest.xml")) << manager.GetErrorText();
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.GetErrorText();

    for (const Case& c : cases) {
        auto* image = dynamic_cast<MemoryImage*>(manager.GetImage(c.id).GetImage());
        ASSERT_NE(image, nullptr) << c.id;
        {
            Graphics g(Screen());
            g.SetColor(Color(0, 0, 0));
            g.FillRect(0, 0, 64, 32);
            g.DrawImage(image, 0, 0);
        }
        ASSERT_TRUE(dd->PresentFrame(nullptr)) << c.id;
        auto* data = static_cast<TextureData*>(image->textureData);
        ASSERT_NE(data, nullptr) << c.id;
        EXPECT_EQ(data->format, c.format) << c.id;
        std::vector<int> widths;
        for (const TexturePiece& piece : data->pieces) {
            widths.push_back(piece.width);
            EXPECT_EQ(piece.height, c.pieceHeight) << c.id;
        }
        EXPECT_EQ(widths, c.pieceWidths) << c.id;
        // The device widens 16-bit texels to 8-bit channels in its own way;
        // narrowed to the format again they are the picture's.
        if (std::string(c.picture) == "opaque.png") {
            const uint32_t shown = 0xFF000000u | Facility().LastFrame().Raw(10, 10);
            if (c.format == TEXFMT_A8R8G8B8) {
                EXPECT_EQ(shown, kOpaque) << c.id;
                continue;
            }
            EXPECT_NE(shown, kOpaque) << c.id;
            if (c.format == TEXFMT_R5G6B5)
                EXPECT_EQ(ToTexelR5G6B5(shown), ToTexelR5G6B5(kOpaque)) << c.id;
            else
                EXPECT_EQ(ToTexelA4R4G4B4(shown), ToTexelA4R4G4B4(kOpaque)) << c.id;
        }
    }
    EXPECT_TRUE(D3DErrorText.empty());
}

// While the main window is minimised the 3-D device begins no scene and draws
// nothing; restored, it draws again.
TEST_F(AppDisplayTest, ThreeDDrawsNothingWhileTheWindowIsMinimised)
{
    app = MakeApp();
    app->width = 16, app->height = 8, app->colorDepth = 32, app->windowed = true;
    app->test3D = app->autoEnable3D = true;
    app->StartUp();
    dd = app->ddInterface.get();
    ASSERT_TRUE(app->Is3DAccelerated());
    D3DInterface* d3d = dd->d3dInterface.get();
    auto fillAndShow = [&](const Color& color) {
        d3d->FillRect(Rect(0, 0, 16, 8), color, DrawMode::Normal);
        d3d->EndDraw();
        SurfaceDescription locked;
        EXPECT_EQ(dd->drawSurface->Lock(LOCK_WAIT, locked), DD_OK);
        uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pixels) + 5 * locked.pitch + 5 * 4, 4);
        dd->drawSurface->Unlock();
        return pixel & 0xFFFFFFu;
    };
    EXPECT_EQ(fillAndShow(Color(0, 255, 0)), 0x00FF00u);

    // The window's size messages, taken in at the application's next update.
    auto send = [&](uintptr_t size) {
        GetWindowSystem().SendMessage(app->mainWindow, WM_SIZE, size, 0);
        while (!app->messageQueue.empty())
            app->ProcessDeferredMessages();
    };
    send(SIZE_MINIMIZED);
    EXPECT_FALSE(d3d->BeginDraw());
    EXPECT_FALSE(d3d->sceneOpen);
    EXPECT_EQ(fillAndShow(Color(0, 0, 255)), 0x00FF00u);

    send(SIZE_RESTORED);
    EXPECT_EQ(fillAndShow(Color(0, 0, 255)), 0x0000FFu);
    EXPECT_TRUE(D3DErrorText.empty());
}

TEST_F(AppDisplayTest, ImageCopiesAndMirror)
{
    StartApp(16, 8, 32, true);
    MemoryImage source(app.get());
    uint32_t pixels[6] = { 0xFF102030, 0xFF405060, 0x00000000, 0xFF708090, 0x80A0B0C0, 0xFFD0E0F0 };
    source.SetPixels(pixels, 3, 2, true);
    source.celColumns = 3;
    // A copy is the image drawn into a fresh transparent image at minus the
    // region's origin.
    auto drawnAt = [&](int x, int y, int width, int height) {
        MemoryImage expected(app.get());
        expected.SetSize(width, height);
        Graphics g(&expected);
        g.DrawImage(&source, x, y);
        return std::vector<uint32_t>(expected.GetPixels(), expected.GetPixels() + width * height);
    };
    std::unique_ptr<DDImage> part(app->CopyImageRegion(Rect(1, 0, 2, 2), &source));
    ASSERT_EQ(part->width, 2);
    EXPECT_EQ(std::vector<uint32_t>(part->GetPixels(), part->GetPixels() + 4), drawnAt(-1, 0, 2, 2));
    EXPECT_EQ(part->celColumns, 3);
    std::unique_ptr<DDImage> copy(app->DuplicateImage(&source));
    std::vector<uint32_t> whole = drawnAt(0, 0, 3, 2);
    EXPECT_EQ(std::vector<uint32_t>(copy->GetPixels(), copy->GetPixels() + 6), whole);
    app->MirrorImage(copy.get());
    EXPECT_EQ(copy->GetPixels()[0], whole[2]);
    EXPECT_EQ(copy->GetPixels()[5], whole[3]);
}

TEST_F(AppDisplayTest, LiveImagesFollowEveryImageUnderTheDisplayLock)
{
    StartApp(16, 8, 32, true);
    size_t before = app->liveImages.size();
    std::atomic<bool> stop { false };
    // The loading thread makes and destroys images while the main thread walks them.
    std::thread loader([&] {
        while (!stop)
            MemoryImage image(app.get());
    });
    for (int i = 0; i < 200; ++i) {
        app->FreeAllImageCaches();
        app->RestoreAllImages();
        app->ReleaseAllImageSurfaces();
    }
    stop = true;
    loader.join();
    EXPECT_EQ(app->liveImages.size(), before);
}

TEST_F(AppDisplayTest, SharedImagesCanBeTakenOnTheLoadingThread)
{
    StartApp(16, 8, 32, true);
    app->pictureReader = [](const std::string&, std::vector<uint32_t>& pixels, int& width, int& height) {
        pixels.assign(4, 0xFF336699);
        width = height = 2;
        return true;
    };
    // Both threads take, copy and drop handles on the same few entries while
    // the main thread runs the clean-up pass.
    auto churn = [&](bool cleanUp) {
        for (int i = 0; i < 300; ++i) {
            SharedImageHandle handle = app->ObtainSharedImage("fish.png", std::to_string(i % 4));
            SharedImageHandle copy(handle);
            handle.Release();
            if (cleanUp)
                app->ReleaseUnusedSharedImages();
        }
    };
    std::thread loader(churn, false);
    churn(true);
    loader.join();
    SharedImageHandle kept = app->ObtainSharedImage("fish.png", "kept");
    EXPECT_NE(kept.GetImage(), nullptr);
    EXPECT_EQ(kept.GetEntry()->refCount, 1);
    kept.Release();
    app->ReleaseUnusedSharedImages();
    EXPECT_TRUE(app->sharedImages.empty());
}

TEST_F(AppDisplayTest, CursorThreadRunsBesideDisplayRebuilds)
{
    StartApp(64, 48, 32, true);
    MemoryImage pointer(app.get());
    uint32_t pixels[4] = { 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF };
    pointer.SetPixels(pixels, 2, 2, true);
    app->mouseInWindow = true;
    app->SetCustomCursorImage(CURSOR_POINTER, &pointer);
    app->SetCustomCursorsEnabled(true);
    ASSERT_EQ(dd->cursorImage, &pointer);
    app->StartCursorThread();
    // Alt+Enter rebuilds the display while the cursor thread moves the pointer.
    for (int i = 0; i < 8; ++i) {
        Windows().PushMessage(platform::MessageRecord {
            app->mainWindow, platform::WM_MOUSEMOVE, 0, static_cast<intptr_t>(((10 + i) << 16) | (20 + i)) });
        app->StepStateMachine(nullptr);
        EXPECT_TRUE(app->cursorViewActive);
        app->SwitchScreenMode(i % 2 == 1, false, true);
        Clock().Advance(100); // every frame late
        platform::SleepRealMilliseconds(15);
    }
    app->RequestShutdown();
    EXPECT_FALSE(app->cursorThreadRunning);
    app->SetCustomCursorImage(CURSOR_POINTER, nullptr);
}

TEST_F(AppDisplayTest, ADemoFrameShowsThePointerAtTheRecordedPointAlone)
{
    for (bool recording : { true, false }) {
        SCOPED_TRACE(recording ? "recording" : "playing");
        StartApp(64, 48, 32, true);
        auto pointer = std::make_unique<MemoryImage>(app.get());
        uint32_t pixels[4] = { 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF00FF };
        pointer->SetPixels(pixels, 2, 2, true);
        app->recording = recording;
        app->playing = !recording;
        app->mouseInWindow = true;
        app->SetCustomCursorImage(CURSOR_POINTER, pointer.get());
        app->SetCustomCursorsEnabled(true);
        app->StartCursorThread();
        // The window saw the mouse at (8, 8) last; the demo's point is (30, 20).
        Windows().PushMessage(
            platform::MessageRecord { app->mainWindow, platform::WM_MOUSEMOVE, 0, MakePointParam(8, 8) });
        app->StepStateMachine(nullptr);
        app->demoMouseX = 30;
        app->demoMouseY = 20;
        EXPECT_FALSE(app->cursorViewActive);
        // Every frame late: a cursor thread at work would draw and place the pointer.
        Clock().Advance(100);
        platform::SleepRealMilliseconds(30);
        ASSERT_TRUE(app->DrawFrame());
        const HeadlessFrame& frame = Facility().LastFrame();
        EXPECT_EQ(frame.Argb(29, 19), 0xFFFF00FFu);
        EXPECT_EQ(frame.Argb(30, 20), 0xFFFF00FFu);
        EXPECT_NE(frame.Argb(7, 7), 0xFFFF00FFu);
        EXPECT_NE(frame.Argb(8, 8), 0xFFFF00FFu);
        app->RequestShutdown();
        app->SetCustomCursorImage(CURSOR_POINTER, nullptr);
        pointer.reset();
        app.reset();
    }
}

TEST_F(AppDisplayTest, ClipboardAndCursor)
{
    StartApp(16, 8, 32, true);
    app->CopyTextToClipboard("caf\xE9");
    EXPECT_EQ(Facility().GetClipboardText(), "caf\xC3\xA9");
    EXPECT_EQ(app->ReadClipboardText(), "caf\xE9");
    app->playing = true;
    app->CopyTextToClipboard("other");
    EXPECT_EQ(Facility().GetClipboardText(), "caf\xC3\xA9");
    app->playing = false;

    app->mouseInWindow = true;
    app->ChangeCursor(CURSOR_TEXT);
    EXPECT_EQ(Facility().SystemCursor(), CURSOR_TEXT);
    MemoryImage arrow(app.get());
    app->SetCustomCursorImage(13, &arrow); // beyond the cursor numbers: nothing
    app->SetCustomCursorImage(CURSOR_CUSTOM_IMAGE, &arrow);
    app->ChangeCursor(CURSOR_CUSTOM_IMAGE);
    EXPECT_EQ(dd->cursorImage, &arrow);
    EXPECT_EQ(Facility().SystemCursor(), CURSOR_NONE);
    app->ChangeCursor(CURSOR_POINTER);
    EXPECT_EQ(dd->cursorImage, nullptr);
    app->SetCustomCursorImage(CURSOR_CUSTOM_IMAGE, nullptr);
}

} // namespace

// A verdict kept from an earlier run that warned against 3-D, under the same
// limits, stands without a new 3-D device; a kept failure, a clean pass, or a
// verdict kept under other limits is tested again on the device, which the
// display system is asked to begin making early in the start. (The device is
// made to fail here: a test that makes one then ends with its own failure.)
TEST_F(AppDisplayTest, KeptWarningStandsWithoutMakingA3DDevice)
{
    struct Case {
        const char* name;
        std::string failure, warning;
        int32_t recommended;
        bool kept;
    };
    const Case cases[] = {
        { "kept failure", "A4R4G4B4 and A8R8G8B8 texture formats not supported.", "", 14, false },
        { "kept warning", "", "Unsupported video card: soft", 14, true },
        { "kept pass", "", "", 14, false },
        { "other limits", "", "Unsupported video card: soft", 20, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MemorySettingsStore store;
        app = MakeApp();
        app->SetSettingsStore(&store);
        app->registryKey = "Tests\\KeptVerdict";
        app->width = 16, app->height = 8, app->windowed = true;
        app->test3D = app->autoEnable3D = true;
        ASSERT_TRUE(app->RegistryWriteInteger("Test3D\\Version", 2));
        ASSERT_TRUE(app->RegistryWriteInteger("Test3D\\MinVidMemory", 6));
        ASSERT_TRUE(app->RegistryWriteInteger("Test3D\\RecVidMemory", c.recommended));
        const uint8_t guid[16] = { 's', 'o', 'f', 't' };
        ASSERT_TRUE(app->RegistryWrite("Test3D\\DisplayGUID", platform::kSettingBinary, guid, 16));
        ASSERT_TRUE(app->RegistryWriteString("Test3D\\FailureReason", c.failure));
        ASSERT_TRUE(app->RegistryWriteString("Test3D\\Warning", c.warning));
        Facility().FailOperation(DisplayOperation::Create3D, E_NOINTERFACE);
        const int prepared = Facility().Prepared3DDevices();
        app->StartUp();
        EXPECT_EQ(Facility().Prepared3DDevices() - prepared, c.kept ? 0 : 1);
        dd = app->ddInterface.get();
        ASSERT_TRUE(dd->testRan);
        EXPECT_FALSE(app->Is3DAccelerated());
        if (c.kept) {
            EXPECT_EQ(dd->tester->failureReason, c.failure);
            EXPECT_EQ(dd->tester->warning, c.warning);
            EXPECT_FALSE(dd->testResultFresh);
        } else {
            EXPECT_EQ(dd->tester->failureReason, "No DirectDrawCreateEx");
        }
        app.reset();
        Facility().ClearFailures();
    }
}

// The cursor thread sleeps while the pointer rests where the screen shows it, and
// a move of the pointer wakes it to draw the pointer at the new place when the
// frame is late.
TEST_F(AppDisplayTest, CursorThreadRestsWithThePointerAndWakesWhenItMoves)
{
    StartApp(64, 48, 32, true);
    MemoryImage pointer(app.get());
    uint32_t pixels[4] = { 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF };
    pointer.SetPixels(pixels, 2, 2, true);
    app->mouseInWindow = true;
    app->SetCustomCursorImage(CURSOR_POINTER, &pointer);
    app->SetCustomCursorsEnabled(true);
    app->PublishCursorView();
    ASSERT_TRUE(app->cursorViewActive);
    app->drawCount = 0; // the thread keeps its own record of where it drew
    app->nextDrawTime = Clock().Milliseconds();
    Clock().Advance(1000); // every frame late from now on
    // Waits on the thread's own progress; the bound only keeps a broken
    // thread from hanging the run.
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i)
            platform::SleepRealMilliseconds(1);
        return done();
    };
    app->NoteMousePoint(10, 12);
    app->StartCursorThread();
    ASSERT_TRUE(waitFor([&] { return app->cursorThreadResting && dd->cursorX == 10 && dd->cursorY == 12; }));
    for (auto [x, y] : { std::pair { 30, 20 }, std::pair { 31, 20 }, std::pair { 5, 40 } }) {
        app->NoteMousePoint(x, y);
        EXPECT_TRUE(waitFor([&, x = x, y = y] {
            return app->cursorThreadResting && dd->cursorX == x && dd->cursorY == y;
        })) << x
            << "," << y;
    }
    app->RequestShutdown();
    EXPECT_FALSE(app->cursorThreadRunning);
    app->SetCustomCursorImage(CURSOR_POINTER, nullptr);
}
