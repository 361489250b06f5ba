// The bounds of a font descriptor load: crafted descriptors (defines nesting deeper
// and deeper, defines naming the last one ten times, a file past the size bound,
// too many layers, layers too large) are refused with their reason, on standard
// error and in the error box, after bounded work; the same shapes just within the
// bounds load; the run's end stops a load while it reads and while it expands
// defines; and a list of any depth is copied and freed without recursion.
#include "FontTestSupport.h"

#include "framework/graphics/FontData.h"
#include "framework/platform/Refusals.h"

#include "support/GrowingFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace fonttest;

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// `count` defines, the first `deep` lists around 1, each next `deep` lists around
// the one before.
std::u16string NestingDefines(int count, int deep)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        std::string inner = k == 0 ? "1" : "D" + std::to_string(k - 1);
        text += "Define D" + std::to_string(k) + " " + std::string(deep, '(') + inner + std::string(deep, ')') + ";\n";
    }
    return Wide(text);
}

// L0 is one value (or a text of `length` characters); each next define names the
// one before ten times, so Ln expands to 10^n of them.
std::u16string LaughingDefines(int levels, size_t length = 0)
{
    std::string text = "Define L0 " + (length ? "'" + std::string(length, 'a') + "'" : std::string("1")) + ";\n";
    for (int k = 1; k <= levels; ++k) {
        std::string last = "L" + std::to_string(k - 1);
        text += "Define L" + std::to_string(k) + " (";
        for (int i = 0; i < 10; ++i)
            text += (i ? " " : "") + last;
        text += ");\n";
    }
    return Wide(text);
}

// A define of `length` ones, then a layer taking it as characters and widths
// `uses` times.
std::u16string FlatDefineUsed(int length, int uses)
{
    std::u16string text = u"Define Ones (";
    for (int i = 0; i < length; ++i)
        text += i ? u" 1" : u"1";
    text += u");\nCreateLayer A;\n";
    for (int i = 0; i < uses; ++i)
        text += u"LayerSetCharWidths A Ones Ones;\n";
    return text;
}

std::u16string Layers(int count)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += "CreateLayer Layer" + std::to_string(k) + ";\n";
    return Wide(text);
}

// A layer with a glyph on each of the 256 glyph pages, then `copies` copies of it.
std::u16string CopiedFullLayers(int copies)
{
    std::u16string text = u"Define Chars (";
    for (int page = 0; page < 256; ++page) {
        text += page ? u" '" : u"'";
        text += static_cast<char16_t>(page << 8 | 'A');
        text += u"'";
    }
    text += u");\nDefine Widths (";
    for (int page = 0; page < 256; ++page)
        text += page ? u" 1" : u"1";
    text += u");\n";
    text += u"CreateLayer Full;\nLayerSetCharWidths Full Chars Widths;\n";
    for (int k = 0; k < copies; ++k)
        text += Wide("CreateLayerFrom Copy" + std::to_string(k) + " Full;\n");
    return text;
}

// A file of `bytes` bytes: a command, then a comment filling the rest.
std::u16string PaddedFile(size_t bytes)
{
    std::u16string text = u"SetDefaultPointSize 7;\n#";
    text += std::u16string(bytes - text.size() - 1, u'x');
    return text + u"\n";
}

class DescriptorBounds : public ::testing::Test {
protected:
    // Each load has a file of its own, so that each refusal is said.
    FontData& Load(const std::u16string& text, Encoding encoding = Encoding::Utf16LittleEndian)
    {
        path = folder / ("font" + std::to_string(++loads) + ".txt");
        app.errors.clear();
        lines.clear();
        data = std::make_unique<FontData>();
        if (stop)
            data->SetStopCheck(stop);
        WriteDescriptor(path, text, encoding);
        data->Load(path, &app);
        return *data;
    }

    TempFolder folder;
    std::string path;
    int loads = 0;
    RecordingApp app;
    std::unique_ptr<FontData> data;
    std::function<bool()> stop;
    std::vector<std::string> lines;
    platform::RefusalCapture capture { [this](std::string_view line) { lines.emplace_back(line); } };
};

const std::string kDepth = "the font descriptor nests lists more than 64 deep";
const std::string kValues = "the font descriptor makes more than 100000 values from its defines";
const std::string kBytes = "the font descriptor's values, glyphs and layers take more than 16 MB";
const std::string kSize = "the font descriptor is larger than 1 MB";
const std::string kLayers = "the font descriptor makes more than 32 layers";

struct RefusedCase {
    const char* name;
    std::u16string text;
    std::string reason;
};

