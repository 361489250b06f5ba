// The music player: fades with their strict comparisons, caps, the master volume
// and pausing, on a stream that records what it is told; and one real Ogg file
// streamed into the headless mixer, repeating and reporting its position.
#include "AudioFixtures.h"

#include "framework/audio/AudiereMusicInterface.h"
#include "framework/platform/AudioStream.h"

#include <gtest/gtest.h>

#include <map>

using namespace audiotest;

namespace {

// Tests the music player first against streams that record what they are told, then against a real
// Ogg file rendered by the headless device. In the MusicPlayer fixture the player opens tracks
// through a function that also keeps each RecordingStream in a map, so a test can read the volume,
// position and play count the player left there. Nothing advances by itself: fades move when a
// test calls UpdateMusic, and the real stream moves when a test renders frames. That makes fade
// lengths countable in updates and positions countable in source frames.
class RecordingStream : public MusicTrackStream {
public:
    void Play() override { playing = true, ++plays; }
    void Stop() override { playing = false, ++stops; }
    bool IsPlaying() override { return playing; }
    void SetRepeat(bool newRepeat) override { repeat = newRepeat; }
    void SetVolume(float newVolume) override { volume = newVolume, ++volumeCalls; }
    void SetPosition(int newPosition) override { position = newPosition; }
    int GetPosition() override { return position; }

    bool playing = false;
    bool repeat = false;
    // Starts outside the range of real volumes, so a stream that was never given one cannot pass
    // for a silent one.
    float volume = -1.0f;
    int position = 0;
    int plays = 0, stops = 0, volumeCalls = 0;
};

class MusicPlayer : public ::testing::Test {
protected:
    MusicPlayer()
        : music([this](const std::string& name) -> std::shared_ptr<MusicTrackStream> {
            // A name containing "missing" stands for a file that cannot be opened: the player gets
            // a null stream.
            if (name.find("missing") != std::string::npos)
                return nullptr;
            auto stream = std::make_shared<RecordingStream>();
            streams[name] = stream;
            return stream;
        })
    {
    }
    // The reference stays good while the map holds the stream; loading the same name again
    // replaces that entry. Use it for names that open, since a failed load would leave a null
    // pointer to dereference.
    RecordingStream& Load(int id, const std::string& name)
    {
        EXPECT_TRUE(music.LoadMusic(id, name));
        return *streams[name];
    }
    // The track's own volume, before the master volume is applied. The id must be loaded, as the
    // result of FindTrack is not checked.
    double Volume(int id) { return music.FindTrack(id)->volume; }
    // 0 when no fade is running, 1 while fading in.
    int Direction(int id) { return music.FindTrack(id)->fadeDirection; }
    // Updates until the fade ends; the number of the update that ended it.
    int UpdatesUntilFadeEnds(int id)
    {
        // The bound turns a fade that never ends into a result of -1 instead of a hang.
        for (int update = 1; update <= 10000; ++update) {
            music.UpdateMusic();
            if (Direction(id) == 0)
                return update;
        }
        return -1;
    }

