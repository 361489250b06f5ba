// Reading pictures by name: the extension order, the "_" alpha companions, reading
// from the pak archive, and the writers' files.
#include "ImageLibFixtures.h"

#include "framework/core/PakInterface.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "support/TempFolder.h"
#include "tools/pakwriter/PakWriter.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using ImageLib::GetImage;
using ImagePtr = std::unique_ptr<ImageLib::Image>;

// A 2 × 1 picture of one opaque colour in each format; lossless formats give it
// back exactly, JPEG nearly.
Bytes PictureFile(const std::string& extension, uint32_t colour)
{
    // The colour twice, as red, green and blue bytes: 0x102030 gives 10 20 30 10 20 30 in hex.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 2; ++i)
        for (int shift : { 16, 8, 0 })
            rgb.push_back(uint8_t(colour >> shift));
    // Callers pass colours without alpha, so the opaque alpha is added here.
    if (extension == ".tga")
        return MakeTGA(2, 1, { colour | 0xFF000000, colour | 0xFF000000 });
    if (extension == ".jpg")
        return MakeJPEG(2, 1, 3, rgb);
    if (extension == ".png") {
        PngSpec spec;
        spec.width = 2;
        spec.colorType = PNG_COLOR_TYPE_RGB;
        spec.rows = rgb;
        return MakePNG(spec);
    }
    if (extension == ".gif") {
        // Both pixels use index 0. The black second entry is there because a GIF colour table has
        // at least two.
        GifTable table { { uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0, 0, 0 } };
        return GifHeader("GIF89a", 2, 1, &table) + GifDescriptor(2, 1, nullptr, false) + GifImageData({ 0, 0 }, 2)
            + Bytes { ';' };
    }
    // What remains is JPEG 2000: the last argument asks for the .jp2 container, and .j2k gets the
    // bare codestream.
    return MakeJPEG2000(2, 1, 3, rgb, extension == ".jp2");
}

// A grey picture of the given levels, as PNG.
Bytes GreyPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& levels)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    spec.rows = levels;
    return MakePNG(spec);
}

// Takes the pixels as 0xAARRGGBB words and stores them in PNG's order, alpha last: 0x11FF0000
// becomes FF 00 00 11.
Bytes RgbaPng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t p : pixels)
        spec.rows.insert(spec.rows.end(), { uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24) });
    return MakePNG(spec);
}

// Each test gets its own fixture object, and so its own empty folder, with the JPEG 2000 codec
// loaded. Tests that switch the codec off need not restore it, because SetUp loads it again for
// the next one.
class ImageLibGetImage : public testing::Test {
protected:
    void SetUp() override { ImageLib::LoadJPEG2000Codec(); }
    void TearDown() override { ImageLib::UnloadJPEG2000Codec(); }

    // Puts a file in the test's folder, making the folders its name contains, and returns the full
    // path.
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        std::string path = temp / name;
        // Everything before the last slash is the folder; for a plain "fish.png" that is the
        // temporary folder itself.
        platform::CreateFolderPath(platform::TranslatePath(path.substr(0, path.find_last_of('/'))));
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before a test reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    // GetImage returns a plain pointer that the caller must delete; the wrapper takes it over.
    ImagePtr Get(const std::string& name, bool alpha = false) { return ImagePtr(GetImage(temp / name, alpha)); }

    TempFolder temp;
};

// The colour of the first pixel, without alpha; 0 for no picture.
uint32_t ColourOf(const ImagePtr& image)
{
    // As 0 stands for no picture, black cannot be told from a failure, and the tests that rely on
    // this use other colours.
    return image ? image->bits[0] & 0x00FFFFFF : 0;
}

// Paired by index with kExtensions. Any two differ by at least 0x18 in each channel, far more than
// NearColour forgives, so a picture from the wrong file cannot pass.
const uint32_t kColours[] = { 0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xC0D0E0, 0xE0F0F8 };
// The order in which a name without extension is expected to be tried; the first test below
// depends on it.
const char* const kExtensions[] = { ".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2" };

// Allows each channel to be off by 4, for the loss in JPEG: 0x37669D is near 0x336699, 0x386699 is
// not. The top byte is not compared, so alpha makes no difference.
bool NearColour(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 4)
            return false;
    return true;
}

} // namespace

