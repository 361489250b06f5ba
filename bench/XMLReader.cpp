// The XML reader on documents built to be hard for it: long runs of '&' without
// ';' (the entity decoder) and deep runs of unclosed elements (the path of open
// elements that every item carries). Both should grow linearly with the length;
// the reported complexity says whether they do.
#include "framework/core/XMLParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string WriteDocument(const std::string& name, const std::string& text)
{
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void ReadWhole(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        XMLParser parser;
        parser.OpenDocument(path);
        XMLNode node;
        int64_t items = 0;
        while (parser.ReadNextItem(node))
            ++items;
        benchmark::DoNotOptimize(items);
    }
    state.SetComplexityN(state.range(0));
    std::remove(path.c_str());
}

void AmpersandRun(benchmark::State& state)
{
    const size_t length = static_cast<size_t>(state.range(0));
    ReadWhole(state,
        WriteDocument("reefcast-bench-amp.xml",
            "<a t=\"" + std::string(length, '&') + "\">" + std::string(length, '&') + "</a>"));
}

void UnclosedElements(benchmark::State& state)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += "<e>";
    ReadWhole(state, WriteDocument("reefcast-bench-deep.xml", text));
}

} // namespace

BENCHMARK(AmpersandRun)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Complexity();
BENCHMARK(UnclosedElements)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();
