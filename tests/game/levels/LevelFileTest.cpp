// The level file as the match-three board and the shared sections read it: goals,
// numbers and two-number values, root attributes, helps and their pictures, the
// kind probe, files that cannot be read, and the blurred background copies.
#include "LevelTestSupport.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/Refusals.h"
#include "game/app/GameApp.h"
#include "game/levels/LevelFile.h"
#include "game/levels/SimpleBoard.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using leveltest::LevelTest;

// Feeds short XML texts to `Board()`, which yields a match-three board, and then compares the
// board's state with the values expected of the parser. Tests with many inputs keep them in a
// table and loop over it, naming the current row with `SCOPED_TRACE` so that a failure shows which
// input broke. The number, word, kind and cache path helpers are also called directly, without a
// board. `app` and `folder` come from the fixture: pictures and profile flags have to be in place
// before `Board()` runs. The blur tests additionally follow the copies on disk, across restarts of
// the app.
class LevelFileTest : public LevelTest { };

// `cells` is the XML placed inside the goal section, `expected` the map that has to come out of
// it. An empty map means the cell was dropped.
struct GoalCase {
    const char* cells;
    GoalMap expected;
};

// A count goes through the same leading-digits reading as other numbers, so "7abc" is 7 while
// "abc" is 0 and drops the goal. A repeated name replaces the earlier count instead of adding to
// it: 2 and then 5 gives 5, not 7.
TEST_F(LevelFileTest, GoalsKeepPositiveCountsAndTheLastOfOneName)
{
    const GoalCase cases[] = {
        { R"(<Cell name="coral" count="3"/>)", { { "coral", 3 } } },
        { R"(<Cell name="coral" count="0"/>)", {} },
        { R"(<Cell name="coral" count="-3"/>)", {} },
        { R"(<Cell name="coral" count="abc"/>)", {} },
        { R"(<Cell name="coral" count="7abc"/>)", { { "coral", 7 } } },
        { R"(<Cell name="" count="4"/>)", {} },
        { R"(<Cell count="4"/>)", {} },
        { R"(<Cell name="coral" count="2"/><Cell name="coral" count="5"/>)", { { "coral", 5 } } },
        { R"(<Cell name="pearl" count="1"/><Cell name="amber" count="2"/>)", { { "amber", 2 }, { "pearl", 1 } } },
        { R"(<Goal name="coral" count="2"/>)", {} },
    };
    for (const GoalCase& c : cases) {
        SCOPED_TRACE(c.cells);
        // The same fragment goes under both the player's and the opponent's section, so one row
        // holds both readers to the same rules.
        auto board = Board(std::string("<Root_Element><LevelGoals><Collect>") + c.cells
            + "</Collect></LevelGoals><AiSettings><CollectGoals>" + c.cells
            + "</CollectGoals></AiSettings></Root_Element>");
        EXPECT_EQ(board->GetPlayerGoals(), c.expected);
        EXPECT_EQ(board->GetAiGoals(), c.expected);
    }
}

TEST_F(LevelFileTest, GoalsOutsideTheirSectionAreIgnored)
{
    // Three cells are decoys: "coral" in a `Collect` directly under the root, "pearl" in
    // `LevelGoals` without a `Collect`, and "coral" in `AiSettings` without a `CollectGoals`. Just
    // "amber" has the full path of parents.
    auto board = Board(R"(<Root_Element><Collect><Cell name="coral" count="3"/></Collect>
        <LevelGoals><Cell name="pearl" count="3"/><Collect><Cell name="amber" count="1"/></Collect></LevelGoals>
        <AiSettings><Cell name="coral" count="2"/></AiSettings></Root_Element>)");
    EXPECT_EQ(board->GetPlayerGoals(), (GoalMap { { "amber", 1 } }));
    EXPECT_TRUE(board->GetAiGoals().empty());
}

// One text with the results of both parsers, because the two differ for fractions, exponents and
// values out of range.
struct NumberCase {
    const char16_t* text;
    int integer;
    float number;
};