TEST_F(ImageLibGetImage, NameWithoutExtensionTakesTheFirstReaderInOrder)
{
    // With all six present the first in the order wins; removing it lets the next one
    // win, down to the last.
    for (int i = 0; i < 6; ++i)
        Write(std::string("fish") + kExtensions[i], PictureFile(kExtensions[i], kColours[i]));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(kExtensions[i]);
        ImagePtr image = Get("fish");
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(NearColour(ColourOf(image), kColours[i])) << std::hex << ColourOf(image);
        // With the winner gone, the next round must find the file after it in the order.
        platform::DeleteFile(temp / (std::string("fish") + kExtensions[i]));
    }
    EXPECT_EQ(Get("fish"), nullptr);
}

TEST_F(ImageLibGetImage, UnreadableFileFallsThroughToTheNextExtension)
{
    // Three bytes are less than a TGA header. The file exists and comes first in the order, so
    // this checks that a failed decode, and not only a missing file, moves the search on.
    Write("fish.tga", Bytes { 1, 2, 3 });
    Write("fish.png", PictureFile(".png", 0x112233));
    EXPECT_EQ(ColourOf(Get("fish")), 0x112233u);
}

TEST_F(ImageLibGetImage, NameWithExtensionTriesOnlyThatReader)
{
    Write("fish.tga", PictureFile(".tga", 0x111111));
    Write("fish.png", PictureFile(".png", 0x222222));
    EXPECT_EQ(ColourOf(Get("fish.png")), 0x222222u);
    // The files were written with small letters, so both the choice of reader and the search for
    // the file must ignore case.
    EXPECT_EQ(ColourOf(Get("fish.PNG")), 0x222222u);
    EXPECT_EQ(ColourOf(Get("fish.TGA")), 0x111111u);
    // A given extension is final: the .tga and .png files of the same name are not tried in its
    // place. That holds for the unknown .bmp and for a bare dot as well.
    EXPECT_EQ(Get("fish.gif"), nullptr);
    EXPECT_EQ(Get("fish.bmp"), nullptr);
    EXPECT_EQ(Get("fish."), nullptr);
}

TEST_F(ImageLibGetImage, DotInAFolderNameIsNoExtension)
{
    Write("my.pictures/fish.gif", PictureFile(".gif", 0x334455));
    EXPECT_EQ(ColourOf(Get("my.pictures/fish")), 0x334455u);
    // A backslash must end the folder part too, or the name would seem to begin its extension at
    // the dot in "my.pictures".
    ImagePtr backslash(GetImage(temp.Path() + "/my.pictures\\fish", false));
    EXPECT_EQ(ColourOf(backslash), 0x334455u);
}

TEST_F(ImageLibGetImage, JPEG2000NeedsTheCodec)
{
    Write("fish.jp2", PictureFile(".jp2", 0x445566));
    EXPECT_EQ(ColourOf(Get("fish")), 0x445566u);
    // The file stays where it is; only the codec goes, so the two failures below come from that
    // alone.
    ImageLib::UnloadJPEG2000Codec();
    EXPECT_EQ(Get("fish"), nullptr);
    EXPECT_EQ(Get("fish.jp2"), nullptr);
}

TEST_F(ImageLibGetImage, AReadThatGivesNoPictureSaysWhyOfTheColourPicture)
{
    // The loader names the file with this reason: the colour picture's, not the
    // missing alpha companions' looked for after it, and a missing file only
    // when no file of the name was there.
    Write("fish.png", PictureFile(".png", 0x112233));
    Write("cut.tga", Bytes { 1, 2, 3 });
    Write("reef.jp2", PictureFile(".jp2", 0x445566));
    // `admit` is the answer the decode limit gives for every picture in the round, `codec` whether
    // JPEG 2000 can be read, and `fault` the reason expected afterwards.
    struct Case {
        const char* name;
        bool alpha, admit, codec;
        ImageLib::DecodeFault fault;
    };
    // In the rows with alpha no companion exists, yet the fault stays that of the colour picture.
    // The last row shows that a missing companion is no failure at all when the colour picture was
    // read.
    const Case cases[] = {
        { "fish", false, false, true, ImageLib::DecodeFault::Refused },
        { "fish", true, false, true, ImageLib::DecodeFault::Refused },
        { "fish.png", true, false, true, ImageLib::DecodeFault::Refused },
        { "cut", true, true, true, ImageLib::DecodeFault::Damaged },
        { "shark", true, true, true, ImageLib::DecodeFault::Missing },
        { "shark.png", false, true, true, ImageLib::DecodeFault::Missing },
        { "reef", true, true, false, ImageLib::DecodeFault::CodecOff },
        { "fish", true, true, true, ImageLib::DecodeFault::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.alpha ? " with alpha" : "") + (c.admit ? "" : ", refused"));
        // Set in every round, because the "reef" row switches the codec off and another row
        // follows it.
        if (c.codec)
            ImageLib::LoadJPEG2000Codec();
        else
            ImageLib::UnloadJPEG2000Codec();
        // Made anew each round and gone at its end, so one row's refusal does not reach the next.
        ImageLib::ScopedDecodeLimits limits([&](uint64_t, uint64_t) { return c.admit; }, nullptr);
        const ImagePtr image = Get(c.name, c.alpha);
        EXPECT_EQ(image != nullptr, c.fault == ImageLib::DecodeFault::None);
        EXPECT_EQ(ImageLib::LastDecodeFailure().fault, c.fault) << ImageLib::LastDecodeFailure().Describe();
    }
}

