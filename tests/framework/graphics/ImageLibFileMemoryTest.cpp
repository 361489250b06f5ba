// What the picture readers remember by file rather than by name: a refused file
// under other spellings and hard links, a picture reused within a scope, the
// companion's size checked on its header, and the decoders' progress reports.
#include "ImageLibFixtures.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/Files.h"
#include "support/TempFolder.h"
#include "tools/pakwriter/PakWriter.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

using ImagePtr = std::unique_ptr<ImageLib::Image>;

// Every file a reader opened on any thread: its name and the bytes read of it.
struct FileMemoryRead {
    std::string file;
    uint64_t bytes = 0;
};
std::mutex gFileMemoryReadsLock;
std::vector<FileMemoryRead> gFileMemoryReads;

void NoteFileMemoryRead(const std::string& file, uint64_t bytes, uint64_t)
{
    std::lock_guard<std::mutex> lock(gFileMemoryReadsLock);
    gFileMemoryReads.push_back({ file, bytes });
}

// Samples of a picture that compresses poorly: its file is long.
std::vector<uint8_t> NoisySamples(uint32_t width, uint32_t height, int components)
{
    std::vector<uint8_t> samples(size_t(width) * height * components);
    uint32_t state = 12345;
    for (uint8_t& sample : samples) {
        state = state * 1103515245u + 12345u;
        sample = uint8_t(state >> 16);
    }
    return samples;
}

// A progressive JPEG of one scan more than a JPEG may have: refused as too costly
// once it has decoded its first hundred scans.
Bytes TooManyScansJpeg()
{
    const Bytes progressive = MakeJPEG(64, 64, 3, NoisySamples(64, 64, 3), 90, true);
    return RepeatFirstJpegScan(progressive, ImageLib::kMaxJpegScans - 10 + 1);
}

class ImageLibFileMemory : public testing::Test {
protected:
    void SetUp() override
    {
        ImageLib::ForgetRefusedFiles();
        ImageLib::SetReadWatcher(NoteFileMemoryRead);
        TakeReads();
    }
    void TearDown() override
    {
        ImageLib::SetReadWatcher(nullptr);
        ImageLib::ForgetRefusedFiles();
    }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = temp / name;
        platform::CreateFolderPath(platform::TranslatePath(path.substr(0, path.find_last_of('/'))));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    static std::vector<FileMemoryRead> TakeReads()
    {
        std::lock_guard<std::mutex> lock(gFileMemoryReadsLock);
        std::vector<FileMemoryRead> reads;
        reads.swap(gFileMemoryReads);
        return reads;
    }
    // The reads that went into a file's bytes (a decode), of all taken.
    static size_t Decodes(const std::vector<FileMemoryRead>& reads)
    {
        return size_t(
            std::count_if(reads.begin(), reads.end(), [](const FileMemoryRead& read) { return read.bytes > 0; }));
    }

    TempFolder temp;
};

} // namespace

TEST_F(ImageLibFileMemory, ARefusedFileIsDecodedOnceUnderEverySpellingAndLink)
{
    const std::string path = Write("levels/s.jpg", TooManyScansJpeg());
    platform::CreateFolderPath(platform::TranslatePath(temp / "other"));
    std::filesystem::create_hard_link(path, temp / "other/link.jpg");
    const std::string spellings[] = {
        temp / "levels/s.jpg",
        temp / "levels/s.JPG", // read by the JPEG reader as "s.jpg"
        temp / "levels/./s.jpg", temp / "other/../levels/s.jpg", temp / "other/link.jpg",
        temp / "levels//s", // without its extension: the readers tried in turn
    };
    std::string firstReason;
    for (const std::string& name : spellings) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ImagePtr(ImageLib::GetImage(name, true)), nullptr);
        const ImageLib::DecodeFailure& failure = ImageLib::LastDecodeFailure();
        EXPECT_EQ(failure.fault, ImageLib::DecodeFault::TooCostly);
        if (firstReason.empty())
            firstReason = failure.Describe();
        // Every name is told the reason the file was refused for.
        EXPECT_EQ(failure.Describe(), firstReason);
    }
    EXPECT_NE(firstReason.find("scans"), std::string::npos) << firstReason;
    const std::vector<FileMemoryRead> reads = TakeReads();
    EXPECT_EQ(Decodes(reads), 1u);
    // Each name still opened the file (and was told to the watcher).
    EXPECT_GE(reads.size(), std::size(spellings));
    EXPECT_EQ(ImageLib::RememberedRefusalCount(), 1u);

    // Forgotten, each name decodes it again: the count above is the memory's.
    for (const std::string& name : spellings) {
        ImageLib::ForgetRefusedFiles();
        EXPECT_EQ(ImagePtr(ImageLib::GetImage(name, false)), nullptr);
    }
    EXPECT_EQ(Decodes(TakeReads()), std::size(spellings));
}

