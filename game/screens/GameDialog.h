// The frame every game dialog shares: a picture at the display scale with texts
// over it, its own image buttons with tooltips that fade in while the pointer
// rests on them, a 0.5 s pop-in and pop-out drawn from one cached rendering of
// the dialog, and a result carried out only once the closing animation has
// finished (always after the dialog has left the application's dialog map).
//
// The clock advances 0.01 s per update in single precision, so the appear and
// close phases each end on their 51st update. During both animations the dialog
// itself draws nothing and its buttons are hidden: the owner (the board or
// screen below it) calls DrawTransition from its own paint. Main thread only.
#pragma once

#include "framework/graphics/TextWrap.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/Dialog.h"
#include "game/app/DialogTransitionView.h"

#include <memory>
#include <string>
#include <vector>

class CButton;
class Font;
class GameApp;
class Graphics;
class MemoryImage;

// A resource picture of a dialog; a missing one is logged once per id and comes
// back null (drawn as nothing, measured as size 0).
Image* GetDialogPicture(GameApp* app, const std::string& id);
int PictureWidth(Image* image);
int PictureHeight(Image* image);

class CGameDialog : public Dialog, public DialogTransitionView {
public:
    enum Buttons { OK_ONLY, OK_AND_CANCEL };
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    static constexpr float kTipStep = 4.5f;

    CGameDialog(GameApp* app, Image* picture, int dialogId, Buttons buttons);
    ~CGameDialog() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void PaintOverlay(Graphics* g) override;
    void OnKeyDown(uint32_t key) override;
    // A game dialog cannot be dragged.
    void OnMouseButtonDown(int32_t, int32_t, int, int) override { }
    void OnButtonClick(int id) override;
    void OnButtonMouseEnter(int id) override;

    // The appear or disappear animation, drawn by the owner at the dialog's
    // place; nothing once the dialog is shown.
    void DrawTransition(Graphics& g) override;
    void DrawTransition(Graphics* g) { DrawTransition(*g); }

    bool IsClosing() const { return closing; }
    bool IsShown() const { return !closing && elapsed >= duration; }
    float GetElapsed() const { return elapsed; }
    float GetDuration() const { return duration; }
    int GetChosen() const { return chosen; }
    bool HasCache() const { return cacheImage != nullptr; }
    Image* GetShownPicture() const { return picture; }
    MemoryImage* GetCache() const { return cacheImage.get(); }
    // Chooses a result as a click on that button does (ignored while closing).
    void Choose(int buttonId);
    // The tooltip alpha of a button id; 0 for a button without a tooltip.
    float GetTipAlpha(int buttonId) const;
    CButton* GetOkButton() const { return okButton; }
    CButton* GetCancelButton() const { return cancelButton; }

protected:
    struct Tooltip {
        CButton* button = nullptr;
        int textId = 0; // game text
        int boxOffset = 0; // design units right of the button
        int textOffset = 0; // design units right of the button
        float alpha = 0;
        textwrap::FittedLines line; // the text as drawn, laid out once for the hint font
    };

    // The result, after the dialog has been killed.
    virtual void OnOk() { }
    virtual void OnCancel() { }
    // The key's button id, or 0 when the key does nothing.
    virtual int ButtonOfKey(uint32_t) { return 0; }
    // Places the buttons for the dialog's bounds.
    virtual void PlaceButtons();
    // The picture and texts, at the dialog's top-left corner.
    virtual void DrawContents(Graphics* g);
    // False for dialogs whose clock stops while the window is inactive (the
    // profile dialogs and the statistics).
    virtual bool RunsWhileInactive() const;
    // The pixel width of a tooltip box around a text of that width.
    virtual int TipBoxWidth(int textWidth) const { return textWidth + 20; }
    // The children other than the frame's buttons (hidden outside the shown phase).
    virtual std::vector<Widget*> ExtraChildren() { return {}; }
    void AddTooltip(CButton* button, int textId, int boxOffset, int textOffset);
    // Closing from now with that result, whatever asked for it (a button, a key,
    // the program): the dialog gives way to its pop-out at once, so it is marked
    // for painting with what lies beneath it.
    void StartClosing(int result);
    // One update of the clock. The pop-in and the pop-out change the picture at
    // every update, and so does the first update at which the dialog is shown:
    // those updates mark it for painting with what lies beneath it.
    void AdvanceClock();
    // One step of every tooltip: up while the pointer rests on its enabled
    // button, down otherwise (or always, with `fadeOnly`).
    void StepTooltips(bool fadeOnly = false);
    // The tooltips' step of an update before closing; a member whose tooltips
    // wait for something more overrides it.
    virtual void UpdateTooltips() { StepTooltips(); }
    void ShowChildren(bool show);
    // Renders picture, texts and buttons into the cache image.
    virtual void RenderToCache();
    // Makes the cache image of width x height for RenderToCache, admitted to the
    // picture budget first; false (no cache) when it does not fit, and from then
    // on for this dialog: the animation then draws the dialog without it.
    bool MakeCacheImage(int cacheWidth, int cacheHeight);
    // Whether the dialog draws its own animation from Paint (the profile
    // dialogs, which lie over screens that do not draw them).
    bool DrawsOwnTransition() const;

    GameApp* app;
    Image* picture;
    Font* bodyFont = nullptr; // hides the Dialog part's own font, which the game dialogs do not use
    Font* hintFont = nullptr;
    CButton* okButton = nullptr;
    CButton* cancelButton = nullptr;
    std::vector<Tooltip> tooltips;
    float elapsed = 0;
    float duration = 0.5f;
    bool closing = false;
    int chosen = 0;
    bool resultDone = false;
    std::unique_ptr<MemoryImage> cacheImage;
    bool cacheRefused = false;
};
