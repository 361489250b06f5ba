// Loading resource groups as the loading thread does it, one record per step:
// images with their alpha merges and display options, sounds, and descriptor,
// image-and-widths, system and referenced fonts, from disk and from the pak
// archive; errors that stop a group; unloading and the getters.
#include "ResourceTestSupport.h"

#include "framework/graphics/SysFont.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace restest;

// Grid alpha: a different value for every pixel of a 4 × 2 cel.
uint32_t GridPixel(int x, int y)
{
    // Only the blue byte varies, because the merge reads alpha from there. Values run from 10 at
    // (0, 0) to 10 + 3 + 4 = 17 at (3, 1), so they fit one byte, and a swapped row or column shows
    // up as a wrong alpha.
    return 0xFF000000 | uint32_t(10 + x + 4 * y);
}

// Each SetDefaults holds until the next one, so the order of records matters. The path prefix also
// applies to alphaimage and alphagrid, while a font's image attribute is written with its full
// path. "sounds" has no trailing slash, and the separator is added when the prefix is applied.
// COPY names FONT_TITLE by its full prefixed id and stands after it, since a reference is looked
// up among the fonts loaded by then.
const char kMenuManifest[] = R"(<?xml version="1.0"?>
<ResourceManifest>
  <Resources id="Menu">
    <SetDefaults path="images/" idprefix="IMAGE_"/>
    <Image id="FISH" path="fish.png" cols="2" anim="loop" framedelay="3" nopal="" a8r8g8b8=""/>
    <Image id="SHEET" path="sheet.png" cols="2" rows="1" alphagrid="sheet_grid.png"/>
    <Image id="TINTED" path="tinted.png" alphaimage="tinted_alpha.png"/>
    <Image id="GLOW" path="glow.png" alphacolor="FF0000" nopal=""/>
    <Image id="SCRATCH" path="!program"/>
    <SetDefaults path="sounds" idprefix="SOUND_"/>
    <Sound id="POP" path="pop" volume="0.5" pan="300"/>
    <SetDefaults path="fonts" idprefix="FONT_"/>
    <Font id="TITLE" path="title.txt" tags="Glow, big"/>
    <Font id="SMALL" path="small_widths.txt" image="fonts/small.png"/>
    <Font id="HUD" path="!sys:Arial Unicode MS" size="12" shadow=""/>
    <Font id="COPY" path="!ref:FONT_TITLE"/>
  </Resources>
</ResourceManifest>
)";

// The 20 × 10 picture holds two 10 × 10 glyphs, but the declared widths are 11 and 12. A text
// measurement therefore tells declared widths apart from rectangle widths. The picture is named
// relative to the descriptor's own folder, fonts/.
const char kTitleDescriptor[] = "SetDefaultPointSize 16;\n"
                                "CreateLayer Main;\n"
                                "LayerSetImage Main 'glyphs.png';\n"
                                "LayerSetImageMap Main (\"A\", \"B\") ((0, 0, 10, 10), (10, 0, 10, 10));\n"
                                "LayerSetCharWidths Main (\"A\", \"B\", \" \") (11, 12, 4);\n"
                                "LayerSetAscent Main 8;\n";

