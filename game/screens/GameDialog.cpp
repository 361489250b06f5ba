// The game dialog frame: clock and phases, buttons and tooltips, keys, the
// cached rendering and the pop-in and pop-out drawn from it.
#include "game/screens/GameDialog.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/GameLog.h"
#include "game/app/GameMath.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/TipBox.h"
#include "game/screens/GameButton.h"

#include <algorithm>
#include <set>
#include <string>

// Runs a dialog through pop-in, shown phase and pop-out on one clock, which Tick advances and
// StartClosing sets back to zero. While the dialog is shown, Paint draws its contents and queues
// the overlay; during the animations it hides the buttons, and DrawTransition scales a cached
// rendering instead. Clicks and keys both go through Choose to StartClosing, and Tick carries out
// the result when the pop-out has run. The buttons are children of the manager, not of the dialog,
// so they are attached, detached and placed alongside it.
Image* GetDialogPicture(GameApp* app, const std::string& id)
{
    Image* image = app->GetResourceImage(id);
    if (!image) {
        static std::set<std::string> logged;
        if (logged.insert(id).second)
            GameLog("dialog picture " + id + " is not loaded");
    }
    return image;
}

int PictureWidth(Image* image)
{
    return image ? image->GetWidth() : 0;
}

int PictureHeight(Image* image)
{
    return image ? image->GetHeight() : 0;
}

namespace {

// The hover and pressed pictures are found by adding a suffix to the normal picture's id. The
// button starts hidden, as the dialog opens with its pop-in, and ShowChildren reveals it later.
// The caller owns it.
CButton* MakeFrameButton(GameApp* app, int id, ButtonListener* listener, const std::string& faces)
{
    auto* button = new CButton(id, listener);
    button->SetFaces(GetDialogPicture(app, faces), GetDialogPicture(app, faces + "_OVER"),
        GetDialogPicture(app, faces + "_CLICKED"));
    button->showFinger = false;
    button->SetVisible(false);
    return button;
}

// Only an ImageFont takes the display scale. Another kind of font, or null, fails the cast and is
// returned as it is.
Font* ScaledFont(GameApp* app, const std::string& id)
{
    Font* font = app->GetResourceFont(id);
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    return font;
}

// Cuts to whole pixels as CButton::PlaceAt does, so the tooltip's hover area agrees with the
// button's size.
int ScaledFace(Image* face, bool across)
{
    return static_cast<int>(static_cast<float>(across ? PictureWidth(face) : PictureHeight(face)) * gScreenScale);
}

TipBoxImages TipImages(GameApp* app)
{
    return { app->GetResourceImage(kTipBoxLeftImageId), app->GetResourceImage(kTipBoxCenterImageId),
        app->GetResourceImage(kTipBoxRightImageId) };
}

} // namespace

CGameDialog::CGameDialog(GameApp* app, Image* picture, int dialogId, Buttons buttons)
    : Dialog(picture, nullptr, dialogId, true, u"", u"", u"", -1)
    , app(app)
    , picture(picture)
{
    showFinger = false;
    bodyFont = ScaledFont(app, "FONT_TEXT_DIALOGS");
    hintFont = ScaledFont(app, "FONT_TEXT_HINTS");
    okButton = MakeFrameButton(app, kOkId, this, "IMAGE_DIALOG_BUTTON_OK");
    // With OK_ONLY cancelButton stays null, which is why its uses in the frame test it first.
    if (buttons == OK_AND_CANCEL)
        cancelButton = MakeFrameButton(app, kCancelId, this, "IMAGE_DIALOG_BUTTON_CANCEL");
}

CGameDialog::~CGameDialog()
{
    // A manager that still holds the buttons has to let go of them before they are deleted, or it
    // would keep dangling pointers.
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
    // As the manager's children the buttons do not move with the dialog, so each change of bounds
    // places them again.
    PlaceButtons();
}

void CGameDialog::PlaceButtons()
{
    // OK near the top-right corner, Cancel left of and below it.
    auto place = [&](CButton* button, float fromRight, float down) {
        if (!button)
            return;
        // This call serves only to size the button to its face; MoveTo then sets the position. At
        // scale 1, a dialog at x 100 and 400 wide has OK at 500 - 61 = 439 and Cancel at 399.
        button->PlaceAt(0, 0, gScreenScale);
        button->MoveTo(static_cast<int>(static_cast<float>(x + width) - fromRight * gScreenScale),
            static_cast<int>(static_cast<float>(y) + down * gScreenScale));
    };
    place(okButton, 61, 10);
    place(cancelButton, 101, 23);
}

void CGameDialog::AddTooltip(CButton* button, int textId, int boxOffset, int textOffset)
{
    // A null button is passed over, so a tooltip for Cancel can be added without asking whether
    // the dialog has one.
    if (button)
        tooltips.push_back({ button, textId, boxOffset, textOffset, 0.0f, {} });
}

