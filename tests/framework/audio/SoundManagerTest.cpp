// The sound manager's ids, instance slots, base volumes and pans, the volume
// conversion, the manager without a device, and loading on one thread while
// another plays and the audio thread mixes.
#include "AudioFixtures.h"

#include "framework/audio/DSoundInstance.h"
#include "framework/audio/DSoundManager.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace audiotest;

namespace {

// Checks DSoundManager's bookkeeping from the outside, mostly without listening to output. A sound
// is loaded under an id from 0 to 255, instances are then created from that id, and their applied
// attenuation and pan show how the manager's base values combine with the instance's own. Failed
// loads and ids outside the table must come back as plain refusals. The last test shares one
// manager between a loading thread and a playing thread while a third renders.
TEST(VolumeToAttenuation, FollowsTheLogarithmicCurve)
{
    const struct {
        double volume;
        int attenuation;
    } cases[] = {
        { 1.0, 0 }, { 0.5, -605 }, { 0.25, -1138 }, { 0.05, -1956 }, { 0.04, -10000 }, // -2021 is below -2000: silence
        { 0.0, -10000 }, { -1.0, -10000 }, // no logarithm of a negative number
    };
    for (const auto& test : cases)
        EXPECT_EQ(VolumeToAttenuation(test.volume), test.attenuation) << test.volume;
}

class SoundManagerIds : public ::testing::Test {
protected:
    // Returns the path without ".wav", because the loads by name add the extension themselves;
    // LoadWavFile, by contrast, is given the full file name.
    std::string SoundFile(const std::string& name)
    {
        folder.Write(name + ".wav", AsString(MakeWav({}, Samples16(100, 8))));
        return folder / name;
    }