    std::map<std::string, std::shared_ptr<RecordingStream>> streams;
    AudiereMusicInterface music;
};

// A fade must go past its limit to end, so rounding decides the count. 250 steps of 0.004 make 1
// on paper; ending at update 250 rather than 251 relies on the running sum landing slightly above
// 1.0. The fade out by 0.008 depends on rounding below 0 at step 125 in the same way.
TEST_F(MusicPlayer, FadesEndOnlyWhenTheyPassTheirLimits)
{
    Load(1, "a.ogg");
    music.FadeInMusic(1, 0, 0.004, false);
    EXPECT_EQ(UpdatesUntilFadeEnds(1), 250);
    EXPECT_EQ(Volume(1), 1.0);

    music.FadeOutMusic(1, true, 0.008);
    EXPECT_EQ(UpdatesUntilFadeEnds(1), 125);
    EXPECT_EQ(Volume(1), 0.0);
    EXPECT_FALSE(streams["a.ogg"]->playing);

    // 0.25 is exact in binary, so four updates give 0.25, 0.5, 0.75 and exactly 1.0, which does
    // not end the fade. The fifth passes the cap, is cut back to 1.0 and ends it.
    music.FadeInMusic(1, 0, 0.25, false);
    for (int update = 0; update < 4; ++update)
        music.UpdateMusic();
    EXPECT_EQ(Volume(1), 1.0);
    EXPECT_EQ(Direction(1), 1) << "exactly at the cap the fade goes on";
    music.UpdateMusic();
    EXPECT_EQ(Volume(1), 1.0);
    EXPECT_EQ(Direction(1), 0);
}

TEST_F(MusicPlayer, CapEndsAFadeInEarly)
{
    Load(1, "a.ogg");
    music.SetMusicVolumeCap(1, 0.6);
    music.FadeInMusic(1, 0, 0.25, false);
    // The steps are 0.25, 0.5 and 0.75; the third passes 0.6 and is cut back to it.
    EXPECT_EQ(UpdatesUntilFadeEnds(1), 3);
    EXPECT_EQ(Volume(1), 0.6);
}

TEST_F(MusicPlayer, CapAppliesToTheIdAndEveryHigherOne)
{
    Load(1, "a.ogg");
    Load(2, "b.ogg");
    Load(3, "c.ogg");
    music.SetMusicVolumeCap(2, 0.3);
    EXPECT_EQ(music.FindTrack(1)->volumeCap, 1.0);
    EXPECT_EQ(music.FindTrack(2)->volumeCap, 0.3);
    EXPECT_EQ(music.FindTrack(3)->volumeCap, 0.3);
    // The cap also holds for a volume set directly: 0.8 becomes 0.3.
    music.SetMusicVolume(3, 0.8);
    EXPECT_EQ(Volume(3), 0.3);
}

TEST_F(MusicPlayer, StreamVolumeIsMasterTimesTrack)
{
    RecordingStream& stream = Load(1, "a.ogg");
    music.PlayMusic(1, 100, true);
    EXPECT_EQ(stream.volume, 0.0f) << "a new track plays silently";
    EXPECT_EQ(stream.position, 100);
    // The last argument of PlayMusic asks for no loop, so true turns repeating off.
    EXPECT_FALSE(stream.repeat);
    music.SetMusicVolume(1, 0.5);
    EXPECT_EQ(stream.volume, 0.25f); // master 0.5
    // The new master volume reaches the stream at once, with no update between: 1.0 x 0.5.
    music.SetMasterMusicVolume(1.0);
    EXPECT_EQ(stream.volume, 0.5f);
}

TEST_F(MusicPlayer, MutedFadesStillAdvance)
{
    RecordingStream& stream = Load(1, "a.ogg");
    music.SetMasterMusicVolume(0.0);
    music.FadeInMusic(1, 0, 0.1, false);
    for (int update = 0; update < 3; ++update)
        music.UpdateMusic();
    EXPECT_EQ(stream.volume, 0.0f);
    // Three updates took the track to about 0.3 while the stream was held at 0; raising the master
    // volume reveals it. The comparison allows for rounding in the sum of 0.1s.
    music.SetMasterMusicVolume(1.0);
    EXPECT_FLOAT_EQ(stream.volume, 0.3f);
}

TEST_F(MusicPlayer, FadeOutWithoutStopLeavesTheStreamRunning)
{
    RecordingStream& stream = Load(1, "a.ogg");
    music.SetMusicVolume(1, 0.1);
    music.PlayMusic(1, 0, false);
    music.FadeOutMusic(1, false, 0.05);
    // From 0.1 the steps give 0.05, then exactly 0, which is not yet past the limit; the third
    // goes below and is set back to 0.
    EXPECT_EQ(UpdatesUntilFadeEnds(1), 3);
    EXPECT_TRUE(stream.playing);
    EXPECT_EQ(stream.volume, 0.0f);
}

TEST_F(MusicPlayer, PauseSavesThePositionAndResumeRestoresIt)
{
    RecordingStream& stream = Load(1, "a.ogg");
    music.ResumeMusic(1);
    EXPECT_EQ(stream.plays, 0) << "a track that was never paused is not resumed";
    music.PlayMusic(1, 0, false);
    stream.position = 4321;
    music.PauseMusic(1);
    EXPECT_FALSE(stream.playing);
    // Moved away so that 4321 can come back only from the position saved by the pause.
    stream.position = 0;
    music.ResumeMusic(1);
    EXPECT_TRUE(stream.playing);
    EXPECT_EQ(stream.position, 4321);
    music.ResumeMusic(1);
    // One play from PlayMusic and one from the first resume; the second resume finds nothing
    // paused and adds none.
    EXPECT_EQ(stream.plays, 2);
}

TEST_F(MusicPlayer, FailedLoadKeepsTheTrackAndUnknownIdsDoNothing)
{
    Load(1, "a.ogg");
    EXPECT_FALSE(music.LoadMusic(1, "missing.ogg"));
    EXPECT_EQ(music.FindTrack(1)->fileName, "a.ogg");
    EXPECT_FALSE(music.IsMusicPlaying(9));
    music.PlayMusic(9, 0, false);
    music.FadeOutMusic(9, true, 0.1);
    // Playing or fading an unknown id must not create a track for it.
    EXPECT_FALSE(music.IsMusicLoaded(9));
    music.UnloadAllMusic();
    EXPECT_FALSE(music.IsMusicLoaded(1));
}

TEST(MusicWithoutDevice, EveryLoadFails)
{
    // The file is a real one that loads elsewhere in these tests, so the absent device is what
    // makes this fail.
    AudiereMusicInterface music { std::shared_ptr<platform::AudioDevice>() };
    EXPECT_FALSE(music.LoadMusic(0, Fixture("tone_mono_22050.ogg")));
    MusicInterface silent;
    EXPECT_FALSE(silent.LoadMusic(0, Fixture("tone_mono_22050.ogg")));
}

// The real stream: 11025 mono frames at 22050 Hz (half a second), so the mixer
// takes half a source frame per output frame.
class MusicStreaming : public ::testing::Test {
protected:
    // Renders in 10 ms blocks with an update between, as the game does.
    std::vector<int16_t> Play(size_t frames)
    {
        std::vector<int16_t> all;
        while (frames > 0) {
            // 441 frames are 10 ms at 44100 Hz; each frame gives two samples, left then right.
            const size_t block = std::min<size_t>(frames, 441);
            music.UpdateMusic();
            auto out = device->Render(block);
            all.insert(all.end(), out.begin(), out.end());
            frames -= block;
        }
        return all;
    }
    static int Peak(const std::vector<int16_t>& out)
    {
        int peak = 0;
        for (int16_t sample : out)
            peak = std::max(peak, std::abs(int(sample)));
        return peak;
    }

