// The options dialog.
#include "game/screens/OptionsDialog.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/UserProfileManager.h"
#include "game/screens/GameButton.h"

#include <cmath>
#include <initializer_list>

namespace {

Font* ScaledFont(GameApp* app, const std::string& id)
{
    Font* font = app->GetResourceFont(id);
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    return font;
}

void PlayClick()
{
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
}

// The test click of the sound slider is due this long after its last move.
constexpr float kTestClickDelay = 0.15f;

} // namespace

CMySlider::CMySlider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener)
    : Slider(trackImage, thumbImage, id, listener)
{
}

void CMySlider::OnMouseDown(int32_t localX, int32_t localY, int)
{
    int thumbWidth = thumbImage ? thumbImage->GetWidth() : 0;
    int thumbX = static_cast<int>((width - thumbWidth) * value);
    if (localX >= thumbX && localX < thumbX + thumbWidth) {
        dragging = true;
        dragOffsetX = localX - thumbX;
        dragOffsetY = localY;
        return;
    }
    if (width > 0)
        SetValue(static_cast<double>(localX) / width);
}

COptionsDialog::COptionsDialog(GameApp* app, Image* picture)
    : CGameDialog(app, picture, DIALOG_OPTIONS, OK_ONLY)
{
    bodyFont = ScaledFont(app, "FONT_TEXT_MAIN_MENU_SMALL");
    hintFont = ScaledFont(app, "FONT_TEXT_HINTS");
    Image* boxOff = app->GetResourceImage("IMAGE_CHECK_BOX_OFF");
    Image* boxOn = app->GetResourceImage("IMAGE_CHECK_BOX_ON");
    fullScreenBox = new Checkbox(boxOff, boxOn, FULL_SCREEN_BOX, this);
    tipsBox = new Checkbox(boxOff, boxOn, TIPS_BOX, this);
    Image* track = app->GetResourceImage("IMAGE_SLIDER");
    Image* thumb = app->GetResourceImage("IMAGE_SLIDER_THUMB");
    musicSlider = new CMySlider(track, thumb, MUSIC_SLIDER, this);
    soundSlider = new CMySlider(track, thumb, SOUND_SLIDER, this);
    for (CMySlider* slider : { musicSlider, soundSlider })
        slider->scale = gScreenScale;
    musicSlider->SetValue(app->GetMusicVolume());
    soundSlider->SetValue(app->GetSfxVolume());
    for (Widget* widget : std::initializer_list<Widget*> { fullScreenBox, tipsBox, musicSlider, soundSlider }) {
        widget->showFinger = false;
        widget->SetVisible(false);
    }
    fullScreenBox->SetChecked(!app->windowed, false);
    AddTooltip(okButton, 1180, 40, 55);
    if (CUserProfileManager* profiles = app->GetUserProfiles()) {
        if (profiles->GetCurrentUser() && profiles->GetFlag("disable_tips") == -1)
            profiles->SetFlag("disable_tips", 0);
        tipsBox->SetChecked(profiles->GetFlag("disable_tips") == 0, false);
    }
}

COptionsDialog::~COptionsDialog()
{
    for (Widget* widget : std::initializer_list<Widget*> { fullScreenBox, tipsBox, musicSlider, soundSlider }) {
        if (manager)
            manager->RemoveChild(widget);
        delete widget;
    }
}

void COptionsDialog::OnAttachedToManager(WidgetManager* newManager)
{
    CGameDialog::OnAttachedToManager(newManager);
    for (Widget* widget : std::initializer_list<Widget*> { fullScreenBox, tipsBox, musicSlider, soundSlider })
        newManager->AddChild(widget);
}

void COptionsDialog::OnDetachedFromManager(WidgetManager* oldManager)
{
    CGameDialog::OnDetachedFromManager(oldManager);
    for (Widget* widget : std::initializer_list<Widget*> { fullScreenBox, tipsBox, musicSlider, soundSlider })
        oldManager->RemoveChild(widget);
}

void COptionsDialog::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    CGameDialog::SetBounds(newX, newY, newWidth, newHeight);
    float s = gScreenScale;
    // OK centred near the bottom.
    if (Image* face = okButton->normalFace) {
        int w = static_cast<int>(face->GetWidth() * s);
        okButton->SetBounds(
            x + width / 2 - w / 2, static_cast<int>(y + height - 70 * s), w, static_cast<int>(face->GetHeight() * s));
    }
    auto placeBox = [&](Checkbox* box, float down) {
        Image* image = box->checkedImage;
        box->SetBounds(static_cast<int>(x + 60 * s), static_cast<int>(y + down * s),
            image ? static_cast<int>(image->GetWidth() * s) : 0, image ? static_cast<int>(image->GetHeight() * s) : 0);
    };
    placeBox(fullScreenBox, 172);
    placeBox(tipsBox, 212);
    Image* track = musicSlider->trackImage;
    Image* thumb = musicSlider->thumbImage;
    int trackWidth = track ? static_cast<int>(track->GetWidth() * s) : 0;
    int thumbHeight = thumb ? static_cast<int>(thumb->GetHeight() * s) : 0;
    int sliderX = x + width / 2 - trackWidth / 2;
    // At the design scale the sliders sit two units and one unit higher.
    bool designScale = s == 1.0f;
    int musicY = designScale ? y + 68 : static_cast<int>(std::floor(y + 70 * s));
    int soundY = designScale ? y + 127 : static_cast<int>(std::floor(y + 128 * s));
    musicSlider->SetBounds(sliderX, musicY, trackWidth, thumbHeight);
    soundSlider->SetBounds(sliderX, soundY, trackWidth, thumbHeight);
}

