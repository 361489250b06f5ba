// The SDL device on SDL's dummy audio and video drivers: it opens, SDL's audio
// thread mixes a sound to its end and a music stream kept filled by the feeder
// thread, and everything shuts down cleanly. The dummy driver consumes samples in
// real time, so the test waits (bounded) for the short sound to finish. The
// feeder starts through platform::StartThread; SDL's audio thread is SDL's own
// (tests/support/ThreadStarts.h tells the two apart). A run that found no sound
// card stays silent (the next test), so this one comes first.
#include "AudioFixtures.h"
#include "tests/support/HangDeadline.h"

#include "framework/audio/AudiereMusicInterface.h"
#include "framework/audio/DSoundManager.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Threads.h"
#include "support/TempFolder.h"
#include "support/ThreadStarts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace audiotest;

namespace {

TEST(SdlAudio, DummyDriverPlaysASoundAndShutsDownCleanly)
{
    ASSERT_TRUE(testsupport::ThreadStartsRecorded());
    TempFolder folder;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    testsupport::ThreadStartWatch threads;
    ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Sdl, error)) << error;
    {
        auto device = platform::AcquireAudioDevice();
        ASSERT_TRUE(device);
        EXPECT_EQ(platform::AcquireAudioDevice(), device) << "one device for everything that plays";

        DSoundManager sounds(device, false);
        ASSERT_TRUE(sounds.LoadWavFile(0, folder.Write("beep.wav", AsString(MakeWav({}, Samples16(5000, 2205))))));
        SoundInstance* beep = sounds.CreateInstance(0);
        ASSERT_TRUE(beep->Play(false, true));

        AudiereMusicInterface music(device);
        ASSERT_TRUE(music.LoadMusic(1, Fixture("tone_mono_22050.ogg")));
        music.PlayMusic(1, 0, false);

        for (const testsupport::HangDeadline hang; beep->IsPlaying() && !hang.Passed();)
            platform::SleepRealMilliseconds(5);
        EXPECT_FALSE(beep->IsPlaying()) << "50 ms of sound never ended";
        EXPECT_TRUE(beep->IsReleased());
        EXPECT_TRUE(music.IsMusicPlaying(1));
        // The feeder thread may start late on a busy machine: wait for it too.
        for (const testsupport::HangDeadline hang; music.FindTrack(1)->stream->GetPosition() == 0 && !hang.Passed();)
            platform::SleepRealMilliseconds(5);
        EXPECT_GT(music.FindTrack(1)->stream->GetPosition(), 0) << "no music fed";
    }
    platform::StopPlatform();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_GE(threads.ThroughStartThread(), 1u) << "the feeder";
    for (const std::string& line : threads.ElsewhereByTheProgram())
        ADD_FAILURE() << line;
    bool sdls = false;
    for (const std::string& library : threads.ByOtherLibraries())
        sdls = sdls || library.find("libSDL2") != std::string::npos;
    EXPECT_TRUE(sdls) << "SDL's audio thread, started inside SDL";
}

TEST(SdlAudio, WithoutAnOutputTheGameRunsSilent)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Sdl, error)) << error;
    std::string said;
    {
        platform::DebugOutputCapture capture([&](std::string_view text) { said += text; });
        EXPECT_FALSE(platform::AcquireAudioDevice());
    }
    EXPECT_NE(said.find("No sound"), std::string::npos) << said;
    DSoundManager sounds(platform::AcquireAudioDevice(), false);
    EXPECT_FALSE(sounds.IsReady());
    EXPECT_TRUE(sounds.LoadSoundAt(0, "any/sound"));
    platform::StopPlatform();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_VIDEODRIVER");
}

} // namespace