// Where the group's pictures live: on disk, or only inside "main.pak". The font
// descriptor and widths files are text the fonts read from disk in both cases.
class GroupLoading : public WorkingFolderTest, public ::testing::WithParamInterface<bool> {
protected:
    // Prepares the same pictures and manifest for both parameter values, so the test bodies need
    // not know where the bytes come from.
    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        // The names are the full paths after the manifest's prefixes are applied. The sheet is 8 ×
        // 2 with two columns, so one cel is 4 × 2, the size of its grid picture. No
        // images/glow.png is made: only the underscore-prefixed mask exists, which is what the
        // GLOW record is meant to find.
        const std::vector<std::pair<std::string, Bytes>> packable = {
            { "data/menu.xml", Text(kMenuManifest) },
            { "images/fish.png", SolidPng(4, 2, 0x80102030) },
            { "images/sheet.png", SolidPng(8, 2, 0xFF445566) },
            { "images/sheet_grid.png", Png(4, 2, GridPixel) },
            { "images/tinted.png", SolidPng(2, 2, 0xFF0000FF) },
            { "images/tinted_alpha.png", Png(2, 2, [](int x, int y) { return 0xFF000000 | uint32_t(x + 2 * y); }) },
            { "images/_glow.png", Png(3, 1, [](int x, int) { return 0xFF000000 | uint32_t(x * 100); }) },
            { "fonts/glyphs.png", SolidPng(20, 10, 0xFFFFFFFF) },
            { "fonts/small.png", SolidPng(22, 8, 0xFFFFFFFF) },
        };
        // In the archive run the manifest and pictures are never written as loose files, so a load
        // that bypasses the archive fails instead of quietly reading from disk.
        if (GetParam()) {
            std::vector<PakWriterEntry> entries;
            for (const auto& [name, bytes] : packable)
                entries.push_back({ name, bytes, 0 });
            WriteArchive("main.pak", entries);
            pak = std::make_unique<PakInterface>();
            // A fatal failure here leaves SetUp at once, and GoogleTest then skips the test body,
            // so no test runs against a half-prepared folder.
            ASSERT_TRUE(pak->LoadPakFile("main.pak"));
        } else {
            for (const auto& [name, bytes] : packable)
                WriteFile(name, bytes);
        }
        WriteFile("fonts/title.txt", kTitleDescriptor);
        WriteFile("fonts/small_widths.txt", "5 8\nA 10\nB 12\n");
    }
    void TearDown() override
    {
        // The archive object goes before the base fixture's own cleanup, so it does not outlive
        // the working folder that main.pak was written to.
        pak.reset();
        WorkingFolderTest::TearDown();
    }

    // Null in the disk run. It is never handed to the manager or the services; creating it and
    // loading main.pak is all a test does to make the archive's files readable.
    std::unique_ptr<PakInterface> pak;
    // The managers are locals of the test bodies and keep a pointer to this object, so as a
    // fixture member it outlives them.
    FakeServices services;
};

