// The end-of-game credits: the lines of "data/credits.txt" rise from below the
// screen on a plaque of dark glass over the menu decoration and fifteen swimming
// fish, hold still once the last line has reached its place, and end five
// seconds later. Not a widget: the
// puzzle board owns it, calls Update once per update (true = finished, delete it)
// and Draw from its own paint. Main thread only.
#pragma once

#include "game/screens/MainMenuScreen.h"

#include <memory>
#include <string>
#include <vector>

class Font;
class GameApp;
class Graphics;

class CCreditsScroller {
public:
    explicit CCreditsScroller(GameApp* app);
    ~CCreditsScroller();
    CCreditsScroller(const CCreditsScroller&) = delete;
    CCreditsScroller& operator=(const CCreditsScroller&) = delete;

    // The decoration of "data/mainMenu.xml" (its text colour is not read here).
    void LoadBackgroundObjects();
    // One update of 10 ms; true once the credits have ended.
    bool Update();
    void Draw(Graphics* g);

    // The credits' lines as a file holds them: UTF-16 (with byte-order mark) or
    // UTF-8; every line feed ends a line and the rest after the last one, even
    // when empty, is the last line. A carriage return before a line feed is
    // dropped.
    static std::vector<std::u16string> SplitCreditLines(std::string_view bytes);
    // The lines a credits roll shows at most: eight minutes at a line a second.
    // Lines past them are left out (and named on standard error).
    static constexpr size_t kMostLines = 500;

    const std::vector<std::u16string>& GetLines() const { return lines; }
    float GetScrollPosition() const { return scrollPosition; }
    size_t GetFishCount() const { return fish.size(); }
    size_t GetBackgroundObjectCount() const { return backgroundObjects.size(); }
    // The design-unit top of line `index` as it is drawn now.
    float GetLineY(int index) const;

private:
    // The rows the lines stand below their resting place, as they are drawn now.
    float RowsDown() const;
    // The dark plaque under the lines, so that they read over the pale sand.
    void DrawPlaque(Graphics* g);

    GameApp* app;
    HeldImages heldImages; // the menu backdrop's pictures (credits may roll in a level)
    // The lines and their widths as the roll shows them: each line cut to the
    // screen's width and measured once, as the credits open.
    std::vector<std::u16string> lines;
    std::vector<int> lineWidths;
    Font* font = nullptr;
    // The lines with words, first and last (-1: none), and the widest of them.
    int wordsFirst = -1, wordsLast = -1, wordsWidth = 0;
    float scrollPosition = 31.0f;
    std::vector<std::unique_ptr<CSwimmingSprite>> fish;
    std::vector<MenuBackgroundObject> backgroundObjects;
};
