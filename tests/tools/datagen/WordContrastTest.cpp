// The words set into pictures that a player reads, the level map's title and
// the competition plaques' numbers, read at 3 to 1 or more (they are large
// text). Measured twice: in the pictures the built data set ships, each letter
// pixel against what lies around the letters there; and on the words' looks
// alone, each letter pixel against the word's rim. The looks these pictures
// once had (cream on a white rim, salmon on a white rim) fail both measures,
// the first set into the shipped pictures where the words are.
#include "tools/datagen/PictureKit.h"
#include "tools/datagen/TextPainter.h"

#include "WrittenContrast.h"

#include "framework/graphics/ImageLib.h"
#include "support/CannotRunHere.h"
#include "support/TempFolder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using datagen::Rgba;
using datagen::WordLook;

constexpr double kLargeTextContrast = 3.0;

double Contrast(const Rgba& a, const Rgba& b)
{
    return ContrastOfLuminances(WrittenLuminance(a), WrittenLuminance(b));
}

struct Reading {
    int letters = 0; // pixels the letters cover whole
    double least = 21;
};

double PixelLuminance(uint32_t pixel)
{
    const auto linear = [](uint32_t channel) {
        const double v = static_cast<double>(channel & 0xFF) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(pixel >> 16) + 0.7152 * linear(pixel >> 8) + 0.0722 * linear(pixel);
}

// A picture as the game reads it: width x height pixels, 0xAARRGGBB.
struct Picture {
    bool found = false; // a file of the picture's name is there
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // none when there is no file or it cannot be read
};

// The pictures the built data set ships, beside the game folder.
std::filesystem::path ShippedImages()
{
    return std::filesystem::path(REEFCAST_GAME_FOLDER) / ".." / "gamedata" / "images";
}

// A picture of `images` ("menu/select_level").
Picture ShippedPicture(const std::filesystem::path& images, const std::string& name)
{
    Picture picture;
    for (const char* extension : { ".png", ".jpg" }) {
        const std::filesystem::path path = images / (name + extension);
        if (!std::filesystem::exists(path))
            continue;
        picture.found = true;
        std::unique_ptr<ImageLib::Image> image(extension == std::string(".png")
                ? ImageLib::ReadPNGImage(path.string())
                : ImageLib::ReadJPEGImage(path.string()));
        if (!image)
            return picture;
        picture.width = static_cast<int>(image->width);
        picture.height = static_cast<int>(image->height);
        picture.pixels.assign(image->bits, image->bits + static_cast<size_t>(picture.width) * picture.height);
        return picture;
    }
    return picture;
}

// Where a word was set into a picture: its letters' coverage and the picture
// place of the coverage's top left.
struct SetWord {
    datagen::TextCoverage letters;
    int x = 0, y = 0;
};

// The word of `size` as the word pictures set it, with their top left at (x, y).
SetWord WordAt(const std::u16string& word, int size, int x, int y)
{
    return { datagen::RenderText(word, datagen::TextStyle { size, true }, 10), x, y };
}

// The word centred on (cx, cy) as the plaques set their numbers.
SetWord WordCentredOn(const std::u16string& word, int size, int cx, int cy)
{
    SetWord set = WordAt(word, size, 0, 0);
    // The word picture is 4 rows taller than its letters, for its shadow.
    set.x = cx - set.letters.width / 2;
    set.y = cy - (set.letters.height + 4) / 2;
    return set;
}

// How the letters read in the picture: each pixel the letters cover whole
// against the mean of what lies around the letters within 3 pixels of it (the
// pixels no letter touches: the word's rim, or whatever else is there).
Reading MeasureInPicture(const Picture& picture, const SetWord& set)
{
    const datagen::TextCoverage& text = set.letters;
    const auto coverage = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= text.width || y >= text.height)
            return 0;
        return text.coverage[static_cast<size_t>(y) * text.width + x];
    };
    const auto luminance = [&](int x, int y) {
        return PixelLuminance(picture.pixels[static_cast<size_t>(set.y + y) * picture.width + set.x + x]);
    };
    Reading reading;
    if (set.x < 0 || set.y < 0 || set.x + text.width > picture.width || set.y + text.height > picture.height)
        return reading;
    constexpr int kAround = 3;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            if (coverage(x, y) < 255)
                continue;
            double around = 0;
            int count = 0;
            for (int dy = -kAround; dy <= kAround; ++dy)
                for (int dx = -kAround; dx <= kAround; ++dx) {
                    const int ax = x + dx, ay = y + dy;
                    if (coverage(ax, ay) > 0 || ax < -set.x || ay < -set.y || set.x + ax >= picture.width
                        || set.y + ay >= picture.height)
                        continue;
                    around += luminance(ax, ay);
                    ++count;
                }
            if (count == 0)
                continue; // inside a thick stroke: its edge pixels are measured
            ++reading.letters;
            const double letter = luminance(x, y), back = around / count;
            reading.least = std::min(reading.least, (std::max(letter, back) + 0.05) / (std::min(letter, back) + 0.05));
        }
    return reading;
}

