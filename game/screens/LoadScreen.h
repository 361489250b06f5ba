// The screen that covers the window while a resource group loads: a background
// with a progress bar that fills from the left, shown once the loading thread
// has read their pictures (black before). One second after the loading
// ended it hands back to the application, which shows the next screen. The
// first load of a run shows the logos instead, as soon as the loading thread
// has read them, while it reads the rest; the main menu takes them up where
// they stand.
#pragma once

#include "framework/widgets/ButtonListener.h"
#include "game/app/GameScreenFactory.h"
#include "game/app/ImageCache.h"

class GameApp;
class Graphics;
class Image;

class CLoadScreen : public LoadScreenView, public ButtonListener {
public:
    explicit CLoadScreen(GameApp* app);

    void SetLoaded() override { loaded = true; }
    void Dismiss() override;
    void Tick() override;
    void Paint(Graphics* g) override;

    bool IsLoaded() const { return loaded; }
    float GetWaitTime() const { return waitTime; }

private:
    GameApp* app;
    // Holds the pictures once the application has them ready (the loading
    // thread reads them); until then the screen draws without them.
    void HoldPictures();
    // One step of the logo sequence once the logos are there.
    void PlayLogos();

    // The backdrop and the bar: no other screen shows them, so they go with
    // the load screen and are read again by the next.
    HeldImages heldImages;
    bool picturesHeld = false;
    Image* background = nullptr;
    Image* emptyBar = nullptr;
    Image* fullBar = nullptr;
    bool logosTaken = false;
    Image* firstLogo = nullptr;
    Image* secondLogo = nullptr;
    float waitTime = 0;
    bool loaded = false;
};