TEST_P(GroupLoading, AGroupLoadsOneRecordPerStep)
{
    ProbeManager manager(&services);
    ASSERT_TRUE(manager.ParseManifestFile("data/menu.xml")) << manager.GetErrorText();
    // Four images, one sound and four fonts make 9. SCRATCH is the tenth record, but it has
    // nothing to load.
    const int total = manager.CountGroupResources("Menu");
    EXPECT_EQ(total, 9) << "the program-made image is not counted";

    // The loading thread's loop, on a thread of its own; the test's thread leaves the
    // manager alone until it ends.
    int steps = 0;
    // The lambda captures the manager and the plain int counter by reference. Neither needs a lock
    // here, because this thread touches them only between the start of the loader and the join.
    std::thread loader([&] {
        manager.BeginLoadingGroup("Menu");
        while (manager.LoadNextResource())
            ++steps;
    });
    // The join makes the loader's writes visible to this thread. It must also come before the next
    // ASSERT: a fatal assertion returns from the function, and destroying a thread that is still
    // joinable ends the process.
    loader.join();
    // LoadNextResource answers false both at the end of a group and on an error, so the loop's end
    // alone proves nothing. The error flag tells the two apart.
    ASSERT_FALSE(manager.HadError()) << manager.GetErrorText();
    EXPECT_EQ(steps, total);
    EXPECT_FALSE(manager.LoadNextResource());
    EXPECT_FALSE(manager.IsGroupLoaded("Menu")) << "only LoadGroup records the group";

    // A cel-animated picture with its options.
    auto* fish = static_cast<MemoryImage*>(manager.GetImage("IMAGE_FISH").GetImage());
    // A static_cast of a null pointer stays null, so this check catches a picture that failed to
    // load before its fields are read.
    ASSERT_NE(fish, nullptr);
    EXPECT_EQ(fish->GetWidth(), 4);
    EXPECT_EQ(fish->celColumns, 2);
    // Width 4 divided by 2 columns gives 2 pixels per cel.
    EXPECT_EQ(fish->GetCelWidth(), 2);
    ASSERT_NE(fish->animation, nullptr);
    EXPECT_EQ(fish->animation->type, AnimationType::Loop);
    EXPECT_EQ(fish->animation->defaultDelay, 3);
    // The a8r8g8b8 attribute turns into this one flag. Comparing for equality also shows that no
    // other texture flag was set.
    EXPECT_EQ(fish->textureFlags, TEXFLAG_NO_R5G6B5);
    // The picture is filled with alpha 0x80, so it counts as having alpha without any merge.
    EXPECT_TRUE(fish->hasAlpha);

    // Every cel of the sheet takes the grid picture's blue bytes as alpha.
    auto* sheet = static_cast<MemoryImage*>(manager.GetImage("IMAGE_SHEET").GetImage());
    ASSERT_NE(sheet, nullptr);
    const uint32_t* sheetPixels = sheet->GetPixels();
    // x % 4 maps both cels to the same grid column. At x = 5, y = 1 the grid gives 10 + 1 + 4 =
    // 15, so the pixel becomes 0x0F445566, the same as at x = 1.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(sheetPixels[y * 8 + x], (GridPixel(x % 4, y) & 0xFF) << 24 | 0x445566) << x << "," << y;

    auto* tinted = static_cast<MemoryImage*>(manager.GetImage("IMAGE_TINTED").GetImage());
    ASSERT_NE(tinted, nullptr);
    const uint32_t* tintedPixels = tinted->GetPixels();
    // The mask's blue byte is x + 2 * y, which equals the row-major index in a picture 2 pixels
    // wide. Pixel 3 at (1, 1) therefore becomes 0x030000FF, replacing the picture's own alpha of
    // 0xFF.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(tintedPixels[i], i << 24 | 0x0000FF);

    // A picture that exists only as an alpha mask takes the record's colour.
    auto* glow = static_cast<MemoryImage*>(manager.GetImage("IMAGE_GLOW").GetImage());
    ASSERT_NE(glow, nullptr);
    const uint32_t* glowPixels = glow->GetPixels();
    // The mask's blue bytes 0, 100 and 200 are 0x00, 0x64 and 0xC8. They become the alpha, and
    // alphacolor FF0000 supplies the same red for every pixel.
    EXPECT_EQ(std::vector<uint32_t>(glowPixels, glowPixels + 3),
        (std::vector<uint32_t> { 0x00FF0000, 0x64FF0000, 0xC8FF0000 }));

    // Loading passes over a "!program" record, so its handle stays empty without causing an error.
    EXPECT_EQ(manager.GetImage("IMAGE_SCRATCH").GetImage(), nullptr);

    const int pop = manager.GetSound("SOUND_POP");
    // The id is used as a key into the fake's tables below. A sound that did not load answers -1,
    // so the test must stop here in that case.
    ASSERT_GE(pop, 0);
    EXPECT_EQ(services.sounds.loaded[pop], "sounds/pop");
    EXPECT_EQ(services.sounds.baseVolumes[pop], 0.5);
    EXPECT_EQ(services.sounds.basePans[pop], 300);

    // The dynamic casts in this part check which kind of font each record produced: a descriptor
    // and a widths file both give an ImageFont, a "!sys:" path gives a SysFont.
    auto* title = dynamic_cast<ImageFont*>(manager.GetFont("FONT_TITLE"));
    ASSERT_NE(title, nullptr);
    // The manifest says "Glow, big". The tags are split at the comma and space, and they match the
    // upper-case names asked for here.
    EXPECT_TRUE(title->HasTag("GLOW"));
    EXPECT_TRUE(title->HasTag("BIG"));
    // The declared widths add up: 11 for A and 12 for B.
    EXPECT_EQ(title->MeasureString(u"AB"), 23);

    auto* small = dynamic_cast<ImageFont*>(manager.GetFont("FONT_SMALL"));
    ASSERT_NE(small, nullptr);
    // The first number in the widths file, 5, is the width of a space; A and B have their own
    // lines with 10 and 12. The sum is 39.
    EXPECT_EQ(small->MeasureString(u"AB B"), 10 + 12 + 5 + 12);
    ASSERT_NE(manager.FontRecord("FONT_SMALL")->image, nullptr);
    // The record holds the glyph picture itself. Its width of 22 is the two glyph widths, 10 + 12,
    // side by side.
    EXPECT_EQ(manager.FontRecord("FONT_SMALL")->image->GetWidth(), 22);

    auto* hud = dynamic_cast<SysFont*>(manager.GetFont("FONT_HUD"));
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->shadow);
    // A point is 1/72 inch, so 12 * 96 / 72 = 16, and the request carries it as a negative number.
    EXPECT_EQ(hud->RequestedHeight(), -16); // 12 points at 96 dots per inch

    Font* copy = manager.GetFont("FONT_COPY");
    ASSERT_NE(copy, nullptr);
    // A reference yields a font object of its own, not a second pointer to the title font, though
    // both measure text alike.
    EXPECT_NE(copy, title);
    EXPECT_EQ(copy->MeasureString(u"AB"), title->MeasureString(u"AB"));
}