float CGameDialog::GetTipAlpha(int buttonId) const
{
    for (const Tooltip& tip : tooltips)
        if (tip.button->id == buttonId)
            return tip.alpha;
    return 0;
}

void CGameDialog::StepTooltips(bool fadeOnly)
{
    // Without a manager the pointer counts as far off the screen, so the tooltips fade out.
    int mouseX = manager ? manager->lastMouseX : -1000000;
    int mouseY = manager ? manager->lastMouseY : -1000000;
    bool changed = false;
    for (Tooltip& tip : tooltips) {
        CButton* button = tip.button;
        int right = button->x + ScaledFace(button->normalFace, true);
        int bottom = button->y + ScaledFace(button->normalFace, false);
        bool hovered = !fadeOnly && !button->disabled && mouseX >= button->x && mouseX <= right && mouseY >= button->y
            && mouseY <= bottom;
        // At 4.5 a step a full fade takes 57 steps, the last one cut short by the clamp. A tooltip
        // resting at 0 or 255 no longer changes and so causes no repaint.
        const float alpha = Clamp(tip.alpha + (hovered ? kTipStep : -kTipStep), 0, 255);
        changed = changed || alpha != tip.alpha;
        tip.alpha = alpha;
    }
    // A tooltip fading in or out is painted again, under another dialog too.
    if (changed)
        Invalidate();
}

void CGameDialog::AdvanceClock()
{
    // Read before the clock moves, so the update that crosses into the shown phase still marks the
    // dialog. From the next one on both tests are true and nothing is marked.
    const bool wasShown = IsShown();
    elapsed += 0.01f;
    if (!wasShown || !IsShown())
        InvalidateDeep();
}

void CGameDialog::StartClosing(int result)
{
    chosen = result;
    closing = true;
    // The pop-out is timed from zero on the same clock, and DrawTransition plays it backwards from
    // `duration`.
    elapsed = 0;
    InvalidateDeep();
}

void CGameDialog::Tick()
{
    Widget::Tick();
    if (!RunsWhileInactive() && !app->IsAppActive())
        return;
    AdvanceClock();
    if (closing) {
        // resultDone keeps the result from being carried out twice if another update arrives
        // before the dialog is deleted.
        if (elapsed < duration || resultDone)
            return;
        resultDone = true;
        int result = chosen;
        app->KillDialogObject(this); // deleted after this update; fields stay usable
        // Any result other than kOkId counts as Cancel.
        if (result == kOkId)
            OnOk();
        else
            OnCancel();
        return;
    }
    UpdateTooltips();
}

void CGameDialog::ShowChildren(bool show)
{
    okButton->SetVisible(show);
    if (cancelButton)
        cancelButton->SetVisible(show);
    for (Widget* child : ExtraChildren())
        child->SetVisible(show);
}

bool CGameDialog::RunsWhileInactive() const
{
    return dialogId != DIALOG_CREATE_USER && dialogId != DIALOG_DELETE_USER;
}

bool CGameDialog::DrawsOwnTransition() const
{
    return dialogId == DIALOG_CREATE_USER || dialogId == DIALOG_DELETE_USER;
}

void CGameDialog::Paint(Graphics* g)
{
    bool shown = IsShown();
    ShowChildren(shown);
    if (!shown) {
        if (DrawsOwnTransition()) {
            // DrawTransition positions by the dialog's own x and y, so it needs an origin at the
            // screen's corner and a clip of the whole screen. Working on a copy leaves the
            // caller's Graphics as it was.
            Graphics screen(*g);
            screen.translateX = 0;
            screen.translateY = 0;
            screen.ReplaceClipRect(0, 0, app->width, app->height);
            DrawTransition(screen);
        }
        return;
    }
    QueueOverlay(0);
    DrawContents(g);
}

void CGameDialog::PaintOverlay(Graphics* g)
{
    if (!hintFont)
        return;
    TipBoxImages images = TipImages(app);
    const float s = gScreenScale;
    for (Tooltip& tip : tooltips) {
        if (tip.alpha <= 0)
            continue;
        const textwrap::FittedLine& text = tip.line.Fit(hintFont, app->GetGameText(tip.textId));
        int alpha = static_cast<int>(tip.alpha);
        g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, alpha));
        // The box is placed in design units relative to the dialog, while the text below is placed
        // in pixels. At scale 2, a button at 300 in a dialog at 100 with a box offset of 10 gives
        // 150 + 10 - 50 = 110.
        float bx
            = static_cast<float>(tip.button->x) / s + static_cast<float>(tip.boxOffset) - static_cast<float>(x) / s;
        float by = static_cast<float>(tip.button->y) / s - static_cast<float>(y) / s;
        DrawTipBox(g, images, TipBoxWidth(text.width), static_cast<float>(static_cast<int>(bx)),
            static_cast<float>(static_cast<int>(by)));
        g->SetTintImages(false);
        g->SetFont(hintFont);
        g->SetColor(Color(0, 0, 0, alpha));
        g->DrawText(text.shown, static_cast<int>(static_cast<float>(tip.button->x) + tip.textOffset * s) - x,
            static_cast<int>(static_cast<float>(tip.button->y) + 15 * s) - y);
    }
}

