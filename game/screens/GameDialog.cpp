// The game dialog frame.
#include "game/screens/GameDialog.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/GameMath.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/screens/GameButton.h"

#include <algorithm>

namespace {

CButton* MakeFrameButton(GameApp* app, int id, ButtonListener* listener, const std::string& faces)
{
    auto* button = new CButton(id, listener);
    button->SetFaces(app->GetResourceImage(faces), app->GetResourceImage(faces + "_OVER"),
        app->GetResourceImage(faces + "_CLICKED"));
    button->showFinger = false;
    button->SetVisible(false);
    return button;
}

Font* ScaledFont(GameApp* app, const std::string& id)
{
    Font* font = app->GetResourceFont(id);
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    return font;
}

} // namespace

CGameDialog::CGameDialog(GameApp* app, Image* picture, int dialogId, Buttons buttons)
    : Dialog(picture, nullptr, dialogId, true, u"", u"", u"", -1)
    , app(app)
    , picture(picture)
{
    bodyFont = ScaledFont(app, "FONT_TEXT_DIALOGS");
    hintFont = ScaledFont(app, "FONT_TEXT_HINTS");
    okButton = MakeFrameButton(app, kOkId, this, "IMAGE_DIALOG_BUTTON_OK");
    if (buttons == OK_AND_CANCEL)
        cancelButton = MakeFrameButton(app, kCancelId, this, "IMAGE_DIALOG_BUTTON_CANCEL");
}

CGameDialog::~CGameDialog()
{
    if (manager) {
        manager->RemoveChild(okButton);
        if (cancelButton)
            manager->RemoveChild(cancelButton);
    }
    delete okButton;
    delete cancelButton;
}

void CGameDialog::OnAttachedToManager(WidgetManager* newManager)
{
    Dialog::OnAttachedToManager(newManager);
    newManager->AddChild(okButton);
    if (cancelButton)
        newManager->AddChild(cancelButton);
}

void CGameDialog::OnDetachedFromManager(WidgetManager* oldManager)
{
    Dialog::OnDetachedFromManager(oldManager);
    oldManager->RemoveChild(okButton);
    if (cancelButton)
        oldManager->RemoveChild(cancelButton);
}

void CGameDialog::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    Dialog::SetBounds(newX, newY, newWidth, newHeight);
    PlaceButtons();
}

void CGameDialog::PlaceButtons()
{
    // OK near the top-right corner, Cancel left of and below it.
    auto place = [&](CButton* button, float fromRight, float down) {
        if (!button)
            return;
        button->PlaceAt(0, 0, gScreenScale);
        button->MoveTo(
            static_cast<int>(x + width - fromRight * gScreenScale), static_cast<int>(y + down * gScreenScale));
    };
    place(okButton, 61, 10);
    place(cancelButton, 101, 23);
}

void CGameDialog::Tick()
{
    Widget::Tick();
    elapsed += 0.01f;
    Invalidate();
    if (!closing || elapsed < duration || resultDone)
        return;
    resultDone = true;
    int result = chosen;
    app->KillDialogObject(this); // deleted after this update; fields stay usable
    if (result == kOkId)
        OnOk();
    else
        OnCancel();
}

void CGameDialog::Paint(Graphics* g)
{
    bool shown = IsShown();
    okButton->SetVisible(shown);
    if (cancelButton)
        cancelButton->SetVisible(shown);
    if (shown)
        DrawContents(g);
    else
        DrawTransition(g);
}

void CGameDialog::DrawContents(Graphics* g)
{
    if (picture)
        g->DrawImageScaled(picture, 0, 0, width, height);
}

void CGameDialog::RenderToCache()
{
    cacheImage = std::make_unique<MemoryImage>();
    cacheImage->SetSize(std::max(1, width), std::max(1, height));
    Graphics cache(cacheImage.get());
    DrawContents(&cache);
    for (CButton* button : { okButton, cancelButton }) {
        if (!button)
            continue;
        Graphics part(cache);
        part.Translate(button->x - x, button->y - y);
        button->Paint(&part);
    }
}

void CGameDialog::DrawTransition(Graphics* g)
{
    if (duration < elapsed && !closing)
        return;
    if (!cacheImage)
        RenderToCache();
    float t = closing ? duration - elapsed : elapsed;
    float scale = PopInScale(std::max(0.0f, t), duration);
    float opacity = std::clamp(closing ? 1 - elapsed / duration : elapsed / duration, 0.0f, 1.0f);
    int w = static_cast<int>(scale * width);
    int h = static_cast<int>(scale * height);
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, static_cast<int>(opacity * 255)));
    g->DrawImageScaled(cacheImage.get(), width / 2 - w / 2, height / 2 - h / 2, w, h);
    g->SetTintImages(false);
}

void CGameDialog::Choose(int buttonId)
{
    if (closing)
        return;
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    chosen = buttonId;
    closing = true;
    elapsed = 0;
}

void CGameDialog::OnButtonClick(int id)
{
    Choose(id);
}

void CGameDialog::OnButtonMouseEnter(int)
{
    CSoundPlayer::Instance()->Play("SOUND_OVER_BUTTON", 0);
}

void CGameDialog::OnKeyDown(uint32_t key)
{
    if (int button = ButtonOfKey(key))
        Choose(button);
}
