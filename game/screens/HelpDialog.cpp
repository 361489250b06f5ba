// The help dialog: placement and corner pictures, the wrapped text with its
// pictures, tooltips and the sample-move marker, and closing with the tips flag.
#include "game/screens/HelpDialog.h"

#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/GameLog.h"
#include "game/app/GameMath.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/TextLayout.h"
#include "game/app/TipBox.h"
#include "game/app/UserProfileManager.h"
#include "game/board/BaseBoard.h"
#include "game/board/Cell.h"
#include "game/screens/GameButton.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

// Turns a length in the 1024 by 768 layout units into window pixels, dropping the fraction: at a
// scale of 0.75, 359 becomes 269.25 and then 269.
int Scaled(float value)
{
    return static_cast<int>(value * gScreenScale);
}

// Both far edges count as inside, so a box of width 10 at left 5 takes in px 5 through 15, and a
// box of size 0 still holds its own corner point.
bool PointIn(int px, int py, int left, int top, int w, int h)
{
    return px >= left && px <= left + w && py >= top && py <= top + h;
}

} // namespace

namespace {

// The part of a help text a screen could ever show: no more is kept or looked at.
std::u16string KeptHelpText(const std::u16string& text)
{
    const textwrap::WrapBox screen { Scaled(1024), textwrap::LinesShown(Scaled(768), Scaled(20)) };
    return text.substr(0, std::min(text.size(), textwrap::CharacterBound(screen)));
}

} // namespace

// The line height and the length of text kept are fixed here from the scale at construction. The
// check box starts checked, meaning the tips stay on, and hidden until Paint shows it once the
// pop-in is over.
CHelpDialog::CHelpDialog(GameApp* app, Image* picture, const std::u16string& text)
    : CGameDialog(app, picture, DIALOG_HELP, OK_ONLY)
    , text(KeptHelpText(text))
    , lineHeight(Scaled(20))
{
    checkbox = new Checkbox(
        GetDialogPicture(app, "IMAGE_CHECK_BOX_OFF"), GetDialogPicture(app, "IMAGE_CHECK_BOX_ON"), 0, this);
    checkbox->SetChecked(true, false);
    checkbox->showFinger = false;
    checkbox->SetVisible(false);
}

// The dialog owns the check box, but the manager lists it as a child too. It is taken out of the
// manager before it is deleted, or the manager would keep a pointer to a freed widget.
CHelpDialog::~CHelpDialog()
{
    if (manager)
        manager->RemoveChild(checkbox);
    delete checkbox;
}

// The point must already be scaled to window pixels, because it is compared with half the scaled
// screen. At a scale of 0.5 the halves meet at 256 and 192, so (300, 100) gives RIGHT_UP.
std::string CHelpDialog::GetQuadrantName(float px, float py)
{
    std::string name = px < gScreenScale * 1024 * 0.5f ? "LEFT" : "RIGHT";
    name += py < gScreenScale * 768 * 0.5f ? "_UP" : "_DOWN";
    return name;
}

// The path is built from the image base, so SetImageBase has to be called before either of the
// placing methods. A base of "help" and a point at the top left would look for "help_LEFT_UP".
Image* CHelpDialog::LoadQuadrantImage(const std::string& quadrant)
{
    // A missing corner picture leaves the dialog of size 0, drawn as nothing.
    const std::string path = imageBase + "_" + quadrant;
    Image* image = app->GetCachedImage(path);
    if (!image) {
        // Shared by every help dialog for the life of the program, so a missing picture is logged
        // once for each path and not each time a dialog is placed.
        static std::set<std::string> logged;
        if (logged.insert(path).second)
            GameLog("help corner picture " + path + " is not loaded");
    }
    return image;
}

// The check box becomes a child of the manager rather than of the dialog, which is why its bounds
// are set in window pixels and why detaching has to remove it separately.
void CHelpDialog::OnAttachedToManager(WidgetManager* newManager)
{
    CGameDialog::OnAttachedToManager(newManager);
    newManager->AddChild(checkbox);
}

