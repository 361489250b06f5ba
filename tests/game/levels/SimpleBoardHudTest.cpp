// The match-three board's HUD and buttons on levels of the built data set: the
// shot buttons' offer rule, charge thresholds and looks, arming and disarming a
// shot, the glint's frames and timing, the goal slots, the hidden buttons of a
// level without shots, and the oxygen bar's drawn width.
#include "game/app/GameAppFixture.h"
#include "tests/support/CannotRunHere.h"
#include "tools/plainplayer/LevelInPlace.h"

#include "framework/core/PakInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/WidgetManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/SimpleBoard.h"
#include "game/screens/MainMenuScreen.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class PlayingGame : public GameApp {
public:
    using GameApp::GameApp;
    WidgetManager* Widgets() { return widgetManager.get(); }
    // Frames are not drawn (the tests paint what they look at); the fake clock
    // moves on by a frame's time instead.
    bool DrawFrame() override
    {
        if (auto* clock = dynamic_cast<platform::FakeClock*>(&platform::GetClock()))
            clock->Advance(10);
        return true;
    }

    CSimpleBoard* FindBoard()
    {
        for (Widget* widget : widgetManager->Children())
            if (auto* board = dynamic_cast<CSimpleBoard*>(widget))
                return board;
        return nullptr;
    }

    bool MenuShown()
    {
        for (Widget* widget : widgetManager->Children())
            if (dynamic_cast<CMainMenuScreen*>(widget))
                return true;
        return false;
    }
};