// The integer reader stops at the first character that is no digit, so "1e3" is 1 there and 1000
// as a float. An integer out of range is clamped to the nearest limit, but a float out of range
// becomes 0, not infinity. "nan", "inf" and hexadecimal are refused as well, so a level file
// cannot bring a value that is not finite into the game.
TEST_F(LevelFileTest, NumbersReadTheirLeadingDigitsAndOtherwiseZero)
{
    // The smallest int is spelled -2147483647 - 1 because 2147483648 does not fit an int, and the
    // minus sign would be applied after the literal.
    const NumberCase cases[] = {
        { u"12", 12, 12 },
        { u"  -3", -3, -3 },
        { u"+4", 4, 4 },
        { u"2.5", 2, 2.5f },
        { u".5", 0, 0.5f },
        { u"7abc", 7, 7 },
        { u"abc", 0, 0 },
        { u"", 0, 0 },
        { u"nan", 0, 0 },
        { u"inf", 0, 0 },
        { u"0x10", 0, 0 },
        { u"1e3", 1, 1000 },
        { u"99999999999", 2147483647, 99999999999.0f },
        { u"-99999999999", -2147483647 - 1, -99999999999.0f },
        { u"1e999", 1, 0 },
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(WideToNarrow(c.text));
        EXPECT_EQ(ParseLevelInt(c.text), c.integer);
        EXPECT_FLOAT_EQ(ParseLevelFloat(c.text), c.number);
    }
}

// `words` is the number of pieces the splitter has to return; `x` and `y` are what the two
// variables hold after the read, with -1 standing for untouched.
struct PairCase {
    const char16_t* text;
    size_t words;
    bool used;
    float x, y;
};

// A blank at the start yields an empty first word, while doubled or trailing blanks add none. So "
// 10 20" counts as three words and is refused, and " 10" counts as two, an empty one read as 0 and
// then 10. Words that are no numbers still make a pair, of zeros.
TEST_F(LevelFileTest, TwoNumberValuesNeedExactlyTwoWords)
{
    const PairCase cases[] = {
        { u"10 20", 2, true, 10, 20 },
        { u"10  20", 2, true, 10, 20 },
        { u"10 20 ", 2, true, 10, 20 },
        { u"1.5 -2.25", 2, true, 1.5f, -2.25f },
        { u"100", 1, false, -1, -1 },
        { u" 10 20", 3, false, -1, -1 },
        { u" 10", 2, true, 0, 10 },
        { u"1 2 3", 3, false, -1, -1 },
        { u"", 0, false, -1, -1 },
        { u"a b", 2, true, 0, 0 },
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(WideToNarrow(c.text));
        EXPECT_EQ(SplitLevelWords(c.text).size(), c.words);
        XMLNode node;
        node.attributes[u"pos"] = c.text;
        // No row reads -1 from its text, so finding -1 afterwards proves that the call left the
        // variable alone.
        float x = -1;
        float y = -1;
        ReadLevelPair(node, "pos", x, y, false);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
    // "linkTo" reads its words as integers.
    XMLNode node;
    // Both values carry a fraction to show the effect of the last argument: with true, 10.7 is cut
    // to 10 and 20.2 to 20; with false the fractions would stay, as in the "1.5 -2.25" row.
    node.attributes[u"linkTo"] = u"10.7 20.2";
    float x = -1;
    float y = -1;
    EXPECT_TRUE(ReadLevelPair(node, "linkTo", x, y, true));
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 20);
}

TEST_F(LevelFileTest, RootAttributesFillTheBoard)
{
    // Has to exist before the board is made, or the find image would be null. The level names it
    // without the extension.
    WritePicture("images/find.png", 8, 8, 0xFF00FF00);
    auto board = Board(R"(<Root_Element max_oxygen="250" dec_oxygen_speed="1.5" gold_time="30" silver_time="90"
        shoot_swaps="8" max_shoot_swaps="2.5" loc_mouse_input="2" include_level="data/configs/level_9.xml"
        game_comics="data/comics/page1.xml" find_image="images/find" find_image_text_id="500">
        <AiSettings shoot_swaps="4" max_shoot_swaps="3"/></Root_Element>)");
    // The limit also fills the air of both sides, so the player and the opponent start at 250.
    EXPECT_EQ(board->oxygenLimit, 250);
    EXPECT_FLOAT_EQ(board->oxygen, 250);
    EXPECT_FLOAT_EQ(board->GetAiOxygen(), 250);
    EXPECT_FLOAT_EQ(board->GetOxygenSpeed(), 1.5f);
    EXPECT_FLOAT_EQ(board->goldTime, 30);
    EXPECT_FLOAT_EQ(board->silverTime, 90);
    EXPECT_EQ(board->playerFullCharge, 8);
    // The file says 2.5: the limit is read as a whole number although it is held as a float.
    EXPECT_FLOAT_EQ(board->playerChargeLimit, 2);
    // The file says 2, so the lock does not depend on the value being exactly 1.
    EXPECT_TRUE(board->mouseLocked);
    EXPECT_EQ(board->GetIncludedLevel(), "data/configs/level_9.xml");
    EXPECT_EQ(board->GetGameComicsPath(), "data/comics/page1.xml");
    EXPECT_NE(board->GetFindImage(), nullptr);
    EXPECT_EQ(board->GetFindText(), u"Find the pearl");
    // `AiSettings` uses the same attribute names as the root. Getting 4 and 3 here, next to 8 and
    // 2 above, shows that neither element overwrites the other's values.
    EXPECT_EQ(board->opponentFullCharge, 4);
    EXPECT_FLOAT_EQ(board->opponentChargeLimit, 3);
}