void CHelpDialog::OnDetachedFromManager(WidgetManager* oldManager)
{
    CGameDialog::OnDetachedFromManager(oldManager);
    oldManager->RemoveChild(checkbox);
}

std::vector<Widget*> CHelpDialog::ExtraChildren()
{
    return { checkbox };
}

void CHelpDialog::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    // Compared before the base call, while width and height are still the old ones. A mere move
    // keeps the layout, since the text is positioned relative to the dialog.
    if (newWidth != width || newHeight != height)
        textLaidOut = false;
    CGameDialog::SetBounds(newX, newY, newWidth, newHeight);
}

// OK is centred with its top 70 units above the bottom edge: at scale 1, a dialog at x 100 and 400
// wide puts an 80 wide button at 260. RenderToCache repeats these offsets relative to the dialog,
// and GetCheckboxBox those of the check box. The three must agree, or the controls would jump when
// the pop-in ends and the text would avoid the wrong spot.
void CHelpDialog::PlaceButtons()
{
    int ow = Scaled(static_cast<float>(PictureWidth(okButton->normalFace)));
    int oh = Scaled(static_cast<float>(PictureHeight(okButton->normalFace)));
    okButton->SetBounds(
        x + width / 2 - ow / 2, static_cast<int>(static_cast<float>(y + height) - 70 * gScreenScale), ow, oh);
    checkbox->SetBounds(x + Scaled(359), y + Scaled(anchored ? 43 : 16),
        Scaled(static_cast<float>(PictureWidth(checkbox->uncheckedImage))),
        Scaled(static_cast<float>(PictureHeight(checkbox->uncheckedImage))));
}

// Puts one corner of the dialog on the point so that the dialog extends toward the middle of the
// screen. The point is in layout units, and (-1, -1) means no anchor and changes nothing. At scale
// 1, the point (900, 700) with a 300 by 200 picture is in RIGHT_DOWN, so the dialog goes to (600,
// 500).
void CHelpDialog::PlaceAtPoint(float px, float py)
{
    if (px == -1 && py == -1)
        return;
    anchored = true;
    // Needed even if the size stays the same, because an anchored dialog uses other text margins
    // and another check box height.
    textLaidOut = false;
    const float ax = px * gScreenScale;
    const float ay = py * gScreenScale;
    const std::string quadrant = GetQuadrantName(ax, ay);
    picture = LoadQuadrantImage(quadrant);
    componentImage = picture;
    const float w = static_cast<float>(Scaled(static_cast<float>(PictureWidth(picture))));
    const float h = static_cast<float>(Scaled(static_cast<float>(PictureHeight(picture))));
    float left = ax, top = ay;
    if (quadrant == "LEFT_DOWN")
        top = ay - h;
    else if (quadrant == "RIGHT_UP")
        left = ax - w;
    else if (quadrant == "RIGHT_DOWN") {
        left = ax - w;
        top = ay - h;
    }
    SetBounds(static_cast<int>(left), static_cast<int>(top), static_cast<int>(w), static_cast<int>(h));
}

// Only remembers the cell, which the dialog does not own, and switches to the anchored margins.
// PlaceAtTargetCell does the moving and does nothing unless a cell was set first.
void CHelpDialog::SetTargetCell(CCell* cell)
{
    targetCell = cell;
    anchored = true;
    textLaidOut = false;
}

