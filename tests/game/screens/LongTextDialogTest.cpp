// Texts far longer than their dialogs through the real help, lose and question
// dialogs: the work of their layout and paints is counted in characters measured
// through a font that notes every measure, and bounded by what the dialog shows,
// whatever the text's length. Each text is laid out once, not at each paint.
#include "DialogTestSupport.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/HelpDialog.h"
#include "tests/support/CountingFont.h"

#include <string>

namespace {

using dialogtest::DialogTest;

// 10 pixels a character, but none for U+0001, which it has no glyph for.
using MeasureCountingFont = testsupport::CountingFont;

// The lose dialog with the counting font as its text's.
class CountedLoseDialog : public CLoseDialog {
public:
    CountedLoseDialog(GameApp* app, Font* font)
        : CLoseDialog(app)
    {
        bodyFont = font;
    }
};

// The help dialog with its contents' drawing open to the test.
class PaintedHelpDialog : public CHelpDialog {
public:
    using CHelpDialog::CHelpDialog;
    using CHelpDialog::DrawContents;
};

class LongTextDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        screen.SetSize(1024, 768);
    }

    MemoryImage screen;
};

TEST_F(LongTextDialogTest, AHelpOfLongWordsWithoutGlyphsIsLaidOutInAScreensWork)
{
    // 200 "words" of 6000 units the font has no glyph for, single spaces between.
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += std::u16string(6000, u'\x01') + u" ";
    MeasureCountingFont font;
    auto* help = new PaintedHelpDialog(app.get(), nullptr, text);
    help->SetTextFont(&font);
    help->SetBounds(362, 319, 300, 130);
    app->AddDialog(DIALOG_HELP, help);
    Graphics g(&screen);
    help->DrawTransition(g); // the pop-in's first frame lays the text out as it caches the dialog
    const std::vector<Rect> lines = help->GetTextLineBoxes();
    EXPECT_FALSE(lines.empty());
    // No more than a screen 768 pixels high shows at 20 pixels a line.
    EXPECT_LE(lines.size(), 40u);
    const long laidOut = font.measured;
    // A screenful: 40 lines of the 235 pixels the text area has, each character
    // counted as a pixel at least, measured to fit and once more for the spacing.
    EXPECT_LE(laidOut, 25000);
    for (int i = 0; i < 3; ++i)
        help->DrawContents(&g);
    // Drawn from what was laid out: the paints measure at most some of the text
    // they draw, never the 19 000 characters of a layout again.
    EXPECT_LE(font.measured - laidOut, 3000);
}

TEST_F(LongTextDialogTest, ALoseMessageOf16MegabytesIsLaidOutOnceInAScreensWork)
{
    std::u16string message;
    message.reserve(16000020);
    while (message.size() < 16000000)
        message += u"the air runs out ";
    MeasureCountingFont font;
    auto* lose = Open(new CountedLoseDialog(app.get(), &font), DIALOG_LOSE);
    font.measured = 0;
    lose->SetMessage(message);
    const long laidOut = font.measured;
    // 40 lines of 355 pixels: 36 characters each, measured to fit and once more
    // for the spacing.
    EXPECT_LE(laidOut, 5000);
    EXPECT_GE(lose->GetLineCount(), 30);
    EXPECT_LE(lose->GetLineCount(), 40);
    // What is kept of the message is what those lines can hold, not 16 MB.
    EXPECT_LE(lose->GetMessage().size(), 40000u);
    Graphics g(&screen);
    for (int i = 0; i < 3; ++i)
        lose->DrawContents(&g);
    EXPECT_EQ(font.measured, laidOut);
}

TEST_F(LongTextDialogTest, AMessageThatFitsIsKeptWhole)
{
    MeasureCountingFont font;
    auto* lose = Open(new CountedLoseDialog(app.get(), &font), DIALOG_LOSE);
    lose->SetMessage(u"The air ran out before the last shell was found.");
    EXPECT_EQ(lose->GetMessage(), u"The air ran out before the last shell was found.");
    EXPECT_EQ(lose->GetLineCount(), 2);
}

} // namespace
