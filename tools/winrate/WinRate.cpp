// Prints how often the plain player (tools/plainplayer, the tests' player too)
// wins each match-three level and race of a built data set: for every level,
// the wins over N dealt grids (seeds 1 to N, dealt as the level tests deal
// them) at each thinking time, with the quartiles of the level time of the won
// games (what the medal times ask of a player). The games run headless, each in
// a fresh game, spread over worker processes.
//
//   winrate [-levels=5,27,race1,shark,data/configs/level_9.xml] [-think=0,1.5,3]
//           [-grids=40] [-first=1] [-jobs=N] [-data=GAME_FOLDER] [-games]
//
// -games prints a line for every game as well (seed, end, time, moves, goals).
// The application-data and settings folders are temporary ones.
// The program fails (exit status 1), saying why after the table, when a worker
// dies or fails or any game asked for was not played: the figures would then
// leave games out.
#include "tools/plainplayer/PlainPlayer.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/CommandLine.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "game/app/GameApp.h"
#include "game/app/ScreenScale.h"
#include "game/levels/GameScreenSet.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The match-three levels and races of the campaign, in the order they are met.
const std::vector<std::string> kAllLevels = { "0", "1", "2", "3", "5", "6", "9", "11", "12", "15", "16", "18", "19",
    "21", "22", "24", "25", "27", "race1", "race2", "race3", "race4", "race5", "race6", "race7", "shark" };

struct Options {
    std::vector<std::string> levels = kAllLevels;
    std::vector<double> thinkSeconds = { 0.0, 1.5, 3.0 };
    int grids = 40;
    uint32_t firstSeed = 1;
    int jobs = 0;
    std::string dataFolder = REEFCAST_GAME_FOLDER;
    bool games = false;
};

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// "5" is level 5, "race3" the third race, "shark" the shark race; a path is
// taken as it is.
std::string LevelPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    if (name == "shark")
        return "data/configs/competition/shark.xml";
    if (name.rfind("race", 0) == 0)
        return "data/configs/competition/" + name.substr(4) + ".xml";
    return "data/configs/level_" + name + ".xml";
}

bool ReadOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
        if (name == "-levels")
            options.levels = Split(value);
        else if (name == "-think") {
            options.thinkSeconds.clear();
            for (const std::string& part : Split(value))
                options.thinkSeconds.push_back(std::atof(part.c_str()));
        } else if (name == "-grids")
            options.grids = std::atoi(value.c_str());
        else if (name == "-first")
            options.firstSeed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        else if (name == "-jobs")
            options.jobs = std::atoi(value.c_str());
        else if (name == "-data")
            options.dataFolder = value;
        else if (name == "-games")
            options.games = true;
        else
            return false;
    }
    return !options.levels.empty() && !options.thinkSeconds.empty() && options.grids > 0;
}

struct Task {
    int level; // index into the options' levels
    int think; // index into the options' thinking times
    uint32_t seed;
};

// What one game came to; written by the worker that played it into memory the
// processes share.
struct Result {
    int done; // 1 played, -1 the game could not be played
    int state; // SimpleBoardState at the end
    float levelTime;
    int moves;
    int goalsArrived;
    int goalsAsked;
    int partsLost; // goal parts neither on the grid nor credited at the end
};

struct Shared {
    std::atomic<int> next;
    Result results[1];
};

// One game: a fresh game started to its menu, the level opened from it with its
// grid dealt from the seed, played to its end.
Result PlayOne(const std::string& path, uint32_t seed, int thinkingUpdates)
{
    Result result {};
    result.done = -1;
    auto pak = std::make_unique<PakInterface>();
    auto app = std::make_unique<GameApp>(std::make_unique<GameScreenSet>());
    app->exitHandler = [](int code) { throw std::runtime_error("the game exited with " + std::to_string(code)); };
    app->programFolder = fs::current_path().string();
    try {
        app->StartUp();
        if (!app->shutDown && ReachMenuAsNewPlayer(*app))
            if (CSimpleBoard* board = OpenLevelFromMenu(*app, path, seed)) {
                PlainPlayer player(*app, thinkingUpdates);
                const GoalPartTally parts(board);
                result.state = static_cast<int>(player.PlayToTheEnd(board));
                result.levelTime = board->GetLevelTime();
                result.moves = player.moves;
                for (const auto& [name, count] : board->GetPlayerGoals()) {
                    const auto arrived = board->GetPlayerArrivals().find(name);
                    result.goalsArrived
                        += std::min(count, arrived == board->GetPlayerArrivals().end() ? 0 : arrived->second);
                    result.goalsAsked += count;
                }
                result.partsLost = parts.Missing(board);
                result.done = 1;
            }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "winrate: %s seed %u: %s\n", path.c_str(), seed, error.what());
        result.done = -1;
    }
    app.reset();
    pak.reset();
    return result;
}