// Places the dialog diagonally off the cell, on the side toward the middle of the screen. At scale
// 1, a cell of size 60 centred on (900, 700) with a 300 by 200 picture is in RIGHT_DOWN: left is
// 900 - 300 - 30 + 1 = 571 and top is 700 - 200 - 30 + 6 = 476.
void CHelpDialog::PlaceAtTargetCell()
{
    if (!targetCell)
        return;
    const float s = gScreenScale;
    auto centre = targetCell->GetCentre();
    const float cx = centre.first * s;
    const float cy = centre.second * s;
    const float half = static_cast<float>(targetCell->GetSize()) * s * 0.5f;
    const std::string quadrant = GetQuadrantName(cx, cy);
    picture = LoadQuadrantImage(quadrant);
    componentImage = picture;
    const float w = static_cast<float>(Scaled(static_cast<float>(PictureWidth(picture))));
    const float h = static_cast<float>(Scaled(static_cast<float>(PictureHeight(picture))));
    float left, top;
    // The small extra offsets differ for each corner picture, and each one shifts the dialog back
    // toward the cell.
    if (quadrant == "LEFT_UP") {
        left = cx + half;
        top = cy + half - 4 * s;
    } else if (quadrant == "LEFT_DOWN") {
        left = cx + half;
        top = cy - h - half + 7 * s;
    } else if (quadrant == "RIGHT_UP") {
        left = cx - w - half + 2 * s;
        top = cy + half;
    } else {
        left = cx - w - half + s;
        top = cy - h - half + 6 * s;
    }
    SetBounds(static_cast<int>(left), static_cast<int>(top), static_cast<int>(w), static_cast<int>(h));
}

void CHelpDialog::WaitForCellClick()
{
    cellClickMode = true;
    // Without the OK button the text may reach down to the bottom edge, so a layout made earlier
    // no longer holds.
    textLaidOut = false;
    okButton->SetVisible(false);
}

void CHelpDialog::SetTop(int top)
{
    SetBounds(x, top, width, height);
}

Rect CHelpDialog::GetInnerRect() const
{
    // Presses anywhere reach the dialog while it waits for the cell.
    if (cellClickMode)
        return Rect(0, 0, 1024, 768);
    return Widget::GetInnerRect();
}

// Anchored dialogs give up 115 units and free ones 65, so at scale 1 a width of 400 leaves 285 or
// 335. A dialog without a picture can come out at zero or less, which LinesFor answers with no
// lines.
int CHelpDialog::FullWrapWidth() const
{
    const int narrowing = anchored ? anchoredTextNarrowing : freeTextNarrowing;
    return static_cast<int>(static_cast<float>(width) - static_cast<float>(narrowing) * gScreenScale);
}

int CHelpDialog::TextWrapWidth() const
{
    return chosenWrapWidth > 0 ? chosenWrapWidth : FullWrapWidth();
}

int CHelpDialog::TextLeft() const
{
    return Scaled(static_cast<float>(anchored ? anchoredTextLeft : freeTextLeft));
}

Rect CHelpDialog::GetCheckboxBox() const
{
    return Rect(Scaled(359), Scaled(anchored ? 43 : 16),
        Scaled(static_cast<float>(PictureWidth(checkbox->uncheckedImage))),
        Scaled(static_cast<float>(PictureHeight(checkbox->uncheckedImage))));
}

Rect CHelpDialog::KeepClearOfCheckbox() const
{
    // Wider across than down: a line's box holds the room above its capitals.
    const Rect box = GetCheckboxBox();
    const int across = Scaled(8);
    const int down = Scaled(2);
    return Rect(box.x - across, box.y - down, box.width + 2 * across, box.height + 2 * down);
}

// The result refers to one of two cache slots used in turn, so it must not be held across calls
// for other widths: the second new layout after it overwrites the slot. The text is not part of
// the key because it does not change after construction.
const std::vector<WrappedLine>& CHelpDialog::LinesFor(int wrapWidth) const
{
    // Lines past a screen's height could never show, in the dialog or above
    // it: a text however long is laid out in the time of a screenful.
    const int mostLines = textwrap::LinesShown(std::max(height, Scaled(768)), lineHeight);
    for (const LaidOutText& kept : laidOut)
        if (kept.made && kept.width == wrapWidth && kept.font == bodyFont && kept.maxLines == mostLines)
            return kept.lines;
    // Laid out once for each width, font and height: the full and the narrow
    // widths a layout tries are both kept.
    LaidOutText& made = laidOut[nextLaidOut];
    nextLaidOut = (nextLaidOut + 1) % laidOut.size();
    // Marked as made even when the font is missing or the width is not positive, so the empty
    // result is cached like any other.
    made = LaidOutText { wrapWidth, bodyFont, mostLines, {}, true };
    if (bodyFont && wrapWidth > 0)
        made.lines = textwrap::LayOutJustified(text, bodyFont, textwrap::WrapBox { wrapWidth, mostLines }).lines;
    return made.lines;
}

