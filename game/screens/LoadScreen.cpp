// The load screen.
#include "game/screens/LoadScreen.h"

#include "framework/graphics/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Rect.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/screens/MainMenuScreen.h"

CLoadScreen::CLoadScreen(GameApp* app)
    : app(app)
    , heldImages(app->Images())
{
    CFadeOverlay::Instance()->Restart();
    HoldPictures();
}

void CLoadScreen::HoldPictures()
{
    if (picturesHeld || !app->TakeLoadScreenPictures())
        return;
    picturesHeld = true;
    const std::vector<std::string>& names = GameApp::LoadScreenPictureNames();
    background = heldImages.Hold(names[0]);
    emptyBar = heldImages.Hold(names[1]);
    fullBar = heldImages.Hold(names[2]);
}

void CLoadScreen::Dismiss()
{
    if (manager)
        manager->RemoveChild(this);
    app->DeferWidgetDelete(this);
}

void CLoadScreen::PlayLogos()
{
    if (!logosTaken) {
        // Read on the loading thread: none is read here.
        if (!app->TakeFirstMenuPictures())
            return;
        logosTaken = true;
        firstLogo = app->GetCachedImage(kFirstLogoPicture);
        secondLogo = app->GetCachedImage(kSecondLogoPicture);
    }
    // Without logos the main menu ends the sequence; nothing moves while the
    // window is inactive, as on the menu.
    if ((!firstLogo && !secondLogo) || !app->active)
        return;
    if (StepLogoSequence(app->Logos(), firstLogo && secondLogo && firstLogo != secondLogo)) {
        gShowLogos = false;
        firstLogo = secondLogo = nullptr;
        ReleaseLogoPictures(app);
    }
}

void CLoadScreen::Tick()
{
    // Repainted every update: the bar follows the loading thread's count.
    Invalidate();
    HoldPictures();
    if (gShowLogos && !loaded)
        PlayLogos();
    if (!loaded)
        return;
    // The second after loading lets the player see the bar full; before the
    // first menu's logos nothing is drawn, and holding the black window would
    // only keep the game from showing up.
    if (gShowLogos) {
        app->OnGroupLoaded();
        return;
    }
    waitTime += 0.01f;
    if (waitTime > 1.0f)
        app->OnGroupLoaded();
}

void CLoadScreen::Paint(Graphics* g)
{
    // Before the first menu has shown its logos the window stays black, but for
    // the logos themselves once they are read.
    if (gShowLogos) {
        const GameApp::LogoProgress& logos = app->Logos();
        Image* logo = logos.second || !firstLogo ? secondLogo : firstLogo;
        if (!logos.begun || !logo)
            return;
        g->SetColor(Color(0, 0, 0));
        g->FillRect(0, 0, width, height);
        g->DrawImageScaled(logo, 0, 0, width, height);
        g->SetColor(Color(0, 0, 0, static_cast<int>(logos.fadeAlpha)));
        g->FillRect(0, 0, width, height);
        return;
    }
    if (background)
        g->DrawImageScaled(background, 0, 0, width, height);
    Image* empty = emptyBar;
    Image* full = fullBar;
    // Without both bar pictures there is no bar to size.
    if (empty && full) {
        int barX = 512 - empty->GetWidth() / 2;
        g->DrawImageScaled(empty, static_cast<int>(barX * gScreenScale), static_cast<int>(650 * gScreenScale),
            static_cast<int>(empty->GetWidth() * gScreenScale), static_cast<int>(empty->GetHeight() * gScreenScale));
        double progress = app->GetLoadingProgress();
        int filled = static_cast<int>(full->GetWidth() * progress);
        if (filled > 0)
            g->DrawImagePartScaled(full,
                Rect(static_cast<int>(barX * gScreenScale), static_cast<int>(650 * gScreenScale),
                    static_cast<int>(filled * gScreenScale), static_cast<int>(full->GetHeight() * gScreenScale)),
                Rect(0, 0, filled, full->GetHeight()));
    }
    CFadeOverlay::Instance()->Draw(g, gScreenScale);
}