bool COptionsDialog::IsFullScreenChecked() const
{
    return fullScreenBox->IsChecked();
}

void COptionsDialog::SyncFullScreenCheckbox()
{
    fullScreenBox->SetChecked(!app->windowed, false);
}

void COptionsDialog::OnSliderMoved(int id, double value)
{
    if (id == MUSIC_SLIDER) {
        app->SetMusicVolume(value);
    } else if (id == SOUND_SLIDER) {
        app->SetSfxVolume(value);
        testClickPending = true;
    }
}

void COptionsDialog::OnCheckboxToggled(int, bool)
{
    PlayClick();
}

void COptionsDialog::OnButtonClick(int id)
{
    if (id != kOkId || closing)
        return;
    Choose(kOkId); // the click sound; closing from now
    // The pop-out shows the boxes and sliders as they are now.
    RenderToCache();
}

void COptionsDialog::OnKeyDown(uint32_t key)
{
    if (key != 27 || closing)
        return;
    // Escape keeps every change, like OK, but leaves quietly; the pop-out shows
    // the boxes and sliders as they are now.
    StartClosing(kOkId);
    RenderToCache();
}

void COptionsDialog::Tick()
{
    if (testClickPending) {
        testClickTime += 0.01f;
        if (testClickTime >= kTestClickDelay - 0.001f) {
            PlayClick();
            testClickPending = false;
            testClickTime = 0;
        }
    }
    CGameDialog::Tick();
    ShowChildren();
}

void COptionsDialog::OnOk()
{
    // The dialog has left the dialog map: the switch does not touch its box again.
    // The dialog offers no 3-D choice: drawing stays as the player and the
    // hardware test left it (asking for 3-D here would override a refusal).
    app->SwitchScreenMode(!fullScreenBox->IsChecked(), app->Is3DAccelerated(), false);
    if (CUserProfileManager* profiles = app->GetUserProfiles()) {
        profiles->SetMusicVolume(app->GetMusicVolume());
        profiles->SetSoundVolume(app->GetSfxVolume());
        profiles->SetFlag("disable_tips", tipsBox->IsChecked() ? 0 : 1);
    }
}

void COptionsDialog::ShowChildren()
{
    bool shown = IsShown();
    okButton->SetVisible(shown);
    fullScreenBox->SetVisible(shown && !app->fullScreenForced);
    for (Widget* widget : std::initializer_list<Widget*> { tipsBox, musicSlider, soundSlider })
        widget->SetVisible(shown);
}

void COptionsDialog::Paint(Graphics* g)
{
    CGameDialog::Paint(g);
    ShowChildren();
}

int COptionsDialog::TipBoxWidth(int textWidth) const
{
    return textWidth + static_cast<int>(20 * gScreenScale);
}

int COptionsDialog::LabelY(Checkbox* box, int boxOffsetY) const
{
    // The baseline that stands the label's capitals (about three quarters of
    // the font's ascent) level with the middle of its box, whatever the box's
    // height.
    const int capitals = bodyFont ? bodyFont->GetAscent() * 3 / 4 : 0;
    return boxOffsetY + box->height / 2 + capitals / 2;
}

void COptionsDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g);
    bool shown = IsShown();
    if (!shown) {
        // The rendering the pop-in and pop-out scale: the widgets where they stand.
        for (Widget* widget : std::initializer_list<Widget*> { fullScreenBox, tipsBox, musicSlider, soundSlider }) {
            if (widget == fullScreenBox && app->fullScreenForced)
                continue;
            Graphics part(*g);
            part.Translate(widget->x - x, widget->y - y);
            widget->Paint(&part);
        }
    }
    if (!bodyFont)
        return;
    float s = gScreenScale;
    g->SetFont(bodyFont);
    g->SetColor(Color(0, 0, 0));
    int labelX = static_cast<int>(60 * s + 40 * s);
    if (app->fullScreenForced) {
        // No box stands before the note that full screen cannot be had: it is
        // centred in the dialog, on the row the box would take.
        const textwrap::FittedLine& note = fittedLines.Fit(bodyFont, app->GetGameText(1025));
        g->DrawText(note.shown, width / 2 - note.width / 2, LabelY(fullScreenBox, fullScreenBox->y - y));
    } else {
        g->DrawText(
            fittedLines.Shown(bodyFont, app->GetGameText(1020)), labelX, LabelY(fullScreenBox, fullScreenBox->y - y));
    }
    g->DrawText(fittedLines.Shown(bodyFont, app->GetGameText(1024)), labelX, LabelY(tipsBox, tipsBox->y - y));
    for (auto [slider, textId] : { std::pair { musicSlider, 1021 }, std::pair { soundSlider, 1022 } }) {
        const textwrap::FittedLine& text = fittedLines.Fit(bodyFont, app->GetGameText(textId));
        g->DrawText(text.shown, width / 2 - text.width / 2, slider->y - y - static_cast<int>(7 * s));
    }
}
