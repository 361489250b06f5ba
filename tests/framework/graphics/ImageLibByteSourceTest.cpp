// The picture decoders' byte source over a file of the pak layer: a file on disk
// that another process appends to while a decoder reads it gives no byte past the
// row's bound, by reads or by seeks, and its size is read as it is.
#include "framework/graphics/ImageLibByteSource.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/FileOpener.h"
#include "support/GrowingFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr platform::FileRow kByteSourceRow { "small pictures", "the small picture", 64 * 1024, "" };

TEST(PakByteSource, AFileThatGrowsWhileItIsReadGivesNothingPastTheBound)
{
    TempFolder temp;
    const std::string path = temp.Write("growing.tga", std::string(2000, 'p'));
    PakFileHandle* handle = PakFileOpen(path, "rb", kByteSourceRow);
    ASSERT_NE(handle, nullptr);
    ImageLib::PakByteSource source(handle);
    const uint64_t before = platform::OpenerBytesRead();
    uint64_t taken = 0;
    {
        testsupport::GrowingFile growing(path, std::string(10000, 'p'), 4 << 20);
        char piece[5000];
        for (size_t got; (got = source.Read(piece, sizeof piece)) > 0;)
            taken += got;
        EXPECT_LT(growing.Added(), uint64_t { 4 << 20 });
    }
    EXPECT_LE(taken, kByteSourceRow.bound);
    EXPECT_LE(platform::OpenerBytesRead() - before, kByteSourceRow.bound + 1);
    EXPECT_EQ(PakFileFault(handle), platform::OpenFault::kTooLarge);
    // A seek past the bound (a decoder skipping a segment) reads nothing there.
    EXPECT_GT(source.Size(), kByteSourceRow.bound);
    EXPECT_TRUE(source.Seek(kByteSourceRow.bound + 100));
    char byte;
    EXPECT_EQ(source.Read(&byte, 1), 0u);
    PakFileClose(handle);
}

TEST(PakByteSource, AFileWithinTheBoundReadsWhole)
{
    TempFolder temp;
    const std::string path = temp.Write("whole.tga", std::string(kByteSourceRow.bound, 'w'));
    PakFileHandle* handle = PakFileOpen(path, "rb", kByteSourceRow);
    ASSERT_NE(handle, nullptr);
    ImageLib::PakByteSource source(handle);
    EXPECT_EQ(source.Size(), kByteSourceRow.bound);
    std::string bytes(kByteSourceRow.bound + 10, '\0');
    EXPECT_EQ(source.Read(bytes.data(), bytes.size()), kByteSourceRow.bound);
    EXPECT_EQ(PakFileFault(handle), platform::OpenFault::kNone);
    EXPECT_TRUE(source.Seek(100));
    EXPECT_EQ(source.Read(bytes.data(), 10), 10u);
    PakFileClose(handle);
}

} // namespace
