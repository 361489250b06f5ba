// The frame every game dialog shares: a picture at the display scale with texts
// over it, its own OK and Cancel image buttons, a 0.5 s pop-in and pop-out drawn
// from one rendering of the dialog, and a result carried out only once the
// closing animation has finished (always after the dialog has left the
// application's dialog map).
#pragma once

#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/Dialog.h"

#include <memory>
#include <string>

class CButton;
class Font;
class GameApp;
class Graphics;
class MemoryImage;

class CGameDialog : public Dialog {
public:
    enum Buttons { OK_ONLY, OK_AND_CANCEL };
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    CGameDialog(GameApp* app, Image* picture, int dialogId, Buttons buttons);
    ~CGameDialog() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void OnKeyDown(uint32_t key) override;
    // A game dialog cannot be dragged.
    void OnMouseButtonDown(int32_t, int32_t, int, int) override { }
    void OnButtonClick(int id) override;
    void OnButtonMouseEnter(int id) override;

    // The appear or disappear animation; nothing once the dialog is shown.
    virtual void DrawTransition(Graphics* g);

    bool IsClosing() const { return closing; }
    bool IsShown() const { return !closing && elapsed >= duration; }
    // Chooses a result as a click on that button does.
    void Choose(int buttonId);

protected:
    // The result, after the dialog has been killed.
    virtual void OnOk() { }
    virtual void OnCancel() { }
    // The key's button id, or 0 when the key does nothing.
    virtual int ButtonOfKey(uint32_t) { return 0; }
    // Places the buttons for the dialog's bounds.
    virtual void PlaceButtons();
    // The picture and texts, at the dialog's top-left corner.
    virtual void DrawContents(Graphics* g);
    void RenderToCache();

    GameApp* app;
    Image* picture;
    Font* bodyFont = nullptr;
    Font* hintFont = nullptr;
    CButton* okButton = nullptr;
    CButton* cancelButton = nullptr;
    float elapsed = 0;
    float duration = 0.5f;
    bool closing = false;
    int chosen = 0;
    bool resultDone = false;
    std::unique_ptr<MemoryImage> cacheImage;
};