TEST_F(DescriptorBounds, CraftedDescriptorsAreRefusedWithTheirReasonAfterBoundedWork)
{
    static_assert(DescParserW::kMaxDescriptorBytes == 1 << 20 && DescParserW::kMaxListDepth == 64
        && DescParserW::kMaxMadeValues == 100000 && DescParserW::kMaxMadeBytes == 16 << 20
        && FontData::kMaxLayers == 32);
    const RefusedCase cases[] = {
        // Each define nests the last 63 lists deeper.
        { "nesting defines", NestingDefines(200, 63), kDepth },
        // Ten names a define: 10^9 values asked for.
        { "billion laughs", LaughingDefines(9), kValues },
        // Ten names a define of 4 000 characters: 40 GB of text asked for.
        { "laughing texts", LaughingDefines(6, 4000), kBytes },
        { "oversize file", PaddedFile(DescParserW::kMaxDescriptorBytes + 1), kSize },
        // A conversion past the bound (the third use of a list of 30 000) fails its
        // command with the one box.
        { "conversions", FlatDefineUsed(30000, 3), kValues },
        { "too many layers", Layers(33), kLayers },
        // Each copy of a layer holds 256 glyph pages (about 3.6 MB).
        { "copied full layers", CopiedFullLayers(20), kBytes },
    };
    for (const RefusedCase& refused : cases) {
        SCOPED_TRACE(refused.name);
        FontData& font
            = Load(refused.text, refused.text.size() > 600000 ? Encoding::Narrow : Encoding::Utf16LittleEndian);
        EXPECT_FALSE(font.loaded);
        EXPECT_FALSE(font.Stopped());
        EXPECT_EQ(font.Refusal(), refused.reason);
        EXPECT_EQ(lines, (std::vector<std::string> { "reefcast: " + path + ": " + refused.reason + "\n" }));
        // One box, with the reason.
        ASSERT_EQ(app.errors.size(), 1u);
        EXPECT_NE(app.errors[0].find(refused.reason), std::string::npos) << app.errors[0].substr(0, 200);
        // What was made before the refusal: at most the bounds and the one charge
        // that went past them (a layer's copy at most).
        EXPECT_LE(font.MadeValues(), DescParserW::kMaxMadeValues + 1);
        EXPECT_LE(font.MadeBytes(), DescParserW::kMaxMadeBytes + (4 << 20));
        EXPECT_LE(font.layers.size(), FontData::kMaxLayers);
        // A file past the size bound runs none of its commands.
        EXPECT_EQ(font.defaultPointSize, 0);
    }
}

// A descriptor another process appends comment lines to while it is read: small
// at the open, refused at the bound as a file too large is, with none of its
// commands run.
TEST_F(DescriptorBounds, ADescriptorThatGrowsWhileItIsReadIsRefusedAtTheBound)
{
    const std::string next = folder / ("font" + std::to_string(loads + 1) + ".txt");
    std::string piece;
    while (piece.size() < 60000)
        piece += "# a comment line that keeps coming\n";
    FontData* font = nullptr;
    {
        testsupport::GrowingFile growing(next, piece, 8 << 20);
        font = &Load(u"SetDefaultPointSize 7;\n", Encoding::Narrow);
        EXPECT_LT(growing.Added(), uint64_t { 8 << 20 });
    }
    ASSERT_EQ(path, next);
    EXPECT_FALSE(font->loaded);
    EXPECT_EQ(font->Refusal(), kSize);
    EXPECT_EQ(lines, (std::vector<std::string> { "reefcast: " + path + ": " + kSize + "\n" }));
}

TEST_F(DescriptorBounds, TheSameShapesJustWithinTheBoundsLoad)
{
    const struct {
        const char* name;
        std::u16string text;
        Encoding encoding;
    } cases[] = {
        // 32 lists around 32 lists: 64 deep, put in place at the top.
        { "nesting defines", NestingDefines(2, 32) + u"Define Copy D1;\n", Encoding::Narrow },
        // 12 341 values made, then 77 777 more (L4 holds 11 111).
        { "laughs", LaughingDefines(4) + u"Define Big (L4 L4 L4 L4 L4 L4 L4);\n", Encoding::Narrow },
        { "layers", Layers(32), Encoding::Narrow },
        { "copied full layers", CopiedFullLayers(3), Encoding::Utf16LittleEndian },
        { "file of the bound's size", PaddedFile(DescParserW::kMaxDescriptorBytes), Encoding::Narrow },
    };
    for (const auto& within : cases) {
        SCOPED_TRACE(within.name);
        FontData& font = Load(within.text, within.encoding);
        EXPECT_TRUE(font.loaded);
        EXPECT_EQ(font.Refusal(), "");
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(app.errors.empty()) << app.errors[0];
    }
    EXPECT_EQ(data->defaultPointSize, 7);
}