// Boxes are in the dialog's own pixels. A missing font yields no lines, so the loop that uses the
// font is never entered then.
std::vector<Rect> CHelpDialog::LineBoxes(int top, int wrapWidth) const
{
    std::vector<Rect> boxes;
    const std::vector<WrappedLine>& lines = LinesFor(wrapWidth);
    const int left = TextLeft();
    for (size_t i = 0; i < lines.size(); ++i) {
        const WrappedLine& line = lines[i];
        // A justified line reaches across its whole width; the last one and
        // those that end the text's own lines are as long as their words.
        int lineWidth = wrapWidth;
        if (line.unjustified) {
            std::u16string_view words(line.text);
            // Trailing spaces are invisible and must not make a short line seem to run into the
            // check box.
            while (!words.empty() && words.back() == u' ')
                words.remove_suffix(1);
            lineWidth = textwrap::MeasureRun(bodyFont, words);
        }
        const int baseline = top + static_cast<int>(i) * lineHeight;
        boxes.emplace_back(left, baseline - bodyFont->GetAscent(), lineWidth, bodyFont->GetHeight());
    }
    return boxes;
}

int CHelpDialog::TextTop(int lines) const
{
    return height / 2 - (bodyFont->GetHeight() + lines * lineHeight) / 2;
}

// Tests line by line rather than the block as a whole, so a short line may pass beside the check
// box where a full one would not. A line ending exactly at the bottom still fits, and no lines at
// all fit anywhere.
bool CHelpDialog::TextFits(int top, int wrapWidth, int bottom) const
{
    const Rect keepClear = KeepClearOfCheckbox();
    for (const Rect& line : LineBoxes(top, wrapWidth))
        if (!line.Intersect(keepClear).IsEmpty() || line.y + line.height > bottom)
            return false;
    return true;
}

// Callers make sure there is a font. If none of the three attempts fits, the block stays centred
// at the full width, overlap included.
void CHelpDialog::LayOutText()
{
    // Every line is wrapped to the same width and the block is centred on the
    // dialog. A block so tall that it reaches the tips box in the top right
    // corner starts below the box instead; one too tall for that is wrapped
    // narrower, left of the box, and centred again.
    chosenWrapWidth = 0;
    const int full = FullWrapWidth();
    // The strip 70 units high at the bottom belongs to the OK button, and is free for text only
    // while the dialog waits for the cell. At scale 1 a height of 300 leaves 230.
    const int bottom = cellClickMode ? height : static_cast<int>(static_cast<float>(height) - 70 * gScreenScale);
    lineCount = static_cast<int>(LinesFor(full).size());
    int top = TextTop(lineCount);
    if (!TextFits(top, full, bottom)) {
        const Rect keepClear = KeepClearOfCheckbox();
        // The ascent is added because the top is a baseline: the first line's box then begins
        // exactly where the margin around the check box ends.
        const int below = keepClear.y + keepClear.height + bodyFont->GetAscent();
        if (TextFits(below, full, bottom)) {
            // The narrow width ends where that margin begins: at scale 1 an anchored dialog has
            // 359 - 8 - 55 = 296.
            top = below;
        } else if (const int narrow = keepClear.x - TextLeft(); narrow > 0 && narrow < full) {
            const int narrowLines = static_cast<int>(LinesFor(narrow).size());
            if (narrowLines > 0 && TextFits(TextTop(narrowLines), narrow, bottom)) {
                chosenWrapWidth = narrow;
                lineCount = narrowLines;
                top = TextTop(lineCount);
            }
        }
    }
    // Both tops get the same value, so it does not matter which of them the anchored state selects
    // later.
    anchoredTextTop = top;
    freeTextTop = top;
    textLaidOut = true;
}

