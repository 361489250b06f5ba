// The credits scroller.
#include "game/screens/CreditsScroller.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/TextWrap.h"
#include "framework/platform/FileOpener.h"
#include "game/app/GameApp.h"
#include "game/app/GameTexts.h"
#include "game/app/ScreenScale.h"
#include "game/app/SwimmingSprite.h"
#include "game/screens/ScreenMenuFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kCreditsPath = "data/credits.txt";
constexpr int kFishCount = 15;
constexpr float kLineHeight = 25.0f;
// Rows of the screen the resting text ends above, and rows it is held there.
constexpr float kRestRows = 28.0f;
constexpr float kHoldRows = 5.0f;
// The credits file is a page of names; anything far larger is not read (its
// row, platform::files::kCredits, holds the bound).
// The plaque of dark glass the lines rise on: white letters read on it over the
// pale sand and the brightest fish alike (white behind it shows as a slate of
// about 6 to 1 against them). Its room around the lines and its corners' radius,
// in screen pixels.
const Color kPlaqueColour(6, 20, 36, 168);
constexpr int kPlaquePad = 12;
constexpr int kPlaqueCorner = 10;

// A rectangle with rounded corners, filled row by row where the corners bend.
void FillRoundedRect(Graphics* g, int x, int y, int w, int h, int r)
{
    r = std::min({ r, w / 2, h / 2 });
    for (int row = 0; row < r; ++row) {
        // How far the corner's curve keeps this row in, in whole pixels.
        const int dy = r - row;
        int inset = 0;
        while (inset < r && (r - inset) * (r - inset) + dy * dy > r * r)
            ++inset;
        g->FillRect(x + inset, y + row, w - 2 * inset, 1);
        g->FillRect(x + inset, y + h - 1 - row, w - 2 * inset, 1);
    }
    g->FillRect(x, y + r, w, h - 2 * r);
}

// The credits file's bytes, through the opener: a file past the bound, or no
// plain file, is refused unread and named on standard error, and false.
bool ReadCreditsFile(std::vector<uint8_t>& bytes)
{
    return platform::ReadFileWithin(platform::files::kCredits, kCreditsPath, bytes);
}

} // namespace

std::vector<std::u16string> CCreditsScroller::SplitCreditLines(std::string_view bytes)
{
    std::u16string text = DecodeUnicodeText(bytes);
    std::vector<std::u16string> result(1);
    for (char16_t unit : text) {
        if (unit == u'\n')
            result.emplace_back();
        else
            result.back() += unit;
    }
    return result;
}

CCreditsScroller::CCreditsScroller(GameApp* app)
    : app(app)
    , heldImages(app->Images())
{
    font = app->GetResourceFont("FONT_TEXT_COPYRIGHT");
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    // Read with the menu group's load; a scroller made without it reads the file.
    std::vector<uint8_t> bytes;
    const ScreenMenuFiles* files = ScreenMenuFilesOf(app);
    if (files ? files->creditsRead : ReadCreditsFile(bytes)) {
        if (files)
            bytes = files->credits;
        lines = SplitCreditLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
        lines.assign(1, std::u16string());
    }
    if (lines.size() > kMostLines) {
        std::fprintf(stderr, "reefcast: %s: the credits show their first %zu lines of %zu\n", kCreditsPath, kMostLines,
            lines.size());
        lines.resize(kMostLines);
    }
    // Each line as far as the screen shows it, measured once here; the plaque
    // reaches round every line with words, from the first to the last.
    lineWidths.assign(lines.size(), 0);
    for (size_t k = 0; k < lines.size(); ++k) {
        textwrap::FittedLine fitted = textwrap::FitLine(font, lines[k], static_cast<int>(1024 * gScreenScale));
        lines[k] = std::move(fitted.shown);
        const int width = fitted.width;
        lineWidths[k] = width;
        if (width <= 0)
            continue;
        wordsWidth = std::max(wordsWidth, width);
        if (wordsFirst < 0)
            wordsFirst = static_cast<int>(k);
        wordsLast = static_cast<int>(k);
    }
    scrollPosition = 31.0f;
    LoadBackgroundObjects();
    for (int i = 0; i < kFishCount; ++i) {
        uint32_t r = RandomBelow(100);
        const char* id = r < 30 ? "IMAGE_CELL_RAK" : r < 60 ? "IMAGE_CELL_YELLOW_TANG" : "IMAGE_CELL_YELLOW";
        // A fish without its picture would have nothing to draw.
        if (Image* image = app->GetResourceImage(id))
            fish.push_back(std::make_unique<CSwimmingSprite>(*app, image));
    }
}

CCreditsScroller::~CCreditsScroller()
{
    for (auto& one : fish)
        one->FreeImage();
}

void CCreditsScroller::LoadBackgroundObjects()
{
    backgroundObjects = MenuBackground(app, false, &heldImages);
}

bool CCreditsScroller::Update()
{
    scrollPosition -= 0.01f;
    for (auto& one : fish)
        one->Update(1.0f, true);
    return scrollPosition - (kRestRows - static_cast<float>(lines.size())) < -kHoldRows;
}

float CCreditsScroller::RowsDown() const
{
    return std::max(scrollPosition, kRestRows - static_cast<float>(lines.size()));
}

float CCreditsScroller::GetLineY(int index) const
{
    return kLineHeight * (static_cast<float>(index) + RowsDown());
}

void CCreditsScroller::Draw(Graphics* g)
{
    DrawMenuBackground(g, backgroundObjects, false);
    for (auto& one : fish)
        one->Draw(*g);
    DrawMenuBackground(g, backgroundObjects, true);
    if (!font)
        return;
    DrawPlaque(g);
    g->SetFont(font);
    g->SetColor(Color(255, 255, 255));
    // From the line at the screen's top edge: those gone above it, and those far
    // below it, are not drawn.
    const float above = std::floor(-RowsDown()) - 1;
    for (size_t k = above > 0 ? static_cast<size_t>(above) : 0; k < lines.size(); ++k) {
        float y = gScreenScale * GetLineY(static_cast<int>(k));
        if (y > 800 * gScreenScale + kLineHeight)
            break;
        float x = gScreenScale * 1024 * 0.5f - static_cast<float>(lineWidths[k] / 2);
        g->DrawTextAtFloat(lines[k], x, y);
    }
}

void CCreditsScroller::DrawPlaque(Graphics* g)
{
    if (wordsFirst < 0)
        return;
    const float top = gScreenScale * GetLineY(wordsFirst) - static_cast<float>(font->GetAscent());
    const float bottom = gScreenScale * GetLineY(wordsLast) + static_cast<float>(font->GetDescent());
    const int y = static_cast<int>(std::floor(top)) - kPlaquePad;
    if (y >= static_cast<int>(768 * gScreenScale))
        return;
    const int height = static_cast<int>(std::ceil(bottom)) + kPlaquePad - y;
    const int width = wordsWidth + 2 * kPlaquePad;
    const int x = static_cast<int>(gScreenScale * 1024 * 0.5f) - width / 2;
    const Color saved = g->GetColor();
    g->SetColor(kPlaqueColour);
    FillRoundedRect(g, x, y, width, height, kPlaqueCorner);
    g->SetColor(saved);
}