    // Declared before `music`, whose initializer uses it.
    std::shared_ptr<platform::HeadlessAudioDevice> device = std::make_shared<platform::HeadlessAudioDevice>();
    AudiereMusicInterface music { device };
};

TEST_F(MusicStreaming, RepeatingTrackLoopsAndReportsItsPosition)
{
    ASSERT_TRUE(music.LoadMusic(1, Fixture("tone_mono_22050.ogg")));
    music.SetMasterMusicVolume(1.0);
    music.SetMusicVolume(1, 1.0);
    music.PlayMusic(1, 0, false);

    // 11025 output frames take 5512.5 source frames, reported as 5512.
    auto out = Play(11025);
    EXPECT_EQ(music.FindTrack(1)->stream->GetPosition(), 5512);
    EXPECT_GT(Peak(out), 8000);
    for (size_t i = 0; i < out.size(); i += 2)
        ASSERT_EQ(out[i], out[i + 1]) << "a mono track plays on both sides";

    Play(11025); // one whole loop: back to the start
    EXPECT_EQ(music.FindTrack(1)->stream->GetPosition(), 0);
    // 26460 output frames take 13230 source frames: one loop of 11025 and 2205 more.
    out = Play(11025 * 2 + 4410);
    EXPECT_TRUE(music.IsMusicPlaying(1));
    EXPECT_EQ(music.FindTrack(1)->stream->GetPosition(), 2205);
    EXPECT_GT(Peak(std::vector<int16_t>(out.end() - 882, out.end())), 8000) << "no gap after the repeat";

    music.StopMusic(1); // stopping keeps the position
    EXPECT_FALSE(music.IsMusicPlaying(1));
    EXPECT_EQ(Peak(Play(441)), 0);
    EXPECT_EQ(music.FindTrack(1)->stream->GetPosition(), 2205);
}

TEST_F(MusicStreaming, TrackThatDoesNotRepeatEndsAndPausesByPosition)
{
    ASSERT_TRUE(music.LoadMusic(1, Fixture("tone_mono_22050.ogg")));
    music.SetMasterMusicVolume(1.0);
    music.SetMusicVolume(1, 1.0);
    music.PlayMusic(1, 0, true);
    // 8820 output frames take 4410 source frames, the position the pause must save.
    Play(8820);
    music.PauseMusic(1);
    EXPECT_EQ(music.FindTrack(1)->pausedPosition, 4410);
    EXPECT_EQ(Peak(Play(4410)), 0) << "paused";
    music.ResumeMusic(1);
    EXPECT_EQ(music.FindTrack(1)->stream->GetPosition(), 4410);
    // Stops 2 output frames, or one source frame, before the end, so the track still plays; the
    // next 4 frames run past it.
    Play(22050 - 8820 - 2);
    EXPECT_TRUE(music.IsMusicPlaying(1));
    Play(4);
    EXPECT_FALSE(music.IsMusicPlaying(1));
    EXPECT_EQ(Peak(Play(441)), 0);
}

TEST(MusicStreamFiles, OnlyOggVorbisFilesOpen)
{
    auto device = std::make_shared<platform::HeadlessAudioDevice>();
    EXPECT_FALSE(platform::OpenMusicStream(device, Fixture("missing.ogg")));
    EXPECT_FALSE(platform::OpenMusicStream(device, Fixture("README.md")));
    EXPECT_FALSE(platform::OpenMusicStream(nullptr, Fixture("tone_mono_22050.ogg")));
    auto stream = platform::OpenMusicStream(device, Fixture("tone_mono_22050.ogg"));
    ASSERT_TRUE(stream);
    // The length is in the file's own frames, not in output frames, which would be twice as many.
    EXPECT_EQ(stream->Length(), 11025);
}

} // namespace
