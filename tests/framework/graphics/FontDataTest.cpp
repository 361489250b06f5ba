// Font data: glyph and layer copies, prepared-layer copies, reference counting, the
// widths-file route and the error popup's text.
#include "FontTestSupport.h"

#include "framework/graphics/FontData.h"
#include "framework/platform/Refusals.h"
#include "support/PeakHeap.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace fonttest;

TEST(FontLayer, CopyHasItsOwnGlyphsAndKerningButSharesTheImage)
{
    FontData data;
    MemoryImage image;
    FontLayer layer(&data);
    layer.image = &image;
    layer.requiredTags = { u"BOLD" };
    layer.GlyphFor(u'A').width = 7;
    layer.GlyphFor(u'A').KerningEntry(u'V') = -3;
    layer.GlyphFor(u'\x4E00').order = 5;

    // The copy is changed in its width, kerning and tags, and the original is then checked for its
    // old values; a page or kerning block shared between the two would show the change in both.
    // The image is a plain pointer that both layers hold.
    FontLayer copy(layer);
    copy.GlyphFor(u'A').width = 9;
    copy.GlyphFor(u'A').KerningEntry(u'V') = 4;
    copy.requiredTags.push_back(u"BIG");

    EXPECT_EQ(layer.FindGlyph(u'A')->width, 7);
    EXPECT_EQ(layer.FindGlyph(u'A')->Kerning(u'V'), -3);
    EXPECT_EQ(copy.FindGlyph(u'A')->Kerning(u'V'), 4);
    EXPECT_EQ(copy.FindGlyph(u'\x4E00')->order, 5);
    EXPECT_EQ(layer.requiredTags.size(), 1u);
    EXPECT_EQ(copy.image, &image);
    EXPECT_EQ(copy.owner, &data);
}

TEST(FontLayer, GlyphPagesAndKerningBlocksAppearOnlyWhenUsed)
{
    FontLayer layer(nullptr);
    EXPECT_EQ(layer.FindGlyph(u'A'), nullptr);
    layer.GlyphFor(u'A');
    ASSERT_NE(layer.FindGlyph(u'z'), nullptr); // same page, zeroed
    EXPECT_EQ(layer.FindGlyph(u'z')->width, 0);
    // Pages hold 256 characters, so U+0100 is the first character of the next page, and using 'A'
    // does not create that one.
    EXPECT_EQ(layer.FindGlyph(u'\x0100'), nullptr);
    EXPECT_EQ(layer.FindGlyph(u'A')->Kerning(u'\xFFFF'), 0);
    layer.GlyphFor(u'A').KerningEntry(u'\xFFFF') = 1;
    EXPECT_EQ(layer.FindGlyph(u'A')->Kerning(u'\xFFFF'), 1);
    // Kerning blocks are tested on both sides: U+FFFE lies in the block just created and reads as
    // zero, while U+00FF lies in a block that still does not exist and must read as zero as well.
    EXPECT_EQ(layer.FindGlyph(u'A')->Kerning(u'\xFFFE'), 0);
    EXPECT_EQ(layer.FindGlyph(u'A')->Kerning(u'\x00FF'), 0);
}

TEST(ActiveFontLayer, CopyDuplicatesAnOwnedImageAndSharesAnother)
{
    FontData data;
    FontLayer layer(&data);
    auto* scaled = new MemoryImage();
    scaled->SetSize(3, 2);
    scaled->GetPixels()[4] = 0xFF123456;
    scaled->NoteBitsChanged();

    ActiveFontLayer owning;
    owning.baseLayer = &layer;
    owning.image = scaled;
    // This hands the image made with new above to the layer, so the test does not delete it. The
    // copy needs a second image, because two owners of one pointer would both delete it.
    owning.ownsImage = true;
    owning.scaledRects[0] = std::make_unique<ActiveFontLayer::RectPage>();
    (*owning.scaledRects[0])['A'] = Rect(1, 0, 2, 2);

    ActiveFontLayer copy(owning);
    ASSERT_NE(copy.image, nullptr);
    EXPECT_NE(copy.image, owning.image);
    EXPECT_TRUE(copy.ownsImage);
    EXPECT_EQ(copy.image->GetWidth(), 3);
    EXPECT_EQ(static_cast<MemoryImage*>(copy.image)->GetPixels()[4], 0xFF123456u);
    ASSERT_NE(copy.ScaledRect(u'A'), nullptr);
    EXPECT_EQ(*copy.ScaledRect(u'A'), Rect(1, 0, 2, 2));
    EXPECT_EQ(copy.ScaledRect(u'\x0100'), nullptr);

    // This image is on the stack and the layer never claims it, so the copy must take over the
    // pointer without ownership; deleting it would be an error.
    MemoryImage shared;
    ActiveFontLayer borrowing;
    borrowing.image = &shared;
    ActiveFontLayer borrowedCopy(borrowing);
    EXPECT_EQ(borrowedCopy.image, &shared);
    EXPECT_FALSE(borrowedCopy.ownsImage);
}