// "abc" reads as 0 and is then raised to 1 like the other two. An attribute that is absent is a
// different case: the limit then keeps its default of 100.
TEST_F(LevelFileTest, MaximumOxygenIsAtLeastOne)
{
    for (const char* value : { "0", "-5", "abc" }) {
        SCOPED_TRACE(value);
        auto board = Board(std::string("<Root_Element max_oxygen=\"") + value + "\"/>");
        EXPECT_EQ(board->oxygenLimit, 1);
        EXPECT_FLOAT_EQ(board->oxygen, 1);
    }
}

TEST_F(LevelFileTest, FindTextNeedsAFindImageAndTips)
{
    auto without = Board(R"(<Root_Element find_image_text_id="500"/>)");
    EXPECT_TRUE(without->GetFindText().empty());
    EXPECT_EQ(without->GetFindImage(), nullptr);

    app->GetUserProfiles()->AddUser(u"Tester");
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    auto tipsOff = Board(R"(<Root_Element find_image="images/none" find_image_text_id="500"/>)");
    EXPECT_TRUE(tipsOff->GetFindText().empty());
    EXPECT_EQ(tipsOff->GetFindImage(), nullptr); // the picture does not load
}

TEST_F(LevelFileTest, HelpsKeepFileOrderWithTheirPictures)
{
    // Each section opens with a picture that stands before its first dialog and so belongs to
    // none. The other pictures are nested in a dialog and have to end up in that dialog's own
    // list.
    auto board = Board(R"(<Root_Element>
        <HelpDialogs>
          <BackgroundObject name="IMAGE_NONE" pos="1 1"/>
          <Dialog text="501" image="images/help/one" linkTo="100" special_marker="start_sample_move"/>
          <Dialog text="502" linkTo="300  400" start_time="2.5">
            <BackgroundObject name="IMAGE_NONE" pos="10  20"/>
            <BackgroundObject name="IMAGE_NONE" pos="7"/>
          </Dialog>
        </HelpDialogs>
        <DynamicHelpDialogs>
          <BackgroundObject pos="3 3"/>
          <Dialog text="501" cellName="urchin" image="images/help/urchin">
            <BackgroundObject pos="5 6"/>
          </Dialog>
        </DynamicHelpDialogs></Root_Element>)");
    const auto& helps = board->timedHelps;
    // An assertion that ends the test, since the lines below index into the list. The later size
    // checks do the same for their lists.
    ASSERT_EQ(helps.size(), 2u);
    EXPECT_EQ(helps[0].text, u"Help one");
    EXPECT_EQ(helps[0].imagePath, "images/help/one");
    EXPECT_FLOAT_EQ(helps[0].x, -1); // a single word keeps no point
    EXPECT_FLOAT_EQ(helps[0].y, -1);
    EXPECT_FLOAT_EQ(helps[0].startTime, 0); // no start time: due at once
    EXPECT_EQ(helps[0].stepName, "start_sample_move");
    EXPECT_TRUE(helps[0].pictures.empty()); // the picture before the first dialog is dropped
    // The dialog stays in the list with an empty text, so an unknown text number does not shift
    // the helps after it.
    EXPECT_TRUE(helps[1].text.empty()); // 502 is no text of the table
    // The two blanks in "300  400" still separate just two words.
    EXPECT_FLOAT_EQ(helps[1].x, 300);
    EXPECT_FLOAT_EQ(helps[1].y, 400);
    EXPECT_FLOAT_EQ(helps[1].startTime, 2.5f);
    ASSERT_EQ(helps[1].pictures.size(), 2u);
    EXPECT_FLOAT_EQ(helps[1].pictures[0].x, 10);
    EXPECT_FLOAT_EQ(helps[1].pictures[0].y, 20);
    // A picture whose position is a single word is kept at 0, unlike a help's point, which stays
    // at -1.
    EXPECT_FLOAT_EQ(helps[1].pictures[1].x, 0);
    const auto& cellHelps = board->dynamicHelps;
    ASSERT_EQ(cellHelps.size(), 1u);
    EXPECT_EQ(cellHelps[0].cellName, "urchin");
    EXPECT_EQ(cellHelps[0].imagePath, "images/help/urchin");
    ASSERT_EQ(cellHelps[0].pictures.size(), 1u);
    // The picture before the dialog has 3 here and the nested one 6, so this value tells which of
    // them was attached.
    EXPECT_FLOAT_EQ(cellHelps[0].pictures[0].y, 6);
}

