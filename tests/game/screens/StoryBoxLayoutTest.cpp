// The boxes the level stories type their phrases on, as the data set lays them
// out: every phrase's lines, broken as the comics player breaks them, lie inside
// the box's border with room to spare, and the box is no taller than its longest
// phrase needs (the room under the lines is at most the room over them and half a
// line more). The last level's story pictures lie inside the tray behind them,
// and its closing text leaves the end pictures clear. Planted layouts with a box twice as tall as its lines and a
// phrase that runs out under its box show both checks failing.
#include "tests/game/screens/MenuDataFixture.h"

#include "framework/display/DDImage.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/Refusals.h"
#include "game/app/ScreenScale.h"
#include "game/app/XmlTree.h"
#include "game/screens/ComicsPlayer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The pictures the stories type on and how far their border lies inside their
// edges.
const char* const kBoxPictures[] = { "images/comics/panel", "images/comics/panel_low" };
constexpr int kBorderSide = 9;
constexpr int kBorderTop = 9;
constexpr int kBorderBottom = 11;
// The least room between a line and the border.
constexpr int kLeastRoom = 6;

struct LayoutBox {
    int left, top, right, bottom;
};

struct TextBlock {
    LayoutBox box;
    int lines;
};

// The lines of a phrase laid out as the player draws them: one character at a
// time, a new line when the next word would reach the wrap width or after a
// line feed.
TextBlock LayOut(const CComicsPlayer& player, Font* font, const ComicsPhrase& phrase)
{
    int ox = 0, oy = 0, widest = 0, lines = 1;
    for (size_t k = 0; k < phrase.text.size(); ++k) {
        ox += font->MeasureString(std::u16string(1, phrase.text[k]));
        widest = std::max(widest, ox);
        if (phrase.wrapWidth <= ox + player.MeasureNextWord(phrase.text, k) || phrase.text[k] == u'\n') {
            if (k + 1 < phrase.text.size()) {
                oy += font->GetLineSpacing();
                ++lines;
            }
            ox = 0;
        }
    }
    return { { phrase.x, phrase.y - font->GetAscent(), phrase.x + widest, phrase.y + oy + font->GetDescent() }, lines };
}

// What is wrong with the phrases typed on a box at the given place and size.
std::vector<std::string> BoxFaults(
    const LayoutBox& box, const std::vector<TextBlock>& blocks, int lineSpacing, const std::string& where)
{
    std::vector<std::string> faults;
    const LayoutBox inner { box.left + kBorderSide, box.top + kBorderTop, box.right - kBorderSide,
        box.bottom - kBorderBottom };
    int lowest = inner.top;
    int highest = inner.bottom;
    for (const TextBlock& block : blocks) {
        if (block.box.left < inner.left + kLeastRoom || block.box.right > inner.right - kLeastRoom
            || block.box.top < inner.top + kLeastRoom || block.box.bottom > inner.bottom - kLeastRoom)
            faults.push_back(where + ": a phrase of " + std::to_string(block.lines) + " lines leaves its box");
        lowest = std::max(lowest, block.box.bottom);
        highest = std::min(highest, block.box.top);
    }
    if (!blocks.empty() && inner.bottom - lowest > (highest - inner.top) + lineSpacing / 2)
        faults.push_back(where + ": the box is " + std::to_string(inner.bottom - lowest)
            + " units taller than its lines need, with " + std::to_string(highest - inner.top) + " over them");
    return faults;
}

class StoryBoxLayoutTest : public gametest::MenuDataTest {
protected:
    Font* ComicsFont()
    {
        app->SwitchResourceGroup("Game"); // as a level is entered
        app->WaitForLoadingThread();
        return app->GetResourceFont("FONT_TEXT_COMICS");
    }
};