void CHelpDialog::DrawText(Graphics* g)
{
    if (!bodyFont)
        return;
    // The pop-in's first frame lays the text out as it caches the dialog; a
    // dialog whose pop-in was never drawn (its frames skipped on a busy
    // machine) is laid out here, or its text would stand at the defaults,
    // over the tips box.
    if (!textLaidOut)
        LayOutText();
    const int left = TextLeft();
    const int top = anchored ? anchoredTextTop : freeTextTop;
    // Has to be the width the layout settled on, since the top was computed for the number of
    // lines that width gives.
    const int wrapWidth = TextWrapWidth();
    g->SetColor(Color(0, 0, 0));
    g->SetFont(bodyFont);
    // Laid out once for each width and font, not at every frame.
    const std::vector<WrappedLine>& lines = LinesFor(wrapWidth);
    for (size_t i = 0; i < lines.size(); ++i)
        DrawWrappedLine(g, lines[i], left, top + static_cast<int>(i) * lineHeight, bodyFont);
}

// Used both for the live dialog and for its cached image, so the two look alike. Everything is
// relative to the dialog's corner, and the text comes last to lie over the pictures.
void CHelpDialog::DrawContents(Graphics* g)
{
    if (picture)
        g->DrawImageScaled(picture, 0, 0, width, height);
    for (const BackgroundObjectRecord& record : pictures) {
        Image* image = record.picture;
        if (!image)
            continue;
        const int px = static_cast<int>(record.x);
        const int py = static_cast<int>(record.y);
        // A picture with several cels shows just its first one.
        if (image->celRows == 1 && image->celColumns == 1)
            g->DrawImage(image, px, py);
        else
            g->DrawImagePart(image, px, py, Rect(0, 0, image->GetCelWidth(), image->GetCelHeight()));
    }
    DrawText(g);
}

void CHelpDialog::Paint(Graphics* g)
{
    // Queued before the early return, so the tips and the marker can go on fading while the dialog
    // closes.
    QueueOverlay(0);
    // During the pop-in and the closing the controls are already part of the cached image; shown
    // as widgets too, they would appear twice and not follow the animation.
    if (elapsed < duration || closing) {
        okButton->SetVisible(false);
        checkbox->SetVisible(false);
        return;
    }
    okButton->SetVisible(!cellClickMode);
    checkbox->SetVisible(true);
    DrawContents(g);
}

// Renders the dialog and its controls into the image the animations use. The text is laid out
// afresh first, so that the image and the later live frames place it alike.
void CHelpDialog::RenderToCache()
{
    const float s = gScreenScale;
    if (bodyFont)
        LayOutText();
    // A missing picture measures 0, and the minimum of 1 keeps the image from being created
    // without any size.
    if (!MakeCacheImage(std::max(1, Scaled(static_cast<float>(PictureWidth(picture)))),
            std::max(1, Scaled(static_cast<float>(PictureHeight(picture))))))
        return;
    Graphics cache(cacheImage.get());
    DrawContents(&cache);
    auto paintAt = [&](Widget* control, int offsetX, int offsetY) {
        // Each control gets its own copy of the graphics, so one control's offset does not carry
        // over to the next. The control is shown only for this painting and hidden again, leaving
        // it to Paint to reveal it.
        Graphics part(cache);
        part.Translate(offsetX, offsetY);
        control->SetVisible(true);
        control->Paint(&part);
        control->SetVisible(false);
    };
    if (!cellClickMode)
        paintAt(okButton, width / 2 - okButton->width / 2, static_cast<int>(static_cast<float>(height) - 70 * s));
    paintAt(checkbox, Scaled(359), Scaled(anchored ? 43 : 16));
}

void CHelpDialog::DrawTransition(Graphics& g)
{
    // A dialog still without a picture has nothing to show.
    if (!picture)
        return;
    CGameDialog::DrawTransition(g);
}