TEST_F(LevelFileTest, TimedHelpsAreDroppedWhenTipsAreOff)
{
    app->GetUserProfiles()->AddUser(u"Tester");
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    // Text 501 is in the table, and even an unknown text would leave an entry, so an empty list
    // can come from nothing but the flag.
    auto board = Board(R"(<Root_Element><HelpDialogs><Dialog text="501"/></HelpDialogs></Root_Element>)");
    EXPECT_TRUE(board->timedHelps.empty());
}

TEST_F(LevelFileTest, BackgroundObjectsInFileOrder)
{
    WritePicture("images/back/rock.png", 4, 4, 0xFF808080);
    // Five elements are there to be skipped or kept: `FishSettings` and `Other` are no background
    // objects, and the last rock lies outside the section. That leaves two objects, the rock and
    // the missing picture.
    auto board = Board(R"(<Root_Element><BackgroundObjects>
        <BackgroundObject name="images/back/rock" pos="10 20" afterFish="1"/>
        <FishSettings small_fish_start="0.1"/>
        <Other name="images/back/rock"/>
        <BackgroundObject name="images/back/missing" pos="5"/>
        </BackgroundObjects>
        <BackgroundObject name="images/back/rock"/></Root_Element>)");
    ASSERT_EQ(board->backgroundObjects.size(), 2u);
    EXPECT_NE(board->backgroundObjects[0].image, nullptr);
    EXPECT_EQ(board->backgroundObjects[0].afterFish, 1);
    EXPECT_FLOAT_EQ(board->backgroundObjects[0].x, 10);
    EXPECT_FLOAT_EQ(board->backgroundObjects[0].y, 20);
    // Without a `blur` attribute no copy is made. This differs from `blur="0"`, which does produce
    // one.
    EXPECT_EQ(board->backgroundObjects[0].blurredImage, nullptr);
    // An object whose picture fails to load keeps its place in the list.
    EXPECT_EQ(board->backgroundObjects[1].image, nullptr);
    EXPECT_FLOAT_EQ(board->backgroundObjects[1].x, 0);
}

TEST_F(LevelFileTest, AFileThatCannotBeReadLeavesEveryDefault)
{
    // The second text breaks off inside the very attribute checked below. Had an empty value been
    // taken from it, the limit would be 1 instead of the default 100.
    for (const char* contents : { "", "<Root_Element max_oxygen=", "not xml at all", "\xFF\xFE\x00" }) {
        SCOPED_TRACE(contents);
        auto board = Board(contents);
        EXPECT_TRUE(board->GetPlayerGoals().empty());
        EXPECT_EQ(board->oxygenLimit, 100);
        EXPECT_FLOAT_EQ(board->GetOxygenSpeed(), 1.0f);
        EXPECT_FLOAT_EQ(board->goldTime, 60);
        EXPECT_FLOAT_EQ(board->silverTime, 20);
        EXPECT_EQ(board->playerFullCharge, 0);
    }
    // Constructed directly, because `Board()` starts from the text of a level and here the file
    // must not exist.
    CSimpleBoard missing(app.get(), "data/configs/missing.xml");
    EXPECT_TRUE(missing.GetPlayerGoals().empty());
    EXPECT_EQ(missing.oxygenLimit, 100);
}

