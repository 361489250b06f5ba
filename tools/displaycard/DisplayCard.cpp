// The display test card: the framework application with one widget that paints a
// card through Graphics into the display's screen image — colour bars filled
// opaque and half transparent, lines, an image with transparent pixels, additive
// glows and a mirrored strip — and presents it like any frame. Alt+Enter switches
// between window and full screen. Options: -seconds=N ends the run after N
// seconds; -fullscreen starts full screen; -depth=16 asks a 16-bit display;
// -frame=path (headless) writes the last shown frame as PNG.
#include "framework/core/PakInterface.h"
#include "framework/core/VelaAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Platform.h"
#include "framework/platform/ProcessDevice3D.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class CardWidget : public Widget {
public:
    explicit CardWidget(VelaAppBase* app)
    {
        // A ring with a transparent inside and outside.
        const int size = 48;
        std::vector<uint32_t> ring(size * size, 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                double d = std::hypot(x - size / 2 + 0.5, y - size / 2 + 0.5);
                if (d > 14 && d < 22)
                    ring[y * size + x] = 0xFF000000u | (uint32_t(x * 5) << 16) | (uint32_t(y * 5) << 8) | 0xC0;
            }
        sprite = std::make_unique<DDImage>(app->ddInterface.get());
        sprite->SetPixels(ring.data(), size, size, true);
        // A soft glow: alpha falls off from the centre.
        std::vector<uint32_t> soft(size * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                double d = std::hypot(x - size / 2 + 0.5, y - size / 2 + 0.5) / (size / 2);
                uint32_t a = d >= 1 ? 0 : uint32_t(255 * (1 - d));
                soft[y * size + x] = (a << 24) | 0xFFA040;
            }
        glow = std::make_unique<MemoryImage>(app);
        glow->SetPixels(soft.data(), size, size, true);
        std::vector<uint32_t> arrow(64 * 16, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                if (x < 48 ? std::abs(y - 8) < 3 : std::abs(y - 8) < 64 - x - 8)
                    arrow[y * 64 + x] = 0xFF20E0FF;
        strip = std::make_unique<MemoryImage>(app);
        strip->SetPixels(arrow.data(), 64, 16, true);
    }

    void Paint(Graphics* g) override
    {
        const Color bars[] = { Color(255, 255, 255), Color(255, 255, 0), Color(0, 255, 255), Color(0, 255, 0),
            Color(255, 0, 255), Color(255, 0, 0), Color(0, 0, 255), Color(16, 16, 16) };
        g->SetColor(Color(24, 32, 64));
        g->FillRect(0, 0, width, height);
        int barWidth = width / 8;
        for (int i = 0; i < 8; ++i) {
            g->SetColor(bars[i]);
            g->FillRect(i * barWidth, 0, barWidth, height / 3);
            Color half = bars[i];
            half.alpha = 128;
            g->SetColor(half);
            g->FillRect(i * barWidth, height / 3, barWidth, height / 6);
        }
        g->SetColor(Color(255, 255, 255));
        for (int i = 0; i <= 16; ++i)
            g->DrawLine(width / 2, height - 8, i * width / 16, height / 2 + 8);
        g->SetColor(Color(255, 255, 0, 160));
        g->DrawLine(0, height / 2, width - 1, height - 1);
        for (int i = 0; i < 4; ++i)
            g->DrawImage(sprite.get(), 16 + i * 56, height / 2 + 16);
        g->SetDrawMode(DrawMode::Additive);
        for (int i = 0; i < 3; ++i)
            g->DrawImage(glow.get(), width - 200 + i * 30, height / 2 + 20 + i * 10);
        g->SetDrawMode(DrawMode::Normal);
        g->DrawImage(strip.get(), width - 160, height - 60);
        g->DrawImageMirrored(strip.get(), width - 90, height - 60, Rect(0, 0, 64, 16));
    }

    std::unique_ptr<DDImage> sprite;
    std::unique_ptr<MemoryImage> glow;
    std::unique_ptr<MemoryImage> strip;
};

class CardApp : public VelaAppBase {
public:
    void HandleCommandOption(const std::string& name, const std::string& value) override
    {
        if (name == "-seconds")
            seconds = std::atoi(value.c_str());
        else if (name == "-frame")
            framePath = value;
        else if (name == "-fullscreen")
            windowed = false;
        else if (name == "-depth")
            colorDepth = std::atoi(value.c_str());
        else
            VelaAppBase::HandleCommandOption(name, value);
    }

    void UpdateOneFrame() override
    {
        VelaAppBase::UpdateOneFrame();
        if (seconds > 0 && ++updates >= seconds * 100)
            RequestShutdown();
    }

    int seconds = 0;
    int updates = 0;
    std::string framePath;
};

} // namespace

int main(int argc, char** argv)
{
    // Started again by itself to hold the hardware test's OpenGL: only that.
    if (platform::Serve3DDeviceWhenAsked())
        return 0;
    new PakInterface();
    platform::SetCommandLineArguments(argc, argv);
    std::string error;
    if (!platform::StartPlatform(error)) {
        std::fprintf(stderr, "displaycard: %s\n", error.c_str());
        return 1;
    }
    auto* app = new CardApp();
    app->companyName = "Cobaltwhisk";
    app->productName = "Display_card";
    app->title = u"Reefcast display card";
    app->width = 640;
    app->height = 480;
    app->colorDepth = 32;
    app->singleInstance = false;
    app->StartUp();
    auto* card = new CardWidget(app);
    card->SetBounds(0, 0, app->width, app->height);
    app->widgetManager->AddChild(card);
    app->RunApplication();
    if (auto* headless = platform::GetHeadlessPlatform(); headless && !app->framePath.empty())
        headless->HeadlessDisplay().WriteLastFramePng(app->framePath);
    app->widgetManager->RemoveChild(card);
    delete card;
    delete app;
    platform::StopPlatform();
    return 0;
}
