// A pairs card: its place, its turn and its drawing.
#include "game/levels/PairCard.h"

#include "framework/core/Common.h"
#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/CelAnimation.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/app/EffectsHost.h"
#include "game/app/ScreenScale.h"

#include <algorithm>

// Keeps one card's place and turn and draws its face picture under its back picture. The cell,
// size and origin setters end in Place, which derives x and y from those fields, so the hit test
// and the drawing agree on where the card lies. Fade moves cover between 255, the back fully
// shown, and 0, the face fully shown, and Draw picks its pictures by that number. Places are kept
// in design units and multiplied by gScreenScale while drawing.
CPairCard::CPairCard(EffectsHost* app, const PairCardConfig& config)
    : CPairCard(app, std::make_shared<const PairCardConfig>(config))
{
}

CPairCard::CPairCard(EffectsHost* app, std::shared_ptr<const PairCardConfig> kind)
    : config(std::move(kind))
{
    // A kind without an imageId is looked up by its name: one named fish asks for IMAGE_CELL_FISH.
    faceImage
        = app->GetResourceImage(config->imageId.empty() ? "IMAGE_CELL_" + ToUpperCase(config->name) : config->imageId);
    backImage = app->GetResourceImage("IMAGE_CELL_BACK");
    if (backImage)
        backCopy.reset(app->DuplicateImage(backImage));
    Place();
}

CPairCard::~CPairCard() = default;

void CPairCard::Place()
{
    // With size 60, column 2 and originX 100 the left edge is at 220.
    x = static_cast<float>(size * column) + originX;
    y = static_cast<float>(size * row) + originY;
}

void CPairCard::SetCell(int newColumn, int newRow)
{
    column = newColumn;
    row = newRow;
    Place();
}

void CPairCard::SetSize(int newSize)
{
    size = newSize;
    Place();
}

void CPairCard::SetOrigin(float newX, float newY)
{
    originX = newX;
    originY = newY;
    Place();
}

void CPairCard::GetCell(int& outColumn, int& outRow) const
{
    outColumn = column;
    outRow = row;
}

std::pair<float, float> CPairCard::GetCenter() const
{
    // The half is a whole number: size 61 gives 30, as in Draw.
    return { x + static_cast<float>(size / 2), y + static_cast<float>(size / 2) };
}

Rect CPairCard::GetFaceSourceRect(int tick) const
{
    if (!faceImage)
        return Rect(0, 0, 0, 0);
    const int columns = std::max(1, faceImage->celColumns);
    const int rows = std::max(1, faceImage->celRows);
    if (columns == 1 && rows == 1)
        return Rect(0, 0, faceImage->GetWidth(), faceImage->GetHeight());
    // A delay of 0 in a data file would divide by zero: one tick is the least.
    const int delay = faceImage->animation ? std::max(1, faceImage->animation->defaultDelay) : 1;
    // With 4 by 2 cels and a delay of 5, tick 27 gives index 5, so column 1 of row 1; after 40
    // ticks the run starts again.
    const int index = (std::max(0, tick) / delay) % (columns * rows);
    const int celWidth = faceImage->GetCelWidth();
    const int celHeight = faceImage->GetCelHeight();
    return Rect(index % columns * celWidth, index / columns * celHeight, celWidth, celHeight);
}

void CPairCard::Fade(bool open)
{
    // The clamp lands on exactly 0, which IsTurned compares with: the last opening step goes from
    // 3 to -3 and is cut to 0.
    cover = std::clamp(open ? cover - 6 : cover + 15, 0.0f, 255.0f);
}

bool CPairCard::ContainsPoint(float pointX, float pointY) const
{
    const float s = static_cast<float>(size);
    return x < pointX && pointX < x + s && y < pointY && pointY < y + s;
}

void CPairCard::Draw(Graphics* g, float offsetX, float offsetY, int tick)
{
    const float s = gScreenScale;
    const float px = x + offsetX;
    const float py = y + offsetY;
    const float fsize = static_cast<float>(size);
    if (cover < 255 && faceImage) {
        const bool animated = faceImage->celColumns > 1 || faceImage->celRows > 1;
        if (animated) {
            const Rect source = GetFaceSourceRect(tick);
            if (source.width > 0 && source.height > 0) {
                AffineTransform transform;
                transform.Scale(
                    fsize * s / static_cast<float>(source.width), fsize * s / static_cast<float>(source.height));
                const float half = static_cast<float>(size / 2);
                // This call gets the card's middle, the plain draw below its top left corner.
                g->DrawImagePartTransformed(faceImage, transform, source, (px + half) * s, (py + half) * s);
            }
        } else {
            g->DrawImageScaled(faceImage, static_cast<int>(px * s), static_cast<int>(py * s),
                static_cast<int>(fsize * s), static_cast<int>(fsize * s));
        }
    }
    if (cover > 0 && backCopy) {
        // The alpha is cover, so the back thins out over the face. The colour in use before is put
        // back for whatever draws next.
        const Color saved = g->GetColor();
        g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(cover)));
        g->DrawImageScaled(backCopy.get(), static_cast<int>((px + 1) * s), static_cast<int>(py * s),
            static_cast<int>((fsize - 1) * s), static_cast<int>((fsize - 2) * s));
        g->SetTintImages(false);
        g->SetColor(saved);
    }
}