TEST_F(LevelFileTest, ASyntaxErrorKeepsWhatCameBefore)
{
    // The error sits in the third cell, after the root's attributes and two complete cells. What
    // was read up to there counts, in contrast to a file that already breaks in its root tag.
    auto board = Board(R"(<Root_Element max_oxygen="50"><LevelGoals><Collect><Cell name="coral" count="2"/>
        <Cell name="pearl" count="1"/><Cell name=</Collect></LevelGoals></Root_Element>)");
    EXPECT_EQ(board->oxygenLimit, 50);
    EXPECT_EQ(board->GetPlayerGoals(), (GoalMap { { "coral", 2 }, { "pearl", 1 } }));
}

struct KindCase {
    const char* contents; // null: no file
    BoardKind kind;
};

TEST_F(LevelFileTest, TheKindProbeLooksForPuzzleThenPairs)
{
    // A puzzle section wins even when the pairs section comes first, and a section counts just as
    // a direct child of the root. An opened but unclosed `PairsConfig` falls back to match-three,
    // as does an absent file.
    const KindCase cases[] = {
        { "<Root_Element/>", BOARD_MATCH_THREE },
        { "<Root_Element><PairsConfig/></Root_Element>", BOARD_PAIRS },
        { "<Root_Element><PuzzleConfig/></Root_Element>", BOARD_PUZZLE },
        { "<Root_Element><PairsConfig/><PuzzleConfig/></Root_Element>", BOARD_PUZZLE },
        { "<Root_Element><X><PairsConfig/></X></Root_Element>", BOARD_MATCH_THREE },
        { "<Root_Element><PairsConfig>", BOARD_MATCH_THREE },
        { nullptr, BOARD_MATCH_THREE },
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.contents ? c.contents : "(no file)");
        // Clears the file of the previous row, which the row without a file would otherwise find.
        // Removing a file that is not there is no error, so the first pass is fine too.
        std::filesystem::remove(folder / "data/configs/kind.xml");
        if (c.contents)
            folder.Write("data/configs/kind.xml", c.contents);
        EXPECT_EQ(GetLevelBoardKind("data/configs/kind.xml"), c.kind);
    }
}

TEST_F(LevelFileTest, BlurredCopiesAreKeyedOnTheFullPathAndRadius)
{
    EXPECT_NE(BlurCachePath("images/a/rock", 2), BlurCachePath("images/b/rock", 2));
    EXPECT_NE(BlurCachePath("images/a/rock", 2), BlurCachePath("images/a/rock", 3));
    // Different spellings of one path must share a copy: backslashes, "." and ".." are resolved
    // before the key is formed.
    EXPECT_EQ(BlurCachePath("images/a/rock", 2), BlurCachePath("images\\a\\.\\rock", 2));
    EXPECT_EQ(BlurCachePath("images/a/rock", 2), BlurCachePath("images/b/../a/rock", 2));
    // Merely replacing the slashes by underscores would turn both paths into images_a_b_rock and
    // let one picture show the other's copy.
    EXPECT_NE(BlurCachePath("images/a_b/rock", 2), BlurCachePath("images/a/b_rock", 2));
    const std::string path = BlurCachePath("images/a/rock", 2);
    // `rfind` with position 0 can match at the start alone, which makes this a test for the
    // prefix.
    EXPECT_EQ(path.rfind(AddTrailingSlash(GetAppDataFolder()) + "cached/", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 10), "blured.png");
}

