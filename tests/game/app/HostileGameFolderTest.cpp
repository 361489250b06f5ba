// The program started on copies of the built data set whose folder holds files
// built to hurt (a named pipe where a file is read, a sparse file of gigabytes):
// each is refused by name on standard error, without waiting on it, and the
// game runs on and ends in order when it is asked to (SIGTERM), status 0.
#include "support/TempFolder.h"
#include "tests/support/CannotRunHere.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void Sparse(const fs::path& path, off_t length)
{
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
}

void Pipe(const fs::path& path)
{
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
}

// Reads the program's output until `said` appears in it or the output ends;
// waits at most `seconds` for each piece (a program that hangs fails the case
// instead of the test program).
bool ReadUntil(int fd, std::string& output, const std::string& said, int seconds)
{
    while (said.empty() || output.find(said) == std::string::npos) {
        pollfd ready { fd, POLLIN, 0 };
        if (::poll(&ready, 1, seconds * 1000) <= 0)
            return false;
        char piece[4096];
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got <= 0)
            return said.empty();
        output.append(piece, static_cast<size_t>(got));
    }
    return true;
}

TEST(HostileGameFolder, EachFileIsRefusedByNameAndTheGameRunsOnAndEndsInOrder)
{
    if (!fs::exists(fs::path(REEFCAST_GAME_FOLDER) / "main.pak"))
        REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* said;
    } cases[] = {
        // The first start's hardware test read it with a stream that waited in
        // its open for a writer that never came: a black screen.
        { "a named pipe for the card list", [](const fs::path& folder) { Pipe(folder / "vhwb.dat"); },
            "vhwb.dat: the card list is not a plain file (a pipe, a device or a folder has its name) and is not read; "
            "the hardware test goes on without it" },
        // Every menu showed no word, and nothing said why.
        { "game texts of 3 GB",
            [](const fs::path& folder) { Sparse(folder / "data/gametexts.txt", off_t { 3 } << 30); },
            "data/gametexts.txt: the game texts file is larger than 16 MB and is not read; the game's words come from "
            "main.pak, or the menus show none" },
        { "a named pipe for the game texts", [](const fs::path& folder) { Pipe(folder / "data/gametexts.txt"); },
            "data/gametexts.txt: the game texts file is not a plain file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game, elsewhere;
        const fs::path folder = game.Path();
        for (const char* part : { "main.pak", "play.url", "vhwb.dat", "data", "fonts", "particles", "music" })
            if (fs::exists(fs::path(REEFCAST_GAME_FOLDER) / part))
                fs::copy(fs::path(REEFCAST_GAME_FOLDER) / part, folder / part, fs::copy_options::recursive);
        c.plant(folder);

        // Everything the child needs is made before it is started.
        // With the 3-D device, whose first start runs the hardware test (which
        // reads the card lists).
        std::vector<std::string> environment { "REEFCAST_PLATFORM=headless", "REEFCAST_HEADLESS_3D=1",
            "XDG_CONFIG_HOME=" + elsewhere.Path() + "/config", "XDG_DATA_HOME=" + elsewhere.Path() + "/data" };
        for (char** variable = environ; *variable; ++variable) {
            const std::string entry = *variable;
            if (entry.rfind("REEFCAST_PLATFORM=", 0) != 0 && entry.rfind("REEFCAST_HEADLESS_3D=", 0) != 0
                && entry.rfind("XDG_", 0) != 0)
                environment.push_back(entry);
        }
        std::vector<char*> environmentPointers;
        for (std::string& entry : environment)
            environmentPointers.push_back(entry.data());
        environmentPointers.push_back(nullptr);
        std::string program = REEFCAST_PROGRAM, name = "reefcast", option = "-changedir=" + folder.string();
        char* arguments[] = { name.data(), option.data(), nullptr };
        const std::string workingFolder = elsewhere.Path();
        int output[2];
        ASSERT_EQ(::pipe(output), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(output[1], 1);
            ::dup2(output[1], 2);
            ::close(output[0]);
            if (::chdir(workingFolder.c_str()) == 0)
                ::execve(program.c_str(), arguments, environmentPointers.data());
            ::_exit(127);
        }
        ::close(output[1]);
        std::string said;
        const bool named = ReadUntil(output[0], said, c.said, 300);
        EXPECT_TRUE(named) << "not named; the program said: " << said;
        ::kill(child, SIGTERM);
        if (!ReadUntil(output[0], said, "", 300)) {
            ADD_FAILURE() << "the program did not end after SIGTERM; it said: " << said;
            ::kill(child, SIGKILL);
        }
        ::close(output[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << status << "; the program said: " << said;
    }
}

} // namespace
