// The dialogs of a running level.
#include "game/screens/BoardDialogs.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/TextWrap.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/TextLayout.h"
#include "game/board/BaseBoard.h"
#include "game/screens/GameButton.h"

#include <algorithm>

namespace {

// Turns the player's answer in a dialog into a call on the current board or the application, and
// draws the question or message that leads to it. The constructors choose picture, buttons and
// text; the OnOk and OnCancel handlers look the board up at the time of the answer and do without
// it if there is none. Texts are wrapped ahead of painting or cached, so a paint mostly draws
// finished lines. The lose dialog's message is measured in its constructor, and its no-moves
// variant reuses all of this with another text and another answer.
void DrawPictureAtScale(Graphics* g, Image* picture)
{
    if (picture)
        g->DrawImageScaled(picture, 0, 0, static_cast<int>(static_cast<float>(picture->GetWidth()) * gScreenScale),
            static_cast<int>(static_cast<float>(picture->GetHeight()) * gScreenScale));
}

} // namespace

CExitDialog::CExitDialog(GameApp* app)
    : CGameDialog(app, GetDialogPicture(app, "IMAGE_EXIT_DIALOG"), DIALOG_EXIT, OK_AND_CANCEL)
{
    AddTooltip(okButton, 1111, 20, 35);
    AddTooltip(cancelButton, 1110, 35, 50);
}

void CExitDialog::DrawContents(Graphics* g)
{
    CGameDialog::DrawContents(g); // stretched to the dialog
    if (!bodyFont)
        return;
    // The fitted width centres the line across the dialog; its height is 20 scaled units below the
    // middle, so 170 for a dialog 300 high at scale 1.
    const textwrap::FittedLine& text = fittedLines.Fit(bodyFont, app->GetGameText(1050));
    g->SetFont(bodyFont);
    g->SetColor(Color(0, 0, 0));
    g->DrawText(
        text.shown, (width - text.width) / 2, static_cast<int>(static_cast<float>(height / 2) + 20 * gScreenScale));
}

void CExitDialog::OnOk()
{
    // The board leaves the screen before the next screen is opened.
    if (CBaseBoard* board = app->GetCurrentBoard())
        board->RemoveFromScreen();
    if (competition)
        app->GoToCompetitions();
    else
        app->GoToSelectLevel();
}

void CExitDialog::OnCancel()
{
    // Staying in the level has to resume the board, since closing the dialog this way changes
    // nothing else here.
    if (CBaseBoard* board = app->GetCurrentBoard())
        board->SetPaused(false);
}

CCloseAppDialog::CCloseAppDialog(GameApp* app)
    : CGameDialog(app, GetDialogPicture(app, "IMAGE_EXIT_DIALOG"), DIALOG_CLOSE_APP, OK_AND_CANCEL)
{
    AddTooltip(okButton, 1052, 20, 35);
    AddTooltip(cancelButton, 1053, 35, 50);
}

const std::u16string& CCloseAppDialog::GetQuestion()
{
    // DrawContents keeps the address of the returned string, so this must refer to a lasting text
    // and not to a temporary.
    return app->GetGameText(app->GetDialog(DIALOG_STATS) ? 1054 : 1051);
}

void CCloseAppDialog::DrawContents(Graphics* g)
{
    DrawPictureAtScale(g, picture);
    if (!bodyFont)
        return;
    const float s = gScreenScale;
    const std::u16string& question = GetQuestion();
    // Leaves 25 scaled units on either side: a dialog 400 wide at scale 1 gives a 350 wide box.
    // The top is moved by the font's ascent so that the text sits at height 125 whatever the font.
    const Rect box(static_cast<int>(25 * s),
        static_cast<int>(125 * s) - bodyFont->GetAscent() + bodyFont->GetAscentPadding(),
        static_cast<int>(static_cast<float>(width) - 50 * s), 0);
    const int spacing = bodyFont->GetLineSpacing();
    g->SetFont(bodyFont);
    g->SetColor(Color(0, 0, 0));
    // Laid out once for its text, width and font, not at every paint.
    if (!questionLayout || questionText != &question || questionWidth != box.width || questionFont != bodyFont
        || questionTags != g->colorTags) {
        // The line limit comes from the dialog's height or 768 scaled units, whichever is greater,
        // so a very long text is not laid out to its end.
        const textwrap::WrapBox lines { box.width,
            textwrap::LinesShown(std::max(height, static_cast<int>(768 * s)), spacing) };
        questionLayout
            = std::make_unique<textwrap::TaggedText>(textwrap::LayOutTagged(question, bodyFont, g->colorTags, lines));
        // The text is recognised by address, not by its characters. When the statistics dialog
        // opens or closes, GetQuestion returns another string and the layout is made anew.
        questionText = &question;
        questionWidth = box.width;
        questionFont = bodyFont;
        questionTags = g->colorTags;
    }
    DrawTaggedLayout(*g, question, *questionLayout, box, spacing, -1);
}