TEST_F(ImageLibGetImage, AlphaCompanionGivesTheAlphaOfItsBlueChannel)
{
    // The picture has alphas of its own, 0x11 to 0x44, to show that the companion's replace them:
    // the levels 100 and 200 become 0x64 and 0xC8.
    Write("images/fish.png", RgbaPng(2, 2, { 0x11FF0000, 0x2200FF00, 0x330000FF, 0x44FFFFFF }));
    Write("images/_fish.png", GreyPng(2, 2, { 0, 100, 200, 255 }));
    ImagePtr image = Get("images/fish", true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { 0x00FF0000, 0x6400FF00, 0xC80000FF, 0xFFFFFFFF }));

    // The same with the extension given, and without the alpha flag the picture's own.
    ImagePtr named = Get("images/fish.png", true);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->bits[1], 0x6400FF00u);
    ImagePtr plain = Get("images/fish");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->bits[1], 0x2200FF00u);
}

TEST_F(ImageLibGetImage, CompanionOfAnotherFormatAndTheTrailingUnderscoreForm)
{
    // The companion is looked up by name like any picture: any format will do.
    Write("a/fish.png", RgbaPng(1, 1, { 0xFF123456 }));
    // The companion's own alpha is 0xFF and its blue 0xAA. A result of 0xAA shows that blue is
    // what counts.
    Write("a/_fish.tga", MakeTGA(1, 1, { 0xFF0000AA }));
    EXPECT_EQ(Get("a/fish", true)->bits[0], 0xAA123456u);

    // Without "_fish", "fish_" is tried.
    Write("b/fish.png", RgbaPng(2, 1, { 0xFF123456, 0xFF123456 }));
    // PictureFile makes pictures of 2 × 1, so the colour picture has that size too; a companion of
    // another size would not be applied.
    Write("b/fish_.gif", PictureFile(".gif", 0x000077));
    EXPECT_EQ(Get("b/fish", true)->bits[0], 0x77123456u);
}

TEST_F(ImageLibGetImage, CompanionOfAnotherSizeLeavesTheColourPictureAlone)
{
    // The alphas 0x80 and 0x90 must survive: a companion that does not fit is dropped whole, not
    // stretched or applied to the first pixel.
    Write("fish.png", RgbaPng(2, 1, { 0x80102030, 0x90405060 }));
    Write("_fish.png", GreyPng(1, 1, { 7 }));
    ImagePtr image = Get("fish", true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { 0x80102030, 0x90405060 }));
}

TEST_F(ImageLibGetImage, CompanionAloneGivesOneColourWithItsAlpha)
{
    Write("images/_fish.png", GreyPng(3, 1, { 0, 128, 255 }));
    // With no colour picture, every pixel takes one colour, white unless the caller names another,
    // and the companion's level as its alpha: 128 gives 0x80.
    ImagePtr white = Get("images/fish", true);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(PixelsOf(*white), (std::vector<uint32_t> { 0x00FFFFFF, 0x80FFFFFF, 0xFFFFFFFF }));

    ImagePtr tinted(GetImage(temp / "images/fish", true, 0x123456));
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(PixelsOf(*tinted), (std::vector<uint32_t> { 0x00123456, 0x80123456, 0xFF123456 }));

    // Without the alpha flag a lone companion is not enough, and a name with neither file gives
    // nothing even with it.
    EXPECT_EQ(Get("images/fish", false), nullptr);
    EXPECT_EQ(Get("images/shark", true), nullptr);
}

