// The game's XML tree and a level's check of its file on documents built to walk
// around the tree's bound of 64 attributes an element: 90 000 attributes in the
// list of win pictures and 40 000 in a level, after text that TinyXML reads as one
// character reference holding a comment's or a CDATA section's start. Each is
// refused after reading its first 65 attributes: the times should stay near those
// of the plain files of the same size and far below a second.
#include "game/app/XmlTree.h"
#include "game/board/BaseBoard.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string WriteDocument(const std::string& name, const std::string& text)
{
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string Attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

// What stands before the crafted element and what closes the markup it seems to
// open.
struct Hiding {
    const char* before;
    const char* after;
};
const Hiding kHiding[]
    = { { "", "" }, { "&#x<!--x41;", "-->" }, { "&#<!--#65;", "-->" }, { "&#x<![CDATA[x41;", "]]>" } };

// A file `name` whose root opens with `open` and holds `element` with `attributes`
// more attributes, after kHiding[range(0)].
std::string WriteCrafted(
    const benchmark::State& state, const char* name, const char* open, const char* element, int attributes)
{
    const Hiding& hiding = kHiding[state.range(0)];
    return WriteDocument(name,
        open + std::string(hiding.before) + element + Attributes(attributes) + "/>" + hiding.after + "</Root_Element>");
}

// The list of win pictures with one entry of 90 000 attributes.
void WinPictures(benchmark::State& state)
{
    const std::string path = WriteCrafted(
        state, "reefcast-bench-win-images.xml", "<Root_Element cool_1=\"0.5\">", "<image name=\"x\"", 90000);
    for (auto _ : state) {
        XmlTreeReading reading;
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path, &reading));
        benchmark::DoNotOptimize(root.get());
        state.counters["attributes read"] = static_cast<double>(reading.attributesRead);
    }
    std::remove(path.c_str());
}

// The same number of attributes spread over 1800 entries within the bounds.
void PlainWinPictures(benchmark::State& state)
{
    std::string entries;
    for (int i = 0; i < 1800; ++i)
        entries += "<image name=\"x\"" + Attributes(50) + "/>";
    const std::string path
        = WriteDocument("reefcast-bench-win-images-plain.xml", "<Root_Element>" + entries + "</Root_Element>");
    for (auto _ : state) {
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path));
        benchmark::DoNotOptimize(root.get());
    }
    std::remove(path.c_str());
}

// A level's check of its file, which every board kind makes before it plays: a
// pairs level with a background object of 40 000 attributes.
void LevelCheck(benchmark::State& state)
{
    const std::string path
        = WriteCrafted(state, "reefcast-bench-level.xml", "<Root_Element><PairsConfig/>", "<BackgroundObject", 40000);
    for (auto _ : state) {
        std::string fault = LevelFileFault(path);
        benchmark::DoNotOptimize(fault.data());
        if (fault.empty())
            state.SkipWithError("the level was not refused");
    }
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(WinPictures)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWinPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelCheck)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