// The word picture of a look laid over the picture at the word's place (the
// look's letters where the set word's are).
Picture WithLook(Picture picture, const SetWord& set, const std::u16string& word, const WordLook& look)
{
    const datagen::Canvas drawn = datagen::WordPicture(word, look.size, look.top, look.bottom, look.rim);
    const std::vector<uint32_t> argb = drawn.ToArgb();
    for (int y = 0; y < drawn.Height(); ++y)
        for (int x = 0; x < drawn.Width(); ++x) {
            const int px = set.x + x, py = set.y + y;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height)
                continue;
            const uint32_t over = argb[static_cast<size_t>(y) * drawn.Width() + x];
            uint32_t& under = picture.pixels[static_cast<size_t>(py) * picture.width + px];
            const uint32_t a = over >> 24;
            uint32_t out = 0xFF000000;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t o = (over >> shift) & 0xFF, u = (under >> shift) & 0xFF;
                out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
            }
            under = out;
        }
    return picture;
}

Reading Measure(const std::u16string& word, const WordLook& look)
{
    const datagen::Canvas with = datagen::WordPicture(word, look.size, look.top, look.bottom, look.rim);
    // Letters in the rim's own colour: the picture as it lies behind them.
    const datagen::Canvas without = datagen::WordPicture(word, look.size, look.rim, look.rim, look.rim);
    // The word's letters as the picture sets them: bold, a margin of 10.
    const datagen::TextCoverage text = datagen::RenderText(word, datagen::TextStyle { look.size, true }, 10);
    Reading reading;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            if (text.coverage[static_cast<size_t>(y) * text.width + x] < 255)
                continue;
            ++reading.letters;
            reading.least = std::min(reading.least, Contrast(with.PixelAt(x, y), without.PixelAt(x, y)));
        }
    return reading;
}

TEST(WordContrastTest, EveryWordReadInAPictureStandsOffItsRim)
{
    const Rgba white = datagen::kWhite;
    const struct {
        const char* what;
        std::u16string word;
        WordLook look;
        bool readable;
    } cases[] = {
        { "the map's title", u"The Reef Chart", datagen::MapTitleLook(), true },
        { "an open plaque's number", u"1", datagen::PlaqueNumberLook(false), true },
        { "a locked plaque's number", u"7", datagen::PlaqueNumberLook(true), true },
        { "another open number", u"4", datagen::PlaqueNumberLook(false), true },
        // The looks these words once had.
        { "cream title in a white rim", u"The Reef Chart", { 44, datagen::Hex(0xFFE9C2), datagen::kSand, white },
            false },
        { "salmon number in a white rim", u"1", { 64, datagen::Hex(0xFFD79A), datagen::kCoral, white }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading reading = Measure(c.word, c.look);
        EXPECT_GT(reading.letters, 50);
        EXPECT_EQ(reading.least >= kLargeTextContrast, c.readable) << "reads at " << reading.least << " to 1";
    }
}

// A generated picture laid over a backdrop of one colour, as the game shows it.
Picture OnBackdrop(const datagen::Canvas& drawn, uint32_t backdrop)
{
    Picture picture { true, drawn.Width(), drawn.Height(), drawn.ToArgb() };
    for (uint32_t& pixel : picture.pixels) {
        const uint32_t a = pixel >> 24;
        uint32_t out = 0xFF000000;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t o = (pixel >> shift) & 0xFF, u = (backdrop >> shift) & 0xFF;
            out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
        }
        pixel = out;
    }
    return picture;
}

