// The start comics pager: page files, the fade-and-hold timing and drawing.
#include "game/screens/StartComicsPager.h"
#include "game/app/ImageCache.h"

#include "framework/core/Common.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "game/app/GameApp.h"
#include "game/app/GameMath.h"
#include "game/app/ScreenScale.h"
#include "game/app/TextLayout.h"
#include "game/app/XmlTree.h"
#include "game/app/XmlTreeRefusal.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The integers of a value of exactly `count` words; empty otherwise.
std::vector<int> ReadInts(const CXmlTreeNode* node, const char* name, size_t count)
{
    // Both ways of failing, a missing attribute and a wrong number of words, give the empty
    // vector, so callers test only empty() and keep their defaults.
    const CXmlTreeAttribute* attribute = node->FindAttribute(name);
    if (!attribute)
        return {};
    std::vector<std::u16string> words;
    SplitWords(NarrowToWide(attribute->value), words, count + 1); // one more tells too many
    if (words.size() != count)
        return {};
    std::vector<int> values;
    // Only the number of words is checked: strtol turns a word that is no number into 0, so "12 x"
    // read for two values gives 12 and 0.
    for (const std::u16string& word : words)
        values.push_back(static_cast<int>(std::strtol(WideToNarrow(word).c_str(), nullptr, 10)));
    return values;
}

} // namespace

// The picture holder has to exist before LoadPage runs, because the page's pictures are fetched
// through it. The font is scaled here since DrawItem scales only the positions of the captions.
CStartComicsPager::CStartComicsPager(GameApp* app, const std::string& firstPage)
    : app(app)
    , pictures(std::make_unique<HeldImages>(app->Images()))
    , pagePath(firstPage)
{
    LoadPage();
    font = app->GetResourceFont("FONT_TEXT_START_COMICS");
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
}

// Defined here because the header only forward-declares HeldImages, and the unique_ptr needs the
// complete type to delete it.
CStartComicsPager::~CStartComicsPager() = default;

// Adds to items and sets nextPath only when the page names one, so Update empties both before
// turning the page. A page that cannot be read leaves both empty, and the next active Update then
// reports the end of the story.
void CStartComicsPager::LoadPage()
{
    pagesLoaded.insert(pagePath);
    XmlTreeReading reading;
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(pagePath, &reading));
    if (!root) {
        TellXmlTreeRefused(pagePath, reading, "the comics page", "the picture comics show nothing on it and end there");
        return;
    }
    if (const CXmlTreeAttribute* next = root->FindAttribute("next"))
        nextPath = next->value;
    for (unsigned i = 0; i < root->GetChildCount(); ++i) {
        const CXmlTreeNode* child = root->GetChild(static_cast<int>(i));
        if (!child || child->GetName() != "image")
            continue;
        // An item whose picture did not come (missing, or refused) is left
        // out, and the page goes on without it.
        const CXmlTreeAttribute* image = child->FindAttribute("image");
        StartComicsItem item;
        // An item without an image attribute keeps a null picture and can still show its captions;
        // one whose named picture did not come is dropped together with its captions.
        item.image = image ? pictures->Hold(image->value) : nullptr;
        if (image && !item.image)
            continue;
        std::vector<int> pos = ReadInts(child, "pos", 2);
        if (!pos.empty()) {
            item.x = static_cast<float>(pos[0]);
            item.y = static_cast<float>(pos[1]);
        }
        std::vector<int> rect = ReadInts(child, "image_rect", 4);
        if (!rect.empty()) {
            item.sourceX = rect[0];
            item.sourceY = rect[1];
            // The attribute holds left, top, right and bottom: "100 50 400 250" becomes a source
            // at 100, 50 that is 300 wide and 200 high.
            item.sourceWidth = rect[2] - rect[0];
            item.sourceHeight = rect[3] - rect[1];
        }
        for (unsigned k = 0; k < child->GetChildCount(); ++k) {
            const CXmlTreeNode* textNode = child->GetChild(static_cast<int>(k));
            if (!textNode || textNode->GetName() != "text")
                continue;
            StartComicsText caption;
            if (const CXmlTreeAttribute* number = textNode->FindAttribute("text"))
                caption.text = app->GetGameText(static_cast<int>(std::strtol(number->value.c_str(), nullptr, 10)));
            std::vector<int> at = ReadInts(textNode, "pos", 2);
            if (!at.empty()) {
                caption.x = static_cast<float>(at[0]);
                caption.y = static_cast<float>(at[1]);
            }
            item.texts.push_back(std::move(caption));
        }
        // Nor is an item with nothing to show held.
        if (item.image || !item.texts.empty())
            items.push_back(std::move(item));
    }
}

