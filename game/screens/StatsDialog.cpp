// The statistics dialog: counting, the medal and the two renderings.
#include "game/screens/StatsDialog.h"

#include "framework/core/Common.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/GameMath.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/board/BaseBoard.h"
#include "game/screens/GameButton.h"

std::u16string FormatStatsTime(float seconds)
{
    // Both casts cut off the fraction, so 59.9 s shows as "0:59". Minutes are not carried into
    // hours: 3600 s is "60:00".
    int minutes = static_cast<int>(seconds / 60);
    int rest = static_cast<int>(seconds - static_cast<float>(minutes) * 60);
    return FormatWideText(u"%d:%.2d", minutes, rest);
}

namespace {

// May return null when the font is not there; the cast then gives null as well, and the drawing
// methods test their font before using it.
Font* ScaledFont(GameApp* app, const std::string& id)
{
    Font* font = app->GetResourceFont(id);
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    return font;
}

} // namespace

CStatsDialog::CStatsDialog(GameApp* app, Image* picture)
    : CGameDialog(app, picture, DIALOG_STATS, OK_ONLY)
{
    bodyFont = ScaledFont(app, "FONT_TEXT_STATS");
    headerFont = ScaledFont(app, "FONT_TEXT_STATS_HEADER");
    AddTooltip(okButton, 1120, 40, 55);
}

void CStatsDialog::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    CGameDialog::SetBounds(newX, newY, newWidth, newHeight);
}

// Centres the OK button across the dialog with its top 70 design units above the bottom edge, at a
// scale of 0.5 that is 35 pixels. The size follows the button's normal face.
void CStatsDialog::PlaceButtons()
{
    int ow = static_cast<int>(static_cast<float>(PictureWidth(okButton->normalFace)) * gScreenScale);
    int oh = static_cast<int>(static_cast<float>(PictureHeight(okButton->normalFace)) * gScreenScale);
    okButton->SetBounds(
        x + width / 2 - ow / 2, static_cast<int>(static_cast<float>(y + height) - 70 * gScreenScale), ow, oh);
}

int CStatsDialog::TipBoxWidth(int textWidth) const
{
    return static_cast<int>(static_cast<float>(textWidth) + 20 * gScreenScale);
}

// Without a manager this is 0, which passes the modulo tests in Tick.
int CStatsDialog::SoundTick() const
{
    return manager ? manager->tickCount : 0;
}

// While closing, only the end of the animation is watched for. Otherwise the phases run in order:
// 1 counts the time, 3 the score, 5 fades in the medal. They are separate tests rather than an
// else chain, so one update can finish a phase and begin the next.
void CStatsDialog::Tick()
{
    Widget::Tick();
    if (!app->IsAppActive())
        return;
    AdvanceClock();
    if (closing) {
        if (elapsed > duration && !resultDone) {
            // Set first so that the result is delivered once. OnOk still uses this object after
            // KillDialogObject, so that call must not delete it on the spot.
            resultDone = true;
            app->KillDialogObject(this);
            OnOk();
        }
        return;
    }
    // The counting starts half a second after the dialog has fully appeared.
    if (elapsed < 2 * duration)
        return;
    // Remembered to ask for a repaint only when this update changed something visible.
    const float countedTime = shownTime, countedScore = shownScore, medalBefore = medalAlpha;
    const int phaseBefore = phase;
    {
        if (phase == 0) {
            phase = 1;
            // The steps are worked out here and not in the constructor, because the board writes
            // timeLeft and scoreLeft after construction. A time of 65 s gives steps of 0.325 s.
            timeStep = timeLeft / 200;
            scoreStep = scoreLeft / 200;
        }
        if (phase == 1) {
            // What is left moves into what is shown, so their sum stays the level's time. A
            // remainder smaller than a step is added whole in the other branch, which ends the
            // count on the full value despite rounding; a time of 0 goes there at once.
            if (timeLeft - timeStep >= 0 && timeLeft > 0) {
                timeLeft -= timeStep;
                shownTime += timeStep;
            } else {
                phase = 2;
                shownTime += timeLeft;
                timeLeft = 0;
            }
            if (SoundTick() % 10 == 0)
                CSoundPlayer::Instance()->Play("SOUND_STATS_SCORES", 0);
        }
        if (phase == 2)
            phase = 3;
        if (phase == 3) {
            // The same count as for the time, with the step fixed back in phase 0.
            if (scoreLeft - scoreStep >= 0 && scoreLeft > 0) {
                scoreLeft -= scoreStep;
                shownScore += scoreStep;
            } else {
                phase = 4;
                shownScore += scoreLeft;
                scoreLeft = 0;
            }
            if (SoundTick() % 20 == 0)
                CSoundPlayer::Instance()->Play("SOUND_STATS_SCORES", 0);
        }
        if (phase == 4)
            phase = 5;
        if (phase == 5)
            medalAlpha = Clamp(medalAlpha + 2.55f, 0, 255);
    }
    // The values counting up and the medal fading in are painted as they change.
    if (phase != phaseBefore || shownTime != countedTime || shownScore != countedScore || medalAlpha != medalBefore)
        Invalidate();
    StepTooltips();
}

