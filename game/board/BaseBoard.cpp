// The level board's shared part.
#include "game/board/BaseBoard.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"

CBaseBoard::CBaseBoard(GameApp* app, const std::string& levelPath)
    : app(app)
    , levelPath(levelPath)
{
    CFadeOverlay::Instance()->Restart();
}

void CBaseBoard::SetCarriedResult(float time, float carried, const std::u16string& text)
{
    carriedTime = time;
    carriedScore = carried;
    carriedText = text;
    levelTime = time;
    score = static_cast<int>(carried);
}

bool CBaseBoard::IsRunning() const
{
    return !paused && app->active && !app->minimized;
}

void CBaseBoard::Tick()
{
    Widget::Tick();
    Invalidate();
    if (!IsRunning())
        return;
    levelTime += 0.01f;
    app->playTime += 0.01f;
}

void CBaseBoard::Paint(Graphics* g)
{
    if (firstPaint) {
        firstPaint = false;
        app->WarmUpImages(g);
    }
    g->SetColor(Color(0, 24, 48));
    g->FillRect(0, 0, width, height);
    if (app->oxygenImage)
        g->DrawImageScaled(app->oxygenImage, static_cast<int>(20 * gScreenScale), static_cast<int>(20 * gScreenScale),
            static_cast<int>(app->oxygenImage->GetWidth() * gScreenScale),
            static_cast<int>(app->oxygenImage->GetHeight() * gScreenScale));
    CFadeOverlay::Instance()->Draw(g, gScreenScale);
}

void CBaseBoard::RemoveFromScreen()
{
    if (manager)
        manager->RemoveChild(this);
    app->DeferWidgetDelete(this);
}