TEST(FontData, StartsEmptyWithAnIdentityCharacterMap)
{
    FontData data;
    EXPECT_FALSE(data.loaded);
    EXPECT_EQ(data.refCount, 0);
    EXPECT_EQ(data.defaultPointSize, 0);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(data.charMap[c], c);
    EXPECT_TRUE(data.layers.empty());
}

TEST(FontData, TheLastReleasedReferenceDeletesTheDataAndTheImagesItLoaded)
{
    TempFolder folder;
    WriteSolidTga(folder / "g.tga", 4, 4);
    WriteDescriptor(folder / "font.txt", u"CreateLayer Main; LayerSetImage Main 'g.tga';");
    RecordingApp app;

    // The object is made with new because its last release deletes it. The count starts at 0, so
    // the two references bring it to 2, the first release leaves 1, and the second ends the
    // object; data must not be touched after that.
    auto* data = new FontData();
    data->AddReference();
    data->AddReference();
    data->Load(folder / "font.txt", &app);
    ASSERT_TRUE(data->loaded) << (app.errors.empty() ? "" : app.errors[0]);
    ASSERT_EQ(data->imageMap.size(), 1u);
    data->ReleaseReference();
    EXPECT_EQ(data->refCount, 1);
    data->ReleaseReference(); // deleted here, with its image; the sanitizers watch
    EXPECT_TRUE(app.errors.empty());
}

TEST(FontData, LoadsAtMostOnce)
{
    TempFolder folder;
    WriteDescriptor(folder / "a.txt", u"SetDefaultPointSize 12;");
    WriteDescriptor(folder / "b.txt", u"SetDefaultPointSize 20; CreateLayer Late;");
    RecordingApp app;
    FontData data;
    // The return value tells whether this call was the one attempt the object allows, not whether
    // it succeeded; loaded tells that. The second file would change the point size and add a
    // layer, so unchanged values show it was not applied. Loading from an image counts against the
    // same single attempt.
    EXPECT_TRUE(data.Load(folder / "a.txt", &app));
    EXPECT_TRUE(data.loaded);
    EXPECT_FALSE(data.Load(folder / "b.txt", &app));
    EXPECT_EQ(data.defaultPointSize, 12);
    EXPECT_TRUE(data.layers.empty());
    EXPECT_EQ(data.descriptorPath, folder / "a.txt");

    MemoryImage image;
    EXPECT_FALSE(data.LoadFromImage(&image, folder / "a.txt"));
    EXPECT_TRUE(data.layers.empty());
}

TEST(FontData, AnUnreadableDescriptorLeavesTheDataUnloaded)
{
    TempFolder folder;
    RecordingApp app;
    FontData data;
    // The attempt counts as made even though the file is missing, and the error header already
    // names the path.
    EXPECT_TRUE(data.Load(folder / "missing.txt", &app));
    EXPECT_FALSE(data.loaded);
    EXPECT_EQ(data.errorHeader, "Font Descriptor Error in " + (folder / "missing.txt") + "\r\n");
}

