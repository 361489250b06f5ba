// A combo's word is shown once: on every update of a combo effect of the built
// data set, at most one particle drawn with the combo's word picture is alive,
// and the effect gives birth to one such particle in all, which stays for at
// least half a second. Watched in a level played to its cascades by mouse
// clicks on a seeded grid, and for each of the three combo levels raised on that
// board through the cell manager's own quiet-board step.
#include "game/app/GameAppFixture.h"
#include "tools/plainplayer/PlainPlayer.h"

#include "framework/core/PakInterface.h"
#include "game/app/ParticleEffect.h"
#include "game/app/ParticleManager.h"
#include "game/board/CellManager.h"
#include "game/levels/GameScreenSet.h"
#include "game/levels/SimpleBoard.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// What one combo effect showed over its life.
struct ComboSeen {
    int level = 0; // 1 to 3: which word
    float lastAge = 0; // the effect's own age at the last look
    int births = 0; // word particles born
    int mostAlive = 0; // word particles alive at once
    int updatesShown = 0; // updates with its word alive
};

// Looks at the board's particle effects after every update and keeps, for each
// effect drawn with a combo picture, what it showed.
class ComboWatch {
public:
    explicit ComboWatch(GameApp& app)
    {
        for (int level = 1; level <= 3; ++level)
            words[level - 1] = app.GetCachedImage("images/particles/cool_" + std::to_string(level));
    }

    void Look(CParticleManager* particles)
    {
        std::map<const CParticleEffect*, ComboSeen*> now;
        for (int i = 0; particles && i < particles->GetCount(); ++i) {
            const CParticleEffect* effect = particles->GetEffectAt(i);
            const int level = LevelOf(effect->GetImage());
            if (level == 0)
                continue;
            ComboSeen* seen = nullptr;
            if (auto known = current.find(effect); known != current.end()
                && !(effect->age >= 0 && known->second->lastAge >= 0 && effect->age < known->second->lastAge))
                seen = known->second;
            if (!seen) {
                // A new effect (or a new one in the place of one that died).
                combos.push_back(std::make_unique<ComboSeen>());
                seen = combos.back().get();
                seen->level = level;
            }
            seen->lastAge = effect->age;
            // A particle emitted in the last step has not aged yet.
            for (int p = 0; p < effect->GetLiveCount(); ++p)
                if (effect->GetParticle(p).age == 0.0f)
                    ++seen->births;
            seen->mostAlive = std::max(seen->mostAlive, effect->GetLiveCount());
            if (effect->GetLiveCount() > 0)
                ++seen->updatesShown;
            now[effect] = seen;
        }
        current = std::move(now);
    }

    // The combos whose effect has gone, and those still showing.
    const std::vector<std::unique_ptr<ComboSeen>>& Combos() const { return combos; }
    bool AnyShowing() const { return !current.empty(); }

private:
    int LevelOf(const Image* image) const
    {
        for (int level = 1; level <= 3; ++level)
            if (image && image == words[level - 1])
                return level;
        return 0;
    }

    Image* words[3] = {};
    std::map<const CParticleEffect*, ComboSeen*> current;
    std::vector<std::unique_ptr<ComboSeen>> combos;
};

void ExpectOneWordEach(const ComboWatch& watch)
{
    for (size_t i = 0; i < watch.Combos().size(); ++i) {
        const ComboSeen& seen = *watch.Combos()[i];
        SCOPED_TRACE("combo " + std::to_string(i + 1) + " of level " + std::to_string(seen.level));
        EXPECT_EQ(seen.births, 1);
        EXPECT_EQ(seen.mostAlive, 1);
        EXPECT_GE(seen.updatesShown, kUpdatesPerSecond / 2);
    }
}

class ComboWordTest : public gametest::BuiltDataTest {
protected:
    void TearDown() override
    {
        app.reset();
        BuiltDataTest::TearDown();
    }

    void StartGame()
    {
        app = MakeApp(std::make_unique<GameScreenSet>());
        app->programFolder = REEFCAST_GAME_FOLDER;
        app->StartUp();
        ASSERT_FALSE(app->shutDown);
        ASSERT_TRUE(ReachMenuAsNewPlayer(*app));
    }

    std::unique_ptr<GameApp> app;
};

TEST_F(ComboWordTest, ACascadeShowsItsWordOnce)
{
    StartGame();
    // On this grid the plain player's twelve moves make combos of levels 2 and 1.
    CSimpleBoard* board = OpenLevelFromMenu(*app, "data/configs/level_2.xml", 8);
    ASSERT_NE(board, nullptr);
    ComboWatch watch(*app);
    PlainPlayer player(*app);
    player.afterUpdate = [&](CSimpleBoard* playing) { watch.Look(playing->GetParticleManager()); };
    // Moves until two combos have shown (each a cascade of three steps or more,
    // or a move that removes nine cells), at most a level's worth; then the last
    // word runs out.
    for (int turn = 0; turn < 200 && watch.Combos().size() < 2; ++turn) {
        if (!player.ThinkOfAMove(board) || !player.PlayTurn(board))
            break;
        player.Update(board);
    }
    for (int i = 0; i < 300 && watch.AnyShowing() && player.Board() == board; ++i)
        player.Update(board);
    ASSERT_GE(watch.Combos().size(), 2u) << "the seeded game made fewer combos than the test looks at";
    ExpectOneWordEach(watch);
}

TEST_F(ComboWordTest, EachComboLevelShowsItsWordOnce)
{
    StartGame();
    CSimpleBoard* board = OpenLevelFromMenu(*app, "data/configs/level_2.xml", 7);
    ASSERT_NE(board, nullptr);
    PlainPlayer player(*app);
    CCellManager* cells = board->GetCellManager();
    // The default thresholds 2, 3.5 and 5: a combo count of 3, 4 and 5 shows the
    // words of levels 1, 2 and 3.
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ComboWatch watch(*app);
        player.afterUpdate = [&](CSimpleBoard* playing) { watch.Look(playing->GetParticleManager()); };
        ASSERT_TRUE(player.WaitForPlayersMove(board));
        // The board as a move's last refill leaves it: quiet, the count made.
        cells->SetComboCount(level + 2);
        cells->SetPhase(PHASE_REFILLING_AND_CHECKING_MOVES);
        player.Update(board);
        for (int i = 0; i < 300 && watch.AnyShowing(); ++i)
            player.Update(board);
        ASSERT_EQ(watch.Combos().size(), 1u);
        EXPECT_EQ(watch.Combos()[0]->level, level);
        EXPECT_FALSE(watch.AnyShowing());
        ExpectOneWordEach(watch);
    }
}

} // namespace