TEST_P(GroupLoading, LoadGroupLoadsEverythingAndRecordsTheGroup)
{
    ProbeManager manager(&services);
    ASSERT_TRUE(manager.ParseManifestFile("data/menu.xml")) << manager.GetErrorText();
    // LoadGroup runs the whole group in one call and, unlike the stepwise loop, marks the group as
    // loaded when it succeeds.
    EXPECT_TRUE(manager.LoadGroup("Menu")) << manager.GetErrorText();
    EXPECT_TRUE(manager.IsGroupLoaded("Menu"));
    // The Require getters throw when a resource is not there, and an exception escaping from one
    // would fail the test as well.
    EXPECT_NE(manager.RequireImage("IMAGE_SHEET").GetImage(), nullptr);
    EXPECT_GE(manager.RequireSound("SOUND_POP"), 0);
    EXPECT_NE(manager.RequireFont("FONT_SMALL"), nullptr);

    // Loading again finds everything loaded and reads no picture.
    const int reads = services.pictureReads;
    EXPECT_TRUE(manager.LoadGroup("Menu"));
    // The counter must not move: a repeated LoadGroup skips records that already hold their
    // resource.
    EXPECT_EQ(services.pictureReads, reads);
}

// The parameter becomes a readable suffix in the test name. GoogleTest needs these suffixes to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(FromDiskAndArchive, GroupLoading, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "FromPakArchive" : "FromDisk"; });

// Fixture for tests that write their own small manifest and files on disk, with one manager kept
// for the whole test.
class LoadingTest : public WorkingFolderTest {
protected:
    bool Parse(const std::string& records)
    {
        // The records are pasted in unescaped between the tags of group G. A test can therefore
        // close G inside its text and open another group, whose end tag then comes from this
        // wrapper.
        WriteFile(
            "manifest.xml", "<ResourceManifest><Resources id=\"G\">" + records + "</Resources></ResourceManifest>");
        return manager.ParseManifestFile("manifest.xml");
    }

    // Declared before the manager because members are built in this order and destroyed in
    // reverse, and the manager holds a pointer to the services.
    FakeServices services;
    ProbeManager manager { &services };
};

// The records have no id attribute, so their ids come from the file names: a, missing and c.
TEST_F(LoadingTest, AnErrorStopsTheGroupAndTheFirstMessageIsKept)
{
    WriteFile("a.png", SolidPng(2, 2));
    WriteFile("c.png", SolidPng(2, 2));
    ASSERT_TRUE(Parse("<Image path=\"a.png\"/><Image path=\"missing.png\"/><Image path=\"c.png\"/>"));

    manager.BeginLoadingGroup("G");
    EXPECT_TRUE(manager.LoadNextResource());
    // The second record fails, and the step answers false just as it would at the end of the
    // group.
    EXPECT_FALSE(manager.LoadNextResource());
    EXPECT_TRUE(manager.HadError());
    EXPECT_EQ(manager.GetErrorText(), "Failed to load image: missing.png");
    EXPECT_FALSE(manager.LoadNextResource()) << "nothing loads after an error";
    EXPECT_EQ(manager.GetImage("c").GetImage(), nullptr);
    EXPECT_NE(manager.GetImage("a").GetImage(), nullptr) << "what loaded stays loaded";

    // Later failures keep the first message, the throwing getters included.
    try {
        // Image c was never reached, so the getter throws. The exception carries the kept loading
        // message instead of "Image resource not found: c".
        manager.RequireImage("c");
        ADD_FAILURE() << "no exception";
    } catch (const ResourceManagerException& exception) {
        EXPECT_EQ(exception.Message(), "Failed to load image: missing.png");
        EXPECT_STREQ(exception.what(), "Failed to load image: missing.png");
    }

    // A new start clears the error and skips what is loaded: the missing picture
    // is the next step again.
    WriteFile("missing.png", SolidPng(2, 2));
    // The failed attempt left an entry in the cache under the picture's name and empty variant. It
    // is removed so that the retry reads the file just written instead of meeting that entry.
    services.cache.erase({ "missing.png", "" });
    manager.BeginLoadingGroup("G");
    EXPECT_FALSE(manager.HadError());
    // Exactly two steps succeed, missing.png and c.png; a.png is still loaded and takes no step.
    EXPECT_TRUE(manager.LoadNextResource());
    EXPECT_TRUE(manager.LoadNextResource());
    EXPECT_FALSE(manager.LoadNextResource());
    EXPECT_FALSE(manager.HadError());
    EXPECT_NE(manager.GetImage("c").GetImage(), nullptr);
}

