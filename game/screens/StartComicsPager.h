// The picture story before the first level (and after the last puzzle): pages of
// pictures with captions, each page an XML file that names the next. Items fade
// in one after another on black, each held 5 s, then the page is held 5 s. An
// item whose picture is missing or was refused is left out (as is one with
// neither a picture nor a caption), and a page left
// without items goes on to the next at once (a story of refused pictures does
// not hold a blank screen). A
// plain object: the board calls Update once per 10 ms update (true: finished,
// delete it), Draw from its paint, HurryItem on a mouse press and Skip from its
// skip button. Main thread only.
#pragma once

#include "framework/graphics/TextWrap.h"
#include "game/app/GameTexts.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class Font;
class GameApp;
class HeldImages;
class Graphics;
class Image;

struct StartComicsText {
    float x = 0, y = 0; // y is the baseline
    TextRef text; // a game text, held by the texts table
    // The part of it a screen's width shows, laid out once for the font.
    mutable textwrap::FittedLines shown;
};

struct StartComicsItem {
    float alpha = 0;
    Image* image = nullptr; // from the image cache, not owned
    float x = 0, y = 0;
    int sourceX = 0, sourceY = 0, sourceWidth = 1024, sourceHeight = 768;
    float timer = 0; // time shown at full opacity
    std::vector<StartComicsText> texts;
};

class CStartComicsPager {
public:
    CStartComicsPager(GameApp* app, const std::string& firstPage);
    ~CStartComicsPager();

    void LoadPage();
    // One 10 ms step; true once the last page has been held.
    bool Update();
    // Fades the item in, then counts its time; true when it is done.
    bool StepItem(StartComicsItem& item);
    void Draw(Graphics* g);
    void DrawItem(Graphics* g, const StartComicsItem& item);
    // Completes the first unfinished item, or ends the page's hold.
    void HurryItem();
    void Skip() { skipped = true; }
    // The captions' font in place of the game's (not owned).
    void SetFont(Font* captionFont) { font = captionFont; }

    // Read by tests and previews.
    const std::string& GetPagePath() const { return pagePath; }
    const std::string& GetNextPath() const { return nextPath; }
    const std::vector<StartComicsItem>& GetItems() const { return items; }

private:
    Font* font = nullptr;
    GameApp* app;
    // The pages' pictures, held while the story is open: they leave memory with
    // it unless another screen still shows them.
    std::unique_ptr<HeldImages> pictures;
    std::string pagePath;
    std::vector<StartComicsItem> items;
    bool skipped = false;
    std::string nextPath;
    float pageTimer = 0;
    std::set<std::string> pagesLoaded; // the pages walked so far
};
