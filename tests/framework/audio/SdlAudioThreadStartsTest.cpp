// The sound device on SDL's dummy drivers starts its threads as the program must:
// the music's feeder through platform::StartThread; SDL's own audio thread is
// SDL's, started inside it (tests/support/ThreadStarts.h tells the two apart).
#include "AudioFixtures.h"

#include "framework/audio/AudiereMusicInterface.h"
#include "framework/audio/DSoundManager.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Threads.h"
#include "support/TempFolder.h"
#include "support/ThreadStarts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace audiotest;

namespace {

// Plays one short sound and starts one music track inside an inner block, stops the platform, and
// only then judges the thread starts recorded along the way. Nothing here waits for samples to be
// mixed, since what counts is who started each thread, not what was heard.
TEST(SdlAudioThreadStarts, TheFeederStartsThroughStartThreadAndSdlsThreadIsSdls)
{
    ASSERT_TRUE(testsupport::ThreadStartsRecorded());
    TempFolder folder;
    // SDL reads both variables when it initialises, so they must be set before the platform
    // starts.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    // Made before the platform starts, so no thread of the platform, the device or the music can
    // start ahead of it.
    testsupport::ThreadStartWatch watch;
    ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Sdl, error)) << error;
    {
        // Locals go in reverse order: the music, then the sounds, then this handle, all before
        // StopPlatform.
        auto device = platform::AcquireAudioDevice();
        ASSERT_TRUE(device);
        DSoundManager sounds(device, false);
        ASSERT_TRUE(sounds.LoadWavFile(0, folder.Write("beep.wav", AsString(MakeWav({}, Samples16(5000, 2205))))));
        ASSERT_TRUE(sounds.CreateInstance(0)->Play(false, true));
        AudiereMusicInterface music(device);
        ASSERT_TRUE(music.LoadMusic(1, Fixture("tone_mono_22050.ogg")));
        music.PlayMusic(1, 0, false);
    }
    platform::StopPlatform();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_GE(watch.ThroughStartThread(), 1u) << "the feeder";
    for (const std::string& line : watch.ElsewhereByTheProgram())
        ADD_FAILURE() << line;
    bool sdls = false;
    for (const std::string& library : watch.ByOtherLibraries())
        sdls = sdls || library.find("libSDL2") != std::string::npos;
    EXPECT_TRUE(sdls) << "SDL's audio thread, started inside SDL";
}

} // namespace
