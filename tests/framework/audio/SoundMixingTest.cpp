// Sounds played through the manager and rendered by the headless device: the
// numbers that come out for volume, pan, pitch, looping and one-shot instances.
#include "AudioFixtures.h"

#include "framework/audio/DSoundInstance.h"
#include "framework/audio/DSoundManager.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace audiotest;

namespace {

// Plays sounds of known sample values through DSoundManager and compares the rendered output with
// figures worked out by hand. SetUp loads a constant level as sound 0, so the gain can be read
// from whichever frame is rendered. Playback moves on only by the frames a test asks Render for,
// which makes the end of a sound exact to the frame. Instances still playing are summed into later
// renders, so tests that need a single sound must end or release the earlier ones.
constexpr int16_t kLevel = 10000;
constexpr size_t kFrames = 1000;

class SoundMixing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A DC level, 1000 frames at the mixer's own rate.
        const std::string path = folder.Write("dc.wav", AsString(MakeWav({}, Samples16(kLevel, kFrames))));
        ASSERT_TRUE(manager.LoadWavFile(0, path));
    }
    // The cast gives access to the applied values that the tests read. The result is null when no
    // slot is free.
    DSoundInstance* Create() { return static_cast<DSoundInstance*>(manager.CreateInstance(0)); }
    // The output is interleaved left and right, so 100 frames give 200 values.
    std::vector<int16_t> Render(size_t frames) { return device->Render(frames); }
    // Frames with sound in them (either side).
    static size_t Audible(const std::vector<int16_t>& out)
    {
        // This measures a sound's length only because the DC source holds no zero samples; real
        // silence inside a sound would not be counted.
        size_t count = 0;
        for (size_t i = 0; i < out.size(); i += 2)
            count += (out[i] != 0 || out[i + 1] != 0) ? 1 : 0;
        return count;
    }

    TempFolder folder;
    std::shared_ptr<platform::HeadlessAudioDevice> device = std::make_shared<platform::HeadlessAudioDevice>();
    DSoundManager manager { device, false };
};

TEST_F(SoundMixing, VolumeIsAnAttenuationInHundredthsOfADecibel)
{
    DSoundInstance* instance = Create();
    instance->SetVolume(0.5); // -605
    ASSERT_TRUE(instance->Play(false, true));
    const auto out = Render(100);
    // Hundredths of a decibel become a factor through 10^(a / 2000): -605 gives about 0.498, so
    // the level 10000 comes out near 4983.
    const double expected = kLevel * std::pow(10.0, -605 / 2000.0);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected, 1.0) << "sample " << i;
}

TEST_F(SoundMixing, PanAttenuatesTheOtherSide)
{
    const struct {
        int pan;
        double left, right;
    } cases[] = {
        { 10000, 0, kLevel },
        { -10000, kLevel, 0 },
        { 2000, kLevel * 0.1, kLevel }, // -20 dB on the left
        { 0, kLevel, kLevel },
    };
    for (const auto& test : cases) {
        DSoundInstance* instance = Create();
        instance->SetPan(test.pan);
        instance->Play(false, true);
        const auto out = Render(10);
        EXPECT_NEAR(out[0], test.left, 1.0) << test.pan;
        EXPECT_NEAR(out[1], test.right, 1.0) << test.pan;
        // Only 10 of the 1000 frames have been rendered, so without the release this instance
        // would be added to the next case's output.
        instance->Release();
    }
}

TEST_F(SoundMixing, PitchChangesTheRenderedLength)
{
    const struct {
        double semitones;
        size_t frames;
    } cases[] = { { 0, kFrames }, { 12, kFrames / 2 } };
    for (const auto& test : cases) {
        DSoundInstance* instance = Create();
        instance->ShiftPitch(test.semitones);
        instance->Play(false, true);
        // Twelve semitones double the frequency, so 1000 frames last 500. Rendering 3000 lets each
        // case finish, and nothing is left to mix into the next one.
        EXPECT_EQ(Audible(Render(kFrames * 3)), test.frames) << test.semitones;
        EXPECT_FALSE(instance->IsPlaying());
    }
}

TEST_F(SoundMixing, PitchIsLimitedToTheDeviceRange)
{
    DSoundInstance* instance = Create();
    const struct {
        double semitones;
        uint32_t frequency;
    } cases[] = {
        { 60, 100000 },
        { -120, 100 },
        { -100, 136 },
        { 12, 88200 },
        { -12, 22049 }, // the twelfth root to the power -12 lies just below one half
        { 0, 44100 },
    };
    // Each shift starts from the sound's own 44100 Hz and not from the previous shift, which the
    // final 0 confirms. 60 semitones would be 32 times the rate and are cut to 100000; -100 gives
    // about 136.7, and the fraction is dropped.
    for (const auto& test : cases) {
        instance->ShiftPitch(test.semitones);
        EXPECT_EQ(instance->GetAppliedFrequency(), test.frequency) << test.semitones;
    }
}

TEST_F(SoundMixing, LoopingInstanceNeverReleasesItself)
{
    DSoundInstance* instance = Create();
    instance->Play(true, true);
    // Five full passes and 17 frames of a sixth: a gap at the point where the loop restarts would
    // lower the count.
    EXPECT_EQ(Audible(Render(kFrames * 5 + 17)), kFrames * 5 + 17);
    EXPECT_TRUE(instance->IsPlaying());
    EXPECT_FALSE(instance->IsReleased());
    instance->Stop(); // a stopped instance no longer releases itself either
    EXPECT_FALSE(instance->GetReleaseWhenFinished());
    EXPECT_FALSE(instance->IsReleased());
}

