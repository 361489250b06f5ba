// The board base class: level settings, start comics, the tick's stand-still
// while inactive, slide offsets, shot charges, the opponent's shot kind, the
// level timer and restarts.
#include "BoardTestSupport.h"

#include "game/app/FadeOverlay.h"
#include "game/app/GameAppTestSupport.h"
#include "game/app/ParticleManager.h"
#include "game/app/SwimmingSprite.h"
#include "game/app/UserProfileManager.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace boardtest;

namespace {

// Each test builds a board from a small level file and fake services, sets the board's fields
// directly, calls one method and checks the fields, the return value or what was drawn. The
// services feed the board's constructor, so a test that changes phrases, profiles or the font
// there makes a second board to see the effect. The folder and the services are declared before
// the board and so outlive it. The paint test at the end reads pixels back from a memory image
// instead.
struct BoardFixture {
    KindFolder folder;
    FakeBoardServices services;
    std::unique_ptr<TestBoard> board;

    explicit BoardFixture(const std::string& levelXml = "<Root_Element/>")
    {
        board = std::make_unique<TestBoard>(&services, folder.Write("level.xml", levelXml));
    }
};

TEST(BaseBoard, ReadsItsSettingsAndStartsWithTheTableValues)
{
    BoardFixture f(R"(<Root_Element dynamic_help_wait="2.5"><BackgroundObjects>
        <FishSettings small_fish_start="0.1" big_fish_end="2"/></BackgroundObjects></Root_Element>)");
    CBaseBoard& board = *f.board;
    EXPECT_EQ(board.dynamicHelpWait, 2.5f);
    EXPECT_TRUE(board.fishSettings);
    EXPECT_EQ(board.smallFishStart, 0.1f);
    // The level gives only the start of the small fish and the end of the big ones; this value is
    // the default that stays beside those read.
    EXPECT_EQ(board.smallFishEnd, 0.7f);
    EXPECT_EQ(board.bigFishEnd, 2.0f);
    // A new board starts one unit short of 1024, the offset that Restart sets.
    EXPECT_EQ(board.slideOffset, 1023);
    EXPECT_EQ(board.oxygen, 100);
    EXPECT_EQ(board.GetFish().size(), 10u);
    EXPECT_TRUE(board.GetFish()[0]->GetLayer());
    EXPECT_FALSE(board.GetFish()[1]->GetLayer());
    EXPECT_EQ(board.GetParticleManager()->GetCount(), 0);

    // The fixture has already made a board from its default level; this one replaces it. A path
    // that cannot be read leaves the defaults in place and does not make the constructor fail.
    BoardFixture missing;
    missing.board = std::make_unique<TestBoard>(&missing.services, "no/such/level.xml");
    EXPECT_EQ(missing.board->dynamicHelpWait, 5);
    EXPECT_FALSE(missing.board->fishSettings);
}

TEST(BaseBoard, StartComicsFollowThePreviousLevelsResult)
{
    BoardFixture f;
    EXPECT_EQ(f.board->GetComicsPlayer(), nullptr); // a level without phrases
    f.services.comicsPhrases[u"StartComicsLoseCompetition"] = 3;
    CUserProfileManager profiles(nullptr);
    profiles.AddUser(u"diver");
    // The recorded result belongs to the same path that previousLevel names below; the two
    // together make the board ask for the losing phrases.
    profiles.RecordLevelResult("data/configs/competition/1.xml", u"not_win");
    f.services.profiles = &profiles;
    f.services.previousLevel = "data/configs/competition/1.xml";
    // The board asks for its comics while it is being constructed, so the phrases, the profile and
    // the previous level all have to be set before this line.
    f.board = std::make_unique<TestBoard>(&f.services, "level.xml");
    EXPECT_NE(f.board->GetComicsPlayer(), nullptr);
    EXPECT_EQ(f.services.comicsAsked.back(), u"StartComicsLoseCompetition");
    f.services.previousLevel = "data/configs/level_2.xml";
    f.board = std::make_unique<TestBoard>(&f.services, "level.xml");
    // The level before is no longer the lost competition, so the plain key is asked for. The list
    // of asked keys grows over all the boards of this test, hence the look at its last entry.
    EXPECT_EQ(f.services.comicsAsked.back(), u"StartComics");
}

TEST(BaseBoard, StandsStillWhileTheApplicationIsInactive)
{
    BoardFixture f;
    f.services.active = false;
    f.board->Tick();
    EXPECT_EQ(f.board->tickCount, 0);
    EXPECT_EQ(f.services.playTime, 0);
    f.services.active = true;
    f.board->Tick();
    EXPECT_EQ(f.board->tickCount, 1);
    // One active tick adds a hundredth to the play time; the inactive one before it added nothing.
    EXPECT_FLOAT_EQ(f.services.playTime, 0.01f);
}

struct SlideCase {
    float x, y, offset;
    std::pair<float, float> expected;
};

class SlideOffset : public testing::TestWithParam<SlideCase> { };

TEST_P(SlideOffset, PushesTheFieldTowardTheNearerEdge)
{
    BoardFixture f;
    // Set by hand, because a fresh board would answer with its starting offset of 1023.
    f.board->slideOffset = GetParam().offset;
    EXPECT_EQ(f.board->GetSlideOffset(GetParam().x, GetParam().y), GetParam().expected);
}

// The whole offset goes to one axis and the other stays 0; negative values push left or up. The
// point 100, 100 is as far from the left as from the top and goes up, while 700, 100 goes right.
// An offset of 0 gives no push at all.
INSTANTIATE_TEST_SUITE_P(Points, SlideOffset,
    testing::Values(SlideCase { 100, 100, 1024, { 0, -1024 } }, SlideCase { 700, 100, 1024, { 1024, 0 } },
        SlideCase { 100, 600, 500, { -500, 0 } }, SlideCase { 300, 700, 500, { 0, 500 } },
        SlideCase { 300, 200, 500, { 0, -500 } }, SlideCase { 10, 300, 1024, { -1024, 0 } },
        SlideCase { 1000, 384, 1024, { 1024, 0 } }, SlideCase { 100, 100, 0, { 0, 0 } }));

TEST(ShotCharges, OnlyRunsLongerThanThreeChargeUpToTheLimit)
{
    BoardFixture f;
    CBaseBoard& board = *f.board;
    board.AddPlayerShotCharge(3);
    EXPECT_EQ(board.playerCharge, 0);
    board.AddPlayerShotCharge(4);
    board.AddPlayerShotCharge(7);
    // The runs of four and seven bring 2 together: the longer one counts no more than the shorter.
    EXPECT_EQ(board.playerCharge, 2);
    board.playerChargeLimit = 2.5f;
    board.AddPlayerShotCharge(5);
    // The charge stood at 2 and is cut to the limit exactly; an addition that would pass the limit
    // is not refused as a whole.
    EXPECT_EQ(board.playerCharge, 2.5f);
    board.opponentChargeLimit = 1;
    board.AddAiShotCharge(4);
    board.AddAiShotCharge(4);
    EXPECT_EQ(board.opponentCharge, 1);
    // A charge that has reached its limit does not by itself let the opponent shoot.
    EXPECT_FALSE(board.CanAiShoot());
    board.ClearPlayerShotCharge();
    EXPECT_EQ(board.playerCharge, 0);
}

struct AiShotCase {
    int full;
    float charge;
    int kind;
};

class AiShotKind : public testing::TestWithParam<AiShotCase> { };

TEST_P(AiShotKind, FollowsQuartersOfTheFullCharge)
{
    BoardFixture f;
    f.board->opponentFullCharge = GetParam().full;
    f.board->opponentCharge = GetParam().charge;
    EXPECT_EQ(f.board->GetAiShotKind(), GetParam().kind);
}

// With a full charge of 8 a quarter is 2: 8 gives the bomb, 6 the line, 5.9 falls just short of 6
// and gives the big shot, 2 the simple one and 1.9 none. A full charge of 0 gives the bomb
// whatever the charge, even at 0.
INSTANTIATE_TEST_SUITE_P(Charges, AiShotKind,
    testing::Values(AiShotCase { 0, 0, SHOT_BOMB }, AiShotCase { 0, 7, SHOT_BOMB }, AiShotCase { 8, 8, SHOT_BOMB },
        AiShotCase { 8, 6, SHOT_LINE }, AiShotCase { 8, 5.9f, SHOT_BIG }, AiShotCase { 8, 2, SHOT_SIMPLE },
        AiShotCase { 8, 1.9f, SHOT_NONE }));

TEST(LevelTimer, WritesMinutesAndSecondsAndTheMedalTimes)
{
    BoardFixture f;
    gametest::FixedAdvanceFont font(8);
    f.services.font = &font;
    f.board = std::make_unique<TestBoard>(&f.services, "level.xml");
    f.board->levelTime = 65.9f;
    f.board->slideOffset = 0;
    MemoryImage target(nullptr);
    target.SetSize(64, 64);
    Graphics g(&target);
    f.board->DrawLevelTimer(&g, false);
    ASSERT_EQ(font.drawn.size(), 1u);
    // The 65.9 seconds are cut to 65, not rounded to 66, and the seconds are padded to two digits.
    EXPECT_EQ(font.drawn[0].text, u"1:05");
    // Four characters of 8 units are 32 wide; half of that, 16, is taken off so that the text is
    // centred on 115.
    EXPECT_EQ(font.drawn[0].x, 115 - 16);
    f.board->silverAlpha = 0;
    f.board->DrawLevelTimer(&g, true);
    // The font keeps what earlier calls drew: one text from the first call, then the time and the
    // gold time from the second.
    ASSERT_EQ(font.drawn.size(), 3u);
    EXPECT_EQ(font.drawn[2].text, u"1:00"); // the gold time; no silver while its alpha is 0
}

TEST(BaseBoard, RestartHidesTheFieldAndKeepsTimeAndScore)
{
    BoardFixture f;
    CBaseBoard& board = *f.board;
    board.levelTime = 30;
    board.score = 1200;
    board.oxygenLimit = 80;
    board.oxygen = 10;
    board.playerCharge = 3;
    board.slideOffset = 0;
    board.goldAlpha = 0;
    board.SetPaused(true);
    board.Restart();
    EXPECT_FALSE(board.IsPaused());
    EXPECT_EQ(board.levelTime, 30);
    EXPECT_EQ(board.score, 1200);
    // Oxygen comes back to the board's own limit of 80, not to the 100 a new board starts with.
    EXPECT_EQ(board.oxygen, 80);
    EXPECT_EQ(board.playerCharge, 0);
    EXPECT_EQ(board.slideOffset, 1024);
    EXPECT_EQ(board.goldAlpha, 255);
    EXPECT_EQ(CFadeOverlay::Instance()->GetAlpha(), 255);
    // The overlay is one instance shared by the process; destroying it keeps its alpha of 255 from
    // reaching later tests.
    CFadeOverlay::DestroyInstance();
}

TEST(BaseBoard, PausingRestartsTheGridsIdleTimeUntilTheHintShows)
{
    GridFixture grid({ "ab" });
    grid.manager->SetIdleTime(3);
    grid.board->SetPaused(true);
    EXPECT_EQ(grid.manager->GetIdleTime(), 0);
    // Six lies beyond the wait of 5 that the first test finds on a board without settings, while
    // the 3 above lies within it; this time the idle time is left as it is.
    grid.manager->SetIdleTime(6);
    grid.board->SetPaused(false);
    EXPECT_EQ(grid.manager->GetIdleTime(), 6);
}

TEST(BaseBoard, KeepsTheCarriedResultAndParentName)
{
    BoardFixture f;
    f.board->EnableParentLevelResult();
    f.board->SetParentLevelName("data/configs/level_3.xml");
    f.board->SetCarriedResult(12.5f, 300, u"good");
    EXPECT_TRUE(f.board->HasParentResult());
    EXPECT_EQ(f.board->GetParentLevelName(), "data/configs/level_3.xml");
    EXPECT_EQ(f.board->GetCarriedTime(), 12.5f);
    EXPECT_EQ(f.board->GetCarriedScore(), 300);
    EXPECT_EQ(f.board->GetCarriedText(), u"good");
}

} // namespace

