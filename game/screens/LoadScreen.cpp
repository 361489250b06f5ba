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
{
    CFadeOverlay::Instance()->Restart();
    HoldPictures();
}

void CLoadScreen::HoldPictures()
{
    if (picturesHeld || !app->TakeLoadScreenPictures())
        return;
    picturesHeld = true;
    background = app->LoadScreenPicture(0);
    emptyBar = app->LoadScreenPicture(1);
    fullBar = app->LoadScreenPicture(2);
}

void CLoadScreen::Dismiss()
{
    if (manager)
        manager->RemoveChild(this);
    app->DeferWidgetDelete(this);
}

void CLoadScreen::PlayLogos()
{
    // Read on the loading thread, none here; each taken as soon as it is read.
    const int read = app->TakeFirstMenuPictures();
    if (read < 0)
        return;
    if (logosTaken < 1 && read >= 1)
        firstLogo = app->GetCachedImage(kFirstLogoPicture);
    if (logosTaken < 2 && read >= 2)
        secondLogo = app->GetCachedImage(kSecondLogoPicture);
    logosTaken = read;
    const bool secondPending = read < app->FirstMenuPictureCount();
    // Nothing moves while the window is inactive, as on the menu; a logo still
    // being read is waited for, the screen showing its bar meanwhile.
    GameApp::LogoProgress& logos = app->Logos();
    if (!app->active || read == 0 || ((logos.second || !firstLogo) && secondPending))
        return;
    // Without logos the main menu ends the sequence.
    if (!firstLogo && !secondLogo)
        return;
    if (logos.second && !secondLogo) {
        // The second gave no picture after the first had played.
        logos = GameApp::LogoProgress();
        gShowLogos = false;
    } else if (StepLogoSequence(logos, secondPending || (firstLogo && secondLogo && firstLogo != secondLogo))) {
        gShowLogos = false;
    }
    if (!gShowLogos) {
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
    // The first menu's logos, once one is read; until then the screen shows what
    // it has, as every load screen does.
    if (gShowLogos) {
        const GameApp::LogoProgress& logos = app->Logos();
        Image* logo = logos.second || !firstLogo ? secondLogo : firstLogo;
        if (logos.begun && logo) {
            g->SetColor(Color(0, 0, 0));
            g->FillRect(0, 0, width, height);
            g->DrawImageScaled(logo, 0, 0, width, height);
            g->SetColor(Color(0, 0, 0, static_cast<int>(logos.fadeAlpha)));
            g->FillRect(0, 0, width, height);
            return;
        }
        // A demo's first load keeps the window black: its frames must not
        // follow the loading thread's pace.
        if (app->FirstMenuPictureCount() < 0)
            return;
    }
    // The backdrop, or its colour while it is read; the bar of its pictures, or a
    // plain one of the same place and size while they are read.
    if (background) {
        g->DrawImageScaled(background, 0, 0, width, height);
    } else {
        g->SetColor(kLoadScreenColor);
        g->FillRect(0, 0, width, height);
    }
    const double progress = app->GetLoadingProgress();
    const auto scaled = [](int value) { return static_cast<int>(value * gScreenScale); };
    Image* empty = emptyBar;
    Image* full = fullBar;
    if (empty && full) {
        int barX = 512 - empty->GetWidth() / 2;
        g->DrawImageScaled(empty, scaled(barX), scaled(650), scaled(empty->GetWidth()), scaled(empty->GetHeight()));
        int filled = static_cast<int>(full->GetWidth() * progress);
        if (filled > 0)
            g->DrawImagePartScaled(full, Rect(scaled(barX), scaled(650), scaled(filled), scaled(full->GetHeight())),
                Rect(0, 0, filled, full->GetHeight()));
    } else {
        const int barX = 512 - kPlainBarWidth / 2;
        g->SetColor(kPlainBarColor);
        g->FillRect(scaled(barX), scaled(650), scaled(kPlainBarWidth), scaled(kPlainBarHeight));
        const int filled = static_cast<int>((kPlainBarWidth - 4) * progress);
        g->SetColor(kPlainBarFullColor);
        if (filled > 0)
            g->FillRect(scaled(barX + 2), scaled(652), scaled(filled), scaled(kPlainBarHeight - 4));
    }
    CFadeOverlay::Instance()->Draw(g, gScreenScale);
}