// Adds what is left before zeroing it, so a second press changes nothing. It also works before the
// counting has begun: phase 0 is skipped and the steps are never needed.
void CStatsDialog::OnMouseDown(int32_t, int32_t, int)
{
    phase = 5;
    shownTime += timeLeft;
    shownScore += scoreLeft;
    timeLeft = 0;
    scoreLeft = 0;
    medalAlpha = 255;
    Invalidate();
}

void CStatsDialog::OnButtonClick(int)
{
    // A second click during the closing animation must not start it again.
    if (closing)
        return;
    StartClosing(kOkId);
    // DrawMedal draws nothing below phase 5. The amounts still left are not added, so an early
    // click keeps the values counted so far.
    phase = 5;
    // The closing animation shows the values reached and the medal.
    RenderToCache();
}

void CStatsDialog::OnOk()
{
    // There may be no current board to tell.
    if (CBaseBoard* board = app->GetCurrentBoard())
        board->OnStatsClosed();
}

void CStatsDialog::Paint(Graphics* g)
{
    bool shown = !closing && elapsed >= duration;
    // Called before the early return so that the OK button is hidden too while the dialog opens or
    // closes.
    ShowChildren(shown);
    if (!shown)
        return;
    QueueOverlay(0);
    DrawContents(g);
}

void CStatsDialog::DrawHeading(Graphics* g)
{
    if (picture)
        g->DrawImageScaled(picture, 0, 0, static_cast<int>(static_cast<float>(picture->GetWidth()) * gScreenScale),
            static_cast<int>(static_cast<float>(picture->GetHeight()) * gScreenScale));
    if (!headerFont)
        return;
    const textwrap::FittedLine& heading = fittedLines.Fit(headerFont, app->GetGameText(1014));
    g->SetFont(headerFont);
    g->SetColor(Color(45, 25, 230));
    g->DrawText(heading.shown, (width - heading.width) / 2, static_cast<int>(110 * gScreenScale));
}

void CStatsDialog::DrawValues(Graphics* g)
{
    if (!bodyFont)
        return;
    const float s = gScreenScale;
    g->SetFont(bodyFont);
    g->SetColor(Color(0, 0, 0));
    // Each row appears when its count starts, the time from phase 1 and the score from phase 3,
    // and stays from then on.
    if (phase >= 1) {
        g->DrawText(
            fittedLines.Shown(bodyFont, app->GetGameText(1010)), static_cast<int>(60 * s), static_cast<int>(167 * s));
        g->DrawText(FormatStatsTime(shownTime), static_cast<int>(450 * s), static_cast<int>(167 * s));
    }
    if (phase >= 3) {
        g->DrawText(
            fittedLines.Shown(bodyFont, app->GetGameText(1011)), static_cast<int>(60 * s), static_cast<int>(217 * s));
        g->DrawText(
            FormatWideText(u"%d", static_cast<int>(shownScore)), static_cast<int>(450 * s), static_cast<int>(217 * s));
    }
}

// Any medal text other than "gold" and "silver" draws nothing. Untinted, the medal is drawn
// without regard to how far medalAlpha has come, as the cached picture needs.
void CStatsDialog::DrawMedal(Graphics* g, bool tinted)
{
    if (phase < 5)
        return;
    Image* image = nullptr;
    if (medal == u"gold")
        image = app->GetResourceImage("IMAGE_GOLD_MEDAL");
    else if (medal == u"silver")
        image = app->GetResourceImage("IMAGE_SILVER_MEDAL");
    if (!image)
        return;
    const float s = gScreenScale;
    int mx = static_cast<int>(static_cast<float>(width / 2) - static_cast<float>(image->GetWidth()) * s * 0.5f);
    int my = static_cast<int>(284 * s - static_cast<float>(image->GetHeight()) * s * 0.5f);
    if (tinted) {
        g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(medalAlpha)));
    }
    g->DrawImage(image, mx, my);
    g->SetTintImages(false);
}

void CStatsDialog::DrawContents(Graphics* g)
{
    DrawHeading(g);
    DrawValues(g);
    DrawMedal(g, true);
}

void CStatsDialog::RenderToCache()
{
    // At least one pixel each way, so a missing or tiny picture does not ask for an empty image.
    if (!MakeCacheImage(std::max(1, static_cast<int>(static_cast<float>(PictureWidth(picture)) * gScreenScale)),
            std::max(1, static_cast<int>(static_cast<float>(PictureHeight(picture)) * gScreenScale))))
        return;
    Graphics cache(cacheImage.get());
    DrawHeading(&cache);
    // Before closing there is nothing counted to show, so the cached picture then has only the
    // heading and the button.
    if (closing) {
        DrawValues(&cache);
        DrawMedal(&cache, false);
    }
    // A copy of the graphics, so the shift to the button's place stays out of the cache's own. The
    // button's position less the dialog's is its place in the picture: 350 in a dialog at 200
    // gives 150.
    Graphics part(cache);
    part.Translate(okButton->x - x, okButton->y - y);
    // Paint hides the button while the dialog is not fully shown, so it is made visible for this
    // drawing and then put back as it was.
    bool wasVisible = okButton->visible;
    okButton->SetVisible(true);
    okButton->Paint(&part);
    okButton->SetVisible(wasVisible);
}
