// The longest wait between two frames while a level starts and plays, on the
// built data set and the headless back-end (whose clock is a fake one: the
// load screen's hold and the frame pacing cost no wall time, so every
// millisecond counted is work the main thread did). Each case starts the game,
// waits for the main menu, starts a level as the level map does and plays it
// for 30 s of game time (3000 update steps); it reports the longest main-loop
// step (`longest_step_ms`, the level's start included) and the longest time
// between two presented frames (`longest_gap_ms`), both in wall time.
//   plain:  level 1 of the data set as it is;
//   worst:  a match-three level whose backdrop (and its blurred copy's source)
//           is a 3000 x 3000 progressive JPEG of 99 scans, whose first timed
//           help shows a text of 4 MB, and with every music track opened from
//           the file REEFCAST_LONG_MUSIC names (when set: the check and the
//           opening of a long Ogg Vorbis file, as the game's own player does).
// The figure for `backdrop_width` tells whether the crafted picture was shown.
// Beside them, what the main thread waited for before: the crafted picture's
// read alone and the long music file's opening alone.
#include "HeadlessGame.h"

#include "framework/audio/AudiereMusicInterface.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/AudioStream.h"
#include "game/app/GameTexts.h"
#include "game/board/BaseBoard.h"

#include "ImageLibFixtures.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

class SilentTrack : public MusicTrackStream {
public:
    void Play() override { }
    void Stop() override { }
    bool IsPlaying() override { return false; }
    void SetRepeat(bool) override { }
    void SetVolume(float) override { }
    void SetPosition(int) override { }
    int GetPosition() override { return 0; }
};

// The game timing its presented frames; its music opened by the platform's
// Ogg Vorbis decoder (from the long file when one is named) but not played.
class GapGame : public GameApp {
public:
    using GameApp::GameApp;
    MusicInterface* CreateMusicInterface(platform::WindowHandle) override
    {
        const char* longMusic = std::getenv("REEFCAST_LONG_MUSIC");
        const std::string replacement = longMusic ? longMusic : "";
        return new AudiereMusicInterface([replacement](const std::string& file) -> std::shared_ptr<MusicTrackStream> {
            if (!platform::OpenOggFileDecoder(replacement.empty() ? file : replacement))
                return nullptr;
            return std::make_shared<SilentTrack>();
        });
    }
    bool DrawFrame() override
    {
        const bool presented = GameApp::DrawFrame();
        if (presented) {
            const Clock::time_point now = Clock::now();
            if (lastPresent != Clock::time_point())
                longestGap = std::max(longestGap, now - lastPresent);
            lastPresent = now;
        }
        return presented;
    }
    Clock::time_point lastPresent;
    Clock::duration longestGap {};
};