class SimpleBoardHudTest : public gametest::GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        if (!std::filesystem::exists(std::filesystem::path(REEFCAST_GAME_FOLDER) / "main.pak"))
            REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
        platform::SetCurrentFolder(REEFCAST_GAME_FOLDER);
        pak = std::make_unique<PakInterface>();
        gShowLogos = false;
    }

    void TearDown() override
    {
        if (app)
            app->RequestShutdown();
        app.reset();
        pak.reset();
        GameAppTest::TearDown();
    }

    // The game started, the level opened from the menu and its board slid into
    // place.
    CSimpleBoard* OpenLevel(const std::string& level)
    {
        app = MakeApp<PlayingGame>(std::make_unique<GameScreenSet>());
        app->programFolder = REEFCAST_GAME_FOLDER;
        // Frames drawn in software, as in a window without a 3-D device.
        app->autoEnable3D = false;
        app->test3D = false;
        app->StartUp();
        StepUntil([&] { return app->MenuShown(); });
        EXPECT_TRUE(app->MenuShown());
        // As the level map does: the screen leaves, then the level starts.
        for (Widget* widget : app->Widgets()->Children())
            if (auto* menu = dynamic_cast<CMainMenuScreen*>(widget)) {
                menu->RemoveFromScreen();
                break;
            }
        app->StartLevel(level, true);
        CSimpleBoard* board = nullptr;
        StepUntil([&] {
            board = app->FindBoard();
            if (board)
                SkipStartStories(*board);
            return board && board->slideOffset == 0;
        });
        EXPECT_TRUE(board && board->slideOffset == 0) << level << " did not come into place";
        return board;
    }

    // Steps the game until the condition holds; the resource groups load on
    // their own thread, so the wait is bounded only by a hang's deadline.
    template <typename Condition> void StepUntil(Condition done)
    {
        gametest::StepGameUntil(*app, done, INT_MAX, [this] {
            app->StepStateMachine(nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    }

    Image* Picture(const char* id) { return app->GetResourceImage(id); }

    std::unique_ptr<PakInterface> pak;
    std::unique_ptr<PlayingGame> app;
};

TEST(ShotRulesTest, OfferRuleAndThresholdsFollowTheCost)
{
    // Which kinds a cap offers with a cost of 8: above 0, 2, 4 and 6.
    struct Offer {
        float cap;
        bool offered[4];
    };
    for (const Offer& row : { Offer { 0, { false, false, false, false } }, Offer { 2, { true, false, false, false } },
             Offer { 3, { true, true, false, false } }, Offer { 7, { true, true, true, true } },
             Offer { 100, { true, true, true, true } } })
        for (int kind = 1; kind <= 4; ++kind)
            EXPECT_EQ(CSimpleBoard::IsShotOffered(kind, 8, row.cap), row.offered[kind - 1])
                << "cap " << row.cap << " kind " << kind;

    // Ready at c k / 4, half-ready at c (k - 0.5) / 4.
    struct Charge {
        int kind;
        float charge;
        bool ready, halfReady;
    };
    for (const Charge& row : { Charge { 1, 0, false, false }, Charge { 1, 1, false, true }, Charge { 1, 2, true, true },
             Charge { 2, 2, false, false }, Charge { 2, 3, false, true }, Charge { 2, 4, true, true },
             Charge { 3, 5, false, true }, Charge { 3, 6, true, true }, Charge { 4, 6.9f, false, false },
             Charge { 4, 7, false, true }, Charge { 4, 8, true, true } }) {
        EXPECT_EQ(CSimpleBoard::IsShotReady(row.kind, 8, row.charge), row.ready)
            << "kind " << row.kind << " charge " << row.charge;
        EXPECT_EQ(CSimpleBoard::IsShotHalfReady(row.kind, 8, row.charge), row.halfReady)
            << "kind " << row.kind << " charge " << row.charge;
    }
    // A cap of 7 offers the bomb, which can then be half-ready at most.
    EXPECT_TRUE(CSimpleBoard::IsShotOffered(4, 8, 7));
    EXPECT_TRUE(CSimpleBoard::IsShotHalfReady(4, 8, 7));
    EXPECT_FALSE(CSimpleBoard::IsShotReady(4, 8, 7));
}

TEST(GoalSlotsTest, SixSlotsThenOneSharedPlace)
{
    const std::pair<int, int> expected[]
        = { { 24, 285 }, { 83, 285 }, { 141, 285 }, { 24, 339 }, { 83, 339 }, { 141, 339 }, { 24, 306 }, { 24, 306 } };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CSimpleBoard::GetGoalSlotPosition(i), expected[i]) << i;
}

TEST_F(SimpleBoardHudTest, ShotButtonsTakeTheirLooksFromTheCharge)
{
    // Level 2: shots cost 8 with a cap of 8.
    CSimpleBoard* board = OpenLevel("data/configs/level_2.xml");
    ASSERT_TRUE(board);
    ASSERT_EQ(board->playerFullCharge, 8);
    for (int kind = 1; kind <= 4; ++kind)
        ASSERT_TRUE(board->GetShotButton(kind)) << kind;
    EXPECT_EQ(board->GetShotButton(1)->y, 553);
    EXPECT_EQ(board->GetShotButton(4)->y, 703);
    EXPECT_EQ(board->GetShotButton(2)->x, 23);

    const char* half[] = { "IMAGE_SHOOT_BUTTON_HALF_ACTIVE", "IMAGE_BIGSHOOT_BUTTON_HALF_ACTIVE",
        "IMAGE_LINESHOOT_BUTTON_HALF_ACTIVE", "IMAGE_BOMBSHOOT_BUTTON_HALF_ACTIVE" };
    const char* unready[] = { "IMAGE_SHOOT_BUTTON_UNACTIVE", "IMAGE_BIGSHOOT_BUTTON_UNACTIVE",
        "IMAGE_LINESHOOT_BUTTON_UNACTIVE", "IMAGE_BOMBSHOOT_BUTTON_UNACTIVE" };
    // Per charge, the look of each kind: 'r' ready, 'h' half-ready, 'u' neither.
    struct Row {
        float charge;
        const char* looks;
    };
    for (const Row& row : { Row { 0, "uuuu" }, Row { 1, "huuu" }, Row { 2, "ruuu" }, Row { 3, "rhuu" },
             Row { 5, "rrhu" }, Row { 7, "rrrh" }, Row { 8, "rrrr" } }) {
        board->playerCharge = row.charge;
        board->UpdateShotButtons();
        for (int kind = 1; kind <= 4; ++kind) {
            ButtonWidget* button = board->GetShotButton(kind);
            SCOPED_TRACE("charge " + std::to_string(row.charge) + " kind " + std::to_string(kind));
            EXPECT_TRUE(button->visible);
            const char look = row.looks[kind - 1];
            EXPECT_EQ(button->disabled, look != 'r');
            if (look == 'h') {
                EXPECT_EQ(button->disabledImage, Picture(half[kind - 1]));
            } else if (look == 'u') {
                EXPECT_EQ(button->disabledImage, Picture(unready[kind - 1]));
            }
        }
    }
}

TEST_F(SimpleBoardHudTest, AClickArmsAShotAndASecondClickDisarmsIt)
{
    CSimpleBoard* board = OpenLevel("data/configs/level_2.xml");
    ASSERT_TRUE(board);
    board->OnButtonClick(BUTTON_SHOT_SIMPLE);
    EXPECT_EQ(board->GetShotKind(), SHOT_SIMPLE);
    board->SetShotCursor();
    board->OnButtonClick(BUTTON_SHOT_LINE);
    EXPECT_EQ(board->GetShotKind(), SHOT_LINE);
    board->OnButtonClick(BUTTON_SHOT_LINE);
    EXPECT_EQ(board->GetShotKind(), SHOT_NONE);
    board->SetShotCursor();
    // The eye slides the board away to show the scene.
    board->OnButtonClick(BUTTON_EYE);
    EXPECT_TRUE(board->IsLooking());
    EXPECT_TRUE(board->fishMoving);
}

TEST_F(SimpleBoardHudTest, TheGlintSweepsTheReadyButtonsEveryFewSeconds)
{
    CSimpleBoard* board = OpenLevel("data/configs/level_2.xml");
    ASSERT_TRUE(board);
    auto* active = dynamic_cast<MemoryImage*>(Picture("IMAGE_SHOOT_BUTTON_ACTIVE"));
    ASSERT_TRUE(active);
    ASSERT_EQ(board->shineFrames[0].size(), 20u);

    // The band of frame i starts at i * ((w + 40) / 20) - 20 and is 40 wide:
    // the first frame lights the left end, a late one the right end, and the
    // last one has passed the button (integer steps leave it beyond the edge).
    const int w = active->GetWidth();
    const int h = active->GetHeight();
    const auto frame = [&](int i) { return board->shineFrames[0][static_cast<size_t>(i)].get(); };
    const auto pixel = [&](int i, int x) { return frame(i)->GetPixels()[(h / 2) * w + x]; };
    const int step = (w + 40) / 20;
    ASSERT_GT(19 * step - 20, w - 1);
    const int late = (w - 20 + 20) / step; // a frame whose band covers x = w - 20
    for (int x = 20; x < w; ++x)
        EXPECT_EQ(pixel(0, x), pixel(19, x)) << x;
    bool leftLit = false;
    for (int x = 0; x < 20; ++x)
        leftLit = leftLit || pixel(0, x) != pixel(19, x);
    EXPECT_TRUE(leftLit);
    EXPECT_NE(pixel(late, w - 10), pixel(19, w - 10));
    EXPECT_EQ(pixel(late, 0), pixel(19, 0));

    // While the simple shot is not ready the glint waits at its start.
    board->playerCharge = 0;
    board->UpdateShotButtons();
    for (int i = 0; i < 50; ++i)
        board->AnimateShotButtons();
    EXPECT_EQ(board->shineTime, 0.0f);

    // Ready: the frames run for 20 / 0.15 updates, then the plain picture until
    // the time passes 200 and the glint starts again.
    board->playerCharge = 8;
    board->UpdateShotButtons();
    ButtonWidget* simple = board->GetShotButton(1);
    ButtonWidget* bomb = board->GetShotButton(4);
    board->AnimateShotButtons();
    EXPECT_EQ(simple->normalImage, board->shineFrames[0][0].get());
    EXPECT_EQ(bomb->normalImage, board->shineFrames[3][0].get());
    for (int i = 0; i < 10; ++i)
        board->AnimateShotButtons();
    EXPECT_EQ(simple->normalImage, board->shineFrames[0][1].get());
    for (int i = 0; i < 140; ++i)
        board->AnimateShotButtons();
    EXPECT_EQ(simple->normalImage, active);
    EXPECT_EQ(bomb->normalImage, Picture("IMAGE_BOMBSHOOT_BUTTON_ACTIVE"));
    int updates = 151;
    while (board->shineTime > 1.0f && updates < 2000) {
        board->AnimateShotButtons();
        ++updates;
    }
    EXPECT_EQ(updates, 1334);
}

TEST_F(SimpleBoardHudTest, ALevelWithoutShotsKeepsItsButtonsHidden)
{
    CSimpleBoard* board = OpenLevel("data/configs/level_1.xml");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->playerFullCharge, 0);
    board->playerCharge = 100;
    for (int i = 0; i < 5; ++i)
        app->StepStateMachine(nullptr);
    for (int kind = 1; kind <= 4; ++kind) {
        EXPECT_FALSE(board->GetShotButton(kind)->visible) << kind;
        EXPECT_TRUE(board->GetShotButton(kind)->disabled) << kind;
        // Whatever shows them, the next paint hides them again.
        board->GetShotButton(kind)->SetVisible(true);
        board->GetShotButton(kind)->SetDisabled(false);
    }
    MemoryImage screen(app.get());
    screen.SetSize(1024, 768);
    Graphics g(&screen);
    board->Paint(&g);
    for (int kind = 1; kind <= 4; ++kind) {
        EXPECT_FALSE(board->GetShotButton(kind)->visible) << kind;
        EXPECT_TRUE(board->GetShotButton(kind)->disabled) << kind;
    }
}