// A descriptor of the game's own shape (as the data generator writes them): 106
// characters, two layers, each glyph's rectangle, width and offset.
std::u16string GameShapedDescriptor()
{
    const int count = 106;
    std::u16string chars, rects, widths, offsets;
    for (int i = 0; i < count; ++i) {
        const std::string separator = i ? ", " : "";
        // Quoted as the generator quotes them: the apostrophe between double quotes,
        // a backslash doubled.
        const char16_t c = static_cast<char16_t>(i < 95 ? 32 + i : 0xC0 + i);
        chars += Wide(separator)
            + (c == u'\''        ? u"\"'\""
                    : c == u'\\' ? u"'\\\\'"
                                 : u"'" + std::u16string(1, c) + u"'");
        rects += Wide(separator + "(" + std::to_string(i * 20) + ", 0, 20, 30)");
        widths += Wide(separator + "14");
        offsets += Wide(separator + "(-4, -4)");
    }
    std::u16string text = u"SetDefaultPointSize 22;\nDefine Chars (" + chars + u");\nDefine Rects (" + rects
        + u");\nDefine Widths (" + widths + u");\nDefine Offsets (" + offsets + u");\n";
    for (const char16_t* layer : { u"Halo", u"Main" }) {
        std::u16string name(layer);
        text += u"CreateLayer " + name + u";\nLayerSetImage " + name + u" 'strip.tga';\nLayerSetPointSize " + name
            + u" 22;\nLayerSetAscent " + name + u" 20;\nLayerSetImageMap " + name + u" Chars Rects;\n"
            + u"LayerSetCharWidths " + name + u" Chars Widths;\nLayerSetCharOffsets " + name + u" Chars Offsets;\n";
    }
    return text + u"LayerSetColorMult Halo (0, 0, 0, 0.5);\nLayerSetBaseOrder Halo -1;\n";
}

TEST_F(DescriptorBounds, AFontOfTheGamesShapeLoadsFarWithinTheBounds)
{
    WriteSolidTga(folder / "strip.tga", 2120, 30);
    FontData& font = Load(GameShapedDescriptor());
    ASSERT_TRUE(font.loaded) << (app.errors.empty() ? "" : app.errors[0]);
    EXPECT_EQ(font.layers.size(), 2u);
    // A margin of 15 times at least (about 6 200 values and 420 KB).
    EXPECT_LT(font.MadeValues() * 15, DescParserW::kMaxMadeValues) << font.MadeValues();
    EXPECT_LT(font.MadeBytes() * 20, DescParserW::kMaxMadeBytes) << font.MadeBytes();
}

TEST_F(DescriptorBounds, TheRunsEndStopsReadingAndExpanding)
{
    // Expanding: the check ends the load once 1000 values are made, of the 10^9 asked.
    stop = [this] { return data->MadeValues() >= 1000; };
    FontData& expanding = Load(LaughingDefines(9));
    EXPECT_FALSE(expanding.loaded);
    EXPECT_TRUE(expanding.Stopped());
    EXPECT_EQ(expanding.MadeValues(), 1000u);
    EXPECT_EQ(expanding.Refusal(), "");
    EXPECT_TRUE(app.errors.empty());
    EXPECT_TRUE(lines.empty());

    // Between commands: the 100th question ends a file of 10 000 defines.
    int asked = 0;
    stop = [&asked] { return ++asked >= 100; };
    std::string many;
    for (int k = 0; k < 10000; ++k)
        many += "Define N" + std::to_string(k) + " " + std::to_string(k) + ";\n";
    FontData& commands = Load(Wide(many), Encoding::Narrow);
    EXPECT_TRUE(commands.Stopped());
    EXPECT_EQ(asked, 100);
    EXPECT_EQ(commands.FindDefine(u"N9999"), nullptr);
    EXPECT_LT(commands.MadeValues(), 100u);

    // Reading: a file of one long comment is asked about as it is read.
    asked = 0;
    FontData& reading = Load(PaddedFile(DescParserW::kMaxDescriptorBytes), Encoding::Narrow);
    EXPECT_TRUE(reading.Stopped());
    EXPECT_EQ(asked, 100);
    EXPECT_TRUE(app.errors.empty());

    // The application's end of the run stops it too.
    stop = nullptr;
    app.stopping = true;
    FontData& ending = Load(LaughingDefines(3));
    EXPECT_TRUE(ending.Stopped());
    EXPECT_FALSE(ending.loaded);
    app.stopping = false;
}

TEST(DataElementCopies, ListsOfAnyDepthCopyAndFreeWithoutRecursion)
{
    // Far deeper than any stack holds frames for.
    const int depth = 200000;
    auto root = std::make_unique<ListDataElement>();
    ListDataElement* innermost = root.get();
    for (int level = 1; level < depth; ++level) {
        auto list = std::make_unique<ListDataElement>();
        ListDataElement* next = list.get();
        innermost->elements.push_back(std::move(list));
        innermost = next;
    }
    innermost->elements.push_back(std::make_unique<SingleDataElementW>(u"deepest"));

    std::unique_ptr<DataElement> copy = root->Clone();
    ListDataElement assigned;
    assigned = *root;
    root.reset();
    int levels = 1;
    const DataElement* at = copy.get();
    while (at->isList && !static_cast<const ListDataElement*>(at)->elements.empty()) {
        at = static_cast<const ListDataElement*>(at)->elements.front().get();
        levels += at->isList ? 1 : 0;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(static_cast<const SingleDataElementW*>(at)->value, u"deepest");
}

} // namespace
