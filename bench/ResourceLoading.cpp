// What the resource manager adds to loading pictures: a group of 200 images read
// from a pak archive through the manager (one record per step, as the loading
// thread does it), beside decoding the same 200 archive entries directly with the
// image readers. The "per_image" counters give the time per image; the line
// printed after the runs sets the manager's time per image beside the readers'.
#include "framework/core/PakInterface.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "framework/resources/ResourceAppServices.h"
#include "framework/resources/ResourceManager.h"
#include "tools/pakwriter/PakWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kImageCount = 200;
constexpr int kSide = 64;

std::string ImageName(int n)
{
    return "images/sprite" + std::to_string(n) + ".png";
}

// A sprite with gradients, a soft edge and transparent corners, different for each n.
std::vector<uint8_t> SpriteFile(int n)
{
    ImageLib::Image picture;
    picture.Allocate(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int edge = std::min(std::min(x, y), std::min(kSide - 1 - x, kSide - 1 - y));
            const uint32_t alpha = edge >= 8 ? 255 : uint32_t(edge * 32);
            picture.bits[y * kSide + x]
                = alpha << 24 | uint32_t((x * 4 + n) & 0xFF) << 16 | uint32_t((y * 4) & 0xFF) << 8 | uint32_t(n & 0xFF);
        }
    std::vector<uint8_t> file;
    ImageLib::EncodePNGImage(picture, file);
    return file;
}

// The application's side as an application without a display has it: shared
// in-memory images read with the image readers (through the pak archive).
class MemoryServices : public ResourceAppServices {
public:
    ~MemoryServices() override
    {
        for (auto& [key, entry] : cache)
            delete entry->image;
    }
    SharedImageHandle ObtainSharedImage(
        const std::string& path, const std::string& variant, uint32_t alphaOnlyColor, bool* created) override
    {
        auto [position, made] = cache.try_emplace({ path, variant });
        if (made) {
            position->second = std::make_unique<SharedImageEntry>();
            std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true, alphaOnlyColor));
            if (picture) {
                auto* image = new MemoryImage(nullptr);
                image->SetPixels(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), false);
                position->second->image = image;
            }
        }
        if (created)
            *created = made;
        SharedImageHandle handle;
        handle.AssignEntry(position->second.get());
        return handle;
    }
    Image* LoadDisplayImage(const std::string&, bool) override { return nullptr; }
    ImageFont* LoadDescriptorFont(const std::string&) override { return nullptr; }
    int FindFreeSoundId() override { return -1; }
    bool LoadSoundAt(int, const std::string&) override { return false; }
    bool SetSoundBaseVolume(int, double) override { return false; }
    bool SetSoundBasePan(int, int) override { return false; }
    void ReleaseSound(int) override { }
    bool Is3DAccelerated() override { return false; }
    void RequestDisplaySurface(Image*) override { }
    bool HasDisplaySurface(Image*) override { return false; }

private:
    std::map<std::pair<std::string, std::string>, std::unique_ptr<SharedImageEntry>> cache;
};

// A working folder holding "main.pak" with the sprites and the manifest, published
// for the whole run.
class ArchiveFolder {
public:
    ArchiveFolder()
    {
        folder = std::filesystem::temp_directory_path() / ("reefcast-bench-" + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(folder);
        savedFolder = platform::CurrentFolder();
        platform::SetCurrentFolder(folder.string());

        std::vector<PakWriterEntry> entries;
        std::string manifest = "<ResourceManifest>\n<Resources id=\"Sprites\">\n";
        for (int n = 0; n < kImageCount; ++n) {
            entries.push_back({ ImageName(n), SpriteFile(n), 0 });
            // As the game declares most of its sprites: kept in 32 bits, in cels.
            manifest += "<Image id=\"SPRITE" + std::to_string(n) + "\" path=\"" + ImageName(n)
                + "\" nopal=\"\" cols=\"2\" rows=\"2\"/>\n";
        }
        manifest += "</Resources>\n</ResourceManifest>\n";
        entries.push_back({ "data/sprites.xml", std::vector<uint8_t>(manifest.begin(), manifest.end()), 0 });
        std::vector<uint8_t> archive;
        std::string error;
        if (!BuildPakArchive(entries, archive, error))
            std::fprintf(stderr, "archive: %s\n", error.c_str());
        std::ofstream("main.pak", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        pak = std::make_unique<PakInterface>();
        if (!pak->LoadPakFile("main.pak"))
            std::fprintf(stderr, "main.pak could not be read\n");
    }
    ~ArchiveFolder()
    {
        pak.reset();
        platform::SetCurrentFolder(savedFolder);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

private:
    std::filesystem::path folder;
    std::string savedFolder;
    std::unique_ptr<PakInterface> pak;
};

ArchiveFolder& Archive()
{
    static ArchiveFolder archive;
    return archive;
}

void CountImages(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kImageCount);
    state.counters["per_image"] = benchmark::Counter(
        double(kImageCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The loading thread's road: a fresh manager parses the manifest (not timed) and
// loads the group one record per step.
void ManagerLoadsTheGroup(benchmark::State& state)
{
    Archive();
    for (auto _ : state) {
        state.PauseTiming();
        auto services = std::make_unique<MemoryServices>();
        auto manager = std::make_unique<ResourceManager>(services.get());
        if (!manager->ParseManifestFile("data/sprites.xml")) {
            state.SkipWithError(manager->GetErrorText().c_str());
            return;
        }
        state.ResumeTiming();
        manager->BeginLoadingGroup("Sprites");
        int loaded = 0;
        while (manager->LoadNextResource())
            ++loaded;
        state.PauseTiming();
        if (manager->HadError() || loaded != kImageCount) {
            state.SkipWithError(manager->GetErrorText().c_str());
            return;
        }
        manager.reset();
        services.reset();
        state.ResumeTiming();
    }
    CountImages(state);
}
BENCHMARK(ManagerLoadsTheGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same archive entries decoded with the image readers alone.
void ReadersDecodeTheFiles(benchmark::State& state)
{
    Archive();
    for (auto _ : state) {
        for (int n = 0; n < kImageCount; ++n) {
            std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(ImageName(n), false));
            if (!picture) {
                state.SkipWithError("a sprite could not be read");
                return;
            }
            benchmark::DoNotOptimize(picture->GetBits());
        }
    }
    CountImages(state);
}
BENCHMARK(ReadersDecodeTheFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each case's real time per image (the median of repeated runs) for the
// closing comparison.
class PerImageReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            // With repetitions the median stands for the case.
            if (!run.error_occurred && run.iterations > 0
                && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                microsecondsPerImage[run.run_name.function_name]
                    = run.GetAdjustedRealTime() * 1000.0 / kImageCount; // the unit is milliseconds per group
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> microsecondsPerImage;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PerImageReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double manager = reporter.microsecondsPerImage["ManagerLoadsTheGroup"];
    const double readers = reporter.microsecondsPerImage["ReadersDecodeTheFiles"];
    if (manager > 0 && readers > 0)
        std::printf("\nper image: through the manager %.1f us, readers alone %.1f us, the manager's own %.1f us "
                    "(%.0f%%)\n",
            manager, readers, manager - readers, 100.0 * (manager - readers) / readers);
    return 0;
}
