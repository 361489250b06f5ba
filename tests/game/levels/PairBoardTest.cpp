// The pairs board: its level settings, oxygen, level end, the end sequence of a
// won level (banner, end comics, find picture, change of pictures), include
// chains, losing and restarting, and refused grids.
#include "PairTestSupport.h"

#include "framework/core/RandomGenerator.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/FadeOverlay.h"
#include "game/app/ParticleManager.h"
#include "game/app/UserProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace pairtest;

namespace {

constexpr int kSlideInTicks = 205; // a board starts away and slides in by 5 a tick

struct BoardFixture {
    CardFolder folder;
    FakeServices services;
    HostRecord host;
    CUserProfileManager profiles { nullptr };
    MemoryImage findPicture;
    MemoryImage newSand;
    std::unique_ptr<CPairBoard> board;

    explicit BoardFixture(const std::string& levelXml, const std::string& name = "data/configs/level_4.xml")
    {
        SeedRandom(3);
        profiles.AddUser(u"diver");
        services.profiles = &profiles;
        findPicture.SetSize(40, 30);
        newSand.SetSize(8, 8);
        services.images["images/find/pearl"] = &findPicture;
        services.images["images/sand_new"] = &newSand;
        folder.Write(name, levelXml);
        Open(name);
    }
    // The end comics make the fade overlay, a single instance the next test's
    // application would otherwise inherit (and free with its own display).
    ~BoardFixture()
    {
        board.reset();
        CFadeOverlay::DestroyInstance();
    }

    void Open(const std::string& path)
    {
        board.reset();
        board = std::make_unique<CPairBoard>(&services, std::make_unique<FakeHost>(&host), path);
        services.board = board.get();
    }

    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            board->Tick();
    }

    // A left click in the middle of a card place of a grid at (0, 0), 60 units.
    void Click(int column, int row) { board->OnMouseDown(column * 60 + 30, row * 60 + 30, 1); }

    bool Called(const std::string& call) const
    {
        return std::find(host.calls.begin(), host.calls.end(), call) != host.calls.end();
    }
};

// One pair of "a" on a grid of two.
std::string OnePairLevel(const std::string& rootAttributes = "")
{
    return PairsLevel(2, 1, { "a" }, "", rootAttributes);
}

TEST(PairBoard, ReadsItsLevelSettings)
{
    BoardFixture f(PairsLevel(2, 1, { "a" }, "",
        R"(max_oxygen="80" dec_oxygen_speed="2.5" gold_time="30" silver_time="90" include_level="data/configs/level_5.xml" find_image="images/find/pearl" find_image_text_id="1172")"));
    CPairBoard& board = *f.board;
    EXPECT_EQ(board.oxygenLimit, 80);
    EXPECT_EQ(board.oxygen, 80);
    EXPECT_EQ(board.GetOxygenSpeed(), 2.5f);
    EXPECT_EQ(board.goldTime, 30);
    EXPECT_EQ(board.silverTime, 90);
    EXPECT_EQ(board.GetIncludeLevel(), "data/configs/level_5.xml");
    EXPECT_EQ(board.GetFindImage(), &f.findPicture);
    EXPECT_EQ(board.GetFindText(), u"text 2");
    EXPECT_EQ(board.GetState(), PAIRS_PLAYING);
    EXPECT_TRUE(f.Called("music 1"));

    // The find text needs the find picture, and the player's tips.
    BoardFixture textOnly(OnePairLevel(R"(find_image_text_id="1172")"));
    EXPECT_EQ(textOnly.board->GetFindText(), u"");
    BoardFixture noTips(OnePairLevel(R"(find_image="images/find/pearl" find_image_text_id="1172")"));
    noTips.profiles.SetFlag("disable_tips", 1);
    noTips.Open("data/configs/level_4.xml");
    EXPECT_EQ(noTips.board->GetFindText(), u"");

    BoardFixture missing(OnePairLevel());
    missing.Open("no/such/level.xml");
    EXPECT_EQ(missing.board->oxygenLimit, 100);
    EXPECT_EQ(missing.board->GetOxygenSpeed(), 1.0f);
    EXPECT_EQ(missing.board->GetFindImage(), nullptr);
}