// Without an application there is no box; a descriptor's error is named on
// standard error all the same, and a refusal the parser named by its own
// reason is not named again.
TEST(FontData, ErrorsWithoutAnApplicationAreNotShownButNamed)
{
    FontData data;
    std::vector<std::string> said;
    // The capture stays in place for all three objects, so said gathers the lines of both failing
    // loads below, and the total of 2 also proves that neither is named twice.
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    EXPECT_FALSE(data.SetError(u"Unknown Command"));
    EXPECT_TRUE(said.empty()); // no file: nothing to name

    TempFolder folder;
    WriteDescriptor(folder / "font.txt", u"SetDefaultPointSize 12;\nBogus 1;");
    FontData loaded;
    EXPECT_TRUE(loaded.Load(folder / "font.txt", nullptr));
    EXPECT_FALSE(loaded.loaded);
    std::string nested = "CreateLayer ";
    for (int i = 0; i < 100; ++i)
        nested += "(";
    WriteDescriptor(folder / "deep.txt", std::u16string(nested.begin(), nested.end()) + u";");
    FontData deep;
    EXPECT_TRUE(deep.Load(folder / "deep.txt", nullptr));
    EXPECT_FALSE(deep.loaded);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0],
        "reefcast: " + (folder / "font.txt")
            + ": Font Descriptor Error: Unknown Command on Line 2: Bogus 1; the font cannot be made\n");
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the rest of the parser's wording open.
    EXPECT_EQ(said[1].rfind("reefcast: " + (folder / "deep.txt") + ": the font descriptor", 0), 0u) << said[1];
}

// The widths-file route: one layer, glyphs side by side from the image's left edge.
class WidthsFile : public ::testing::Test {
protected:
    WidthsFile() { image.SetSize(40, 16); }

    // The fixture has one data object and that loads at most once, so a test can call this
    // successfully a single time.
    bool Load(const std::string& contents)
    {
        folder.Write("widths.txt", contents);
        return data.LoadFromImage(&image, folder / "widths.txt");
    }

    const CharData* Glyph(char16_t c) { return data.layers.front().FindGlyph(c); }

    // The image is declared before data, which keeps a pointer to it, and so is destroyed after
    // it.
    TempFolder folder;
    MemoryImage image;
    FontData data;
};

TEST_F(WidthsFile, HeaderAndPairsMakeGlyphsAndFoldCase)
{
    // The header gives the width of the space, 5, and the ascent, 20. The pairs then move along
    // the image: A covers x from 0 to 10, and B starts at 10. Glyph height comes from the image,
    // 16. As no lower-case glyphs are listed, 'a' and 'b' are mapped to the capitals, while 'c'
    // has neither form and stays as it is.
    ASSERT_TRUE(Load("5 20\nA 10\nB 12\n"));
    EXPECT_TRUE(data.loaded);
    ASSERT_EQ(data.layers.size(), 1u);
    ASSERT_EQ(data.layerNames.size(), 1u);
    EXPECT_EQ(data.layerNames.count(u""), 1u);
    const FontLayer& layer = data.layers.front();
    EXPECT_EQ(layer.image, &image);
    EXPECT_EQ(layer.height, 16);
    EXPECT_EQ(layer.ascent, 20);
    EXPECT_EQ(Glyph(u' ')->width, 5);
    EXPECT_EQ(Glyph(u'A')->imageRect, Rect(0, 0, 10, 16));
    EXPECT_EQ(Glyph(u'A')->width, 10);
    EXPECT_EQ(Glyph(u'B')->imageRect, Rect(10, 0, 12, 16));
    EXPECT_EQ(Glyph(u'B')->width, 12);
    EXPECT_EQ(data.charMap[u'a'], 'A');
    EXPECT_EQ(data.charMap[u'b'], 'B');
    EXPECT_EQ(data.charMap[u'c'], 'c');
    EXPECT_EQ(data.charMap[u'A'], 'A');
    EXPECT_EQ(data.descriptorPath, folder / "widths.txt");
}

TEST_F(WidthsFile, LowerCaseGlyphsServeUpperCase)
{
    // Folding works in the other direction too, and the line breaks are not needed: any white
    // space separates the values.
    ASSERT_TRUE(Load("3 12 a 4 b 5"));
    EXPECT_EQ(data.charMap[u'A'], 'a');
    EXPECT_EQ(data.charMap[u'B'], 'b');
    EXPECT_EQ(data.charMap[u'a'], 'a');
    EXPECT_EQ(Glyph(u'b')->imageRect, Rect(4, 0, 5, 16));
}

TEST_F(WidthsFile, OnlyTheHeaderGivesJustTheSpace)
{
    ASSERT_TRUE(Load("5 20"));
    EXPECT_TRUE(data.loaded);
    EXPECT_EQ(Glyph(u' ')->width, 5);
    // 'A' was never listed, but it shares the space's glyph page, so the lookup gives a zeroed
    // glyph instead of null.
    EXPECT_EQ(Glyph(u'A')->width, 0);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(data.charMap[c], c);
}

