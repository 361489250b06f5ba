// The screen that covers the window while a resource group loads: a background
// with a progress bar that fills from the left. One second after the loading
// ended it hands back to the application, which shows the next screen.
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
    // The backdrop and the bar: no other screen shows them, so they go with
    // the load screen and are read again by the next.
    HeldImages heldImages;
    Image* background;
    Image* emptyBar;
    Image* fullBar;
    float waitTime = 0;
    bool loaded = false;
};