// The win banner's letters, as their pictures are drawn, read at 4.5 to 1 or
// more against what lies around their letters, on a white backdrop and on a
// black one; they and the game's name read so against their own rims. The look
// they once had, warm letters in a white rim, fails both.
TEST(WordContrastTest, TheBannerLettersAndTheGamesNameReadAtFourAndAHalfToOne)
{
    constexpr double kContrast = 4.5;
    const WordLook oldLook { 96, datagen::Hex(0xFFE2A8), datagen::kCoral, datagen::kWhite };
    struct Case {
        std::string what;
        std::u16string word;
        datagen::Canvas picture;
        SetWord set;
        bool readable;
    };
    std::vector<Case> cases;
    const std::u16string banner = datagen::kBannerWord;
    const auto inCell = [](const std::u16string& letter, int size) {
        SetWord set = WordAt(letter, size, 0, 0);
        set.x = (datagen::kBannerCell - set.letters.width) / 2;
        return set;
    };
    for (size_t i = 0; i < banner.size(); ++i) {
        const std::u16string letter = banner.substr(i, 1);
        cases.push_back({ "banner letter " + std::to_string(i + 1), letter, datagen::BannerLetter(banner[i]),
            inCell(letter, datagen::BannerLetterLook().size), true });
    }
    // The old letter, in the banner's cell.
    datagen::Canvas oldCell(datagen::kBannerCell, 1);
    {
        const datagen::Canvas drawn = datagen::WordPicture(u"S", oldLook);
        oldCell = datagen::Canvas(datagen::kBannerCell, drawn.Height());
        oldCell.Draw(drawn, (datagen::kBannerCell - drawn.Width()) / 2, 0);
    }
    cases.push_back({ "the old S in a white rim", u"S", oldCell, inCell(u"S", oldLook.size), false });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t backdrop : { 0xFFFFFFFFu, 0xFF000000u }) {
            SCOPED_TRACE(backdrop);
            const Reading reading = MeasureInPicture(OnBackdrop(c.picture, backdrop), c.set);
            EXPECT_GT(reading.letters, 50);
            EXPECT_EQ(reading.least >= kContrast, c.readable) << "reads at " << reading.least << " to 1";
        }
    }
    const struct {
        const char* what;
        std::u16string word;
        WordLook look;
        bool readable;
    } looks[] = {
        { "the banner's look", banner, datagen::BannerLetterLook(), true },
        { "the title's look", u"Reefcast", datagen::TitleWordLook(70), true },
        { "the old look", banner, oldLook, false },
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.what);
        const Reading reading = Measure(l.word, l.look);
        EXPECT_GT(reading.letters, 50);
        EXPECT_EQ(reading.least >= kContrast, l.readable) << "reads at " << reading.least << " to 1";
    }
}