TEST_F(WidthsFile, AMalformedNumberEndsTheList)
{
    ASSERT_TRUE(Load("5 20\nA 10\nB x\nC 4\n"));
    EXPECT_EQ(Glyph(u'A')->width, 10);
    EXPECT_EQ(Glyph(u'B')->imageRect, Rect(10, 0, 0, 16)); // read as width 0
    EXPECT_EQ(Glyph(u'C')->width, 0); // never reached
}

TEST_F(WidthsFile, ANulCharacterEndsTheList)
{
    // The string is put together in pieces because a literal converted to std::string would end at
    // the zero character, and the file would then lack the part that must not be read.
    ASSERT_TRUE(Load(std::string("5 20 A 3 ") + '\0' + " 4 B 6"));
    EXPECT_EQ(Glyph(u'A')->width, 3);
    EXPECT_EQ(Glyph(u'B')->width, 0);
}

// A widths file past its bound (600 MB, sparse: read whole it held 1 GB) or
// that is no plain file (a pipe held the loading thread's open) is refused
// unread and named; the font fails. At the bound it is read.
TEST_F(WidthsFile, AFilePastItsBoundOrNoPlainFileIsRefusedUnreadAndNamed)
{
    const std::string path = folder / "widths.txt";
    const std::string pipe = folder / "pipe.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    folder.Write("widths.txt", "5 20\nA 10\n");
    // Growing the file with resize_file makes it 600 MB long without writing that much, and the
    // valid text at its start shows that the refusal rests on size and not on contents.
    std::filesystem::resize_file(path, uintmax_t { 600 } << 20);
    std::vector<std::string> named;
    platform::RefusalCapture capture([&](std::string_view line) { named.emplace_back(line); });
    const size_t peak = testsupport::PeakHeapBytesOf([&] { EXPECT_FALSE(data.LoadFromImage(&image, path)); });
    EXPECT_FALSE(data.loaded);
    // The 1 MB limit on heap use is what proves the file was not read in, so it is checked only
    // where heap use can be measured.
    if (testsupport::PeakHeapMeasured()) {
        EXPECT_LT(peak, size_t { 1 } << 20);
    }
    FontData piped;
    // Opening a pipe for reading waits until something opens it for writing, and nothing here
    // does, so this call would hang if the file type were not checked first.
    EXPECT_FALSE(piped.LoadFromImage(&image, pipe));
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0],
        "reefcast: " + path
            + ": the font's widths file is larger than 1 MB and is not read; the font cannot be made\n");
    EXPECT_EQ(named[1],
        "reefcast: " + pipe
            + ": the font's widths file is not a plain file (a pipe, a device or a folder has its name) and is not "
              "read; the font cannot be made\n");

    // Cut to exactly 1 MB, the file is accepted, so the bound itself is included. The bytes after
    // the short text are zero, and the first of them ends the list.
    std::filesystem::resize_file(path, uintmax_t { 1 } << 20);
    FontData atTheBound;
    EXPECT_TRUE(atTheBound.LoadFromImage(&image, path));
}

TEST_F(WidthsFile, AMissingFileFailsButKeepsTheLayer)
{
    // Unlike Load, which returns true for a missing descriptor, this route returns false. The
    // layer is made before the file is read and is left in place.
    EXPECT_FALSE(data.LoadFromImage(&image, folder / "nothing.txt"));
    EXPECT_FALSE(data.loaded);
    EXPECT_EQ(data.layers.size(), 1u);
}

TEST_F(WidthsFile, TheGivenImageOutlivesTheData)
{
    {
        auto* shared = new FontData();
        shared->AddReference();
        folder.Write("w.txt", "1 2 A 3");
        ASSERT_TRUE(shared->LoadFromImage(&image, folder / "w.txt"));
        // This releases the one reference and deletes the data, while the image belongs to the
        // fixture and must survive. Images loaded by a descriptor, in contrast, go with the data.
        shared->ReleaseReference();
    }
    EXPECT_EQ(image.GetWidth(), 40); // still ours, not deleted with the data
}

} // namespace
