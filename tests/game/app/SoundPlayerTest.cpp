/*
 * Checks how sound requests are passed on and held back. Play looks the id up through the
 * services, hands the number to PlaySample and, given a positive time, blocks that id until enough
 * Update calls have gone by. A recording double stands in for the application and keeps the
 * numbers it was asked to play.
 */
#include "game/app/SoundPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingSounds : public SoundPlayerServices {
public:
    int GetSoundNumber(const std::string& id) override { return id == "SOUND_LEVEL_WIN" ? 3 : -1; }
    void PlaySample(int soundNumber) override { played.push_back(soundNumber); }
    std::vector<int> played;
};

// Updates until the id is free again; the number of updates it took.
int UpdatesUntilFree(CSoundPlayer& player, const std::string& id)
{
    int updates = 0;
    // The limit of 1000 ends the loop if a cooldown never runs out.
    while (player.IsCoolingDown(id) && updates < 1000) {
        player.Update();
        ++updates;
    }
    return updates;
}

TEST(SoundPlayer, WithoutCooldownEveryRequestPlays)
{
    RecordingSounds sounds;
    CSoundPlayer player;
    player.SetApp(&sounds);
    player.Play("SOUND_LEVEL_WIN", 0);
    player.Play("SOUND_LEVEL_WIN", -1);
    EXPECT_EQ(sounds.played, (std::vector<int> { 3, 3 }));
}

TEST(SoundPlayer, CooldownBlocksTheIdForItsGameTime)
{
    RecordingSounds sounds;
    CSoundPlayer player;
    player.SetApp(&sounds);
    player.Play("SOUND_LEVEL_WIN", 0.3f);
    for (int i = 0; i < 20; ++i) {
        player.Play("SOUND_LEVEL_WIN", 0.3f); // ignored, and the cooldown not restarted
        player.Update();
    }
    EXPECT_EQ(sounds.played.size(), 1u);
    const int rest = UpdatesUntilFree(player, "SOUND_LEVEL_WIN");
    EXPECT_GE(20 + rest, 30);
    // At 0.01 per update, 0.3 takes 30 updates; one more is allowed for rounding in the float
    // countdown. Had the repeated requests restarted it, the sum would be near 50.
    EXPECT_LE(20 + rest, 31);
    player.Play("SOUND_LEVEL_WIN", 0.3f);
    EXPECT_EQ(sounds.played.size(), 2u);
}

TEST(SoundPlayer, UnknownIdsPlayNothingButStillCoolDown)
{
    RecordingSounds sounds;
    CSoundPlayer player;
    player.SetApp(&sounds);
    player.Play("SOUND_NOWHERE", 0.05f);
    player.Play("SOUND_NOWHERE", 0.05f);
    EXPECT_EQ(sounds.played, (std::vector<int> { -1 })); // -1 gives no sound instance
    EXPECT_TRUE(player.IsCoolingDown("SOUND_NOWHERE"));
}

TEST(SoundPlayer, CooldownsEndingTogetherAreAllRemoved)
{
    // Both orders put the surviving B between two entries that end in the same update, so removing
    // one must not make the pass skip or lose another.
    for (const auto& order :
        { std::vector<std::string> { "A", "B", "C" }, std::vector<std::string> { "C", "B", "A" } }) {
        CSoundPlayer player;
        for (const std::string& id : order)
            player.Play(id, id == "B" ? 0.5f : 0.02f);
        player.Update();
        player.Update();
        EXPECT_FALSE(player.IsCoolingDown("A"));
        EXPECT_TRUE(player.IsCoolingDown("B"));
        EXPECT_FALSE(player.IsCoolingDown("C"));
    }
}

TEST(SoundPlayer, InstanceComesAndGoes)
{
    CSoundPlayer* player = CSoundPlayer::Instance();
    EXPECT_EQ(CSoundPlayer::Instance(), player);
    player->Play("X", 1); // without an application: nothing played, cooldown kept
    EXPECT_TRUE(player->IsCoolingDown("X"));
    CSoundPlayer::DestroyInstance();
    // A second call, with no instance left, must do nothing.
    CSoundPlayer::DestroyInstance();
}

} // namespace