namespace {

std::unique_ptr<MemoryImage> Filled(int size, uint32_t colour)
{
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetSize(size, size);
    for (int i = 0; i < size * size; ++i)
        image->GetPixels()[i] = colour;
    // The pixels were written straight into the buffer, so the image has to be told that they
    // changed.
    image->NoteBitsChanged();
    return image;
}

// Sharp pictures fade to their blurred copies as the field comes in; pictures
// without a blurred copy slide with the field.
TEST(BaseBoardPaint, BlurredPicturesCrossFadeAndPlainOnesSlide)
{
    BoardFixture f;
    // Each picture fills a single colour channel (blue, green, red), so one channel of a pixel
    // tells how much of one picture shows there.
    auto sharp = Filled(10, 0xFF0000FF);
    auto blurred = Filled(10, 0xFF00FF00);
    auto plain = Filled(10, 0xFFFF0000);
    // The pictures are 10 units wide and placed at 20, 20 and 100, 100; the pixels read below, 25,
    // 25 and 105, 105, lie in their middles.
    f.board->backgroundObjects.push_back(BackgroundObject { sharp.get(), blurred.get(), nullptr, 0, 0, 0, 20, 20 });
    f.board->backgroundObjects.push_back(BackgroundObject { plain.get(), nullptr, nullptr, 0, 0, 0, 100, 100 });
    f.board->backgroundObjects[0].blendAlpha = 255; // as the level file gives it
    MemoryImage target(nullptr);
    target.SetSize(1024, 768);
    Graphics g(&target);
    g.SetQuickStretch(true); // the stretch that honours the tint
    const auto pixel = [&](int x, int y) { return target.GetPixels()[y * 1024 + x]; };
    // One channel of a pixel: 16 red, 8 green, 0 blue.
    const auto channel = [&](int x, int y, int shift) { return static_cast<int>((pixel(x, y) >> shift) & 0xFF); };

    f.board->slideOffset = 1024; // field hidden: sharp picture only, plain one pushed off
    f.board->Paint(&g);
    EXPECT_NEAR(channel(25, 25, 0), 255, 2);
    EXPECT_EQ(channel(25, 25, 8), 0);
    EXPECT_EQ(pixel(105, 105), 0u);

    f.board->slideOffset = 512;
    f.board->Paint(&g);
    // Half of 1024 gives the blurred copy about half of 255, 127, and leaves 128 of the sharp one
    // beneath; the tolerance allows for rounding in the blend.
    EXPECT_NEAR(channel(25, 25, 8), 127, 3);
    EXPECT_NEAR(channel(25, 25, 0), 128, 3);
    EXPECT_EQ(pixel(105, 105), 0u); // still 512 units above its place

    // The blend follows the offset while it moves and is worked out anew at
    // each paint; at rest the level's own alpha shows, whatever frames came before.
    f.board->slideOffset = 1;
    // This frame, almost at rest, is painted only to come before the one at rest; a blend value
    // left over from it would show in the checks below.
    f.board->Paint(&g);
    f.board->slideOffset = 0;
    // Cleared so that the colours checked come from the last paint alone and not from earlier
    // frames beneath it.
    std::fill(target.GetPixels(), target.GetPixels() + 1024 * 768, 0u);
    target.NoteBitsChanged();
    f.board->Paint(&g);
    EXPECT_NEAR(channel(25, 25, 8), 255, 1);
    EXPECT_NEAR(channel(25, 25, 0), 0, 1);
    EXPECT_NEAR(channel(105, 105, 16), 255, 2);
}

} // namespace
