// The level-won banner: the win images fly in from below one after another,
// bounce into a row centred across the screen, wobble, and after a pause all fly
// off at once, each with a particle trail on the board's particle manager. The
// level boards create it on a win, update and draw it with the board, and clear
// it when they move on. Main thread only.
#pragma once

#include "game/app/Drift.h"
#include "game/app/ParticleManager.h"
#include "game/app/WinImageEntry.h"

#include <deque>
#include <memory>
#include <vector>

class EffectsHost;
class Graphics;
class Image;

struct WinBannerItem {
    Image* image = nullptr; // the image cache's
    float x = 0, y = 0; // top-left corner, design units
    float targetX = 0, targetY = 0;
    float velocityX = 0, velocityY = 0; // design units per update
    bool exiting = false;
    std::unique_ptr<CDrift> drift;
    float alpha = 0; // 0 to 255
    // The trail lives in the board's particle manager; the handle goes stale if
    // the manager ends the effect.
    ParticleEffectHandle trail;
    int overshootCount = 0; // sign changes of the vertical direction toward the target
    float previousDirectionY = 0;
    bool settled = false;
};

class CWinBanner {
public:
    // Fetches every table image from the image cache. A missing image launches
    // nothing but keeps its room in the row, so the others stay where the table
    // puts them.
    CWinBanner(EffectsHost& host, const std::vector<WinImageEntry>& table);
    ~CWinBanner();
    CWinBanner(const CWinBanner&) = delete;
    CWinBanner& operator=(const CWinBanner&) = delete;

    // One update of 0.01 s.
    void Update();
    void Draw(Graphics& g);
    // Ends every item at once, its trail with it.
    void Clear();

    const std::vector<std::unique_ptr<WinBannerItem>>& GetItems() const { return items; }
    float GetStartX() const { return startX; }

private:
    struct PendingImage {
        Image* image; // null when the cache could not load it
        float width;
    };

    void Launch();
    void UpdateItem(WinBannerItem& item);
    void StartExit(WinBannerItem& item);

    EffectsHost& host;
    std::deque<PendingImage> toLaunch;
    std::vector<std::unique_ptr<WinBannerItem>> items;
    float timer = 0;
    float launchedWidth = 0;
    float startX = 0;
};
