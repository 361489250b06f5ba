// The screen that covers the window while a resource group loads: a background
// with a progress bar that fills from the left, drawn from their pictures once
// the loading thread has read them and as a plain colour and bar before (and
// for a picture that gave nothing). One second after the loading ended it hands
// back to the application, which shows the next screen. The first load of a run
// shows the logos instead, each as soon as the loading thread has read it, while
// it reads the rest (the plain screen showing until the first is read); the main
// menu takes them up where they stand.
#pragma once

#include "framework/graphics/Color.h"
#include "framework/widgets/ButtonListener.h"
#include "game/app/GameScreenFactory.h"
#include "game/app/ImageCache.h"

class GameApp;
class Graphics;
class Image;

// The plain screen: the backdrop's colour, and a bar of the bar pictures' size.
inline constexpr Color kLoadScreenColor(8, 38, 62);
inline constexpr Color kPlainBarColor(20, 70, 96);
inline constexpr Color kPlainBarFullColor(32, 192, 200);
inline constexpr int kPlainBarWidth = 480;
inline constexpr int kPlainBarHeight = 34;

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

    // The backdrop and the bar: read by the run's first load and kept for the
    // run (GameApp::LoadScreenPicture), so that no later load reads them again.
    bool picturesHeld = false;
    Image* background = nullptr;
    Image* emptyBar = nullptr;
    Image* fullBar = nullptr;
    int logosTaken = 0; // how many of the logos the loading thread had read
    Image* firstLogo = nullptr;
    Image* secondLogo = nullptr;
    float waitTime = 0;
    bool loaded = false;
};