// Alpha grows by 1 a step, so the fade takes 255 steps (2.55 s) before the timer starts. The exact
// comparison with 255 holds because alpha only takes whole values.
bool CStartComicsPager::StepItem(StartComicsItem& item)
{
    if (item.alpha != 255) {
        item.alpha = Clamp(item.alpha + 1, 0, 255);
        return false;
    }
    item.timer += 0.01f;
    return item.timer > 5.0f;
}

bool CStartComicsPager::Update()
{
    if (!app->IsAppActive())
        return false;
    // Tested after the activity check, so a skip made while the application is inactive ends the
    // story once it is active again.
    if (skipped)
        return true;
    // Stopping at the first unfinished item is what brings the items in one by one: those behind
    // it are not stepped and stay at alpha 0.
    for (StartComicsItem& item : items)
        if (!StepItem(item))
            return false;
    // A page left without items is not held: nothing of it shows. Pages that
    // show nothing leading back to one shown before end the story there.
    pageTimer = items.empty() ? 5.0f : pageTimer + 0.01f;
    if (!nextPath.empty()) {
        if (pageTimer < 5.0f)
            return false;
        // Without this, two empty pages naming each other would be loaded in turn forever. A page
        // with items may still lead back to an earlier one.
        if (items.empty() && pagesLoaded.count(nextPath))
            return true;
        pageTimer = 0;
        pagePath = nextPath;
        // Cleared before loading, or a last page without a "next" would keep the old path and be
        // loaded again and again.
        nextPath.clear();
        items.clear();
        LoadPage();
        return false;
    }
    return pageTimer >= 5.0f;
}

void CStartComicsPager::HurryItem()
{
    for (StartComicsItem& item : items) {
        // One press finishes one item, even one that has not begun to fade in. The next StepItem
        // adds 0.01 to the 5.0 and so passes its "greater than" test.
        if (item.timer < 5.0f) {
            item.timer = 5.0f;
            item.alpha = 255;
            return;
        }
    }
    pageTimer = 5.0f;
}

void CStartComicsPager::Draw(Graphics* g)
{
    g->SetColor(Color(0, 0, 0));
    g->FillRect(0, 0, 1024, 768);
    for (const StartComicsItem& item : items)
        DrawItem(g, item);
}

void CStartComicsPager::DrawItem(Graphics* g, const StartComicsItem& item)
{
    const float s = gScreenScale;
    const int alpha = static_cast<int>(item.alpha);
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, alpha));
    if (item.image) {
        // A source rectangle reaching past the picture draws the part that
        // exists, at the same scale, rather than nothing.
        const int sx = std::max(item.sourceX, 0);
        const int sy = std::max(item.sourceY, 0);
        // With sourceX -20, sourceWidth 100 and a picture 200 wide, sx is 0 and sw is 80, and the
        // part is drawn 20 design units to the right of item.x.
        const int sw = std::min(item.sourceX + item.sourceWidth, item.image->GetWidth()) - sx;
        const int sh = std::min(item.sourceY + item.sourceHeight, item.image->GetHeight()) - sy;
        if (sw > 0 && sh > 0)
            g->DrawImagePartScaled(item.image,
                Rect(static_cast<int>((item.x + static_cast<float>(sx - item.sourceX)) * s),
                    static_cast<int>((item.y + static_cast<float>(sy - item.sourceY)) * s),
                    static_cast<int>(static_cast<float>(sw) * s), static_cast<int>(static_cast<float>(sh) * s)),
                Rect(sx, sy, sw, sh));
    }
    // The captions share the item's alpha, so they fade in together with its picture.
    g->SetColor(Color(0, 0, 0, alpha));
    if (font) {
        g->SetFont(font);
        for (const StartComicsText& caption : item.texts)
            g->DrawText(caption.shown.Fit(font, caption.text.Get()).shown, static_cast<int>(caption.x * s),
                static_cast<int>(caption.y * s));
    }
    g->SetTintImages(false);
}
