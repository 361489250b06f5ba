// One card of a pairs level: a cell kind shown as a face picture under a back
// picture that fades out while the card is turned. The card grid owns its cards.
// Design units of 1024 x 768, drawn times gScreenScale. Main thread only.
#pragma once

#include "framework/graphics/Rect.h"

#include <memory>
#include <string>
#include <utility>

class EffectsHost;
class Graphics;
class Image;

// The kind of a card as read from its cell file, read once a level and shared by
// every card of the kind.
struct PairCardConfig {
    std::string path; // as the level lists it: "data/cells/" + name + ".xml"
    std::string name; // at most kMaxCellKindNameLength characters
    std::string imageId; // "IMAGE_CELL_" + the name in capitals
    int score = 0;
    float oxygen = 0; // percent of the level's maximum oxygen
};

class CPairCard {
public:
    CPairCard(EffectsHost* app, std::shared_ptr<const PairCardConfig> config);
    // A card of its own copy of the kind.
    CPairCard(EffectsHost* app, const PairCardConfig& config);
    ~CPairCard();
    CPairCard(const CPairCard&) = delete;
    CPairCard& operator=(const CPairCard&) = delete;

    void SetCell(int newColumn, int newRow);
    void SetSize(int newSize);
    void SetOrigin(float newX, float newY);
    void GetCell(int& outColumn, int& outRow) const;
    std::pair<float, float> GetCenter() const;
    Image* GetFaceImage() const { return faceImage; }
    // The face's cel that shows at this widget tick (the whole image when it has
    // one cel).
    Rect GetFaceSourceRect(int tick) const;
    bool IsTurned() const { return cover == 0; }
    float GetCover() const { return cover; }
    const PairCardConfig& GetConfig() const { return *config; }
    float GetX() const { return x; }
    float GetY() const { return y; }
    int GetSize() const { return size; }

    // One update's turn toward open (fast: 43 updates) or closed (17 updates).
    void Fade(bool open);
    // Inside the card, edges excluded.
    bool ContainsPoint(float pointX, float pointY) const;
    void Draw(Graphics* g, float offsetX, float offsetY, int tick);

private:
    void Place();

    int column = 0;
    int row = 0;
    float originX = 0;
    float originY = 0;
    int size = 60;
    float x = 0;
    float y = 0;
    float cover = 255;
    std::shared_ptr<const PairCardConfig> config;
    Image* faceImage = nullptr; // the resource manager's
    Image* backImage = nullptr; // the resource manager's
    std::unique_ptr<Image> backCopy; // the picture drawn; null without a back image
};