TEST_F(ImageLibFileMemory, AFileWrittenAgainAndARefusalOfTheLoadAreNotRemembered)
{
    const std::string path = Write("fish.jpg", TooManyScansJpeg());
    EXPECT_EQ(ImagePtr(ImageLib::ReadJPEGImage(path)), nullptr);
    // Written again (another length): another file.
    Write("fish.jpg", MakeJPEG(8, 8, 3, NoisySamples(8, 8, 3)));
    EXPECT_NE(ImagePtr(ImageLib::ReadJPEGImage(path)), nullptr);
    EXPECT_EQ(ImageLib::RememberedRefusalCount(), 1u); // the file as it was

    // Refused by the load's limits (the picture budget), a stop, then read.
    ImageLib::ForgetRefusedFiles();
    {
        ImageLib::ScopedDecodeLimits refuse([](uint64_t, uint64_t) { return false; }, nullptr);
        EXPECT_EQ(ImagePtr(ImageLib::ReadJPEGImage(path)), nullptr);
        EXPECT_EQ(ImageLib::LastDecodeFailure().fault, ImageLib::DecodeFault::Refused);
    }
    {
        ImageLib::ScopedDecodeLimits stop(nullptr, [] { return true; });
        EXPECT_EQ(ImagePtr(ImageLib::ReadJPEGImage(path)), nullptr);
        EXPECT_EQ(ImageLib::LastDecodeFailure().fault, ImageLib::DecodeFault::Stopped);
    }
    EXPECT_NE(ImagePtr(ImageLib::ReadJPEGImage(path)), nullptr);
    EXPECT_EQ(ImageLib::RememberedRefusalCount(), 0u);
}

TEST_F(ImageLibFileMemory, AnArchiveEntryIsRememberedUnderEverySpellingOfItsName)
{
    const std::string saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(temp.Path()));
    {
        Bytes archive;
        std::string error;
        ASSERT_TRUE(BuildPakArchive({ { "images/s.jpg", TooManyScansJpeg(), 0 } }, archive, error)) << error;
        Write("main.pak", archive);
        PakInterface pak;
        ASSERT_TRUE(pak.LoadPakFile("main.pak"));
        for (const char* name : { "images/s.jpg", "IMAGES\\S.JPG", "images//s.jpg", "images/x/../s.jpg" })
            EXPECT_EQ(ImagePtr(ImageLib::GetImage(name, false)), nullptr) << name;
        EXPECT_EQ(Decodes(TakeReads()), 1u);
    }
    // Another archive with an entry at the same place is another file.
    {
        Bytes archive;
        std::string error;
        ASSERT_TRUE(
            BuildPakArchive({ { "images/s.jpg", MakeJPEG(8, 8, 3, NoisySamples(8, 8, 3)), 0 } }, archive, error))
            << error;
        Write("main.pak", archive);
        PakInterface pak;
        ASSERT_TRUE(pak.LoadPakFile("main.pak"));
        EXPECT_NE(ImagePtr(ImageLib::GetImage("images/s.jpg", false)), nullptr);
    }
    platform::SetCurrentFolder(saved);
}

TEST_F(ImageLibFileMemory, APictureIsDecodedOnceWhileReuseLastsAndCopiedForEveryName)
{
    const Bytes jpeg = MakeJPEG(48, 32, 3, NoisySamples(48, 32, 3));
    const std::string path = Write("a/reef.jpg", jpeg);
    std::filesystem::create_hard_link(path, temp / "a/link.jpg");
    const std::string names[] = { temp / "a/reef.jpg", temp / "a/./reef", temp / "a/link.jpg" };
    std::vector<ImagePtr> pictures;
    {
        ImageLib::ScopedPictureReuse reuse;
        for (const std::string& name : names)
            pictures.emplace_back(ImageLib::GetImage(name, true));
        EXPECT_EQ(reuse.KeptCount(), 1u);
        // A copy is admitted by the limits in place, as a decoded picture is.
        ImageLib::ScopedDecodeLimits refuse([](uint64_t, uint64_t) { return false; }, nullptr);
        EXPECT_EQ(ImagePtr(ImageLib::GetImage(names[0], false)), nullptr);
        EXPECT_EQ(ImageLib::LastDecodeFailure().fault, ImageLib::DecodeFault::Refused);
    }
    EXPECT_EQ(Decodes(TakeReads()), 1u);
    for (const ImagePtr& picture : pictures) {
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(PixelsOf(*picture), PixelsOf(*pictures.front()));
    }
    // Each copy is the caller's own: changing one leaves the others.
    pictures[1]->bits[0] = 0;
    EXPECT_NE(pictures[2]->bits[0], 0u);

    // Without the scope every read decodes.
    for (const std::string& name : names)
        EXPECT_NE(ImagePtr(ImageLib::GetImage(name, false)), nullptr);
    EXPECT_EQ(Decodes(TakeReads()), std::size(names));
}