// Runs the same level three times with a fresh app: first without copies, then with a doctored
// copy that is newer than its picture, and last with the picture made newer than the copy.
TEST_F(LevelFileTest, BlurredCopiesAreMadeOnceAndRemadeWhenThePictureChanges)
{
    // A white dot in the middle of a black picture: blurred by 1, the dot's
    // neighbours each average the nine pixels around them, one of them white.
    ImageLib::Image picture;
    ASSERT_TRUE(picture.Allocate(5, 5));
    for (int i = 0; i < 25; ++i)
        picture.bits[i] = 0xFF000000;
    // Index 12 is row 2, column 2 of the five by five picture.
    picture.bits[12] = 0xFFFFFFFF;
    ASSERT_TRUE(ImageLib::WritePNGImage(folder / "images/a/rock.png", picture));
    WritePicture("images/b/rock.png", 5, 5, 0xFF102030);

    // The radius loses its fraction, so 1.9 blurs by 1 and the copy is looked up below under
    // radius 1.
    const char* level = R"(<Root_Element><BackgroundObjects>
        <BackgroundObject name="images/a/rock" blur="1.9"/>
        <BackgroundObject name="images/b/rock" blur="1"/>
        <BackgroundObject name="images/a/rock" blur="0"/>
        </BackgroundObjects></Root_Element>)";
    auto board = Board(level);
    ASSERT_EQ(board->backgroundObjects.size(), 3u);
    Image* first = board->backgroundObjects[0].blurredImage;
    Image* second = board->backgroundObjects[1].blurredImage;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second); // same file name, other folder
    EXPECT_EQ(board->backgroundObjects[0].blendAlpha, 255);
    const std::string cacheA = BlurCachePath("images/a/rock", 1);
    ASSERT_TRUE(std::filesystem::exists(cacheA));
    EXPECT_TRUE(std::filesystem::exists(BlurCachePath("images/a/rock", 0))); // radius 0: an unblurred copy
    std::unique_ptr<ImageLib::Image> written(ImageLib::GetImage(cacheA, false));
    ASSERT_NE(written, nullptr);
    // The pixel left of the dot averages the nine around it: one white of nine.
    EXPECT_EQ(written->bits[11] & 0xFF, 0xFFu / 9);
    // The corner's neighbourhood does not reach the dot, so it stays pure black. The pixel at
    // index 11 does reach it and gets 255 / 9, cut to 28.
    EXPECT_EQ(written->bits[0], 0xFF000000u);

    // A later run with the picture unchanged takes the file as it is.
    board.reset();
    // The board goes first because it was built on this app. A new app then has to fetch the copy
    // from disk instead of reusing a picture already in memory.
    app.reset();
    // Solid blue cannot result from blurring a black and white picture, so seeing it in the next
    // run proves that the cached file was used.
    ImageLib::Image marked;
    ASSERT_TRUE(marked.Allocate(5, 5));
    for (int i = 0; i < 25; ++i)
        marked.bits[i] = 0xFF0000FF;
    ASSERT_TRUE(ImageLib::WritePNGImage(cacheA, marked));
    StartApp();
    board = Board(level);
    EXPECT_EQ(leveltest::PixelOf(board->backgroundObjects[0].blurredImage, 0, 0), 0xFF0000FFu);

    // A picture newer than its copy is blurred again.
    board.reset();
    app.reset();
    // Measured from the copy's own time and set ten seconds ahead, so the picture is clearly newer
    // even where file times are coarse, and the test need not wait.
    const auto later = std::filesystem::last_write_time(cacheA) + std::chrono::seconds(10);
    std::filesystem::last_write_time(folder / "images/a/rock.png", later);
    StartApp();
    board = Board(level);
    EXPECT_EQ(leveltest::PixelOf(board->backgroundObjects[0].blurredImage, 0, 0), 0xFF000000u);
    // The file is checked besides the picture on the board: the blue copy must be replaced on disk
    // too, or the next run would meet it again.
    std::unique_ptr<ImageLib::Image> rewritten(ImageLib::GetImage(cacheA, false));
    ASSERT_NE(rewritten, nullptr);
    EXPECT_EQ(rewritten->bits[11] & 0xFF, 0xFFu / 9);
}