TEST(PairBoard, OxygenRunsDownAndCollectedOxygenArrivesByTenthsUpToTheMaximum)
{
    BoardFixture f(PairsLevel(2, 1, { "air" }));
    CPairBoard& board = *f.board;
    for (int i = 0; i < 100; ++i)
        board.UpdateOxygen();
    EXPECT_NEAR(board.oxygen, 99, 1e-3);

    board.oxygen = 40;
    CPairCard air(&f.services, board.GetCards()->GetCardConfig(CardPath("air")));
    board.OnCardCollected(&air);
    EXPECT_NEAR(board.GetPendingOxygen(), 50, 1e-4);
    EXPECT_EQ(board.score, 5);
    board.OnCardCollected(&air); // more than there is room for: the rest is dropped now
    EXPECT_NEAR(board.GetPendingOxygen(), 60, 1e-4);
    board.UpdateOxygen();
    EXPECT_NEAR(board.oxygen, 40 - 0.01f + 0.1f, 1e-4);
    for (int i = 0; i < 1000; ++i)
        board.UpdateOxygen();
    EXPECT_LE(board.oxygen, 100);
    EXPECT_EQ(board.GetPendingOxygen(), 0);
    EXPECT_EQ(board.score, 10);
}

TEST(PairBoard, TheOxygenBarBlinksBelowThirtyPercent)
{
    BoardFixture f(OnePairLevel(R"(dec_oxygen_speed="0")"));
    CPairBoard& board = *f.board;
    board.oxygen = 30;
    board.tickCount = 30;
    board.UpdateOxygen();
    EXPECT_TRUE(board.IsOxygenBarShown());
    board.oxygen = 29.9f;
    board.UpdateOxygen();
    EXPECT_FALSE(board.IsOxygenBarShown());
    board.tickCount = 31;
    board.UpdateOxygen();
    EXPECT_FALSE(board.IsOxygenBarShown());
    board.tickCount = 60;
    board.UpdateOxygen();
    EXPECT_TRUE(board.IsOxygenBarShown());
}

TEST(PairBoard, ClicksReachTheCardsOnlyOnceTheBoardIsInPlace)
{
    BoardFixture f(PairsLevel(4, 1, { "a", "b" }));
    f.Ticks(10);
    f.Click(0, 0);
    EXPECT_TRUE(f.board->GetCards()->GetOpenCards().empty());
    f.Ticks(kSlideInTicks);
    EXPECT_EQ(f.board->slideOffset, 0);
    f.Click(0, 0);
    EXPECT_EQ(f.board->GetCards()->GetOpenCards().size(), 1u);
    f.board->OnMouseDown(90, 30, 3); // a right click
    EXPECT_EQ(f.board->GetCards()->GetOpenCards().size(), 1u);
}

TEST(PairBoard, IsWonAtTheFirstUpdateWithoutPairs)
{
    BoardFixture f(PairsLevel(3, 1, { "a" }, R"(<FreeCells><Cell x="0" y="0"/><Cell x="1" y="0"/></FreeCells>)"));
    EXPECT_EQ(f.board->GetCards()->CountCards(), 1);
    f.Ticks(1);
    EXPECT_EQ(f.board->GetState(), PAIRS_WON);
    EXPECT_TRUE(f.board->HasWinBanner());
    EXPECT_EQ(f.profiles.GetLevelRank("data/configs/level_4.xml"), u"gold");
}