// The words in the pictures the data set ships (in `images`), where the game
// draws them: the map's title in the map and each plaque's number in its face,
// at rest, under the pointer and locked. Their old looks, set into the same
// pictures, fail. Without the data set there is nothing to measure: a failure
// where tests must run (REEFCAST_TESTS_MUST_RUN=1), a skip elsewhere; a shipped
// picture that is there and cannot be read fails wherever it runs.
void MeasureShippedPictures(const std::filesystem::path& images)
{
    const Picture map = ShippedPicture(images, "menu/select_level");
    if (!map.found)
        REEFCAST_CANNOT_RUN_HERE("no game data built in " << images.string());
    ASSERT_FALSE(map.pixels.empty()) << "the shipped menu/select_level in " << images.string() << " cannot be read";
    const Rgba white = datagen::kWhite;
    const WordLook oldTitle { 44, datagen::Hex(0xFFE9C2), datagen::kSand, white };
    const WordLook oldNumber { 64, datagen::Hex(0xFFD79A), datagen::kCoral, white };
    struct Case {
        std::string what;
        Picture picture;
        SetWord word;
    };
    std::vector<Case> cases;
    const std::u16string title = u"The Reef Chart";
    const SetWord titleWord = WordAt(title, datagen::MapTitleLook().size, datagen::kMapTitleX, datagen::kMapTitleY);
    cases.push_back({ "the map's title", map, titleWord });
    for (int number = 1; number <= 7; ++number)
        for (const char* kind : { "", "_over", "_unactive" }) {
            const std::string name = "menu/competition_" + std::to_string(number) + kind;
            const std::u16string digit(1, static_cast<char16_t>(u'0' + number));
            const SetWord word = WordCentredOn(
                digit, datagen::PlaqueNumberLook(false).size, datagen::kPlaqueDiscX, datagen::kPlaqueDiscY);
            cases.push_back({ name, ShippedPicture(images, name), word });
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.picture.pixels.empty());
        const Reading reading = MeasureInPicture(c.picture, c.word);
        EXPECT_GT(reading.letters, 50);
        EXPECT_GE(reading.least, kLargeTextContrast) << "reads at " << reading.least << " to 1";
    }
    // The old looks, generated into the shipped pictures.
    const struct {
        const char* what;
        const Case& into;
        std::u16string word;
        WordLook look;
    } planted[] = {
        { "cream title in a white rim", cases[0], title, oldTitle },
        { "salmon number in a white rim", cases[1], u"1", oldNumber },
    };
    for (const auto& p : planted) {
        SCOPED_TRACE(p.what);
        const Reading reading = MeasureInPicture(WithLook(p.into.picture, p.into.word, p.word, p.look), p.into.word);
        EXPECT_GT(reading.letters, 50);
        EXPECT_LT(reading.least, kLargeTextContrast) << "reads at " << reading.least << " to 1";
    }
}

TEST(WordContrastTest, TheShippedPicturesWordsStandOffWhatLiesAroundThem)
{
    MeasureShippedPictures(ShippedImages());
}

// The measure where the shipped pictures are missing or damaged: a skip only
// where tests need not run, a failure where they must, and a picture that
// cannot be read a failure in either.
TEST(WordContrastTest, AMissingOrUnreadableShippedPictureFailsWhereTestsMustRun)
{
    TempFolder folder;
    folder.Write("empty/readme.txt", "no pictures");
    folder.Write("damaged/menu/select_level.png", std::string("\x89PNG\r\n\x1a\n") + std::string(64, 'x'));
    const struct {
        const char* what;
        const char* images;
        bool mustRun;
        testing::TestPartResult::Type result;
    } cases[] = {
        { "no data set, where tests must run", "empty", true, testing::TestPartResult::kFatalFailure },
        { "no data set elsewhere", "empty", false, testing::TestPartResult::kSkip },
        { "a damaged picture, where tests must run", "damaged", true, testing::TestPartResult::kFatalFailure },
        { "a damaged picture elsewhere", "damaged", false, testing::TestPartResult::kFatalFailure },
    };
    const char* saved = std::getenv("REEFCAST_TESTS_MUST_RUN");
    const std::string savedValue = saved ? saved : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("REEFCAST_TESTS_MUST_RUN", c.mustRun ? "1" : "0", 1);
        testing::TestPartResultArray results;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            MeasureShippedPictures(folder / c.images);
        }
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.GetTestPartResult(0).type(), c.result) << results.GetTestPartResult(0).message();
    }
    if (saved)
        setenv("REEFCAST_TESTS_MUST_RUN", savedValue.c_str(), 1);
    else
        unsetenv("REEFCAST_TESTS_MUST_RUN");
}

} // namespace