TEST_F(ImageLibGetImage, PicturesAndCompanionsComeFromThePakArchive)
{
    // The archive and the pictures are opened by relative names, so the test moves into its
    // folder. It goes back at the end, since the current folder belongs to the whole process and
    // later tests share it.
    std::string saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(temp.Path()));
    {
        std::vector<PakWriterEntry> entries = {
            { "images/fish.png", RgbaPng(2, 1, { 0xFF010203, 0xFF040506 }), 0 },
            { "images/_fish.gif", PictureFile(".gif", 0x000033), 0 },
        };
        Bytes archive;
        std::string error;
        ASSERT_TRUE(BuildPakArchive(entries, archive, error)) << error;
        // Only the archive is written to disk. The pictures exist nowhere as files of their own,
        // so a picture found must have come from the pak.
        Write("main.pak", archive);
        PakInterface pak;
        // Creating the object is enough to make it the archive that picture reads look in; nothing
        // is handed to GetImage.
        ASSERT_EQ(FindPakInterface(), &pak);
        ASSERT_TRUE(pak.LoadPakFile("main.pak"));

        // The entries are stored with forward slashes and small letters, so the backslash here and
        // the capitals below check that names are matched regardless of both. The companion's
        // blue, 0x33, becomes the alpha.
        ImagePtr image(GetImage("images\\fish", true));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t> { 0x33010203, 0x33040506 }));
        ImagePtr upper(GetImage("IMAGES/FISH.PNG", false));
        ASSERT_NE(upper, nullptr);
        EXPECT_EQ(upper->bits[1], 0xFF040506u);
    }
    platform::SetCurrentFolder(saved);
}

TEST_F(ImageLibGetImage, WrittenFilesReadBackAndFoldersAreMade)
{
    ImageLib::Image image;
    ASSERT_TRUE(image.Allocate(16, 16));
    // One colour throughout, with alphas of 0x80, 0x81 and 0x82 in turn. PNG must return them
    // exactly; JPEG has no alpha, so its pixels come back opaque, and the even colour keeps its
    // loss small.
    for (int i = 0; i < 256; ++i)
        image.bits[i] = 0x80336699u + static_cast<uint32_t>(i % 3) * 0x01000000u;

    // The _screenshots folder does not exist yet, nor does _dump below: the writers have to make
    // them.
    std::string png = temp / "_screenshots/image1.png";
    ASSERT_TRUE(ImageLib::WritePNGImage(png, image));
    ImagePtr readPng(ImageLib::ReadPNGImage(png));
    ASSERT_NE(readPng, nullptr);
    EXPECT_EQ(PixelsOf(*readPng), PixelsOf(image));

    std::string jpg = temp / "_dump/thumb0001.jpg";
    ASSERT_TRUE(ImageLib::WriteJPEGImage(jpg, image));
    ImagePtr readJpg(ImageLib::ReadJPEGImage(jpg));
    ASSERT_NE(readJpg, nullptr);
    for (uint32_t pixel : PixelsOf(*readJpg)) {
        EXPECT_EQ(pixel >> 24, 0xFFu);
        EXPECT_TRUE(NearColour(pixel, 0x336699)) << std::hex << pixel;
    }
}

TEST_F(ImageLibGetImage, FailedWriteKeepsTheOlderFile)
{
    std::string png = Write("cache.png", PictureFile(".png", 0x010101));
    Bytes before;
    ASSERT_TRUE(platform::ReadFileWithin(platform::files::kPicture, png, before));
    ImageLib::Image empty;
    // The picture has no pixels, so both writers must refuse it, and the bytes read before and
    // after show that neither touched the file.
    EXPECT_FALSE(ImageLib::WritePNGImage(png, empty));
    EXPECT_FALSE(ImageLib::WriteJPEGImage(png, empty));
    Bytes after;
    ASSERT_TRUE(platform::ReadFileWithin(platform::files::kPicture, png, after));
    EXPECT_EQ(after, before);

    // A folder that cannot be made: a file stands in its place.
    ImageLib::Image one;
    // A picture that can be written, so that the path is the only reason left to fail.
    ASSERT_TRUE(one.Allocate(1, 1));
    EXPECT_FALSE(ImageLib::WritePNGImage(temp / "cache.png/x.png", one));
    EXPECT_FALSE(ImageLib::WriteJPEGImage(temp / "cache.png/x.jpg", one));
}

TEST(ImageLibReaders, MissingFilesGiveNoPicture)
{
    TempFolder temp;
    // Called directly, the readers take the name as it is. None may give a picture or crash when
    // the file is not there.
    for (auto read : { ImageLib::ReadTGAImage, ImageLib::ReadJPEGImage, ImageLib::ReadPNGImage, ImageLib::ReadGIFImage,
             ImageLib::ReadJPEG2000Image })
        EXPECT_EQ(read(temp / "none"), nullptr);
}