// A worker process: a headless platform of its own, then games taken from the
// shared list until none is left.
int Work(const Options& options, const std::vector<Task>& tasks, Shared* shared)
{
    std::error_code noTemp;
    const fs::path temp = fs::temp_directory_path(noTemp);
    if (noTemp) {
        std::fprintf(stderr, "winrate: a worker has no folder for its games' settings: %s\n", noTemp.message().c_str());
        return 1;
    }
    std::string pattern = (temp / "reefcast-winrate-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "winrate: a worker cannot make its folder for its games' settings in %s: %s\n",
            temp.c_str(), std::strerror(errno));
        return 1;
    }
    const fs::path home = pattern;
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // Nothing is drawn to be checked: the games are played, not looked at.
    setenv("REEFCAST_CHECK_FRAMES", "0", 1);
    setenv("REEFCAST_HEADLESS_3D", "0", 1);
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error)) {
        std::fprintf(stderr, "winrate: %s\n", error.c_str());
        return 1;
    }
    platform::GetHeadlessPlatform()->HeadlessMessageBoxes().SetEcho(false);
    platform::SetCommandLineArguments(std::vector<std::string> { "reefcast" });
    platform::SetCurrentFolder(options.dataFolder);
    for (int index = shared->next.fetch_add(1); index < static_cast<int>(tasks.size());
         index = shared->next.fetch_add(1)) {
        const Task& task = tasks[static_cast<size_t>(index)];
        gScreenScale = 1.0f;
        gCoolThresholds[0] = 2.0f;
        gCoolThresholds[1] = 3.5f;
        gCoolThresholds[2] = 5.0f;
        const int thinkingUpdates
            = static_cast<int>(std::lround(options.thinkSeconds[static_cast<size_t>(task.think)] * kUpdatesPerSecond));
        shared->results[index]
            = PlayOne(LevelPath(options.levels[static_cast<size_t>(task.level)]), task.seed, thinkingUpdates);
    }
    platform::StopPlatform();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}

