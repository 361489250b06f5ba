// Texts far longer than any box, in every other place that shows one: a story
// phrase, a picture story's caption, a game dialog's tooltip, the help's tip and
// the framework dialog's body. Each is made through the real object with a font
// that counts the characters it measures: the first paint measures no more than
// a screen shows, whatever the text's length, and the paints after it lay
// nothing out again.
#include "DialogTestSupport.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/Dialog.h"
#include "game/app/GameTexts.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/GameDialog.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/StartComicsPager.h"

#include <functional>
#include <memory>
#include <string>

namespace {

using dialogtest::DialogTest;

struct MeasureCounts {
    long measured = 0; // characters measured in any way
    long kerned = 0; // of them, measured one by one as a layout does
};

// 10 pixels a character, none for U+0001, which it has no glyph for. Its clones
// count into the same tally.
class TallyFont : public Font {
public:
    explicit TallyFont(MeasureCounts* counts)
        : counts(counts)
    {
        ascent = 12;
        height = 16;
    }
    int MeasureString(const std::u16string& text) override
    {
        counts->measured += static_cast<long>(text.size());
        int width = 0;
        for (char16_t ch : text)
            width += Width(ch);
        return width;
    }
    int MeasureChar(char16_t ch) override
    {
        ++counts->measured;
        return Width(ch);
    }
    int MeasureCharKerned(char16_t ch, char16_t) override
    {
        ++counts->kerned;
        return MeasureChar(ch);
    }
    Font* Clone() override { return new TallyFont(*this); }

private:
    static int Width(char16_t ch) { return ch == u'\x01' ? 0 : 10; }
    MeasureCounts* counts;
};

// A game dialog with one tooltip of the given text, shown.
class TippedDialog : public CGameDialog {
public:
    TippedDialog(GameApp* app, Font* font, int textId)
        : CGameDialog(app, nullptr, 7001, OK_ONLY)
    {
        hintFont = font;
        AddTooltip(okButton, textId, 20, 35);
        tooltips.back().alpha = 255;
    }
};

// The help dialog with its tips' font open to the test.
class TipFontHelpDialog : public CHelpDialog {
public:
    TipFontHelpDialog(GameApp* app, Font* font)
        : CHelpDialog(app, nullptr, u"Match three shells in a row.")
    {
        hintFont = font;
    }
};

constexpr int kTextId = 1101; // the help's tip; every place here shows it

const char kStoryLevel[] = R"(<?xml version="1.0"?>
<Root_Element>
  <StartComics>
    <Phrase text="1101" draw_pos="100 120 400"/>
  </StartComics>
</Root_Element>
)";

const char kStoryPage[] = "<Page><image pos=\"0 0\"><text text=\"1101\" pos=\"30 40\"/></image></Page>";

class LongTextPlacesTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        screen.SetSize(1024, 768);
        folder.Write("data/configs/story.xml", kStoryLevel);
        folder.Write("data/story/page.xml", kStoryPage);
    }

    MemoryImage screen;
};

// A place showing the text: made with the font, it gives its paint.
struct Place {
    const char* name;
    std::function<std::function<void(Graphics&)>(Font*, const std::u16string&)> make;
    long firstPaintBound; // characters the making and first paint may measure
    long paintBound; // characters a later paint may measure: those of the lines it draws
};

