// The framed message box of the toolkit: header, word-wrapped body, footer and
// up to two buttons with the fixed ids 1000 and 1001. It is its buttons' listener
// and reports them to a DialogListener (by default the application). The buttons
// are children of the manager, kept directly above the dialog.
#pragma once

#include "framework/graphics/TextWrap.h"
#include "framework/widgets/ButtonListener.h"
#include "framework/widgets/ButtonWidget.h"

#include <climits>
#include <memory>
#include <string>

class DialogListener;
class Font;
class Image;

enum DialogButtonMode : int {
    BUTTONS_NONE = 0,
    BUTTONS_YES_NO = 1,
    BUTTONS_OK_CANCEL = 2,
    BUTTONS_FOOTER = 3,
};

constexpr int kDialogButtonYes = 1000;
constexpr int kDialogButtonNo = 1001;
constexpr int kDialogNoResult = INT_MAX;

class Dialog : public Widget, public ButtonListener {
public:
    Dialog(Image* componentImage, Image* buttonComponentImage, int dialogId, bool modal, const std::u16string& header,
        const std::u16string& body, const std::u16string& footer, int mode);
    ~Dialog() override;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void OnOrderChanged() override;
    void Paint(Graphics* g) override;
    void SetColor(int index, const Color& color) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void OnMouseButtonDown(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseButtonUp(int32_t localX, int32_t localY, int button, int clickCount) override;
    void OnMouseDrag(int32_t localX, int32_t localY) override;

    void OnButtonPress(int id) override;
    void OnButtonClick(int id) override;

    virtual void SetButtonFont(Font* font);
    // Keep a copy of the font.
    virtual void SetHeaderFont(Font* font);
    virtual void SetBodyFont(Font* font);
    virtual int GetPreferredHeight(int forWidth);
    virtual bool IsModal() const { return modal; }
    // Runs main-loop steps while they report progress, the dialog is on the
    // screen and no button has ended it; with autoClose the dialog is then killed.
    virtual int WaitForResult(bool autoClose);

    DialogListener* dialogListener;
    Image* componentImage;
    std::unique_ptr<DialogButton> yesButton; // button 1000
    std::unique_ptr<DialogButton> noButton; // button 1001
    std::u16string header, footer;
    const std::u16string body; // laid out once for its font and width (BodyLayout)
    int mode;
    std::unique_ptr<Font> headerFont; // made on first use
    std::unique_ptr<Font> bodyFont;
    int bodyJustification = 0;
    int extraLineSpacing = 0;
    int buttonHeight = 24;
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    int contentLeft = 24, contentTop = 24, contentRight = 24, contentBottom = 24;
    int headerSpacing = 10;
    bool dragging = false;
    int grabX = 0, grabY = 0;
    int dialogId;
    bool modal;
    int result = kDialogNoResult;
    int buttonGap = 8;
    int buttonSideMargin = 0;

protected:
    void EnsureFonts();
    // The body's lines for the wrap width under the widgets' rules, as many as a
    // screen shows: laid out at the first call for that width, line spacing and
    // body font, and kept for the paints and measures that follow.
    const textwrap::TaggedText& BodyLayout(int wrapWidth, int lineSpacing);
    // The services of the manager while attached, else the process-wide ones.
    WidgetAppServices* Services() const;

private:
    textwrap::TaggedText bodyLines;
    bool bodyLaidOut = false;
    const Font* bodyLinesFont = nullptr;
    int bodyLinesWidth = 0;
    int bodyLinesShown = 0;
};