TEST_F(SimpleBoardHudTest, GoalsFlyToTheSlotOfTheirIndex)
{
    // Level 24's goals in name order: amethyst, coral, emerald, urchin.
    CSimpleBoard* board = OpenLevel("data/configs/level_24.xml");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->GetGoalSlot("amethyst"), std::make_pair(24, 285));
    EXPECT_EQ(board->GetGoalSlot("emerald"), std::make_pair(141, 285));
    EXPECT_EQ(board->GetGoalSlot("urchin"), std::make_pair(24, 339));
    // A name that is not a goal takes the slot after the last one.
    EXPECT_EQ(board->GetGoalSlot("pearl"), std::make_pair(83, 339));
}

TEST_F(SimpleBoardHudTest, TheOxygenBarShowsThePartLeft)
{
    CSimpleBoard* board = OpenLevel("data/configs/level_1.xml");
    ASSERT_TRUE(board);
    auto* bar = dynamic_cast<MemoryImage*>(app->oxygenImage);
    ASSERT_TRUE(bar);
    const int barWidth = bar->GetWidth();
    const auto drawAt = [&](float level) {
        MemoryImage screen(app.get());
        screen.SetSize(1024, 768);
        Graphics g(&screen);
        board->oxygen = level;
        board->oxygenBarShown = true;
        board->Paint(&g);
        const uint32_t* pixels = screen.GetPixels();
        return std::vector<uint32_t>(pixels, pixels + 1024 * 768);
    };
    // Half the oxygen: the bar's pixels left of its middle, the scene right of it.
    const int limit = board->oxygenLimit;
    const std::vector<uint32_t> half = drawAt(static_cast<float>(limit) / 2);
    const std::vector<uint32_t> none = drawAt(0);
    const int y = 484 + bar->GetHeight() / 2;
    const auto at
        = [](const std::vector<uint32_t>& image, int x, int row) { return image[static_cast<size_t>(row * 1024 + x)]; };
    EXPECT_NE(at(half, 36 + barWidth / 4, y), at(none, 36 + barWidth / 4, y));
    EXPECT_EQ(at(half, 36 + barWidth * 3 / 4, y), at(none, 36 + barWidth * 3 / 4, y));
}