// The crafted level's files in a temporary folder; its path.
std::string WriteWorstLevel(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> samples(size_t(3000) * 3000 * 3);
    uint32_t seed = 12345;
    for (uint8_t& sample : samples) {
        seed = seed * 1664525u + 1013904223u;
        sample = uint8_t(seed >> 24);
    }
    // libjpeg's simple progression has 10 scans; its first repeated 89 times
    // more makes 99.
    const Bytes jpeg = RepeatFirstJpegScan(MakeJPEG(3000, 3000, 3, samples, 90, true), 89);
    std::ofstream((folder / "backdrop.jpg").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    const std::string backdrop = (folder / "backdrop").string();
    const std::string level = (folder / "worst_level.xml").string();
    std::ofstream(level) << "<Root_Element max_oxygen=\"100\" dec_oxygen_speed=\"0.1\">"
                         << "<HelpDialogs><Dialog text=\"9999\" image=\"images/help/help\" linkTo=\"140 495\" "
                            "start_time=\"0\"/></HelpDialogs>"
                         << "<BackgroundObjects><BackgroundObject name=\"" << backdrop
                         << "\" pos=\"0 0\" blur=\"6\"/></BackgroundObjects>"
                         << "<CellManagerSettings x_cells_count=\"8\" y_cells_count=\"8\" cell_size=\"60\" "
                            "game_arey_x_start=\"300\" game_arey_y_start=\"130\"><CellsConfigs>"
                            "<Cell config=\"data/cells/pearl.xml\"/><Cell config=\"data/cells/coral.xml\"/>"
                            "<Cell config=\"data/cells/amber.xml\"/><Cell config=\"data/cells/emerald.xml\"/>"
                            "</CellsConfigs></CellManagerSettings></Root_Element>";
    return level;
}

void RunLevel(benchmark::State& state, bool worst)
{
    const std::string data = BenchGameData(state);
    if (data.empty())
        return;
    const std::filesystem::path home = UseBenchHome("reefcast_bench_gaps");
    std::filesystem::remove_all(home);
    const std::string level = worst ? WriteWorstLevel(home / "level") : "data/configs/level_1.xml";
    for (auto _ : state) {
        HeadlessBenchRun run(state, data);
        if (!run)
            return;
        BenchGame<GapGame> game(data);
        GapGame& app = *game.app;
        if (worst) {
            // A text of 4 MB: 400 000 words.
            std::string text = "\xEF\xBB\xBF"
                               "9999 ";
            for (int i = 0; i < 400000; ++i)
                text += i % 9 == 8 ? "reef " : "coral ";
            app.GetGameTexts()->LoadFromBytes(text);
        }
        for (int i = 0; i < 100000 && !FindScreen<CMainMenuScreen>(app); ++i)
            app.StepStateMachine(nullptr);
        RemoveMainMenu(app);
        app.longestGap = {};
        app.lastPresent = Clock::now();
        Clock::duration longestStep {};
        Clock::time_point before = Clock::now();
        app.StartLevel(level, true);
        int steps = 0;
        for (int played = 0; played < 3000 && steps < 200000 && !app.shutDown; ++steps) {
            app.StepStateMachine(nullptr);
            const Clock::time_point after = Clock::now();
            longestStep = std::max(longestStep, after - before);
            before = after;
            if (app.GetBoard() && !app.GetLoadScreen())
                ++played;
        }
        state.counters["longest_step_ms"] = Milliseconds(longestStep);
        state.counters["longest_gap_ms"] = Milliseconds(app.longestGap);
        int backdropWidth = 0;
        if (LevelBoardView* board = app.GetBoard())
            if (CBaseBoard* base = board->AsBaseBoard();
                base && !base->backgroundObjects.empty() && base->backgroundObjects.front().image)
                backdropWidth = base->backgroundObjects.front().image->GetWidth();
        state.counters["backdrop_width"] = backdropWidth;
        state.counters["steps"] = steps;
    }
}

void BM_LevelStartGapPlain(benchmark::State& state)
{
    RunLevel(state, false);
}
BENCHMARK(BM_LevelStartGapPlain)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelStartGapWorst(benchmark::State& state)
{
    RunLevel(state, true);
}
BENCHMARK(BM_LevelStartGapWorst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the main thread waited for at a level's start before these reads moved
// to the loading thread: the crafted backdrop's read alone, and the opening of
// the long music file (REEFCAST_LONG_MUSIC; skipped without it).
void BM_WorstPictureRead(benchmark::State& state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "reefcast_bench_gaps_picture";
    WriteWorstLevel(folder);
    for (auto _ : state) {
        std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage((folder / "backdrop").string(), true));
        state.counters["width"] = picture ? picture->GetWidth() : 0;
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WorstPictureRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LongMusicOpen(benchmark::State& state)
{
    const char* longMusic = std::getenv("REEFCAST_LONG_MUSIC");
    if (!longMusic) {
        state.SkipWithError("REEFCAST_LONG_MUSIC names no file");
        return;
    }
    for (auto _ : state)
        state.counters["opened"] = platform::OpenOggFileDecoder(longMusic) != nullptr;
}
BENCHMARK(BM_LongMusicOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