void CCloseAppDialog::DrawTransition(Graphics& g)
{
    // With one of these dialogs open, elapsed is pushed past duration, which counts as a finished
    // animation both for showing and for closing. The repaint is asked for only on the first such
    // call, because afterwards elapsed is already greater than duration.
    for (int other : { DIALOG_HELP, DIALOG_LOSE, DIALOG_EXIT, DIALOG_STATS, DIALOG_NO_TURNS }) {
        if (app->GetDialog(other)) {
            // Shown at once: the dialog paints itself from the next frame on.
            if (!closing && elapsed <= duration)
                Invalidate();
            elapsed = duration + 1;
            return;
        }
    }
    CGameDialog::DrawTransition(g);
}

void CCloseAppDialog::OnOk()
{
    app->RequestShutdown();
}

CLoseDialog::CLoseDialog(GameApp* app)
    : CLoseDialog(app, DIALOG_LOSE, 1030)
{
    // The sound belongs to this constructor alone; CNoTurnsDialog goes through the other one and
    // does not play it.
    CSoundPlayer::Instance()->Play("SOUND_LEVEL_LOSE", 0);
}

CLoseDialog::CLoseDialog(GameApp* app, int dialogId, int textId)
    : CGameDialog(app, GetDialogPicture(app, "IMAGE_LOSE_DIALOG"), dialogId, OK_ONLY)
{
    okButton->showFinger = false;
    AddTooltip(okButton, 1130, 40, 55);
    MeasureMessage(app->GetGameText(textId));
}

void CLoseDialog::SetMessage(const std::u16string& text)
{
    MeasureMessage(text);
}

int CLoseDialog::TipBoxWidth(int textWidth) const
{
    // Turns a width in pixels back into design units before adding the margin: 120 pixels at scale
    // 1.5 give 80 + 20 = 100.
    return static_cast<int>(static_cast<float>(textWidth) / gScreenScale + 20);
}

void CLoseDialog::MeasureMessage(const std::u16string& text)
{
    // Measured before the creator sizes the dialog: at the picture's width.
    width = static_cast<int>(static_cast<float>(PictureWidth(picture)) * gScreenScale);
    const float s = gScreenScale;
    const int lineHeight = static_cast<int>(20 * s);
    // As many lines as a screen shows, and no more of the text than they hold is
    // kept or looked at.
    const textwrap::WrapBox box { static_cast<int>(static_cast<float>(width) - 65 * s),
        textwrap::LinesShown(static_cast<int>(768 * s), lineHeight) };
    // The cut keeps layout time bounded for a text of any length; min also covers a text shorter
    // than the bound.
    message = text.substr(0, std::min(text.size(), textwrap::CharacterBound(box)));
    messageLines.clear();
    // Without a font there are no lines, and lineCount keeps its former value; DrawMessage stops
    // on the same test.
    if (!bodyFont)
        return;
    messageLines = textwrap::LayOutJustified(message, bodyFont, box).lines;
    lineCount = static_cast<int>(messageLines.size());
}

void CLoseDialog::PlaceButtons()
{
    int bw = static_cast<int>(static_cast<float>(PictureWidth(okButton->normalFace)) * gScreenScale);
    int bh = static_cast<int>(static_cast<float>(PictureHeight(okButton->normalFace)) * gScreenScale);
    // The dialog's own x and y are added, so the bounds are in the coordinates the dialog itself
    // is placed in. With x 312, width 400 and a button 100 wide, the left edge is 200 + 312 - 50 =
    // 462.
    okButton->SetBounds(
        width / 2 + x - bw / 2, static_cast<int>(static_cast<float>(y + height) - 70 * gScreenScale), bw, bh);
}

void CLoseDialog::DrawMessage(Graphics* g)
{
    if (!bodyFont)
        return;
    const float s = gScreenScale;
    const int lineHeight = static_cast<int>(20 * s);
    // Centres the block of lines by height: a dialog 300 high with a font height of 18 and three
    // lines of 20 starts at 150 - 78 / 2 = 111.
    const int top = height / 2 - (bodyFont->GetHeight() + lineHeight * lineCount) / 2;
    g->SetColor(Color(0, 0, 0));
    // The lines laid out when the message was set.
    DrawWrappedLines(g, messageLines, static_cast<int>(30 * s), top, lineHeight, bodyFont);
}

void CLoseDialog::DrawContents(Graphics* g)
{
    // Shown at the picture's scaled size, cached stretched to the dialog: the
    // two agree whenever the dialog is sized to its picture.
    DrawPictureAtScale(g, picture);
    DrawMessage(g);
}

void CLoseDialog::OnOk()
{
    if (CBaseBoard* board = app->GetCurrentBoard())
        board->Restart();
}

CNoTurnsDialog::CNoTurnsDialog(GameApp* app)
    : CLoseDialog(app, DIALOG_NO_TURNS, 1033)
{
}

void CNoTurnsDialog::OnOk()
{
    if (CBaseBoard* board = app->GetCurrentBoard()) {
        // The cells are reshuffled while the board is still paused, and play resumes with the new
        // layout.
        board->ReshuffleCells();
        board->SetPaused(false);
    }
}