// A whole level played through its clicks: the pair is collected, the banner
// plays, the find picture grows, its help opens and closes, and the board leaves
// for the level selection.
TEST(PairBoard, AWonLevelShowsTheFindPictureAndItsHelpThenLeaves)
{
    BoardFixture f(
        OnePairLevel(R"(find_image="images/find/pearl" find_image_text_id="1172" gold_time="1" silver_time="2")"));
    CPairBoard& board = *f.board;
    f.Ticks(kSlideInTicks);
    f.Click(0, 0);
    f.Click(1, 0);
    f.Ticks(42);
    EXPECT_EQ(board.GetState(), PAIRS_PLAYING);
    f.Ticks(1);
    EXPECT_EQ(board.GetCards()->CountCards(), 0);
    EXPECT_EQ(board.score, 20);
    EXPECT_EQ(board.GetDyingCellCount(), 0); // the cards have no face picture here
    f.Ticks(1);
    EXPECT_EQ(board.GetState(), PAIRS_WON);
    EXPECT_EQ(f.profiles.GetLevelRank("data/configs/level_4.xml"), u"none");
    EXPECT_EQ(f.profiles.GetCurrentUser()->score, 20);

    // 8.5 s of banner and 3 s of growing picture (a few ticks' leeway for the
    // sums of hundredths).
    int bannerTicks = 0;
    for (; board.GetState() == PAIRS_WON && bannerTicks < 1000; ++bannerTicks)
        f.Ticks(1);
    EXPECT_NEAR(bannerTicks, 850, 2);
    EXPECT_EQ(board.GetState(), PAIRS_FIND_IMAGE);
    EXPECT_FALSE(board.HasWinBanner());
    f.Ticks(297);
    EXPECT_FALSE(f.Called("find help"));
    f.Ticks(5);
    EXPECT_TRUE(f.Called("find help"));
    EXPECT_EQ(board.GetFindText(), u"");
    f.Ticks(100); // the help dialog is open
    EXPECT_EQ(f.services.boardsRemoved, 0);
    f.host.openDialogs[0] = false;
    f.Ticks(1);
    EXPECT_EQ(f.services.boardsRemoved, 1);
    EXPECT_EQ(f.services.levelSelections, 1);
}

TEST(PairBoard, ClicksHurryTheEndAndEndComicsComeFirst)
{
    BoardFixture f(OnePairLevel(R"(find_image="images/find/pearl")"));
    f.host.endComicsUpdates = 5;
    CPairBoard& board = *f.board;
    board.slideOffset = 0;
    board.GetCards()->HandleClick(30, 30, 1);
    board.GetCards()->HandleClick(90, 30, 1);
    f.Ticks(45);
    ASSERT_EQ(board.GetState(), PAIRS_WON);
    f.Click(0, 0); // skips the rest of the banner
    EXPECT_EQ(board.GetState(), PAIRS_END_COMICS);
    EXPECT_TRUE(board.IsComicsPlaying());
    f.Ticks(4);
    EXPECT_EQ(f.services.boardsRemoved, 0);
    f.Ticks(1);
    // After end comics the board leaves at once: no find picture.
    EXPECT_FALSE(board.IsComicsPlaying());
    EXPECT_EQ(f.services.boardsRemoved, 1);
    EXPECT_EQ(f.services.levelSelections, 1);
}

