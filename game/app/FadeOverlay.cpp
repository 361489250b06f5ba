// The fade overlay.
#include "game/app/FadeOverlay.h"

#include "framework/display/DDImage.h"
#include "framework/graphics/Graphics.h"
#include "game/app/GameMath.h"
#include "game/app/ImagePixels.h"
#include "game/app/ScreenScale.h"

namespace {

// Keeps one small black image whose alpha falls with each update and stretches it over the window.
// The exact alpha and the one last written to the pixels are held apart, so the image is refilled
// only when they differ enough. Restart sets both to 255.
CFadeOverlay* gFadeOverlay = nullptr;

} // namespace

CFadeOverlay* CFadeOverlay::Instance()
{
    if (!gFadeOverlay)
        gFadeOverlay = new CFadeOverlay();
    return gFadeOverlay;
}

void CFadeOverlay::DestroyInstance()
{
    if (!gFadeOverlay)
        return;
    gFadeOverlay->ReleaseImage();
    delete gFadeOverlay;
    gFadeOverlay = nullptr;
}

CFadeOverlay::CFadeOverlay()
    : CFadeOverlay(std::make_unique<DDImage>())
{
}

CFadeOverlay::CFadeOverlay(std::unique_ptr<MemoryImage> veil)
    : image(std::move(veil))
{
    if (image) {
        image->SetSize(2, 2);
        FillImage(image.get(), 255, 0, 0, 0);
    }
}

CFadeOverlay::~CFadeOverlay() = default;

void CFadeOverlay::ReleaseImage()
{
    image.reset();
}

void CFadeOverlay::WriteAlpha(int value)
{
    if (image)
        FillImage(image.get(), static_cast<uint8_t>(value), 0, 0, 0);
    // Recorded even without an image, so the fade still runs to its end.
    writtenAlpha = value;
}

void CFadeOverlay::Restart()
{
    alpha = 255;
    WriteAlpha(255);
}

void CFadeOverlay::Update()
{
    alpha = Clamp(alpha - 2, 0, 255);
    // The last step needs its own test: from 255 alpha reaches 1, then clamps to 0, and that
    // difference of 1 doesn't pass the test below.
    if (alpha == 0 && writtenAlpha != 0)
        WriteAlpha(0);
    if (static_cast<float>(writtenAlpha) - alpha > 1)
        WriteAlpha(static_cast<int>(alpha));
}

void CFadeOverlay::Draw(Graphics* g)
{
    Draw(g, gScreenScale);
}

void CFadeOverlay::Draw(Graphics* g, float screenScale)
{
    if (writtenAlpha == 0 || !image || !g)
        return;
    g->DrawImageScaled(image.get(), 0, 0, static_cast<int>(1024 * screenScale), static_cast<int>(768 * screenScale));
}