    TempFolder folder;
    std::shared_ptr<platform::HeadlessAudioDevice> device = std::make_shared<platform::HeadlessAudioDevice>();
    DSoundManager manager { device, false };
};

// Ids given out by name count down from 255 while FindFreeSoundId searches up from 0, so the two
// ranges meet only when the table is nearly full.
TEST_F(SoundManagerIds, NamedLoadsTakeTheHighestIdsAndFreeIdsStartAtZero)
{
    const std::string first = SoundFile("first");
    EXPECT_EQ(manager.LoadSoundFile(first), 255);
    EXPECT_EQ(manager.LoadSoundFile(SoundFile("second")), 254);
    EXPECT_EQ(manager.LoadSoundFile(first), 255) << "a name already loaded keeps its id";
    EXPECT_EQ(manager.FindFreeSoundId(), 0);
    EXPECT_EQ(manager.CountSounds(), 2);
    EXPECT_EQ(manager.LoadSoundFile(folder / "missing"), -1);
    manager.ReleaseSound(255);
    // Two sounds were loaded, the missing file added none, and the release took one away.
    EXPECT_EQ(manager.CountSounds(), 1);
    EXPECT_EQ(manager.GetFileName(255), "");
}

// -1 is also what LoadSoundFile returns on failure, so an unchecked result can reach any of these
// calls and has to be refused; 256 is the first id past the end.
TEST_F(SoundManagerIds, IdsOutsideTheTableAreRefused)
{
    const std::string name = SoundFile("beep");
    for (int id : { -1, -100, 256 }) {
        EXPECT_FALSE(manager.LoadSoundAt(id, name)) << id;
        EXPECT_FALSE(manager.SetSoundBaseVolume(id, 0.5)) << id;
        EXPECT_FALSE(manager.SetSoundBasePan(id, 100)) << id;
        EXPECT_EQ(manager.CreateInstance(id), nullptr) << id;
        manager.ReleaseSound(id);
    }
    EXPECT_EQ(manager.CountSounds(), 0);
}

TEST_F(SoundManagerIds, FreeIdGivesNoInstanceAndAFailedLoadKeepsTheName)
{
    EXPECT_EQ(manager.CreateInstance(7), nullptr);
    EXPECT_FALSE(manager.LoadSoundAt(7, folder / "missing"));
    // The name is stored even though no samples were, so a name under an id does not prove that
    // the id can play.
    EXPECT_EQ(manager.GetFileName(7), folder / "missing");
    EXPECT_EQ(manager.CreateInstance(7), nullptr);
}

TEST_F(SoundManagerIds, BaseVolumeAndPanApplyToLaterInstances)
{
    ASSERT_TRUE(manager.LoadSoundAt(1, SoundFile("beep")));
    // Created ahead of the base values on purpose: it must keep attenuation 0, since base volume
    // and pan are taken when an instance is made.
    auto* before = static_cast<DSoundInstance*>(manager.CreateInstance(1));
    ASSERT_TRUE(manager.SetSoundBaseVolume(1, 0.5));
    ASSERT_TRUE(manager.SetSoundBasePan(1, -3000));
    auto* after = static_cast<DSoundInstance*>(manager.CreateInstance(1));
    EXPECT_EQ(before->GetAppliedAttenuation(), 0);
    EXPECT_EQ(after->GetAppliedAttenuation(), -605);
    after->SetVolume(0.5);
    // The volumes are multiplied before the conversion: 0.5 * 0.5 = 0.25 gives -1138, whereas
    // adding two attenuations of -605 would give -1210.
    EXPECT_EQ(after->GetAppliedAttenuation(), VolumeToAttenuation(0.25));
    after->SetPan(8000);
    EXPECT_EQ(after->GetAppliedPan(), 5000) << "pans add up";
}

TEST_F(SoundManagerIds, PansAndVolumesStayWithinTheDeviceRange)
{
    ASSERT_TRUE(manager.LoadSoundAt(1, SoundFile("beep")));
    manager.SetSoundBasePan(1, 9000);
    manager.SetSoundBaseVolume(1, 4.0);
    auto* instance = static_cast<DSoundInstance*>(manager.CreateInstance(1));
    // The limit applies to the sum of base and own pan: 9000 + 9000 is cut to 10000, and 9000 -
    // 30000 to -10000.
    instance->SetPan(9000);
    EXPECT_EQ(instance->GetAppliedPan(), 10000);
    instance->SetPan(-30000);
    EXPECT_EQ(instance->GetAppliedPan(), -10000);
    EXPECT_EQ(instance->GetAppliedAttenuation(), 0);
    instance->SetVolume(-2.0);
    EXPECT_EQ(instance->GetAppliedAttenuation(), -10000);
}

// Without a device a load reports success and stores nothing, and a valid id still gives an
// instance, so callers need no special case. The range check on ids remains.
TEST(SoundManagerWithoutDevice, LoadsSucceedAndInstancesPlayNothing)
{
    DSoundManager manager(std::shared_ptr<platform::AudioDevice>(), false);
    EXPECT_FALSE(manager.IsReady());
    EXPECT_TRUE(manager.LoadSoundAt(3, "no/such/sound"));
    EXPECT_EQ(manager.CountSounds(), 0);
    SoundInstance* instance = manager.CreateInstance(3);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(instance->Play(false, true));
    EXPECT_FALSE(instance->IsPlaying());
    EXPECT_TRUE(instance->IsReleased()) << "it has played and is not playing";
    EXPECT_EQ(manager.CreateInstance(256), nullptr);
    manager.SetSystemVolume(0.25);
    EXPECT_DOUBLE_EQ(manager.GetSystemVolume(), 0.25);
}

TEST_F(SoundManagerIds, LoadingThreadLoadsWhileTheMainThreadPlaysAndTheMixerRuns)
{
    ASSERT_TRUE(manager.LoadSoundAt(0, SoundFile("playing")));
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back(SoundFile("load" + std::to_string(i)));

    std::atomic<bool> done { false };
    std::thread audio([&] {
        while (!done.load())
            device->Render(256);
    });
    std::thread loader([&] {
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 20; ++i)
                manager.LoadSoundAt(10 + i, names[size_t(i)]);
    });
    for (int i = 0; i < 300; ++i) {
        // Null is a normal result here: all instance slots may be taken until the audio thread has
        // rendered the one-shots to their end.
        if (SoundInstance* instance = manager.CreateInstance(0))
            instance->Play(false, true);
        manager.CountSounds();
    }
    // The loader is joined before the flag is set, so the mixer keeps running for as long as
    // sounds are being replaced.
    loader.join();
    done.store(true);
    audio.join();
    // Id 0 plus ids 10 to 29; the second and third rounds replace sounds and must not count them
    // again.
    EXPECT_EQ(manager.CountSounds(), 21);
}

} // namespace