// Draws a fading tip beside a control. The offsets are in layout units, measured from the
// control's left edge.
void CHelpDialog::DrawTip(
    Graphics* g, float alpha, int textId, textwrap::FittedLines& line, Widget* control, int boxOffset, int textOffset)
{
    if (alpha <= 0 || !hintFont)
        return;
    const float s = gScreenScale;
    const textwrap::FittedLine& tip = line.Fit(hintFont, app->GetGameText(textId));
    TipBoxImages images { app->GetResourceImage(kTipBoxLeftImageId), app->GetResourceImage(kTipBoxCenterImageId),
        app->GetResourceImage(kTipBoxRightImageId) };
    g->SetTintImages(true);
    g->SetColor(Color(255, 255, 255, static_cast<int>(alpha)));
    // The box is placed in layout units, unlike the text below, which is placed in pixels. At a
    // scale of 0.5, with the control at 300, the dialog at 100 and an offset of 20, the box goes
    // to 600 + 20 - 200 = 420.
    DrawTipBox(g, images, tip.width + 20,
        static_cast<float>(static_cast<int>(
            static_cast<float>(control->x) / s + static_cast<float>(boxOffset) - static_cast<float>(x) / s)),
        static_cast<float>(static_cast<int>(static_cast<float>(control->y) / s - static_cast<float>(y) / s)));
    g->SetTintImages(false);
    g->SetFont(hintFont);
    g->SetColor(Color(0, 0, 0, static_cast<int>(alpha)));
    g->DrawText(tip.shown, static_cast<int>(static_cast<float>(control->x) + static_cast<float>(textOffset) * s) - x,
        static_cast<int>(static_cast<float>(control->y) + 15 * s) - y);
}

void CHelpDialog::PaintOverlay(Graphics* g)
{
    DrawTip(g, checkboxTipAlpha, 1101, checkboxTip, checkbox, 20, 35);
    DrawTip(g, okTipAlpha, 1100, okTip, okButton, 35, 50);
    if (targetCell && (stepName == "sample_move_step_2" || stepName == "sample_move_step_2_end")) {
        Image* marker = app->GetCachedImage("images/cells/help_marker");
        if (!marker)
            return;
        const float s = gScreenScale;
        auto centre = targetCell->GetCentre();
        AffineTransform transform;
        // One axis shrinks as the other grows: a wobble of 0.1 scales them by 0.9 and 1.1.
        transform.Scale(s * (1 - wobble), s * (1 + wobble));
        transform.RotateRadians(markerAngle);
        g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(markerAlpha)));
        g->DrawImageTransformed(
            marker, transform, centre.first * s - static_cast<float>(x), centre.second * s - static_cast<float>(y));
        g->SetTintImages(false);
    }
}

// Runs once, when the closing animation has ended. The members are still read after
// KillDialogObject, so this relies on the dialog outliving that call. The board is unpaused before
// it is handed the tutorial step, and clearing the helps comes last. Without a user profile the
// flag is not stored, but the board's helps are dropped all the same.
void CHelpDialog::Close()
{
    CBaseBoard* board = app->GetCurrentBoard();
    app->KillDialogObject(this);
    if (board) {
        board->SetPaused(false);
        if (!stepName.empty())
            board->ShowTutorialStep(stepName);
    }
    if (checkbox->IsChecked())
        return;
    if (CUserProfileManager* profiles = app->GetUserProfiles())
        profiles->SetFlag("disable_tips", 1);
    // Tips are off from now on, the ones this board still holds included.
    if (board)
        board->ClearHelps();
}

// The step names must match those in PaintOverlay; a step missing here would have its marker drawn
// without being repainted as it moves.
bool CHelpDialog::MarkerDrawn() const
{
    return targetCell && markerAlpha > 0 && (stepName == "sample_move_step_2" || stepName == "sample_move_step_2_end");
}

void CHelpDialog::Tick()
{
    Widget::Tick();
    AdvanceClock();
    // The tips fading and the marker turning and wobbling are painted as they
    // change.
    const auto look = [this] {
        // The wobble changes at every update even with no marker on show. Reporting zeros then
        // keeps an otherwise still dialog from repainting all the time.
        const bool marker = MarkerDrawn();
        return std::array<float, 5> { checkboxTipAlpha, okTipAlpha, marker ? markerAlpha : 0.0f,
            marker ? markerAngle : 0.0f, marker ? wobble : 0.0f };
    };
    const std::array<float, 5> before = look();
    StepLook();
    // The result flag is tested first, so nothing is repainted once the dialog has been closed.
    if (!resultDone && look() != before)
        Invalidate();
}

