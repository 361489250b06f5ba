// The program itself, its main thread held in work that never asks whether a
// stop was requested (an fsync that never returns: a disk that never answers),
// is sent SIGTERM: it ends by itself, in the status of an orderly end after a
// signal, and the profile it was started with is whole and the same.
#include "game/app/UserProfileManager.h"
#include "support/TempFolder.h"
#include "tests/game/app/UserProfileTestSupport.h"
#include "tests/support/CannotRunHere.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadWholeForTermination(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits until the descriptor has something to read, or ends (true), or the
// deadline passes (false).
bool ReadyWithin(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready { fd, POLLIN, 0 };
        const int got = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (got > 0)
            return true;
        if (got == 0)
            return false;
    }
}

TEST(UnansweredTermination, TheProgramHeldOnItsMainThreadEndsBySignalWithItsProfileWhole)
{
    if (!fs::exists(fs::path(REEFCAST_GAME_FOLDER) / "main.pak"))
        REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
    TempFolder game, elsewhere;
    const fs::path folder = game.Path();
    for (const char* part : { "main.pak", "play.url", "vhwb.dat", "data", "fonts", "particles", "music" })
        if (fs::exists(fs::path(REEFCAST_GAME_FOLDER) / part))
            fs::copy(fs::path(REEFCAST_GAME_FOLDER) / part, folder / part, fs::copy_options::recursive);
    // A player's profile where the program looks for it.
    const fs::path profileFolder = fs::path(elsewhere.Path()) / "data/Cobaltwhisk/Lagoon_pet_store";
    fs::create_directories(profileFolder);
    const std::string profile = gametest::ProfileFileBytes({ u"active user", u"Marina", u"users info", u"name",
        u"Marina", u"complete levels", u"level name", u"data/configs/level_1.xml", u"level rank", u"gold",
        u"complete levels end", u"flags", u"tutorial", u"1", u"flags end", u"scores", u"120", u"money", u"0",
        u"sound_volume", u"0.800000", u"music_volume", u"0.500000", u"user end" });
    {
        std::ofstream out(profileFolder / "data.dat", std::ios::binary);
        out << profile;
    }

    // Everything the child needs is made before it is started.
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    std::string sanitizer = "ASAN_OPTIONS=";
    if (const char* options = std::getenv("ASAN_OPTIONS"); options && *options)
        sanitizer += std::string(options) + ":";
    // The preloaded library comes before the sanitizer's runtime.
    sanitizer += "verify_asan_link_order=0";
    std::vector<std::string> environment { "REEFCAST_PLATFORM=headless",
        "XDG_CONFIG_HOME=" + elsewhere.Path() + "/config", "XDG_DATA_HOME=" + elsewhere.Path() + "/data",
        std::string("LD_PRELOAD=") + REEFCAST_HOLD_SYNC_LIBRARY, "REEFCAST_HELD_SYNC_FD=" + std::to_string(held[1]),
        sanitizer };
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("REEFCAST_PLATFORM=", 0) != 0 && entry.rfind("XDG_", 0) != 0
            && entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0)
            environment.push_back(entry);
    }
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::string program = REEFCAST_PROGRAM, name = "reefcast", option = "-changedir=" + folder.string();
    char* arguments[] = { name.data(), option.data(), nullptr };
    const std::string workingFolder = elsewhere.Path(), said = elsewhere.Path() + "/said.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int output = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(output, 1);
        ::dup2(output, 2);
        ::close(held[0]);
        if (::chdir(workingFolder.c_str()) == 0)
            ::execve(program.c_str(), arguments, environmentPointers.data());
        ::_exit(127);
    }
    ::close(held[1]);

    // Only a hang reaches the deadlines.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    char mark = 0;
    const bool isHeld = ReadyWithin(held[0], deadline) && ::read(held[0], &mark, 1) == 1 && mark == 'h';
    EXPECT_TRUE(isHeld) << "the main thread made no fsync; the program said: " << ReadWholeForTermination(said);
    ::kill(child, SIGTERM);
    // The pipe ends with the program.
    const bool ended = ReadyWithin(held[0], deadline) && ::read(held[0], &mark, 1) == 0;
    if (!ended) {
        ADD_FAILURE() << "the program did not end after SIGTERM; it said: " << ReadWholeForTermination(said);
        ::kill(child, SIGKILL);
    }
    ::close(held[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << "; the program said: " << ReadWholeForTermination(said);

    // The profile is the one the program started with, and it reads whole.
    EXPECT_EQ(ReadWholeForTermination(profileFolder / "data.dat"), profile);
    const std::string savedFolder = GetAppDataFolder();
    SetAppDataFolder(profileFolder.string() + "/");
    {
        gametest::RecordingOwner owner;
        CUserProfileManager profiles(&owner);
        profiles.Load();
        ASSERT_EQ(profiles.GetUserCount(), 1);
        EXPECT_EQ(profiles.GetUserAt(0).name, u"Marina");
        EXPECT_EQ(profiles.GetUserAt(0).score, 120);
    }
    SetAppDataFolder(savedFolder);
}

} // namespace