void CGameDialog::DrawContents(Graphics* g)
{
    if (picture)
        g->DrawImageScaled(picture, 0, 0, width, height);
}

void CGameDialog::RenderToCache()
{
    const int w = static_cast<int>(static_cast<float>(PictureWidth(picture)) * gScreenScale);
    const int h = static_cast<int>(static_cast<float>(PictureHeight(picture)) * gScreenScale);
    // The cache takes the scaled picture's size, or the dialog's bounds when there is no picture,
    // and at least one pixel each way.
    if (!MakeCacheImage(std::max(1, picture ? w : width), std::max(1, picture ? h : height)))
        return;
    Graphics cache(cacheImage.get());
    DrawContents(&cache);
    std::vector<Widget*> children { okButton };
    if (cancelButton)
        children.push_back(cancelButton);
    for (Widget* child : ExtraChildren())
        children.push_back(child);
    for (Widget* child : children) {
        // A fresh copy for each child keeps the translations from adding up. Child and dialog
        // share one coordinate space, so the difference of their positions is the place in the
        // cache.
        Graphics part(cache);
        part.Translate(child->x - x, child->y - y);
        bool wasVisible = child->visible;
        // The children are hidden during the animations, so each is made visible for its painting
        // and then put back as it was.
        child->SetVisible(true);
        child->Paint(&part);
        child->SetVisible(wasVisible);
    }
}

bool CGameDialog::MakeCacheImage(int cacheWidth, int cacheHeight)
{
    // The earlier rendering is dropped even when the new one is then refused.
    cacheImage.reset();
    if (cacheRefused)
        return false;
    auto image = std::make_unique<MemoryImage>();
    const std::string name
        = "the rendering of " + (picture && !picture->name.empty() ? picture->name : std::string("a dialog"));
    if (!ImageAppServices::AdmitPicture(image.get(), name, cacheWidth, cacheHeight)) {
        // Remembered because DrawTransition tries again at each painting that finds no cache, and
        // would otherwise repeat the request throughout the animation.
        cacheRefused = true;
        return false;
    }
    image->SetSize(cacheWidth, cacheHeight);
    cacheImage = std::move(image);
    return true;
}

void CGameDialog::DrawTransition(Graphics& g)
{
    if (duration < elapsed && !closing)
        return;
    // Rendered on first need; the pop-out uses the pop-in's rendering again if it is still held.
    if (!cacheImage)
        RenderToCache();
    if (!cacheImage) {
        // Without its rendering the dialog is drawn as it stands, at its place.
        Graphics part(g);
        part.Translate(x, y);
        DrawContents(&part);
        return;
    }
    float scale, opacity;
    // Halfway through either phase the opacity is 0.5, drawn as alpha 127. Three quarters through
    // the pop-out it is 0.25, drawn as 63.
    if (closing) {
        scale = PopInScale(duration - elapsed, duration);
        opacity = 1 - elapsed / duration;
    } else {
        scale = PopInScale(elapsed, duration);
        opacity = elapsed / duration;
    }
    // The clock's last step can carry `elapsed` past `duration`, which would make the closing
    // opacity negative; both values are held at zero or above.
    opacity = Clamp(opacity, 0, 1);
    scale = std::max(scale, 0.0f);
    const float w = scale * static_cast<float>(width);
    const float h = scale * static_cast<float>(height);
    g.SetTintImages(true);
    g.SetColor(Color(255, 255, 255, static_cast<int>(opacity * 255)));
    // Scaled about the dialog's centre: at x 100, width 400 and scale 0.5 the picture is 200 wide
    // and starts at 100 + 200 - 100 = 200.
    g.DrawImageScaled(cacheImage.get(),
        static_cast<int>(static_cast<float>(x) + static_cast<float>(width) * 0.5f - w * 0.5f),
        static_cast<int>(static_cast<float>(y) + static_cast<float>(height) * 0.5f - h * 0.5f), static_cast<int>(w),
        static_cast<int>(h));
    g.SetTintImages(false);
}

void CGameDialog::Choose(int buttonId)
{
    // A second choice during the pop-out would replace the first result and restart the clock.
    if (closing)
        return;
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    StartClosing(buttonId);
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
    if (closing)
        return;
    // ButtonOfKey answers 0 here for every key, so keys choose nothing until a derived dialog maps
    // them.
    if (int button = ButtonOfKey(key))
        Choose(button);
}
