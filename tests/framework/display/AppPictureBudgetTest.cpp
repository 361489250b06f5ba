// The application's budget of pictures read from files and of the copies it
// makes: a load costs the same however many pictures are held, copies count and
// are refused past it as pictures are, freed images keep the total true, two
// threads loading at once never pass it, and a font's layer pictures count in it,
// a layer past it failing the font as an unreadable picture does. Every other
// image counts what its buffers hold; a font's scaled layers and their copies are
// admitted like pictures, and one refused is named once on standard error. A picture
// counts what it keeps once shown (Cost below): the test of what its buffers
// really hold is in ImageKeptBytesTest.cpp.
#include "DisplayFixture.h"

#include "framework/graphics/FontData.h"
#include "framework/graphics/ImageFont.h"
#include "framework/platform/Refusals.h"
#include "tests/framework/graphics/ImageLibFixtures.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class AppPictureBudgetTest : public DisplayTest {
protected:
    // Starts the application with every picture read as `side` × `side` pixels
    // (`side` × `side` × 4 bytes), without touching a file.
    void StartWithPictures(int side)
    {
        app = MakeApp();
        app->width = 16, app->height = 8, app->colorDepth = 32, app->windowed = true;
        app->StartUp();
        app->pictureReader = [side](const std::string&, std::vector<uint32_t>& pixels, int& width, int& height) {
            width = height = side;
            pixels.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0xFF112233);
            return true;
        };
    }

    std::unique_ptr<DDImage> Load(const std::string& path)
    {
        return std::unique_ptr<DDImage>(app->LoadDisplayImage(path, false));
    }

    // What a picture of side × side pixels is admitted for on this 32-bit display.
    uint64_t Cost(int side) const { return app->PictureCost(side, side); }
};

} // namespace

TEST_F(AppPictureBudgetTest, ALoadLooksAtNoOtherPictureHoweverManyAreHeld)
{
    // Three thousand small pictures held; the next one past the budget is
    // refused naming it and the five largest held. A load that walked the live
    // images would look at all of them, each time.
    StartWithPictures(2);
    constexpr int kPictures = 3000;
    app->pictureBudgetBytes = kPictures * Cost(2);
    std::vector<std::unique_ptr<DDImage>> held;
    for (int i = 0; i < kPictures; ++i) {
        held.push_back(Load("p" + std::to_string(i) + ".png"));
        ASSERT_NE(held.back(), nullptr) << i;
    }
    EXPECT_EQ(app->pictureBudget.Held(), kPictures * Cost(2));
    EXPECT_EQ(app->pictureBudget.picturesLookedAt, 0u);

    EXPECT_EQ(Load("past.png"), nullptr);
    const std::string refusal = app->PictureRefusal("past.png");
    EXPECT_EQ(refusal.find("The game's pictures need more memory than the 1 MB it allows: past.png (2 x 2, 1 MB)"), 0u)
        << refusal;
    EXPECT_NE(refusal.find(", the largest being p"), std::string::npos) << refusal;
    EXPECT_EQ(app->pictureBudget.picturesLookedAt, 5u) << "the refusal names the five largest, looking at no more";
    EXPECT_EQ(app->PictureRefusal("p1.png"), "");

    // Freed pictures make room, one picture's worth each.
    held.erase(held.begin(), held.begin() + 10);
    EXPECT_EQ(app->pictureBudget.Held(), (kPictures - 10) * Cost(2));
    EXPECT_NE(Load("past.png"), nullptr);
    held.clear();
    EXPECT_EQ(app->pictureBudget.Held(), 0u);
}