TEST(PairBoard, WithoutFindPictureTheBackgroundChangesItsPictures)
{
    BoardFixture f(PairsLevel(2, 1, { "a" }, "", "",
        R"(<BackgroundObjects><BackgroundObject name="images/find/pearl" pos="10  20" name_change="images/sand_new"/>
        <BackgroundObject name="images/find/pearl" pos="5"/></BackgroundObjects>)"));
    CPairBoard& board = *f.board;
    ASSERT_EQ(board.backgroundObjects.size(), 2u);
    EXPECT_EQ(board.backgroundObjects[0].changeImage, &f.newSand);
    EXPECT_EQ(board.backgroundObjects[0].x, 10);
    EXPECT_EQ(board.backgroundObjects[0].y, 20);
    EXPECT_EQ(board.backgroundObjects[1].x, 0); // one word is no position
    EXPECT_EQ(board.backgroundObjects[1].changeImage, nullptr);
    EXPECT_TRUE(board.pictureChange);
    board.SetState(PAIRS_WON);
    board.AdvanceLevelEnd();
    EXPECT_EQ(board.GetState(), PAIRS_NAME_CHANGE);
    EXPECT_TRUE(board.pictureChangeRunning);
    f.Click(0, 0); // the change has not started: the click waits
    EXPECT_EQ(f.services.boardsRemoved, 0);
    board.pictureChangeTimer = 5.01f;
    f.Ticks(1);
    EXPECT_EQ(f.services.boardsRemoved, 1);
}

// The change of pictures moves on by the level's clock, a step a tick, whether
// or not the picture that changes has a blurred copy: painting a moment twice
// gives one frame and moves nothing, and the level ends once the new pictures
// have shown for a while.
TEST(PairBoard, TheChangeOfPicturesMovesByTicksAndEndsTheLevel)
{
    for (const bool blurred : { false, true }) {
        SCOPED_TRACE(blurred ? "with a blurred copy" : "sliding with the field");
        BoardFixture f(PairsLevel(2, 1, { "a" }, "", "",
            R"(<BackgroundObjects><BackgroundObject name="images/find/pearl" pos="60 40" name_change="images/sand_new"/>
            <BackgroundObject name="images/find/pearl" pos="900 600" afterFish="1" name_change="images/sand_new"/></BackgroundObjects>)"));
        MemoryImage sharp, blurredCopy, lit;
        for (auto [image, colour] :
            { std::pair { &sharp, 0xFF2040A0u }, { &blurredCopy, 0xFF304050u }, { &lit, 0xFFE0C020u } }) {
            image->SetSize(40, 30);
            std::fill_n(image->GetPixels(), 40 * 30, colour);
            image->NoteBitsChanged();
        }
        CPairBoard& board = *f.board;
        for (BackgroundObject& object : board.backgroundObjects) {
            object.image = &sharp;
            object.changeImage = &lit;
            object.blurredImage = blurred ? &blurredCopy : nullptr;
        }
        board.slideOffset = 0;
        board.SetState(PAIRS_WON);
        board.AdvanceLevelEnd();
        ASSERT_EQ(board.GetState(), PAIRS_NAME_CHANGE);
        // The field slides away first; the change starts once it is gone.
        f.Ticks(kSlideInTicks);
        EXPECT_LT(board.backgroundObjects[0].changeAlpha, 5);
        ASSERT_EQ(board.slideOffset, 1024);

        const auto paint = [&] {
            MemoryImage screen;
            screen.SetSize(1024, 768);
            {
                Graphics g(&screen);
                board.Paint(&g);
            }
            return std::vector<uint32_t>(screen.GetPixels(), screen.GetPixels() + 1024 * 768);
        };
        // Within a step a channel: the tint rounds.
        const auto showsNew = [](const std::vector<uint32_t>& frame) {
            const uint32_t pixel = frame[50 * 1024 + 70];
            return std::abs(int(pixel >> 16 & 0xFF) - 0xE0) <= 1 && std::abs(int(pixel >> 8 & 0xFF) - 0xC0) <= 1
                && std::abs(int(pixel & 0xFF) - 0x20) <= 1;
        };
        for (int ticks : { 20, 240 }) {
            f.Ticks(ticks);
            const float alpha = board.backgroundObjects[0].changeAlpha;
            const float timer = board.pictureChangeTimer;
            const std::vector<uint32_t> first = paint();
            EXPECT_EQ(first, paint()) << "after " << ticks << " more ticks";
            EXPECT_EQ(board.backgroundObjects[0].changeAlpha, alpha);
            EXPECT_EQ(board.pictureChangeTimer, timer);
            // The new picture shows in the old one's place once it has faded in.
            if (ticks == 240) {
                EXPECT_TRUE(showsNew(first)) << std::hex << first[50 * 1024 + 70];
            }
        }
        EXPECT_EQ(f.services.boardsRemoved, 0);
        for (int i = 0; i < 600 && f.services.boardsRemoved == 0; ++i)
            f.Ticks(1);
        EXPECT_EQ(f.services.boardsRemoved, 1);
    }
}

TEST(PairBoard, AnIncludeChainRecordsItsResultUnderTheFirstLevel)
{
    BoardFixture f(OnePairLevel(R"(include_level="data/configs/level_3_pairs.xml")"), "data/configs/level_3.xml");
    f.folder.Write("data/configs/level_3_pairs.xml", OnePairLevel());
    CPairBoard& first = *f.board;
    first.GetCards()->Destroy(); // nothing left to pair: won at once
    first.slideOffset = 0;
    f.Ticks(1);
    ASSERT_EQ(first.GetState(), PAIRS_WON);
    EXPECT_EQ(f.profiles.GetLevelRank("data/configs/level_3.xml"), u"");
    first.AdvanceLevelEnd();
    EXPECT_TRUE(f.Called("start data/configs/level_3_pairs.xml for data/configs/level_3.xml"));
    EXPECT_EQ(f.services.levelSelections, 0);

    // The application opens the included level as the first one's part.
    f.Open("data/configs/level_3_pairs.xml");
    f.board->EnableParentLevelResult();
    f.board->SetParentLevelName("data/configs/level_3.xml");
    f.board->GetCards()->Destroy();
    f.Ticks(1);
    ASSERT_EQ(f.board->GetState(), PAIRS_WON);
    EXPECT_EQ(f.profiles.GetLevelRank("data/configs/level_3.xml"), u"gold");
    EXPECT_EQ(f.profiles.GetLevelRank("data/configs/level_3_pairs.xml"), u"");

    // A result carried from the first level stands for the chain.
    f.Open("data/configs/level_3_pairs.xml");
    f.board->EnableParentLevelResult();
    f.board->SetParentLevelName("data/configs/level_1.xml");
    f.board->SetCarriedResult(12, 300, u"silver");
    f.board->GetCards()->Destroy();
    f.Ticks(1);
    EXPECT_EQ(f.profiles.GetLevelRank("data/configs/level_1.xml"), u"silver");
}

TEST(PairBoard, RunningOutOfOxygenLosesAndARestartDealsAfresh)
{
    BoardFixture f(PairsLevel(4, 1, { "a", "b", "air" }, "", R"(max_oxygen="10" dec_oxygen_speed="100")"));
    CPairBoard& board = *f.board;
    f.Ticks(9);
    EXPECT_EQ(board.GetState(), PAIRS_PLAYING);
    f.Ticks(2);
    EXPECT_EQ(board.GetState(), PAIRS_LOST);
    EXPECT_TRUE(board.IsPaused());
    EXPECT_TRUE(f.Called("lose dialog"));
    board.OnKeyDown(27); // paused: Escape does nothing
    EXPECT_FALSE(f.Called("exit dialog"));

    CPairManager* oldCards = board.GetCards();
    board.score = 50;
    CPairCard air(&f.services, oldCards->GetCardConfig(CardPath("air")));
    board.OnCardCollected(&air);
    ASSERT_GT(board.GetPendingOxygen(), 0);
    board.Restart();
    EXPECT_EQ(board.GetState(), PAIRS_PLAYING);
    EXPECT_FALSE(board.IsPaused());
    EXPECT_EQ(board.oxygen, 10);
    EXPECT_EQ(board.GetPendingOxygen(), 0);
    EXPECT_EQ(board.score, 0);
    EXPECT_EQ(board.levelTime, 0);
    EXPECT_EQ(board.slideOffset, 1024);
    EXPECT_EQ(board.GetCards()->CountCards(), 4);
    board.OnKeyDown(27);
    EXPECT_TRUE(f.Called("exit dialog"));
    EXPECT_TRUE(board.IsPaused());
}

TEST(PairBoard, TheEyeSlidesTheBoardAwayUntilTheNextClick)
{
    BoardFixture f(PairsLevel(4, 1, { "a", "b" }));
    CPairBoard& board = *f.board;
    f.Ticks(kSlideInTicks);
    board.OnButtonClick(CPairBoard::kEyeButtonId);
    EXPECT_EQ(board.GetState(), PAIRS_LOOKING);
    EXPECT_TRUE(board.IsLookUsed());
    const float time = board.levelTime;
    f.Ticks(300);
    EXPECT_EQ(board.slideOffset, 1024);
    EXPECT_EQ(board.levelTime, time); // the clock stops while away
    f.Click(0, 0);
    EXPECT_EQ(board.GetState(), PAIRS_PLAYING);
    EXPECT_TRUE(board.GetCards()->GetOpenCards().empty());
    EXPECT_EQ(f.services.CountSounds("SOUND_BUTTON_CLICK"), 1);
}

TEST(PairBoard, RefusesALevelWhoseGridCannotBePlayed)
{
    BoardFixture f("<Root_Element><PairsConfig/><CellManagerSettings x_cells_count=\"0\"/></Root_Element>");
    f.Ticks(3);
    ASSERT_EQ(f.services.errors.size(), 1u);
    EXPECT_NE(f.services.errors[0].find("1 to 64"), std::string::npos);
    EXPECT_EQ(f.services.levelSelections, 1);
    EXPECT_EQ(f.services.boardsRemoved, 1);
    EXPECT_EQ(f.board->GetState(), PAIRS_PLAYING); // never won
}

} // namespace
