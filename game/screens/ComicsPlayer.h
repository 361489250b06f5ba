// The comics of a level: phrases typed out letter by letter over pictures that
// glide, cross-fade, fly off as gifts and set off particles, read from the comics
// element of the level file ("StartComics", "EndComics", ...). The player is a
// plain object: the board that owns it calls Update once per 10 ms update (true:
// finished, delete it), Draw from its own paint, HurryPhrase on a mouse press and
// Skip from its skip button. When its last phrase is done it may open the help
// dialog once. Main thread only.
#pragma once

#include "game/app/GameTexts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Font;
class GameApp;
class HeldImages;
class Graphics;
class Image;

struct ComicsParticles {
    std::string name; // particle file, the key of the definition cache
    float x = 0, y = 0;
    std::string sound; // played when the effect starts; empty: none
};

struct ComicsObject {
    Image* image = nullptr; // from the image cache, not owned
    float alpha = 255.0f; // weight of the main picture against the change picture
    float x = 0, y = 0;
    float startX = 0, startY = 0;
    float targetX = -1.0f, targetY = -1.0f; // both -1: not moving
    float moveSpeed = 100.0f; // design units per second
    float speedFactor = 0.0f;
    Image* changeImage = nullptr;
    int changeAfterPhrase = -1;
    std::vector<ComicsParticles> particles;
    bool gift = false;

    bool HasTarget() const { return targetX != -1.0f || targetY != -1.0f; }
};

struct ComicsPhrase {
    TextRef text; // a game text, held by the texts table
    int x = 0, y = 0; // y is the first line's baseline
    int wrapWidth = 0;
    float afterPhraseWait = -1.0f; // negative: keep the player's wait
    std::vector<ComicsObject> objects;
};

class CComicsPlayer {
public:
    CComicsPlayer(GameApp* app, const std::string& levelPath, const std::u16string& comicsName);
    ~CComicsPlayer();

    void Load();
    // 0 when the level has no such comics; the board then drops the player.
    int GetPhraseCount() const { return static_cast<int>(phrases.size()); }
    // One 10 ms step; true once the comics is finished.
    bool Update();
    void Draw(Graphics* g);
    // The current phrase completes its typing, or ends its wait, at the next update.
    void HurryPhrase();
    // Finished at the next update, without the closing help.
    void Skip() { skipped = true; }
    // The phrases' font in place of the game's comics font (not owned).
    void SetFont(Font* phraseFont) { font = phraseFont; }
    // The width of the blank at index and the word after it; 0 elsewhere. Each
    // unit counts a pixel at least, and the word is measured no further than a
    // screen's width: past that its width is the count of its units.
    int MeasureNextWord(const std::u16string& text, size_t index) const;

    // Where the pen stands before each character of a phrase (in pixels from the
    // phrase's place): the characters are drawn one at a time, and a line breaks
    // after a line feed or after a blank whose next word would reach the wrap
    // width; a word wider than the wrap width is broken inside. Only as many
    // characters as a screen's lines can show are placed.
    struct Pen {
        int x = 0, y = 0;
    };
    std::vector<Pen> LayOutPhrase(const ComicsPhrase& phrase) const;
    // The current phrase's pens, laid out at its first drawing and kept while it
    // shows.
    const std::vector<Pen>& CurrentPens();

    // Read by tests and previews.
    unsigned GetPhraseIndex() const { return phraseIndex; }
    bool IsTyped() const { return typed != 0; }
    float GetWait() const { return wait; }
    const std::vector<ComicsPhrase>& GetPhrases() const { return phrases; }
    const std::vector<ComicsObject>& GetObjects() const { return objects; }
    const std::u16string& GetHelpText() const { return helpText; }

private:
    void StepPhraseObjects();
    void StepComicsObjects();
    void StartParticles(ComicsObject& object);
    bool End();
    // Draws one character at its pen.
    void DrawCharacter(Graphics* g, const ComicsPhrase& phrase, size_t index, const Pen& pen, int alpha);

    GameApp* app;
    // The story's pictures, held while it plays: they leave memory with it
    // unless another screen still shows them.
    std::unique_ptr<HeldImages> pictures;
    Font* font = nullptr;
    std::string levelPath;
    int typed = 0;
    float phraseTimer = 0.0f;
    unsigned phraseIndex = 0;
    std::vector<ComicsPhrase> phrases;
    std::vector<ComicsObject> objects;
    TextRef helpText;
    int helpTop = -1;
    bool winCompetitionHelp = false;
    bool skipped = false;
    std::u16string comicsName;
    float wait = 5.0f;
    // The pens of the phrase last drawn, for its index, font and scale.
    std::vector<Pen> pens;
    size_t pensPhrase = SIZE_MAX;
    const Font* pensFont = nullptr;
    float pensScale = 0;
};

#include "framework/widgets/Widget.h"

#include <memory>

// A comics player in the shape of a widget, for owners below the screens that
// hold it only as a widget: its tick runs the player's update (hidden once
// finished), its paint draws it and a press hurries the phrase.
class CComicsPlayerWidget : public Widget {
public:
    explicit CComicsPlayerWidget(std::unique_ptr<CComicsPlayer> player);
    void Tick() override;
    void Paint(Graphics* g) override;
    void OnMouseDown(int32_t localX, int32_t localY, int clickCode) override;

    CComicsPlayer* GetPlayer() const { return player.get(); }
    bool IsFinished() const { return finished; }

private:
    std::unique_ptr<CComicsPlayer> player;
    bool finished = false;
};