TEST_F(StoryBoxLayoutTest, EveryStoryPhraseFitsItsBoxAndTheBoxFitsItsLines)
{
    StartOnMenu(u"Tester");
    ASSERT_EQ(gScreenScale, 1.0f);
    Font* font = ComicsFont();
    ASSERT_TRUE(font);
    // The test's own reads of the boxes' pictures, for their sizes (the game's
    // image cache gives only what a load read ahead).
    std::vector<std::unique_ptr<Image>> read;
    std::vector<Image*> pictures;
    for (const char* path : kBoxPictures) {
        read.emplace_back(app->LoadDisplayImage(path, false));
        pictures.push_back(read.back().get());
        ASSERT_TRUE(pictures.back()) << path;
    }

    // Each level is read ahead out of the screen flow, one after another with
    // the boards a load makes: those boards ask for what their own level's load
    // would have read, which the refusals here name; the stories are what this
    // test looks at.
    platform::RefusalCapture boardsOutOfTheFlow([](std::string_view) {});
    int boxes = 0;
    for (const char* folder : { "data/configs", "data/configs/competition" })
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".xml")
                continue;
            // The level's pictures read ahead, as its load reads them.
            app->ReadLevelAhead(entry.path().string());
            for (const char16_t* comics : { u"StartComics", u"StartComicsLoseCompetition", u"EndComics" }) {
                CComicsPlayer player(app.get(), entry.path().string(), comics);
                const std::string where = entry.path().filename().string() + " "
                    + std::string(comics, comics + std::char_traits<char16_t>::length(comics));
                std::vector<Image*> shown;
                for (const char* path : kBoxPictures)
                    if (Image* cached = app->GetMadeImage(path))
                        shown.push_back(cached);
                for (const ComicsObject& object : player.GetObjects()) {
                    Image* picture = object.image;
                    if (!picture || std::find(shown.begin(), shown.end(), picture) == shown.end())
                        continue;
                    std::vector<TextBlock> blocks;
                    for (const ComicsPhrase& phrase : player.GetPhrases())
                        if (phrase.text != u" ")
                            blocks.push_back(LayOut(player, font, phrase));
                    const LayoutBox box { static_cast<int>(object.x), static_cast<int>(object.y),
                        static_cast<int>(object.x) + picture->GetWidth(),
                        static_cast<int>(object.y) + picture->GetHeight() };
                    EXPECT_EQ(BoxFaults(box, blocks, font->GetLineSpacing(), where), std::vector<std::string>())
                        << "ascent " << font->GetAscent() << ", descent " << font->GetDescent() << ", line spacing "
                        << font->GetLineSpacing();
                    ++boxes;
                }
            }
        }
    EXPECT_GT(boxes, 5);
}

// The box around a picture's pixels of at least a quarter of full alpha, in the
// picture's own units; an empty box (right <= left) when it has none.
LayoutBox DrawnPart(const std::string& path)
{
    std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true));
    LayoutBox drawn { 1 << 20, 1 << 20, -1, -1 };
    if (!picture)
        return drawn;
    const uint32_t* bits = picture->GetBits();
    for (int y = 0; y < picture->GetHeight(); ++y)
        for (int x = 0; x < picture->GetWidth(); ++x)
            if ((bits[y * picture->GetWidth() + x] >> 24) >= 64) {
                drawn.left = std::min(drawn.left, x);
                drawn.top = std::min(drawn.top, y);
                drawn.right = std::max(drawn.right, x + 1);
                drawn.bottom = std::max(drawn.bottom, y + 1);
            }
    return drawn;
}

std::pair<int, int> PictureSize(const std::string& path)
{
    std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true));
    return picture ? std::pair<int, int>(picture->GetWidth(), picture->GetHeight()) : std::pair<int, int>(0, 0);
}

// The tray of the puzzle backdrops, where the laid picture and the last level's
// story pictures lie.
constexpr LayoutBox kTray { 262, 140, 762, 520 };