TEST_F(LoadingTest, EveryLoadFailureHasItsMessage)
{
    // The sizes are chosen for the mismatch cases: 4 × 2 against 32 × 32 for a whole-picture
    // alpha, and 64 × 32 in two columns, a cel of 32 × 32, for a grid.
    WriteFile("img.png", SolidPng(4, 2));
    WriteFile("wide.png", SolidPng(64, 32));
    WriteFile("cel.png", SolidPng(32, 32));
    WriteFile("glyphs.png", SolidPng(10, 10));
    WriteFile("widths.txt", "5 8\nA 10\n");
    WriteFile("broken.txt", "CreateLayer Main; Bogus;");

    struct Case {
        const char* records;
        const char* message;
    };
    // The wide.png grid case fails because a grid must have the size of one cel, not of the whole
    // picture. The COPY case fails because records load in document order, so LATER is declared
    // but has no font yet. A font with a picture can fail on either file, and the message names
    // the one that could not be loaded.
    const Case cases[] = {
        { "<Image path=\"nothing.png\"/>", "Failed to load image: nothing.png" },
        { "<Image path=\"img.png\" alphaimage=\"nothing.png\"/>", "Failed to load image: nothing.png" },
        { "<Image path=\"img.png\" alphaimage=\"cel.png\"/>", "AlphaImage size mismatch between img.png and cel.png" },
        { "<Image path=\"wide.png\" cols=\"2\" alphagrid=\"nothing.png\"/>", "Failed to load image: nothing.png" },
        { "<Image path=\"wide.png\" cols=\"2\" alphagrid=\"wide.png\"/>",
            "GridAlphaImage size mismatch between wide.png and wide.png" },
        { "<Sound path=\"sounds/unreadable\"/>", "Failed to load sound: sounds/unreadable" },
        { "<Font id=\"COPY\" path=\"!ref:LATER\"/><Font id=\"LATER\" path=\"widths.txt\" image=\"glyphs.png\"/>",
            "Ref font not found: LATER" },
        { "<Font path=\"broken.txt\"/>", "Failed to load font: broken.txt" },
        { "<Font path=\"nothing.txt\"/>", "Failed to load font: nothing.txt" },
        { "<Font path=\"nothing.txt\" image=\"glyphs.png\"/>", "Failed to load font: nothing.txt" },
        { "<Font path=\"widths.txt\" image=\"nothing.png\"/>", "Failed to load image: nothing.png" },
    };
    for (const Case& c : cases) {
        // Each case gets its own services and manager. Declared records, the cache and the kept
        // error message would otherwise leak into the next case.
        FakeServices freshServices;
        freshServices.sounds.failingNames.insert("sounds/unreadable");
        ProbeManager fresh(&freshServices);
        WriteFile("case.xml",
            std::string("<ResourceManifest><Resources id=\"G\">") + c.records + "</Resources></ResourceManifest>");
        // These manifests are all valid, so parsing must succeed; the failure under test may
        // appear only when the group loads.
        ASSERT_TRUE(fresh.ParseManifestFile("case.xml")) << fresh.GetErrorText();
        EXPECT_FALSE(fresh.LoadGroup("G")) << c.records;
        EXPECT_EQ(fresh.GetErrorText(), c.message) << c.records;
        EXPECT_FALSE(fresh.IsGroupLoaded("G"));
    }

    // The grid of one cel's size merges.
    ASSERT_TRUE(Parse("<Image path=\"wide.png\" cols=\"2\" alphagrid=\"cel.png\"/>"));
    // 64 / 2 columns = 32 and 32 / 1 row = 32, which is exactly the size of cel.png.
    EXPECT_TRUE(manager.LoadGroup("G")) << manager.GetErrorText();
}