TEST_F(ImageLibFileMemory, ACompanionOfAnotherSizeIsReadNoFurtherThanItsHeader)
{
    // The colour picture, and alpha companions of its size and of another, each a
    // long file.
    PngSpec colour;
    colour.width = 64;
    colour.height = 64;
    colour.colorType = PNG_COLOR_TYPE_RGB;
    colour.rows = NoisySamples(64, 64, 3);
    Write("same/fish.png", MakePNG(colour));
    Write("other/fish.png", MakePNG(colour));
    const Bytes sameSize = MakeJPEG(64, 64, 1, NoisySamples(64, 64, 1));
    const Bytes otherSize = MakeJPEG(256, 256, 1, NoisySamples(256, 256, 1));
    Write("same/_fish.jpg", sameSize);
    Write("other/_fish.jpg", otherSize);
    ASSERT_GT(otherSize.size(), 32768u);

    std::vector<std::pair<uint64_t, uint64_t>> admitted;
    ImageLib::ScopedDecodeLimits budget(
        [&](uint64_t width, uint64_t height) {
            admitted.emplace_back(width, height);
            return true;
        },
        nullptr);
    ImagePtr merged(ImageLib::GetImage(temp / "same/fish", true));
    ASSERT_NE(merged, nullptr);
    EXPECT_NE(merged->bits[0] >> 24, 0xFFu); // the companion's alpha
    std::vector<FileMemoryRead> reads = TakeReads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].bytes, sameSize.size());

    admitted.clear();
    ImagePtr alone(ImageLib::GetImage(temp / "other/fish", true));
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->bits[0] >> 24, 0xFFu);
    reads = TakeReads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].file, temp / "other/_fish.jpg");
    // libjpeg reads 4 KB at a time: the header's first read or two.
    EXPECT_LE(reads[1].bytes, 8192u);
    // The load's own limits were never asked about the companion's size.
    for (const auto& [width, height] : admitted)
        EXPECT_EQ(width, 64u);
}

namespace {

// A decode's progress reports, and the largest seen so far after each.
struct ProgressSeen {
    std::vector<double> reports;
    size_t Moves() const
    {
        size_t moves = 0;
        double most = -1;
        for (double report : reports)
            if (report > most) {
                most = report;
                ++moves;
            }
        return moves;
    }
    double Most() const { return reports.empty() ? -1 : *std::max_element(reports.begin(), reports.end()); }
};

} // namespace

TEST(ImageLibDecodeProgress, EveryDecoderReportsHowFarItHasCome)
{
    ImageLib::LoadJPEG2000Codec();
    const uint32_t side = 64;
    PngSpec png;
    png.width = side;
    png.height = side;
    png.colorType = PNG_COLOR_TYPE_RGB;
    png.rows = NoisySamples(side, side, 3);
    std::vector<uint8_t> indices(side * side);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i % 2);
    GifTable table { { 0, 0, 0, 255, 255, 255 } };
    const struct {
        const char* format;
        Decoder decoder;
        Bytes file;
    } cases[] = {
        { "PNG", ImageLib::DecodePNGImage, MakePNG(png) },
        { "JPEG", ImageLib::DecodeJPEGImage, MakeJPEG(side, side * 16, 3, NoisySamples(side, side * 16, 3)) },
        { "GIF", ImageLib::DecodeGIFImage,
            GifHeader("GIF89a", side, side, &table) + GifDescriptor(side, side, nullptr, false)
                + GifImageData(indices, 2) + Bytes { ';' } },
        { "TGA", ImageLib::DecodeTGAImage, MakeTGA(side, side, std::vector<uint32_t>(side * side, 0xFF102030)) },
        // Decoded in bands of kJpeg2000BandPixels: four here.
        { "JPEG 2000", ImageLib::DecodeJPEG2000Image,
            MakeJPEG2000(256, 4096, 1, std::vector<uint8_t>(256 * 4096, 90), false) },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.format);
        ProgressSeen seen;
        ImageLib::ScopedDecodeLimits limits(
            nullptr, nullptr, [&](double fraction) { seen.reports.push_back(fraction); });
        ASSERT_NE(DecodeBytes(test.decoder, test.file), nullptr);
        EXPECT_GE(seen.Moves(), 3u);
        EXPECT_GE(seen.Most(), 0.5);
        for (double report : seen.reports) {
            EXPECT_GE(report, 0.0);
            EXPECT_LE(report, 1.0);
        }
    }
    ImageLib::UnloadJPEG2000Codec();
}

TEST(ImageLibDecodeProgress, AProgressiveFileOfManyScansMovesScanByScan)
{
    // The first scan repeated to the most scans a file may have: each is a pass
    // over every block, of few bytes.
    const Bytes progressive = MakeJPEG(256, 256, 3, NoisySamples(256, 256, 3), 90, true);
    const Bytes scans = RepeatFirstJpegScan(progressive, ImageLib::kMaxJpegScans - 10);
    ProgressSeen seen;
    // Nested limits are each told, the innermost first.
    std::vector<double> outer;
    ImageLib::ScopedDecodeLimits outerLimits(nullptr, nullptr, [&](double fraction) { outer.push_back(fraction); });
    ImageLib::ScopedDecodeLimits limits(nullptr, nullptr, [&](double fraction) { seen.reports.push_back(fraction); });
    ASSERT_NE(DecodeBytes(ImageLib::DecodeJPEGImage, scans), nullptr);
    EXPECT_EQ(outer, seen.reports);
    EXPECT_GE(seen.Moves(), ImageLib::kMaxJpegScans);
    EXPECT_GT(seen.Most(), 0.95);
}
