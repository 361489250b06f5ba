// Reading the profile file "data.dat": a player's file as the game writes it,
// and one as large as the reader takes (4 MB) that is one player's name of a
// million characters, as the active name and as the player's, or as many
// players as it holds with names alike. The names are cut where they are read,
// so the large file costs one pass over its bytes and nothing after it.
#include "game/app/UserProfileManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string FileBytes(const std::vector<std::u16string>& lines)
{
    std::string bytes;
    for (const std::u16string& line : lines)
        for (char16_t unit : line + u"\n") {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    return bytes;
}

void LoadAndQuery(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        CUserProfileManager profiles(nullptr);
        profiles.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(profiles.GetActiveUserName());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_PlayerFile(benchmark::State& state)
{
    std::vector<std::u16string> lines { u"active user", u"Diver", u"users info" };
    for (const char16_t* name : { u"Diver", u"Second", u"Third" }) {
        lines.insert(lines.end(), { u"name", name, u"complete levels" });
        for (int level = 0; level < 30; ++level)
            lines.insert(lines.end(),
                { u"level name", u"data/configs/level_" + std::u16string(1, u'0' + level % 10) + u".xml", u"level rank",
                    u"gold" });
        lines.insert(
            lines.end(), { u"complete levels end", u"flags", u"disable_tips", u"0", u"flags end", u"user end" });
    }
    LoadAndQuery(state, FileBytes(lines));
}
BENCHMARK(BM_PlayerFile);

void BM_NameOfAMillionCharacters(benchmark::State& state)
{
    const std::u16string name(1000000 - 64, u'W');
    LoadAndQuery(state, FileBytes({ u"active user", name, u"users info", u"name", name, u"user end" }));
}
BENCHMARK(BM_NameOfAMillionCharacters)->Unit(benchmark::kMillisecond);

// As large a file (4 MB) of players whose names share their first six units and
// come two by two alike in their first eight: every second player is given a
// number, and the numbered names of different cuts meet one another. Each run
// of numbers goes on where it stopped, so the names cost a pass, not a search
// over all the names before.
void BM_ManyPlayersAlike(benchmark::State& state)
{
    std::vector<std::u16string> lines { u"active user", u"Diver", u"users info" };
    size_t bytes = 0;
    for (int player = 0; bytes < 4 * 1024 * 1024 - 64; ++player) {
        const int pair = player / 2;
        const std::u16string name = u"Divers" + std::u16string(1, static_cast<char16_t>(u'A' + pair % 200))
            + std::u16string(1, static_cast<char16_t>(u'A' + pair / 200)) + u"X";
        lines.insert(lines.end(), { u"name", name, u"user end" });
        bytes += 2 * (5 + name.size() + 1 + 9);
    }
    LoadAndQuery(state, FileBytes(lines));
}
BENCHMARK(BM_ManyPlayersAlike)->Unit(benchmark::kMillisecond);

} // namespace