TEST_F(LevelFileTest, PicturesPastTheBlurBoundShowUnblurred)
{
    // At the bound the copy is made and goes to the cache; one column more and
    // the picture shows unblurred, nothing made or written.
    struct Case {
        const char* name;
        int width, height;
        bool blurred;
    };
    // 2048 x 2048 is 4194304 pixels, exactly the bound, and still blurred; 2049 x 2048 is 4196352
    // and past it.
    const Case cases[] = {
        { "images/d/at_bound", 2048, 2048, true },
        { "images/d/past_bound", 2049, 2048, false },
        { "images/d/small", 40, 30, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ties the table to the constant: if the bound changes, the test stops here instead of
        // failing later in less obvious ways. The product is formed in 64 bits.
        ASSERT_EQ(int64_t { c.width } * c.height <= kMostBlurredPixels, c.blurred);
        WritePicture(std::string(c.name) + ".png", c.width, c.height, 0xFF306090);
        const std::string level = std::string(R"(<Root_Element><BackgroundObjects><BackgroundObject name=")") + c.name
            + R"(" blur="3"/></BackgroundObjects></Root_Element>)";
        // Declared outside the block below because the capture's callback writes to it and the
        // checks read it after the capture has ended.
        std::vector<std::string> told;
        std::unique_ptr<CSimpleBoard> board;
        {
            platform::RefusalCapture capture([&](std::string_view line) { told.emplace_back(line); });
            board = Board(level);
            // Played again, the picture is not named again.
            if (!c.blurred)
                Board(level).reset();
        }
        // A picture shown unblurred is named on standard error, once.
        if (c.blurred)
            EXPECT_TRUE(told.empty()) << told[0];
        else
            EXPECT_EQ(told,
                std::vector<std::string> { "reefcast: " + std::string(c.name) + ": no blurred copy is made of its "
                    + std::to_string(c.width) + " x " + std::to_string(c.height)
                    + " pixels, more than the 4194304 a blurred copy may hold; the objects that ask for one show the "
                      "picture unblurred\n" });
        ASSERT_EQ(board->backgroundObjects.size(), 1u);
        ASSERT_NE(board->backgroundObjects[0].image, nullptr);
        Image* blurred = board->backgroundObjects[0].blurredImage;
        const std::string cached = BlurCachePath(c.name, 3);
        EXPECT_EQ(std::filesystem::exists(cached), c.blurred);
        if (!c.blurred) {
            EXPECT_EQ(blurred, nullptr);
            continue;
        }
        ASSERT_NE(blurred, nullptr);
        // Blurring a picture of one colour leaves that colour, so the expected pixel is the same
        // for any radius.
        EXPECT_EQ(leveltest::PixelOf(blurred, c.width / 2, c.height / 2), 0xFF306090u);
        // Packed for speed, the file still holds the copy's pixels.
        std::unique_ptr<ImageLib::Image> file(ImageLib::GetImage(cached, false));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->width, c.width);
        ASSERT_EQ(file->height, c.height);
        // The middle pixel is found by row times width plus column; for the largest copy that is
        // 1024 * 2048 + 1024 = 2098176.
        EXPECT_EQ(file->bits[static_cast<size_t>(c.height / 2) * c.width + c.width / 2], 0xFF306090u);
    }
}

TEST_F(LevelFileTest, ACopyBesideThePictureIsUsedForItsRadiusOnly)
{
    // The copy the data set brings for radius 2 is taken as it is, nothing is
    // blurred or cached for it; radius 3 has no such copy and is blurred.
    WritePicture("images/c/reef.png", 4, 4, 0xFF102030);
    // The suffix `_blur2` ties this copy to radius 2. Its colour differs from the picture's, so
    // the pixel read below tells which of the two files was used.
    WritePicture("images/c/reef_blur2.png", 4, 4, 0xFF405060);
    auto board = Board(R"(<Root_Element><BackgroundObjects>
        <BackgroundObject name="images/c/reef" blur="2"/>
        <BackgroundObject name="images/c/reef" blur="3"/></BackgroundObjects></Root_Element>)");
    ASSERT_EQ(board->backgroundObjects.size(), 2u);
    EXPECT_EQ(leveltest::PixelOf(board->backgroundObjects[0].blurredImage, 0, 0), 0xFF405060u);
    EXPECT_FALSE(std::filesystem::exists(BlurCachePath("images/c/reef", 2)));
    // The picture's own colour, unchanged by blurring because it is uniform. The copy for radius 2
    // was not borrowed for radius 3.
    EXPECT_EQ(leveltest::PixelOf(board->backgroundObjects[1].blurredImage, 0, 0), 0xFF102030u);
    EXPECT_TRUE(std::filesystem::exists(BlurCachePath("images/c/reef", 3)));
}

TEST_F(LevelFileTest, AMissingPictureHasNoBlurredCopy)
{
    auto board = Board(R"(<Root_Element><BackgroundObjects>
        <BackgroundObject name="images/nothing" blur="3"/></BackgroundObjects></Root_Element>)");
    ASSERT_EQ(board->backgroundObjects.size(), 1u);
    EXPECT_EQ(board->backgroundObjects[0].image, nullptr);
    EXPECT_EQ(board->backgroundObjects[0].blurredImage, nullptr);
    // No file may be left behind for a picture that did not load, as a later run could otherwise
    // take it for a valid copy.
    EXPECT_FALSE(std::filesystem::exists(BlurCachePath("images/nothing", 3)));
}

} // namespace