void CHelpDialog::StepLook()
{
    if (closing) {
        if (elapsed >= duration) {
            if (!resultDone) {
                // Set before Close, so that later updates, or one arriving during the call, cannot
                // close the dialog twice.
                resultDone = true;
                Close();
            }
            return;
        }
    }
    // Swings between about -0.1 and 0.1 in steps of 0.005, so one way takes some 40 updates. The
    // direction turns only after a limit is passed.
    wobble += static_cast<float>(wobbleDirection) * 0.005f;
    if (wobble > 0.1f)
        wobbleDirection = -1;
    else if (wobble < -0.1f)
        wobbleDirection = 1;
    // The question about leaving the game fades the tips and the marker just as closing does, and
    // they return when it is gone.
    if (closing || app->GetDialog(DIALOG_CLOSE_APP)) {
        checkboxTipAlpha = Clamp(checkboxTipAlpha - kTipStep, 0, 255);
        okTipAlpha = Clamp(okTipAlpha - kTipStep, 0, 255);
        markerAlpha -= 5;
    } else {
        markerAlpha += 5;
        markerAngle += 0.02f;
        // Without a manager the pointer is taken to be far outside both controls, so the tips fade
        // out.
        const int mx = manager ? manager->lastMouseX : -1000000;
        const int my = manager ? manager->lastMouseY : -1000000;
        const bool onCheckbox = PointIn(mx, my, checkbox->x, checkbox->y,
            Scaled(static_cast<float>(PictureWidth(checkbox->uncheckedImage))),
            Scaled(static_cast<float>(PictureHeight(checkbox->uncheckedImage))));
        checkboxTipAlpha = Clamp(checkboxTipAlpha + (onCheckbox ? kTipStep : -kTipStep), 0, 255);
        const bool onOk
            = PointIn(mx, my, okButton->x, okButton->y, Scaled(static_cast<float>(PictureWidth(okButton->normalFace))),
                Scaled(static_cast<float>(PictureHeight(okButton->normalFace))));
        okTipAlpha = Clamp(okTipAlpha + (onOk ? kTipStep : -kTipStep), 0, 255);
    }
    // The marker's steps above may overshoot. At 5 an update it takes 51 updates to go from 0 to
    // 255.
    markerAlpha = Clamp(markerAlpha, 0, 255);
}

// Also the way out for a click on the target cell. The guard keeps a second press from restarting
// the closing animation or repeating the sound.
void CHelpDialog::OnButtonClick(int)
{
    if (closing)
        return;
    CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    // Unchecked: the closing animation shows the box as the player left it.
    if (!checkbox->IsChecked())
        RenderToCache();
    StartClosing(kOkId);
}

// Space and Escape act like OK, except while the dialog waits for the cell, when a key must not
// skip the move being taught.
void CHelpDialog::OnKeyDown(uint32_t key)
{
    if (closing || cellClickMode)
        return;
    if (key == 32 || key == 27) {
        StartClosing(kOkId);
        CSoundPlayer::Instance()->Play("SOUND_BUTTON_CLICK", 0);
    }
}

// Matters only while waiting for the cell; a press elsewhere is ignored. The position goes from
// dialog pixels to window pixels and then to layout units, in which the cell is tested: at a scale
// of 0.5, a press at 50 in a dialog at 100 becomes 300.
void CHelpDialog::OnMouseButtonDown(int32_t localX, int32_t localY, int, int)
{
    if (!cellClickMode || !targetCell)
        return;
    const float s = gScreenScale;
    const int px = static_cast<int>(static_cast<float>(localX + x) / s);
    const int py = static_cast<int>(static_cast<float>(localY + y) / s);
    if (targetCell->ContainsPoint(px, py))
        OnButtonClick(kOkId);
}
