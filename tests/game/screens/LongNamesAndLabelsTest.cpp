// Game texts, names and credits far longer than a screen through the real
// dialogs and the credits: the characters a paint measures, counted through a
// font that notes every measure, stay within a screen's lines whatever the
// text's length, and a repaint measures nothing.
#include "DialogTestSupport.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/CreditsScroller.h"
#include "game/screens/OptionsDialog.h"
#include "game/screens/ProfileDialogs.h"
#include "game/screens/StatsDialog.h"
#include "tests/support/CountingFont.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using dialogtest::DialogTest;

// 10 pixels a character, none for U+0001; counts what it measures and the
// longest text it is asked to draw.
using NameCountingFont = testsupport::CountingFont;

class CountedExitDialog : public CExitDialog {
public:
    CountedExitDialog(GameApp* app, Font* font)
        : CExitDialog(app)
    {
        bodyFont = font;
    }
};

class CountedStatsDialog : public CStatsDialog {
public:
    CountedStatsDialog(GameApp* app, Font* font)
        : CStatsDialog(app, nullptr)
    {
        bodyFont = font;
        headerFont = font;
        phase = 3; // the heading and both values' labels are drawn
    }
    using CStatsDialog::DrawContents;
};

class CountedOptionsDialog : public COptionsDialog {
public:
    CountedOptionsDialog(GameApp* app, Font* font)
        : COptionsDialog(app, nullptr)
    {
        bodyFont = font;
    }
    using COptionsDialog::DrawContents;
};

class CountedDeleteUserDialog : public CDeleteUserDialog {
public:
    CountedDeleteUserDialog(GameApp* app, const std::u16string& name, Font* font)
        : CDeleteUserDialog(app, name, nullptr)
    {
        bodyFont = font;
    }
    using CDeleteUserDialog::DrawContents;
};

std::string Utf8WordsUpTo(const std::string& word, size_t bytes)
{
    std::string text;
    text.reserve(bytes + word.size());
    while (text.size() < bytes)
        text += word;
    return text;
}

struct LongText {
    const char* what;
    std::string utf8; // ASCII and U+0001 only: as many units as bytes
};

struct Painter {
    const char* what;
    int dialogId;
    std::vector<int> textIds; // the game texts it draws on a line
    // Opens the dialog with the font, the name given; paints its contents.
    std::function<std::function<void(Graphics&)>(GameApp*, Font*, const std::u16string&)> open;
};

class LongNamesAndLabelsTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        screen.SetSize(1024, 768);
    }
    template <typename D> std::function<void(Graphics&)> Painting(D* dialog, int id)
    {
        Open(dialog, id);
        return [dialog](Graphics& g) { dialog->DrawContents(&g); };
    }

    MemoryImage screen;
};

TEST_F(LongNamesAndLabelsTest, ADialogLinesPaintMeasuresAScreensLineOnceWhateverTheText)
{
    const LongText texts[] = {
        { "8 million units of ordinary words", Utf8WordsUpTo("the reef sleeps ", 8 << 20) },
        { "words of 6000 units without a glyph", Utf8WordsUpTo(std::string(6000, '\x01') + " ", 8 << 20) },
        { "one word of a million units", std::string(1 << 20, 'w') },
    };
    const Painter painters[] = {
        { "exit dialog", DIALOG_EXIT, { 1050 },
            [this](GameApp* a, Font* f, const std::u16string&) {
                return Painting(new CountedExitDialog(a, f), DIALOG_EXIT);
            } },
        { "statistics", DIALOG_STATS, { 1014, 1011 },
            [this](GameApp* a, Font* f, const std::u16string&) {
                return Painting(new CountedStatsDialog(a, f), DIALOG_STATS);
            } },
        { "options", DIALOG_OPTIONS, { 1021, 1024 },
            [this](GameApp* a, Font* f, const std::u16string&) {
                return Painting(new CountedOptionsDialog(a, f), DIALOG_OPTIONS);
            } },
        { "deleting a player of a long name", DIALOG_DELETE_USER, { 1093 },
            [this](GameApp* a, Font* f, const std::u16string& name) {
                return Painting(new CountedDeleteUserDialog(a, name, f), DIALOG_DELETE_USER);
            } },
    };
    for (const Painter& painter : painters) {
        for (const LongText& text : texts) {
            SCOPED_TRACE(std::string(painter.what) + ", " + text.what);
            std::string file = "\xEF\xBB\xBF";
            for (int id : painter.textIds)
                file += std::to_string(id) + " " + text.utf8 + "\n";
            app->GetGameTexts()->LoadFromBytes(file);
            const std::u16string name(text.utf8.begin(), text.utf8.end());
            NameCountingFont font;
            const auto paint = painter.open(app.get(), &font, name);
            Graphics g(&screen);
            paint(g);
            const long first = font.measured;
            // At most five lines, each a line of the widest screen (7680
            // pixels: 2 × 7681 + 64 units looked at), measured to fit and once
            // more whole.
            EXPECT_LE(first, 5 * 31000);
            EXPECT_LE(font.longestDrawn, 16000u);
            for (int i = 0; i < 3; ++i)
                paint(g);
            EXPECT_EQ(font.measured, first) << "a repaint measured again";
            app->KillDialog(painter.dialogId);
        }
    }
}

} // namespace