// The largest count any goal asks for in the data set's levels.
int LargestGoalOfTheDataSet()
{
    int largest = 0;
    const auto configs = std::filesystem::path(REEFCAST_GAME_FOLDER) / "data" / "configs";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(configs)) {
        if (entry.path().extension() != ".xml")
            continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const std::string content = text.str();
        const std::string attribute = "count=\"";
        for (size_t at = content.find(attribute); at != std::string::npos; at = content.find(attribute, at + 1))
            largest = std::max(largest, std::atoi(content.c_str() + at + attribute.size()));
    }
    return largest;
}

TEST_F(SimpleBoardHudTest, TheLargestGoalsCountsStayInTheirSlots)
{
    const int largest = LargestGoalOfTheDataSet();
    ASSERT_GE(largest, 10) << "the data set has no two-digit goal";
    // Level 2 has three goals side by side; the first race has the rival's panel.
    for (const char* level : { "data/configs/level_2.xml", "data/configs/competition/1.xml" }) {
        CSimpleBoard* board = OpenLevel(level);
        ASSERT_TRUE(board);
        // The board's own counting is kept still; every goal asks for the largest count.
        board->SetPaused(true);
        for (GoalMap* goals : { &board->playerGoals, &board->aiGoals })
            for (auto& [name, required] : *goals)
                required = largest;
        const bool rival = !board->aiGoals.empty() && !board->IsAiOxygenOnly();
        for (int panel = 0; panel < (rival ? 2 : 1); ++panel) {
            GoalMap& goals = panel == 0 ? board->playerGoals : board->aiGoals;
            GoalMap& arrivals = panel == 0 ? board->playerArrivals : board->aiArrivals;
            int index = 0;
            for (const auto& [counted, required] : goals) {
                if (index >= 6)
                    break;
                // All goals but one met (their marks shown); that one counts.
                const auto paintWith = [&](int count) {
                    for (const auto& [name, need] : goals)
                        arrivals[name] = name == counted ? count : need;
                    MemoryImage screen(app.get());
                    screen.SetSize(1024, 768);
                    Graphics g(&screen);
                    board->Paint(&g);
                    const uint32_t* pixels = screen.GetPixels();
                    return std::vector<uint32_t>(pixels, pixels + 1024 * 768);
                };
                const std::vector<uint32_t> met = paintWith(required);
                const auto [slotX, slotY] = CSimpleBoard::GetGoalSlotPosition(index);
                const int x = slotX + (panel == 0 ? 0 : 813);
                for (int count = 0; count < required; ++count) {
                    const std::vector<uint32_t> counting = paintWith(count);
                    // Nothing of the count left of its slot, along the count's line:
                    // the 4 units there separate it from the count on its left.
                    int spilled = 0;
                    for (int row = slotY + 20; row <= slotY + 52; ++row)
                        for (int column = x - 4; column < x; ++column)
                            spilled += counting[static_cast<size_t>(row * 1024 + column)]
                                != met[static_cast<size_t>(row * 1024 + column)];
                    EXPECT_EQ(spilled, 0) << level << (panel == 0 ? " player" : " rival") << " slot " << index
                                          << " with " << count << "/" << required;
                }
                ++index;
            }
        }
        app->RequestShutdown();
        app.reset();
    }
}

} // namespace