TEST_F(LoadingTest, SoundIdsRunOutAndVolumesAreGivenOnlyWhenDeclared)
{
    // With two ids to give out, the third sound is the one that fails.
    services.sounds.idCount = 2;
    ASSERT_TRUE(Parse("<Sound path=\"a\" volume=\"0\" pan=\"0\"/><Sound path=\"b\"/><Sound path=\"c\"/>"));
    EXPECT_FALSE(manager.LoadGroup("G"));
    EXPECT_EQ(manager.GetErrorText(), "Out of free sound ids");

    // The sounds loaded before the failure keep their ids, while c answers -1.
    const int a = manager.GetSound("a");
    const int b = manager.GetSound("b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(manager.GetSound("c"), -1);
    // The map must hold only the entry for a. Sound b declared no volume, so nothing was passed on
    // for it.
    EXPECT_EQ(services.sounds.baseVolumes, (std::map<int, double> { { a, 0.0 } })) << "volume 0 is a given volume";
    EXPECT_TRUE(services.sounds.basePans.empty()) << "pan 0 keeps the sound manager's pan";
}

TEST_F(LoadingTest, ImagesSharingAPictureAreMergedOnce)
{
    WriteFile("shared.png", SolidPng(2, 1, 0xFF112233));
    WriteFile("alpha1.png", SolidPng(2, 1, 0xFF000040));
    WriteFile("alpha2.png", SolidPng(2, 1, 0xFF000090));
    // FIRST and SECOND name the same path without a variant, so they share one cached picture.
    // nopal keeps the merged pixels in direct colour, where their alpha can be compared.
    ASSERT_TRUE(Parse("<Image id=\"FIRST\" path=\"shared.png\" alphaimage=\"alpha1.png\" nopal=\"\"/>"
                      "<Image id=\"SECOND\" path=\"shared.png\" alphaimage=\"alpha2.png\" nopal=\"\"/>"
                      "<Image id=\"OTHER\" path=\"shared.png\" variant=\"v\" alphaimage=\"alpha2.png\" nopal=\"\"/>"));
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.GetErrorText();
    Image* first = manager.GetImage("FIRST").GetImage();
    EXPECT_EQ(manager.GetImage("SECOND").GetImage(), first);
    // The blue byte 0x40 of alpha1.png replaced 0xFF. Had SECOND merged its own mask into the
    // shared picture, the alpha would be 0x90.
    EXPECT_EQ(static_cast<MemoryImage*>(first)->GetPixels()[0], 0x40112233u);
    Image* other = manager.GetImage("OTHER").GetImage();
    ASSERT_NE(other, first) << "a variant is another picture";
    EXPECT_EQ(static_cast<MemoryImage*>(other)->GetPixels()[0], 0x90112233u);
}

TEST_F(LoadingTest, DisplayOptionsAreSetOnTheLoadedImage)
{
    WriteFile("opaque.png", SolidPng(2, 2, 0xFF00FF00));
    WriteFile("soft.png", SolidPng(2, 2, 0x8000FF00));
    // The path and variant together identify a picture, so the different variants give each record
    // an image of its own even where the file is the same. Without them one record's options would
    // show up on another's picture.
    ASSERT_TRUE(Parse("<Image id=\"PAL\" path=\"opaque.png\" variant=\"1\"/>"
                      "<Image id=\"SURFACE\" path=\"opaque.png\" variant=\"2\" ddsurface=\"\" nopal=\"\"/>"
                      "<Image id=\"SOFT\" path=\"soft.png\" ddsurface=\"\" nopal=\"\" a4r4g4b4=\"\" minsubdivide=\"\"/>"
                      "<Image id=\"DROP\" path=\"soft.png\" variant=\"3\" nobits=\"\" nopal=\"\"/>"
                      "<Image id=\"LATER\" path=\"opaque.png\" variant=\"4\"/>"));
    // The last picture already lives in a display surface: it is palettised later.
    MemoryImage* later = nullptr;
    {
        // Uses the same path and variant as the LATER record, so the group load finds this very
        // image. The handle ends with the block, but the cache keeps the picture, which leaves the
        // raw pointer usable afterwards.
        SharedImageHandle early = services.ObtainSharedImage("opaque.png", "4", 0xFFFFFF, nullptr);
        later = static_cast<MemoryImage*>(early.GetImage());
        services.withSurface.insert(later);
    }
    ASSERT_TRUE(manager.LoadGroup("G")) << manager.GetErrorText();

    auto* palettised = static_cast<MemoryImage*>(manager.GetImage("PAL").GetImage());
    // Palettising is the default when nopal is absent. It builds a colour table and gives up the
    // 32-bit pixel array.
    EXPECT_NE(palettised->colorTable, nullptr);
    EXPECT_EQ(palettised->pixels, nullptr);

    auto* surface = static_cast<MemoryImage*>(manager.GetImage("SURFACE").GetImage());
    EXPECT_TRUE(services.surfacesWanted.count(surface));
    // Once an opaque picture is wanted in a display surface, its pixel copy is asked to be dropped
    // as well, without a nobits attribute.
    EXPECT_TRUE(surface->dropPixelsRequested);
    EXPECT_EQ(surface->colorTable, nullptr);

    // Partial alpha keeps a picture out of a display surface.
    auto* soft = static_cast<MemoryImage*>(manager.GetImage("SOFT").GetImage());
    // soft.png is filled with alpha 0x80, so its ddsurface attribute has no effect and the pixels
    // stay in memory.
    EXPECT_FALSE(services.surfacesWanted.count(soft));
    EXPECT_FALSE(soft->dropPixelsRequested);
    // One flag comes from a4r4g4b4 and the other from minsubdivide. The equality excludes further
    // flags.
    EXPECT_EQ(soft->textureFlags, TEXFLAG_PREFER_A4R4G4B4 | TEXFLAG_WHOLE_POW2);
    EXPECT_NE(soft->pixels, nullptr);

    auto* dropped = static_cast<MemoryImage*>(manager.GetImage("DROP").GetImage());
    // nobits works on a picture with partial alpha too; it does not depend on a display surface.
    EXPECT_TRUE(dropped->dropPixelsRequested);

    EXPECT_EQ(manager.GetImage("LATER").GetImage(), later);
    // A picture with a display surface only has the wish noted at load time, so no colour table
    // exists yet.
    EXPECT_TRUE(later->paletteWish);
    EXPECT_EQ(later->colorTable, nullptr);
}

TEST_F(LoadingTest, UnloadingAGroupLeavesRecordsReadyToLoadAgain)
{
    WriteFile("a.png", SolidPng(2, 2));
    WriteFile("glyphs.png", SolidPng(10, 10));
    WriteFile("widths.txt", "5 8\nA 10\n");
    // The text closes G after the font and opens a second group H, whose single record is made by
    // the program.
    ASSERT_TRUE(Parse("<Image path=\"a.png\"/><Sound path=\"s\"/><Font id=\"F\" path=\"widths.txt\" "
                      "image=\"glyphs.png\"/></Resources><Resources id=\"H\"><Image path=\"!program\" id=\"P\"/>"));
    ASSERT_TRUE(manager.LoadGroup("G"));
    const int sound = manager.GetSound("s");
    // The manager's handle is the one reference to the picture, which gives the count after
    // unloading its meaning.
    ASSERT_EQ(services.cache.at({ "a.png", "" })->refCount, 1);

    manager.DeleteGroup("G");
    EXPECT_FALSE(manager.IsGroupLoaded("G"));
    EXPECT_EQ(manager.GetImage("a").GetImage(), nullptr);
    // The entry stays in the cache with no references: unloading gives up the manager's share and
    // leaves the picture to its cache.
    EXPECT_EQ(services.cache.at({ "a.png", "" })->refCount, 0) << "the manager's reference is dropped";
    EXPECT_EQ(manager.GetSound("s"), -1);
    // The sound's id is handed back exactly once, so it can be given out again.
    EXPECT_EQ(services.sounds.released, (std::vector<int> { sound }));
    EXPECT_EQ(manager.GetFont("F"), nullptr);
    // The glyph picture is let go together with the font built from it.
    EXPECT_EQ(manager.FontRecord("F")->image, nullptr);

    // The record is still declared, but without a picture the throwing getter reports it as not
    // found, and the text also becomes the manager's error.
    EXPECT_THROW(manager.RequireImage("a"), ResourceManagerException);
    EXPECT_EQ(manager.GetErrorText(), "Image resource not found: a");
    // Succeeds although the getter has just left an error behind, because a new load starts by
    // clearing it.
    EXPECT_TRUE(manager.LoadGroup("G"));
    EXPECT_NE(manager.RequireFont("F"), nullptr);
    EXPECT_NE(manager.RequireImage("a").GetImage(), nullptr);
}

TEST_F(LoadingTest, GettersCountsAndUndeclaredGroups)
{
    WriteFile("b.png", SolidPng(1, 1));
    // The program-made image comes second in the document but has the smaller id, which lets the
    // index checks tell id order from document order.
    ASSERT_TRUE(Parse("<Image path=\"b.png\"/><Image path=\"!program\" id=\"a\"/><Sound path=\"s\"/>"));
    EXPECT_EQ(manager.CountGroupImages("G"), 1);
    // An empty name counts the images of every group and takes in program-made records, so the
    // result is b plus a.
    EXPECT_EQ(manager.CountGroupImages(""), 2) << "program-made records count without a group name";
    EXPECT_EQ(manager.CountGroupSounds("G"), 1);
    EXPECT_EQ(manager.CountGroupFonts("G"), 0);
    EXPECT_EQ(manager.CountGroupResources("Other"), 0);

    // A group no manifest declared loads nothing, without an error.
    manager.BeginLoadingGroup("Other");
    EXPECT_FALSE(manager.LoadNextResource());
    EXPECT_FALSE(manager.HadError());
    // With no records there is nothing that can fail, so the undeclared group is even recorded as
    // loaded.
    EXPECT_TRUE(manager.LoadGroup("Other"));
    EXPECT_TRUE(manager.IsGroupLoaded("Other"));

    ASSERT_TRUE(manager.LoadGroup("G"));
    EXPECT_EQ(manager.GetImageByIndex(0).GetImage(), nullptr) << "id order: the program-made \"a\" first";
    EXPECT_EQ(manager.GetImageByIndex(1).GetImage(), manager.GetImage("b").GetImage());
    // Two records make 0 and 1 the valid indexes. One past the end and a negative index both
    // answer with an empty handle.
    EXPECT_EQ(manager.GetImageByIndex(2).GetImage(), nullptr);
    EXPECT_EQ(manager.GetImageByIndex(-1).GetImage(), nullptr);

    // std::function gives the three getters, which return different types, one common call form.
    struct Missing {
        std::function<void()> require;
        const char* message;
    };
    for (const Missing& missing : {
             Missing { [&] { manager.RequireImage("a"); }, "Image resource not found: a" },
             Missing { [&] { manager.RequireSound("nothing"); }, "Sound resource not found: nothing" },
             Missing { [&] { manager.RequireFont("nothing"); }, "Font resource not found: nothing" },
         }) {
        // Needed on each round: the first message is kept until a new start, so the second case
        // would otherwise still report the image.
        manager.BeginLoadingGroup("G"); // clears the error
        EXPECT_THROW(missing.require(), ResourceManagerException);
        EXPECT_EQ(manager.GetErrorText(), missing.message);
    }
    // The plain getters do not throw for an unknown id; they answer with -1 or null.
    EXPECT_EQ(manager.GetSound("nothing"), -1);
    EXPECT_EQ(manager.GetFont("nothing"), nullptr);
}

} // namespace