std::string Air(const std::string& path, const std::string& dataFolder)
{
    // The level file's root attributes that set the air and the medals, as written.
    FILE* file = std::fopen((fs::path(dataFolder) / path).c_str(), "rb");
    std::string text;
    if (file) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536)
            text.append(buffer, got);
        std::fclose(file);
    }
    const auto attribute = [&](const std::string& name) {
        const size_t at = text.find(" " + name + "=\"");
        if (at == std::string::npos)
            return std::string("-");
        const size_t start = at + name.size() + 3;
        return text.substr(start, text.find('"', start) - start);
    };
    return attribute("max_oxygen") + "/" + attribute("dec_oxygen_speed") + " " + attribute("gold_time") + "/"
        + attribute("silver_time");
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr,
            "usage: winrate [-levels=5,27,race1,shark,...] [-think=0,1.5,3] [-grids=40] [-first=1] [-jobs=N] "
            "[-data=GAME_FOLDER] [-games]\n");
        return 2;
    }
    if (!fs::exists(fs::path(options.dataFolder) / "main.pak")) {
        std::fprintf(stderr, "winrate: no game data in %s\n", options.dataFolder.c_str());
        return 1;
    }
    if (options.jobs <= 0)
        options.jobs = std::max(1u, std::thread::hardware_concurrency() / 2);
    std::vector<Task> tasks;
    for (int level = 0; level < static_cast<int>(options.levels.size()); ++level)
        for (int think = 0; think < static_cast<int>(options.thinkSeconds.size()); ++think)
            for (int grid = 0; grid < options.grids; ++grid)
                tasks.push_back({ level, think, options.firstSeed + static_cast<uint32_t>(grid) });
    const size_t bytes = sizeof(Shared) + sizeof(Result) * tasks.size();
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("winrate: mmap");
        return 1;
    }
    auto* shared = new (memory) Shared {};
    // Why the figures cannot be trusted, if they cannot: told after the table,
    // and the program then fails.
    std::vector<std::string> faults;
    std::vector<pid_t> workers;
    for (int job = 0; job < options.jobs; ++job) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::fflush(nullptr);
            _exit(Work(options, tasks, shared));
        }
        if (pid > 0)
            workers.push_back(pid);
        else
            faults.push_back(std::string("a worker could not be started: ") + std::strerror(errno));
    }
    for (pid_t pid : workers) {
        int status = 0;
        pid_t waited;
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) { }
        if (waited < 0)
            faults.push_back("worker " + std::to_string(pid) + " could not be waited for: " + std::strerror(errno));
        else if (WIFSIGNALED(status))
            faults.push_back("worker " + std::to_string(pid) + " was ended by signal "
                + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")");
        else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            faults.push_back(
                "worker " + std::to_string(pid) + " failed with exit status " + std::to_string(WEXITSTATUS(status)));
    }
    if (tasks.empty())
        faults.push_back("no game was asked for");
    size_t notPlayed = 0;
    for (size_t i = 0; i < tasks.size(); ++i)
        if (shared->results[i].done != 1)
            ++notPlayed;
    if (notPlayed != 0)
        faults.push_back(std::to_string(notPlayed) + " of " + std::to_string(tasks.size())
            + " games were not played (a worker died before it played them, or the game could not be played)");

    std::printf("%-36s %-16s", "level", "air/speed gold/silver");
    for (double seconds : options.thinkSeconds)
        std::printf(" | %3.1f s: wins  q1  med  q3 ", seconds);
    std::printf(" | games with a goal part lost\n");
    for (int level = 0; level < static_cast<int>(options.levels.size()); ++level) {
        const std::string path = LevelPath(options.levels[static_cast<size_t>(level)]);
        std::printf("%-36s %-16s", path.c_str(), Air(path, options.dataFolder).c_str());
        for (int think = 0; think < static_cast<int>(options.thinkSeconds.size()); ++think) {
            int wins = 0, played = 0;
            std::vector<float> times;
            for (size_t i = 0; i < tasks.size(); ++i) {
                const Result& result = shared->results[i];
                if (tasks[i].level != level || tasks[i].think != think || result.done != 1)
                    continue;
                ++played;
                if (result.state == static_cast<int>(SimpleBoardState::Won)) {
                    ++wins;
                    times.push_back(result.levelTime);
                }
            }
            std::sort(times.begin(), times.end());
            const auto quantile
                = [&](size_t quarter) { return times.empty() ? 0.0f : times[times.size() * quarter / 4]; };
            std::printf(" | %3d/%-3d %4.0f %4.0f %4.0f", wins, played, quantile(1), quantile(2), quantile(3));
        }
        int lost = 0;
        for (size_t i = 0; i < tasks.size(); ++i)
            if (tasks[i].level == level && shared->results[i].done == 1 && shared->results[i].partsLost != 0)
                ++lost;
        std::printf(" | %d\n", lost);
    }
    if (options.games)
        for (size_t i = 0; i < tasks.size(); ++i) {
            const Result& result = shared->results[i];
            std::printf("%s think %.1f seed %u: %s, %.1f s, %d moves, goals %d/%d, goal parts lost %d\n",
                LevelPath(options.levels[static_cast<size_t>(tasks[i].level)]).c_str(),
                options.thinkSeconds[static_cast<size_t>(tasks[i].think)], tasks[i].seed,
                result.done != 1                                              ? "not played"
                    : result.state == static_cast<int>(SimpleBoardState::Won) ? "won"
                                                                              : "lost",
                result.levelTime, result.moves, result.goalsArrived, result.goalsAsked, result.partsLost);
        }
    munmap(memory, bytes);
    std::fflush(stdout);
    for (const std::string& fault : faults)
        std::fprintf(stderr, "winrate: %s\n", fault.c_str());
    if (!faults.empty()) {
        std::fprintf(stderr, "winrate: the figures above leave out the games not played; they are not a measure\n");
        return 1;
    }
    return 0;
}