TEST_F(AppPictureBudgetTest, CopiesCountLikePicturesReadFromFiles)
{
    // A copy of a region and a duplicate hold their own pixels: each counts at its
    // size until it is freed. An image sized in memory for drawing counts what its
    // buffers hold.
    StartWithPictures(10);
    std::unique_ptr<DDImage> picture = Load("a.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(app->pictureBudget.Held(), Cost(10));
    {
        std::unique_ptr<DDImage> copy(app->CopyImageRegion(Rect(0, 0, 5, 5), picture.get()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(app->pictureBudget.Held(), Cost(10) + Cost(5));
        std::unique_ptr<DDImage> duplicate(app->DuplicateImage(picture.get()));
        ASSERT_NE(duplicate, nullptr);
        EXPECT_EQ(app->pictureBudget.Held(), Cost(10) + Cost(5) + Cost(10));
        EXPECT_EQ(app->pictureBudget.Pictures(), 3u);
        MemoryImage made(app.get());
        made.SetSize(30, 30);
        made.GetPixels();
        EXPECT_EQ(app->pictureBudget.Held(), 2 * Cost(10) + Cost(5) + made.kept.Bytes());
    }
    EXPECT_EQ(app->pictureBudget.Held(), Cost(10));
    picture.reset();
    EXPECT_EQ(app->pictureBudget.Held(), 0u);
    EXPECT_EQ(app->pictureBudget.Pictures(), 0u);
}

TEST_F(AppPictureBudgetTest, ACopyPastTheBudgetIsRefusedAsAPictureIs)
{
    // Room for two pictures of 10 x 10: the picture and one duplicate fit, the
    // next duplicate is refused with the budget's message naming what it copies,
    // and a region that still fits is made. Copies made in a row (a level's
    // blurred backdrops) stop at the budget instead of growing without end.
    StartWithPictures(10);
    app->pictureBudgetBytes = 2 * Cost(10);
    std::unique_ptr<DDImage> picture = Load("images/reef.png");
    ASSERT_NE(picture, nullptr);
    std::unique_ptr<DDImage> first(app->DuplicateImage(picture.get()));
    ASSERT_NE(first, nullptr);
    std::unique_ptr<DDImage> second(app->DuplicateImage(picture.get()));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(app->pictureBudget.Held(), 2 * Cost(10));
    const std::string refusal = app->PictureRefusal(VelaAppBase::CopyName(picture.get()));
    EXPECT_EQ(refusal.find("The game's pictures need more memory than the 1 MB it allows: a copy of images/reef.png "
                           "(10 x 10, 1 MB)"),
        0u)
        << refusal;
    EXPECT_EQ(std::unique_ptr<DDImage>(app->CopyImageRegion(Rect(2, 2, 0, 7), picture.get()))->GetWidth(), 0);
    first.reset();
    EXPECT_NE(std::unique_ptr<DDImage>(app->DuplicateImage(picture.get())), nullptr);
}

TEST_F(AppPictureBudgetTest, TwoThreadsLoadingAtOnceNeverPassTheBudget)
{
    // Room for exactly ten pictures; two threads try ten each. The check and the
    // picture's place in the budget are one step under the display lock, so ten
    // loads succeed whatever the threads' timing.
    StartWithPictures(10);
    app->pictureBudgetBytes = 10 * Cost(10);
    std::vector<std::unique_ptr<DDImage>> loaded[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([this, t, &loaded] {
            for (int i = 0; i < 10; ++i)
                if (DDImage* image = app->LoadDisplayImage("t" + std::to_string(t) + "_" + std::to_string(i), false))
                    loaded[t].emplace_back(image);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loaded[0].size() + loaded[1].size(), 10u);
    EXPECT_EQ(app->pictureBudget.Held(), 10 * Cost(10));
}

TEST_F(AppPictureBudgetTest, FontLayerPicturesCountAndOnePastTheBudgetFailsTheFont)
{
    // Layers of 10 x 10 pictures against room for two and a half: the
    // third layer's picture is refused, the font fails as with a picture that
    // cannot be read, and its box names that picture and the budget.
    StartWithPictures(10);
    app->pictureBudgetBytes = Cost(10) * 5 / 2;
    std::ofstream(folder / "font.txt") << "SetDefaultPointSize 10; CreateLayer A; LayerSetImage A 'a.png';\n"
                                          "CreateLayer B; LayerSetImage B 'b.png';\n"
                                          "CreateLayer C; LayerSetImage C 'c.png';\n"
                                          "CreateLayer D; LayerSetImage D 'd.png';\n";
    Boxes().Clear();
    auto* data = new FontData();
    data->AddReference();
    data->Load(folder / "font.txt", app.get());
    EXPECT_FALSE(data->loaded);
    EXPECT_EQ(data->imageMap.size(), 2u);
    EXPECT_EQ(app->pictureBudget.Held(), 2 * Cost(10));
    ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
    const std::string box = WideToNarrow(Boxes().ShownBoxes()[0].text);
    EXPECT_NE(box.find("The game's pictures need more memory than the 1 MB it allows: " + folder / "c.png"),
        std::string::npos)
        << box;
    EXPECT_NE(box.find("on Line 3"), std::string::npos) << box;
    EXPECT_EQ(app->PictureRefusal(folder / "c.png").empty(), false);

    // The font's pictures go with it.
    data->ReleaseReference();
    EXPECT_EQ(app->pictureBudget.Held(), 0u);

    // A layer picture that cannot be read keeps its own message.
    app->pictureReader = nullptr;
    Boxes().Clear();
    std::ofstream(folder / "missing.txt") << "CreateLayer A; LayerSetImage A 'nowhere.png';\n";
    data = new FontData();
    data->AddReference();
    data->Load(folder / "missing.txt", app.get());
    EXPECT_FALSE(data->loaded);
    ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
    EXPECT_NE(WideToNarrow(Boxes().ShownBoxes()[0].text).find("Failed to Load Image on Line 1"), std::string::npos);
    data->ReleaseReference();
}

TEST_F(AppPictureBudgetTest, ImagesMadeInMemoryCountWhatTheirBuffersHold)
{
    // Images no file or admission brought in (a drawing surface, a copy made by
    // the copy constructor) count in the budget what their buffers hold, from
    // the buffer's making to its freeing, and a full budget refuses the next
    // picture because of them.
    StartWithPictures(10);
    const uint64_t atStart = app->pictureBudget.Held();
    auto surface = std::make_unique<MemoryImage>(app.get());
    std::unique_ptr<MemoryImage> copy;
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        { "pixels made",
            [&] {
                surface->SetSize(40, 30);
                surface->GetPixels();
            } },
        { "run map", [&] { surface->GetAlphaRuns(); } },
        { "copied", [&] { copy = std::make_unique<MemoryImage>(*surface); } },
        { "copy's run map dropped", [&] { copy->DiscardAllCaches(); } },
        { "surface freed", [&] { surface.reset(); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        const uint64_t kept = (surface ? surface->kept.Bytes() : 0) + (copy ? copy->kept.Bytes() : 0);
        EXPECT_GT(kept, 0u);
        EXPECT_EQ(app->pictureBudget.Held() - atStart, kept);
    }
    app->pictureBudgetBytes = app->pictureBudget.Held() + Cost(10) - 1;
    EXPECT_EQ(Load("a.png"), nullptr);
    copy.reset();
    EXPECT_EQ(app->pictureBudget.Held(), atStart);
    EXPECT_NE(Load("a.png"), nullptr);
}

TEST_F(AppPictureBudgetTest, AFontsScaledLayersAndCopiesAreAdmittedAndARefusalIsNamedOnce)
{
    // A layer of 10-point glyphs asked at 20 points is packed into a picture of
    // its own, 20 x 20 here, admitted for all it keeps once shown; a clone of
    // the font copies it and the copy is admitted the same way. With no room
    // for the layer the font draws from the layer's own picture, and the
    // refusal is named on standard error once, however many fonts ask.
    StartWithPictures(10);
    std::ofstream(folder / "font.txt") << "SetDefaultPointSize 10; CreateLayer A; LayerSetImage A 'a.png';\n"
                                          "LayerSetImageMap A (\"A\") ((0, 0, 10, 10));\n"
                                          "LayerSetCharWidths A (\"A\") (10); LayerSetPointSize A 10;\n";
    const std::string descriptor = folder / "font.txt";
    {
        auto font = std::make_unique<ImageFont>(app.get(), descriptor);
        ASSERT_TRUE(font->fontData->loaded);
        const uint64_t before = app->pictureBudget.Held();
        font->SetPointSize(20);
        font->EnsureLayersPrepared();
        ASSERT_EQ(font->activeLayers.size(), 1u);
        EXPECT_TRUE(font->activeLayers.front().ownsImage);
        EXPECT_EQ(app->pictureBudget.Held() - before, app->PictureCost(20, 20));
        std::unique_ptr<Font> clone(font->Clone());
        EXPECT_EQ(app->pictureBudget.Held() - before, 2 * app->PictureCost(20, 20));
        clone.reset();
        font.reset();
        EXPECT_EQ(app->pictureBudget.Held(), before - Cost(10));
    }

    std::vector<std::unique_ptr<ImageFont>> fonts;
    fonts.push_back(std::make_unique<ImageFont>(app.get(), descriptor));
    app->pictureBudgetBytes = app->pictureBudget.Held() + app->PictureCost(20, 20) - 1;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        fonts.push_back(std::make_unique<ImageFont>(*fonts.front()));
        fonts.back()->SetPointSize(20);
        fonts.back()->EnsureLayersPrepared();
        ASSERT_EQ(fonts.back()->activeLayers.size(), 1u);
        const ActiveFontLayer& active = fonts.back()->activeLayers.front();
        EXPECT_EQ(active.image, active.baseLayer->image) << i;
        EXPECT_FALSE(active.ownsImage) << i;
    }
    const std::string named = testing::internal::GetCapturedStderr();
    EXPECT_EQ(named,
        "reefcast: a layer of " + descriptor + " at 20 points: 20 x 20 needs "
            + std::to_string((Cost(20) + 1048575) >> 20) + " MB, the picture budget has 0 MB left\n");
}

TEST_F(AppPictureBudgetTest, APictureFileNoReaderTakesIsNamedOnStandardErrorWithItsReadersReason)
{
    // The readers themselves, on files that are there: each refusal is one line on
    // standard error with the reader's own reason, said once however often the
    // picture is asked for.
    StartWithPictures(2);
    app->pictureReader = nullptr;
    PngSpec widePng; // past the side bound, which libpng checks itself
    widePng.width = 40000;
    widePng.rows.assign(widePng.width, 0);
    std::vector<uint8_t> damagedPng = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    damagedPng.resize(64, 'x');
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        const char* reason; // the line's start after the file's name
    } cases[] = {
        { "damaged.png", damagedPng,
            "cannot be read as a picture: the file is damaged or is not a picture its reader takes (" },
        { "wide.png", MakePNG(widePng),
            "cannot be read as a picture: larger than the 32767 x 32767 a side and 16 million pixels in all a picture "
            "may have (" },
        { "huge.j2k", MakeEmptyJPEG2000(40000, 1, 64, 0),
            "cannot be read as a picture: 40000 x 40000 pixels, more than the 32767 x 32767 a side and 16 million "
            "pixels in all a picture may have\n" },
        // Refused for what its decoder would need: the reader's figures follow.
        { "costly.j2k", MakeEmptyJPEG2000(4096, 1, 4, 6),
            "cannot be read as a picture: decoding it would take more than a picture may (its decoder would need 493 "
            "MB, more than 256 MB: 425 MB for the code blocks)\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        platform::RefusalCapture toStandardError(nullptr); // the files named before forgotten
        testing::internal::CaptureStderr();
        EXPECT_EQ(Load(path), nullptr);
        EXPECT_EQ(Load(path), nullptr);
        const std::string printed = testing::internal::GetCapturedStderr();
        const std::string start = "reefcast: " + path + ": " + c.reason;
        EXPECT_EQ(printed.substr(0, start.size()), start) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
    EXPECT_EQ(app->pictureBudget.Held(), 0u);
}