TEST_F(StoryBoxLayoutTest, TheLastLevelsStoryPicturesLieInsideTheTrayBehindThem)
{
    StartOnMenu(u"Tester");
    app->ReadLevelAhead("data/configs/level_28.xml"); // its pictures, as its load reads them
    CComicsPlayer player(app.get(), "data/configs/level_28.xml", u"StartComics");
    ASSERT_GT(player.GetPhraseCount(), 0);
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree("data/configs/level_28.xml"));
    ASSERT_TRUE(root);
    const CXmlTreeNode* comics = root->FindChild("StartComics");
    ASSERT_TRUE(comics);
    int checked = 0;
    for (unsigned i = 0; i < comics->GetChildCount(); ++i) {
        const CXmlTreeNode* object = comics->GetChild(static_cast<int>(i));
        const CXmlTreeAttribute* name = object->FindAttribute("name");
        const CXmlTreeAttribute* pos = object->FindAttribute("pos");
        if (object->GetName() != "BackgroundObject" || !name || !pos
            || std::find(std::begin(kBoxPictures), std::end(kBoxPictures), name->value) != std::end(kBoxPictures))
            continue;
        const auto [width, height] = PictureSize(name->value);
        if (width >= 1024)
            continue; // the backdrop itself
        SCOPED_TRACE(name->value);
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(pos->value.c_str(), "%d %d", &x, &y), 2);
        const LayoutBox drawn = DrawnPart(name->value);
        ASSERT_LT(drawn.left, drawn.right);
        EXPECT_GE(x + drawn.left, kTray.left);
        EXPECT_GE(y + drawn.top, kTray.top);
        EXPECT_LE(x + drawn.right, kTray.right);
        EXPECT_LE(y + drawn.bottom, kTray.bottom);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The puzzles whose closing text tells of their own end (the turtle's, the
// garden's, the ship's and the last level's) show their own end pictures, not
// the default chest. The closing text opens with its top at the screen's middle over the
// end pictures, which are drawn centred on it: what they show lies above that
// line.
TEST_F(StoryBoxLayoutTest, PuzzlesWithTheirOwnEndsShowTheirOwnPicturesClearOfTheClosingText)
{
    StartOnMenu(u"Tester");
    for (const char* level : { "data/configs/level_6_puzzle.xml", "data/configs/level_7.xml",
             "data/configs/level_13.xml", "data/configs/level_28.xml" }) {
        SCOPED_TRACE(level);
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(level));
        ASSERT_TRUE(root);
        ASSERT_TRUE(root->FindAttribute("find_image_text_id"));
        const int textTop = 768 / 2;
        for (const char* attribute : { "end_picture_1", "end_picture_2", "end_picture_3" }) {
            const CXmlTreeAttribute* path = root->FindAttribute(attribute);
            ASSERT_TRUE(path) << attribute;
            SCOPED_TRACE(path->value);
            EXPECT_EQ(path->value.find("predmet/sunduk"), std::string::npos) << "the default chest";
            const auto [width, height] = PictureSize(path->value);
            ASSERT_GT(height, 0);
            const LayoutBox drawn = DrawnPart(path->value);
            ASSERT_LT(drawn.top, drawn.bottom);
            EXPECT_LE(384 - height / 2 + drawn.bottom, textTop);
        }
    }
}

TEST_F(StoryBoxLayoutTest, PlantedBoxesThatDoNotFitTheirLinesAreFound)
{
    const int spacing = 24;
    // Three lines at baseline 96 of a font 15 over and 5 under its base line.
    const TextBlock three { { 266, 81, 740, 96 + 2 * spacing + 5 }, 3 };
    const TextBlock one { { 266, 81, 500, 101 }, 1 };
    struct Case {
        const char* what;
        LayoutBox box;
        std::vector<TextBlock> blocks;
        size_t faults;
    };
    const Case cases[] = {
        { "a box that fits", { 232, 40, 792, 200 }, { three, one }, 0 },
        { "twice as tall as its lines", { 232, 40, 792, 240 }, { three, one }, 1 },
        { "the third line under the border", { 232, 40, 792, 150 }, { three }, 1 },
        { "a line past the right border", { 232, 40, 740, 200 }, { three }, 1 },
        { "no phrases", { 232, 40, 792, 240 }, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BoxFaults(c.box, c.blocks, spacing, c.what).size(), c.faults);
    }
}

} // namespace
