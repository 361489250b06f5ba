// The help and tutorial dialog: a picture with a wrapped text, OK and a tips
// check box (checked at first; closing with it unchecked switches the current
// user's tips off and drops the board's pending helps). It can be anchored with
// a corner on a point or beside a target cell, taking the corner picture of the
// screen quadrant; wait for a click in the target cell instead of OK; hand a
// tutorial step to the board when it closes; show small pictures over its own;
// and for the sample-move steps draw a pulsing, turning marker over the cell.
// Main thread only.
#pragma once

#include "framework/widgets/CheckboxListener.h"
#include "game/app/TextLayout.h"
#include "game/board/HelpDialogView.h"
#include "game/screens/GameDialog.h"

#include <array>
#include <string>
#include <vector>

class Checkbox;

class CHelpDialog : public CGameDialog, public CheckboxListener, public HelpDialogView {
public:
    CHelpDialog(GameApp* app, Image* picture, const std::u16string& text);
    ~CHelpDialog() override;

    // "LEFT_UP", "LEFT_DOWN", "RIGHT_UP" or "RIGHT_DOWN" for a point in window
    // pixels; the exact centre lies in "RIGHT_DOWN".
    static std::string GetQuadrantName(float px, float py);

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void Tick() override;
    void Paint(Graphics* g) override;
    void SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) override;
    void PaintOverlay(Graphics* g) override;
    void OnKeyDown(uint32_t key) override;
    void OnMouseButtonDown(int32_t localX, int32_t localY, int button, int clickCount) override;
    Rect GetInnerRect() const override;
    void OnButtonClick(int id) override;
    void OnCheckboxToggled(int, bool) override { }

    // HelpDialogView.
    Dialog* AsDialog() override { return this; }
    void SetPictures(const std::vector<BackgroundObjectRecord>& list) override { pictures = list; }
    void SetImageBase(const std::string& path) override { imageBase = path; }
    void PlaceAtPoint(float px, float py) override;
    void SetTargetCell(CCell* cell) override;
    void PlaceAtTargetCell() override;
    void SetStepName(const std::string& step) override { stepName = step; }
    void WaitForCellClick() override;
    void DrawTransition(Graphics& g) override;
    using CGameDialog::DrawTransition;

    // Moves the dialog to that window y, keeping the rest of its bounds.
    void SetTop(int top);
    void SetTextFont(Font* font)
    {
        bodyFont = font;
        textLaidOut = false;
    }

    // Read by tests and previews.
    bool IsAnchored() const { return anchored; }
    bool IsCellClickMode() const { return cellClickMode; }
    Checkbox* GetCheckbox() const { return checkbox; }
    Image* GetPicture() const { return picture; }
    float GetCheckboxTipAlpha() const { return checkboxTipAlpha; }
    float GetOkTipAlpha() const { return okTipAlpha; }
    float GetMarkerAlpha() const { return markerAlpha; }
    float GetWobble() const { return wobble; }
    // Where the last cached rendering put each line of the text and where the
    // tips box lies, in the dialog's own pixels.
    std::vector<Rect> GetTextLineBoxes() const { return LineBoxes(anchored ? anchoredTextTop : freeTextTop); }
    Rect GetCheckboxBox() const;

protected:
    void PlaceButtons() override;
    void DrawContents(Graphics* g) override;
    void RenderToCache() override;
    std::vector<Widget*> ExtraChildren() override;

private:
    Image* LoadQuadrantImage(const std::string& quadrant);
    // Takes the corner picture and sets the dialog to its size at (left, top)
    // computed from that size.
    void Close();
    void DrawText(Graphics* g);
    // The width the text's lines are wrapped to: the dialog's text area, or the
    // narrower one the last layout chose.
    int TextWrapWidth() const;
    int FullWrapWidth() const;
    int TextLeft() const;
    // The tips box with a small margin, which the text keeps clear of.
    Rect KeepClearOfCheckbox() const;
    // The text's lines, every one wrapped to the same width, as many as a
    // screen shows; laid out at the first call for that width and font.
    const std::vector<WrappedLine>& LinesFor(int wrapWidth) const;
    // The boxes of the lines wrapped to that width when the first line's
    // baseline is at `top`; a justified line reaches across the whole width.
    std::vector<Rect> LineBoxes(int top, int wrapWidth) const;
    std::vector<Rect> LineBoxes(int top) const { return LineBoxes(top, TextWrapWidth()); }
    // The first baseline that centres that many lines.
    int TextTop(int lines) const;
    // Whether lines at `top` wrapped to that width stay clear of the tips box
    // and end above `bottom`.
    bool TextFits(int top, int wrapWidth, int bottom) const;
    // Sets the line count, the wrap width and the text tops for the dialog's size.
    void LayOutText();
    void DrawTip(Graphics* g, float alpha, int textId, textwrap::FittedLines& line, Widget* control, int boxOffset,
        int textOffset);
    // The marker over the sample move's cell is drawn (at this alpha).
    bool MarkerDrawn() const;
    // One update of the tips, the marker and the closing.
    void StepLook();

    std::string stepName;
    float checkboxTipAlpha = 0;
    float okTipAlpha = 0;
    textwrap::FittedLines checkboxTip, okTip; // the tips' texts, laid out once for the hint font
    Checkbox* checkbox = nullptr;
    std::string imageBase;
    std::u16string text;
    int lineCount = 0;
    bool anchored = false;
    CCell* targetCell = nullptr;
    std::vector<BackgroundObjectRecord> pictures;
    int anchoredTextLeft = 55, anchoredTextNarrowing = 115, anchoredTextTop = 95;
    int freeTextLeft = 30, freeTextNarrowing = 65, freeTextTop = 55;
    int lineHeight;
    int chosenWrapWidth = 0; // 0: the whole text area
    bool cellClickMode = false;
    // Whether the text tops and wrap width are those of the present size, font
    // and mode: the text is laid out again before it is next drawn otherwise.
    bool textLaidOut = false;
    // The text laid out for the last two widths, fonts and heights asked for.
    struct LaidOutText {
        int width = 0;
        Font* font = nullptr;
        int maxLines = 0;
        std::vector<WrappedLine> lines;
        bool made = false;
    };
    mutable std::array<LaidOutText, 2> laidOut;
    mutable size_t nextLaidOut = 0;
    float markerAngle = 0;
    float markerAlpha = 0;
    float wobble = 0;
    int wobbleDirection = 1;
};