TEST_F(SoundMixing, OneShotEndsAndItsSlotIsReused)
{
    DSoundInstance* first = Create();
    first->Play(false, true);
    Render(kFrames - 1);
    EXPECT_TRUE(first->IsPlaying());
    // Frame 1000 is the last one, and the instance stops playing with it, not at the next render.
    Render(1);
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_EQ(Audible(Render(10)), 0u);

    // The 31 other slots fill; the finished one-shot's slot is swept and taken.
    for (int i = 1; i < DSoundManager::kMaxInstances; ++i)
        ASSERT_TRUE(Create()) << i;
    // Instances that were created but never played are not released and hold their slots, so the
    // finished one-shot's slot is the only one to take. From here on "first" must not be used.
    DSoundInstance* reused = Create();
    ASSERT_TRUE(reused);
    // The finished state of the slot's former user must not carry over, or the new instance could
    // be swept before it plays.
    EXPECT_FALSE(reused->IsReleased());
    EXPECT_EQ(Create(), nullptr) << "32 live instances and none released";
}

TEST_F(SoundMixing, StopAllSoundsKeepsOneShotsCollectable)
{
    DSoundInstance* oneShot = Create();
    DSoundInstance* kept = Create();
    oneShot->Play(false, true);
    kept->Play(true, false);
    // Unlike Stop on a single instance, this leaves the release request in place: the one-shot
    // gives up its slot, while the instance played without that request stays with its owner.
    manager.StopAllSounds();
    EXPECT_EQ(Audible(Render(10)), 0u);
    EXPECT_TRUE(oneShot->IsReleased());
    EXPECT_FALSE(kept->IsReleased());
}

TEST_F(SoundMixing, EffectsVolumeTurnsEveryInstanceDownAtOnce)
{
    DSoundInstance* instance = Create();
    instance->Play(true, false);
    // Reaches instances that are already playing, whereas a sound's base volume affects only those
    // created afterwards.
    manager.SetEffectsVolume(0.5);
    EXPECT_EQ(instance->GetAppliedAttenuation(), -605);
    EXPECT_NEAR(Render(1)[0], kLevel * std::pow(10.0, -605 / 2000.0), 1.0);
    manager.SetEffectsVolume(0.0);
    EXPECT_EQ(Render(1)[0], 0);
}

TEST_F(SoundMixing, SystemVolumeIsTheFinalGain)
{
    Create()->Play(true, false);
    manager.SetSystemVolume(0.5);
    // The volume is kept in 16-bit steps: 0.5 * 65535 is cut to 32767, so it reads back slightly
    // below one half.
    EXPECT_NEAR(manager.GetSystemVolume(), 32767 / 65535.0, 1e-9);
    EXPECT_NEAR(Render(1)[0], kLevel / 2, 1.0);
    manager.SetSystemVolume(1.0);
    EXPECT_EQ(Render(1)[0], kLevel);
}

TEST_F(SoundMixing, SumsSaturateAtSixteenBits)
{
    for (int i = 0; i < 4; ++i)
        Create()->Play(true, false);
    const auto out = Render(4);
    // Four times 10000 is 40000, which must stop at the largest sample instead of wrapping round
    // to a negative one.
    EXPECT_EQ(out[0], 32767);
    const std::string low = folder.Write("low.wav", AsString(MakeWav({}, Samples16(-20000, 10))));
    ASSERT_TRUE(manager.LoadWavFile(1, low));
    // The four loops would otherwise add 40000 and cancel the two sounds of -20000 exactly.
    manager.ReleaseAllInstances();
    for (int i = 0; i < 2; ++i)
        manager.CreateInstance(1)->Play(true, false);
    EXPECT_EQ(Render(1)[0], -32768);
}

TEST_F(SoundMixing, StereoAndEightBitSoundsAreResampledLinearly)
{
    // Two stereo frames at 22050 Hz: every source frame spans two output frames,
    // and the frame between is the average.
    Bytes stereo;
    for (int16_t value : { int16_t(1000), int16_t(-1000), int16_t(3000), int16_t(-3000) })
        PutLittle(stereo, uint16_t(value), 2);
    ASSERT_TRUE(
        manager.LoadWavFile(2, folder.Write("s.wav", AsString(MakeWav({ .channels = 2, .rate = 22050 }, stereo)))));
    manager.CreateInstance(2)->Play(false, false);
    const auto out = Render(5);
    // The second source frame has no successor to average with, so its value is held for the
    // fourth output frame; the fifth is silent.
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 8),
        (std::vector<int16_t> { 1000, -1000, 2000, -2000, 3000, -3000, 3000, -3000 }));
    EXPECT_EQ(out[8], 0);

    ASSERT_TRUE(manager.LoadWavFile(
        3, folder.Write("b.wav", AsString(MakeWav({ .rate = 44100, .bits = 8 }, { 0x80, 0xC0, 0x00 })))));
    manager.CreateInstance(3)->Play(false, false);
    const auto bytes = Render(3);
    // Eight-bit samples are unsigned around 0x80: 0xC0 is 64 above the centre and 64 * 256 =
    // 16384, while 0x00 is 128 below it and gives -32768. The mono value goes to both sides.
    EXPECT_EQ(std::vector<int16_t>(bytes.begin(), bytes.end()),
        (std::vector<int16_t> { 0, 0, 16384, 16384, -32768, -32768 }));
}

} // namespace