TEST_F(LongTextPlacesTest, EveryPlaceMeasuresAScreenfulOnceWhateverTheTextsLength)
{
    // 16 MB of ordinary words; 2000 "words" of 6000 units without a glyph.
    std::string words;
    words.reserve(16000020);
    while (words.size() < 16000000)
        words += "the air runs out ";
    std::string blanks;
    for (int i = 0; i < 2000; ++i)
        blanks += std::string(6000, '\x01') + " ";
    const std::pair<const char*, const std::string*> texts[]
        = { { "16 MB of words", &words }, { "words without glyphs", &blanks } };

    std::vector<std::unique_ptr<CComicsPlayer>> players;
    std::vector<std::unique_ptr<CStartComicsPager>> pagers;
    std::vector<std::unique_ptr<Dialog>> dialogs;
    const Place places[] = {
        { "a story phrase",
            [&](Font* font, const std::u16string&) {
                players.push_back(std::make_unique<CComicsPlayer>(app.get(), "data/configs/story.xml", u"StartComics"));
                CComicsPlayer* player = players.back().get();
                player->SetFont(font);
                player->HurryPhrase();
                player->Update(); // hurried: drawn as far as it goes
                return std::function<void(Graphics&)>([player](Graphics& g) { player->Draw(&g); });
            },
            // 272 lines of a screen: 401 units each without glyphs, each measured
            // once and the next word's as far as the line reaches.
            400000, 0 },
        { "a picture story's caption",
            [&](Font* font, const std::u16string&) {
                pagers.push_back(std::make_unique<CStartComicsPager>(app.get(), "data/story/page.xml"));
                CStartComicsPager* pager = pagers.back().get();
                pager->SetFont(font);
                return std::function<void(Graphics&)>([pager](Graphics& g) { pager->Draw(&g); });
            },
            // A screen 7680 pixels wide, each unit a pixel at least, measured to
            // cut and once more for the width.
            40000, 0 },
        { "a game dialog's tooltip",
            [&](Font* font, const std::u16string&) {
                auto* dialog = Open(new TippedDialog(app.get(), font, kTextId), 7001);
                return std::function<void(Graphics&)>([dialog](Graphics& g) { dialog->PaintOverlay(&g); });
            },
            40000, 0 },
        { "the help's tip",
            [&](Font* font, const std::u16string&) {
                auto* help = new TipFontHelpDialog(app.get(), font);
                help->SetBounds(362, 319, 300, 130);
                app->AddDialog(DIALOG_HELP, help);
                app->widgetManager->lastMouseX = help->GetCheckbox()->x + 1;
                app->widgetManager->lastMouseY = help->GetCheckbox()->y + 1;
                Step(help, 10);
                EXPECT_GT(help->GetCheckboxTipAlpha(), 0.0f);
                return std::function<void(Graphics&)>([help](Graphics& g) { help->PaintOverlay(&g); });
            },
            40000, 0 },
        { "the framework dialog's body",
            [&](Font* font, const std::u16string& text) {
                dialogs.push_back(
                    std::make_unique<Dialog>(nullptr, nullptr, 7002, false, u"", text, u"", BUTTONS_NONE));
                Dialog* dialog = dialogs.back().get();
                dialog->SetHeaderFont(font);
                dialog->SetBodyFont(font);
                dialog->SetBounds(100, 100, 400, 300);
                EXPECT_GT(dialog->GetPreferredHeight(400), 300);
                return std::function<void(Graphics&)>([dialog](Graphics& g) { dialog->Paint(&g); });
            },
            // 272 lines of 348 pixels, 349 units each without glyphs, measured to
            // lay out, to measure its height and twice to draw (its width and its
            // segments).
            400000, 200000 },
    };

    for (const auto& [what, bytes] : texts) {
        app->GetGameTexts()->LoadFromBytes("\xEF\xBB\xBF" + std::to_string(kTextId) + " " + *bytes + "\n");
        const std::u16string& text = app->GetGameText(kTextId);
        ASSERT_GT(text.size(), 1000000u) << what;
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(place.name) + ", " + what);
            MeasureCounts counts;
            TallyFont font(&counts);
            std::function<void(Graphics&)> paint = place.make(&font, text);
            Graphics g(&screen);
            paint(g);
            EXPECT_GT(counts.measured, 0);
            EXPECT_LE(counts.measured, place.firstPaintBound);
            const MeasureCounts first = counts;
            for (int i = 0; i < 3; ++i)
                paint(g);
            // Nothing is laid out again; a paint measures at most the lines it
            // draws.
            EXPECT_EQ(counts.kerned, first.kerned);
            EXPECT_LE(counts.measured - first.measured, 3 * place.paintBound);
        }
        app->KillDialog(7001);
        app->KillDialog(DIALOG_HELP);
        players.clear();
        pagers.clear();
        dialogs.clear();
    }
}

} // namespace
