// The descriptor commands: a descriptor using every command loads into the data the
// commands describe, in every file encoding; each error shows its message with the
// line on which the failing command begins, and stops the load.
#include "FontTestSupport.h"

#include "framework/graphics/FontData.h"
#include "framework/platform/Refusals.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace fonttest;

// One descriptor loaded from a temporary folder that also holds a 40 × 20 image
// "glyphs.tga" and a 10 × 10 image "small.tga".
class Descriptor : public ::testing::Test {
protected:
    // Both images are written once, before any load, because the descriptors below name them
    // relative to this folder. The 40-pixel width of glyphs.tga is what the rectangle bounds cases
    // are measured against.
    Descriptor()
    {
        WriteSolidTga(folder / "glyphs.tga", 40, 20);
        WriteSolidTga(folder / "small.tga", 10, 10);
    }

    // Each call builds a new FontData, since one object accepts a single load. That destroys the
    // previous one, so references and glyph pointers from an earlier call must not be used
    // afterwards. The recorded messages are not cleared here: a test that loads twice either
    // clears app.errors itself or counts on the messages adding up.
    FontData& Load(const std::u16string& text, Encoding encoding = Encoding::Narrow)
    {
        data = std::make_unique<FontData>();
        WriteDescriptor(folder / "font.txt", text, encoding);
        data->Load(folder / "font.txt", &app);
        return *data;
    }

    // The error texts of the shown messages, without header, line and command.
    std::vector<std::string> ErrorTexts() const
    {
        std::vector<std::string> texts;
        std::string header = "Font Descriptor Error in " + (folder / "font.txt") + "\r\n";
        for (const std::string& message : app.errors) {
            std::string text = message.rfind(header, 0) == 0 ? message.substr(header.size()) : "(no header) " + message;
            texts.push_back(text.substr(0, text.find(" on Line ")));
        }
        return texts;
    }

    // The line number that the last message names.
    int LastLine() const
    {
        // The two fallback values cannot be mistaken for a line, as lines count from 1: -1 means
        // no message was shown, 0 that the last one names no line. The 9 is the length of " on
        // Line ", and stoi stops at the colon after the digits.
        if (app.errors.empty())
            return -1;
        const std::string& message = app.errors.back();
        size_t at = message.find(" on Line ");
        return at == std::string::npos ? 0 : std::stoi(message.substr(at + 9));
    }

    // The layer must exist, because the result of FindLayer is used unchecked. The glyph may be
    // null, and it belongs to the current data, so it is valid only until the next Load.
    const CharData* Glyph(const char16_t* layer, char16_t c) const { return data->FindLayer(layer)->FindGlyph(c); }

    // Members are destroyed in reverse order, so data goes first, while the application it was
    // given a pointer to and the folder it loaded from still exist.
    TempFolder folder;
    RecordingApp app;
    std::unique_ptr<FontData> data;
};

// The order of the commands matters: Letters is defined before Alias refers to it, the image is
// set before the image map that is checked against it, and Shadow is copied after Main is
// complete, so that it inherits everything. The last command then changes the copy alone. Command,
// layer and define names deliberately vary in letter case, and CreateLayerFrom is split over two
// lines.
const char16_t kEveryCommand[] = u"# Every command once; this line is a comment.\n"
                                 u"Define Letters (\"A\", \"B\", \"C\");\n"
                                 u"define Alias Letters; DEFINE Word 'it''s';\n"
                                 u"CreateHorzSpanRectList Strip (0, 0, 999, 10) (5, 7, 9);\n"
                                 u"SetDefaultPointSize 16;\n"
                                 u"SetCharMap (\"a\", \"b\") (\"A\", \"B\");\n"
                                 u"CreateLayer Main;\n"
                                 u"LayerSetImage Main \"glyphs.tga\";\n"
                                 u"layersetimagemap MAIN Alias Strip;\n"
                                 u"LayerSetCharWidths main Letters (6, 8, 10);\n"
                                 u"LayerSetCharOffsets Main (\"A\", \"B\") ((1, -2), (0, 3));\n"
                                 u"LayerSetKerningPairs Main (\"AB\", \"BA\") (-1, 200);\n"
                                 u"LayerSetCharOrders Main (\"C\") (-5);\n"
                                 u"LayerSetPointSize Main 16;\n"
                                 u"LayerPointRange Main 8 -1;\n"
                                 u"LayerSetDrawMode Main 1;\n"
                                 u"LayerSetColorMult Main (1, 0.5, 0, 1);\n"
                                 u"LayerSetColorAdd Main (0.1, 0, 2, 0);\n"
                                 u"LayerSetAscent Main 9;\n"
                                 u"LayerSetAscentPadding Main 1;\n"
                                 u"LayerSetLineSpacingOffset Main -2;\n"
                                 u"LayerSetOffset Main (3, -4);\n"
                                 u"LayerSetSpacing Main 1;\n"
                                 u"LayerSetBaseOrder Main 2;\n"
                                 u"LayerRequireTags Main (\"bold\", \"Big\");\n"
                                 u"LayerExcludeTags Main (\"small\");\n"
                                 u"CreateLayerFrom Shadow\n"
                                 u"    Main;\n"
                                 u"LayerSetCharWidths Shadow (\"A\") (99);\n";

TEST_F(Descriptor, EveryCommandLoadsInEveryEncoding)
{
    // The same text must give the same data however the file is encoded. The recorder lives for
    // the whole test, so its messages are cleared for each round; otherwise a failure in one
    // encoding would also show up in the next.
    for (Encoding encoding : { Encoding::Narrow, Encoding::Utf16LittleEndian, Encoding::Utf16BigEndian }) {
        SCOPED_TRACE(static_cast<int>(encoding));
        app.errors.clear();
        FontData& font = Load(kEveryCommand, encoding);
        ASSERT_TRUE(font.loaded) << (app.errors.empty() ? "" : app.errors.front());
        EXPECT_TRUE(app.errors.empty());

        // The names are looked up in a different letter case from the one they were defined in.
        // Alias holds the list itself rather than the name Letters. In the text form, strings from
        // double quotes appear bare, while single-quoted ones keep their quotes and the doubled
        // quote inside.
        EXPECT_EQ(DescParserW::ElementToText(*font.FindDefine(u"letters")), u"(A, B, C)");
        EXPECT_EQ(DescParserW::ElementToText(*font.FindDefine(u"ALIAS")), u"(A, B, C)");
        EXPECT_EQ(DescParserW::ElementToText(*font.FindDefine(u"word")), u"'it''s'");
        // Each rectangle starts where the one before it ends: x is 0, then 0 + 5 = 5, then 5 + 7 =
        // 12. The width 999 in the command has no influence.
        EXPECT_EQ(
            DescParserW::ElementToText(*font.FindDefine(u"Strip")), u"((0, 0, 5, 10), (5, 0, 7, 10), (12, 0, 9, 10))");
        EXPECT_EQ(font.defaultPointSize, 16);
        // The two lists of SetCharMap are paired by position, and a character that is not listed,
        // such as 'c', goes on mapping to itself.
        EXPECT_EQ(font.charMap[u'a'], 'A');
        EXPECT_EQ(font.charMap[u'b'], 'B');
        EXPECT_EQ(font.charMap[u'c'], 'c');

        ASSERT_EQ(font.layers.size(), 2u);
        ASSERT_EQ(font.layerNames.size(), 2u);
        const FontLayer& main = *font.FindLayer(u"main");
        EXPECT_EQ(&main, &font.layers.front());
        ASSERT_NE(main.image, nullptr);
        EXPECT_EQ(main.image->GetWidth(), 40);
        // Main and Shadow use one image, so there is one entry, and its key is the full path
        // rather than the name written in the descriptor.
        EXPECT_EQ(font.imageMap.size(), 1u);
        EXPECT_EQ(font.imageMap.begin()->first, folder / "glyphs.tga");

        EXPECT_EQ(Glyph(u"Main", u'A')->imageRect, Rect(0, 0, 5, 10));
        EXPECT_EQ(Glyph(u"Main", u'B')->imageRect, Rect(5, 0, 7, 10));
        EXPECT_EQ(Glyph(u"Main", u'C')->imageRect, Rect(12, 0, 9, 10));
        EXPECT_EQ(Glyph(u"Main", u'C')->width, 10);
        EXPECT_EQ(Glyph(u"Main", u'A')->offsetX, 1);
        EXPECT_EQ(Glyph(u"Main", u'A')->offsetY, -2);
        EXPECT_EQ(Glyph(u"Main", u'B')->offsetY, 3);
        EXPECT_EQ(Glyph(u"Main", u'A')->Kerning(u'B'), -1);
        EXPECT_EQ(Glyph(u"Main", u'B')->Kerning(u'A'), -56); // 200 kept as a signed byte
        EXPECT_EQ(Glyph(u"Main", u'C')->order, -5);
        // The height was taken when the image map was set, before the offsets.
        EXPECT_EQ(main.height, 10);

        EXPECT_EQ(main.pointSize, 16);
        EXPECT_EQ(main.minPointSize, 8);
        EXPECT_EQ(main.maxPointSize, -1);
        EXPECT_EQ(main.drawMode, 1);
        // Components are multiplied by 255 and lose their fraction: 0.5 gives 127.5 and is stored
        // as 127.
        EXPECT_EQ(main.colorMult, Color(255, 127, 0, 255));
        // Here 0.1 gives 25.5, stored as 25, and 2 gives 510, which is more than a byte can hold,
        // so the components must stay wider than that.
        EXPECT_EQ(main.colorAdd, Color(25, 0, 510, 0)); // stored unclamped
        EXPECT_EQ(main.ascent, 9);
        EXPECT_EQ(main.ascentPadding, 1);
        EXPECT_EQ(main.lineSpacingOffset, -2);
        EXPECT_EQ(main.offsetX, 3);
        EXPECT_EQ(main.offsetY, -4);
        EXPECT_EQ(main.spacing, 1);
        EXPECT_EQ(main.baseOrder, 2);
        // Tags are stored in upper case whatever case the descriptor uses, so code that compares
        // against these lists has to use upper case too.
        EXPECT_EQ(main.requiredTags, (std::vector<std::u16string> { u"BOLD", u"BIG" }));
        EXPECT_EQ(main.excludedTags, (std::vector<std::u16string> { u"SMALL" }));

        const FontLayer& shadow = *font.FindLayer(u"SHADOW");
        EXPECT_EQ(shadow.image, main.image);
        // The copy has glyphs of its own: the width 99 set on Shadow must leave Main's 6 alone,
        // while kerning, tags and draw mode set before the copy carry over.
        EXPECT_EQ(Glyph(u"Shadow", u'A')->width, 99);
        EXPECT_EQ(Glyph(u"Main", u'A')->width, 6);
        EXPECT_EQ(Glyph(u"Shadow", u'A')->Kerning(u'B'), -1);
        EXPECT_EQ(shadow.requiredTags, main.requiredTags);
        EXPECT_EQ(shadow.drawMode, 1);
    }
}

// Each failing descriptor: its text, the messages it shows, and the line it names.
struct FailureCase {
    const char16_t* text;
    // The messages are compared in the order shown, and their number must match as well. One
    // mistake can give two: the failed lookup reports first, then the command that needed its
    // result.
    std::vector<std::string> messages;
    int line;
};

TEST_F(Descriptor, EveryErrorShowsItsMessagesAndLine)
{
    // Where the expected line is above 1, the commands before it succeed, so the number proves
    // that the failing command was located. A quoted 'Main' does not name the layer Main, and a
    // define is not accepted in place of a plain number, as the Size case shows. In the bounds
    // case the first rectangle ends at 30 + 10 = 40, exactly the image width, and is allowed; the
    // second ends at 41 and is not.
    const FailureCase cases[] = {
        { u"Bogus 1;", { "Unknown Command" }, 1 },
        { u"\n\n'Define' A 1;", { "Unknown Command" }, 3 },
        { u"CreateLayer;", { "Invalid Number of Parameters" }, 1 },
        { u"CreateLayer A B;", { "Invalid Number of Parameters" }, 1 },
        { u"CreateLayer A;\nLayerSetAscent Nope 3;", { "Undefined Layer", "Invalid Paramater Type" }, 2 },
        { u"CreateLayer Main;\nLayerSetAscent 'Main' 3;", { "Undefined Layer", "Invalid Paramater Type" }, 2 },
        { u"CreateLayer Main;\nLayerSetAscent (Main) 3;", { "Invalid Paramater Type" }, 2 },
        { u"Define 1abc 5;", { "Invalid Paramater Type" }, 1 },
        { u"Define 'x' 5;", { "Invalid Paramater Type" }, 1 },
        { u"Define A 1; Define A (B);", { "Unable to Dereference \"B\"" }, 1 },
        { u"CreateLayer M;\nLayerSetDrawMode M 2;", { "Invalid Paramater Type" }, 2 },
        { u"CreateLayer M;\nLayerSetDrawMode M -1;", { "Invalid Paramater Type" }, 2 },
        { u"SetDefaultPointSize +5;", { "Invalid Paramater Type" }, 1 },
        { u"Define Size 5;\nSetDefaultPointSize Size;", { "Invalid Paramater Type" }, 2 },
        { u"SetCharMap (\"a\") (\"A\", \"B\");", { "List Size Mismatch" }, 1 },
        { u"SetCharMap (\"a\") (Missing);", { "Unable to Dereference \"Missing\"", "Invalid Paramater Type" }, 1 },
        { u"CreateLayer M;\nLayerSetImageMap M (\"A\") ((0, 0, 1, 1));", { "Layer image not set" }, 2 },
        { u"CreateLayer M;\nLayerSetImage M 'glyphs.tga';\nLayerSetImageMap M (\"A\", \"B\") ((30, 0, 10, 10), "
          u"(31, 0, 10, 10));",
            { "Image rectangle out of bounds" }, 3 },
        { u"CreateLayer M; LayerSetImage M 'glyphs.tga'; LayerSetImageMap M (\"A\") ((0, -1, 1, 1));",
            { "Image rectangle out of bounds" }, 1 },
        { u"CreateLayer M;\nLayerSetImage M 'glyphs.tga';\nLayerSetImageMap M (\"A\") ((0, 0, 1));",
            { "Invalid Paramater Type" }, 3 },
        { u"CreateLayer M;\nLayerSetImage M 'missing.tga';", { "Failed to Load Image" }, 2 },
        { u"CreateLayer M;\nLayerSetImage M (a, b);", { "Invalid Paramater Type" }, 2 },
        { u"CreateLayer M; LayerSetColorMult M (1, 1, 1);", { "Invalid Paramater Type" }, 1 },
        { u"CreateLayer M; LayerSetColorAdd M (1, 1, 1, x);",
            { "Unable to Dereference \"x\"", "Invalid Paramater Type" }, 1 },
        { u"CreateLayer M; LayerSetOffset M (1);", { "Invalid Paramater Type" }, 1 },
        { u"CreateLayer M; LayerPointRange M 1 (2);", { "Invalid Paramater Type" }, 1 },
        { u"CreateLayer M; LayerSetCharWidths M (\"A\", \"B\") (1);", { "List Size Mismatch" }, 1 },
        { u"CreateLayer M; LayerSetCharOffsets M (\"A\") ((1, 2), (3, 4));", { "List Size Mismatch" }, 1 },
        { u"CreateLayer M; LayerSetKerningPairs M (\"AB\", \"BC\") (1);", { "List Size Mismatch" }, 1 },
        { u"CreateLayerFrom Copy Nothing;", { "Undefined Layer", "Invalid Paramater Type" }, 1 },
        { u"CreateLayer (A;", { "Unterminated List" }, 1 },
        { u"CreateLayer A);", { "Unexpected List End" }, 1 },
        { u"CreateLayer 'A;", { "Unterminated Single Quotes" }, 1 },
        { u"CreateLayer \"A;", { "Unterminated Double Quotes" }, 1 },
        { u"Define +1 2;", { "Invalid Paramater Type" }, 1 },
        { u"CreateLayer A(B);", { "Unexpected List Start" }, 1 },
        { u"(CreateLayer) A;", { "Missing Command" }, 1 },
    };
    const std::string header = "Font Descriptor Error in " + (folder / "font.txt") + "\r\n";
    for (const FailureCase& failure : cases) {
        // The trace text is made by narrowing each char16_t to a char, which loses nothing while
        // the texts in the table are plain ASCII. The length is counted up to the terminating
        // zero.
        SCOPED_TRACE(std::string(failure.text, failure.text + std::char_traits<char16_t>::length(failure.text)));
        app.errors.clear();
        std::vector<std::string> said;
        // The capture is created inside the loop and before the load, so each case collects its
        // own lines and no others. It refers to said, which is declared first and therefore
        // outlives it.
        platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
        FontData& font = Load(failure.text);
        EXPECT_FALSE(font.loaded);
        EXPECT_EQ(ErrorTexts(), failure.messages);
        EXPECT_EQ(LastLine(), failure.line);
        // Each box on standard error too, by the descriptor, in its words on one line.
        ASSERT_EQ(said.size(), app.errors.size());
        // The expected line is derived from the box's own text: the header is cut off by its
        // length, the rest is put on one line, and the path, the kind of error and the consequence
        // are put around it. The size check above keeps app.errors[i] in range.
        for (size_t i = 0; i < said.size(); ++i)
            EXPECT_EQ(said[i],
                "reefcast: " + (folder / "font.txt") + ": Font Descriptor Error: "
                    + platform::OnOneLine(app.errors[i].substr(header.size())) + "; the font cannot be made\n");
    }
}

TEST_F(Descriptor, TheMessageNamesFileLineAndCommandInFull)
{
    std::vector<std::string> said;
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    Load(u"CreateLayer Main;\n\n  LayerSetAscent\n      Nope 3;");
    ASSERT_EQ(app.errors.size(), 2u);
    std::string header = "Font Descriptor Error in " + (folder / "font.txt") + "\r\n";
    EXPECT_EQ(app.errors[0], header + "Undefined Layer on Line 3:\r\n\r\nLayerSetAscent\nNope 3");
    EXPECT_EQ(app.errors[1], header + "Invalid Paramater Type on Line 3:\r\n\r\nLayerSetAscent\nNope 3");
    // Standard error has each on a line of its own, by the descriptor.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0],
        "reefcast: " + (folder / "font.txt")
            + ": Font Descriptor Error: Undefined Layer on Line 3: LayerSetAscent Nope 3; the font cannot be made\n");
    EXPECT_EQ(said[1],
        "reefcast: " + (folder / "font.txt")
            + ": Font Descriptor Error: Invalid Paramater Type on Line 3: LayerSetAscent Nope 3; the font cannot be "
              "made\n");

    // A long command is shown whole, not cut to a fixed buffer.
    std::u16string longList;
    // Each round adds 8 characters, so the list alone is 2400 characters long. The undefined name
    // comes last, so a message cut short anywhere would no longer match.
    for (int i = 0; i < 300; ++i)
        longList += u"\"word\", ";
    std::u16string command = u"Define Long (" + longList + u"Undefined)";
    Load(command + u";");
    // Nothing is cleared within this test, so this load's message is the third, after the two from
    // the first descriptor.
    ASSERT_EQ(app.errors.size(), 3u);
    std::string narrowCommand(command.begin(), command.end());
    EXPECT_EQ(app.errors[2], header + "Unable to Dereference \"Undefined\" on Line 1:\r\n\r\n" + narrowCommand);

    // Characters outside the narrow code page show as '?'.
    Load(u"Bogus \x4E00;", Encoding::Utf16LittleEndian);
    // The character U+4E00 needs a UTF-16 file to reach the parser at all, hence the encoding
    // passed to this load.
    ASSERT_EQ(app.errors.size(), 4u);
    EXPECT_EQ(app.errors[3], header + "Unknown Command on Line 1:\r\n\r\nBogus ?");
}

TEST_F(Descriptor, AFailingCommandStopsTheLoadAndKeepsWhatCameBefore)
{
    FontData& font = Load(u"SetDefaultPointSize 9;\n"
                          u"CreateLayer One;\n"
                          u"Define X 1;\n"
                          u"LayerSetSpacing One 4;\n"
                          u"LayerSetSpacing\n  Two 5;\n"
                          u"CreateLayer Three;\n");
    EXPECT_FALSE(font.loaded);
    EXPECT_EQ(font.defaultPointSize, 9);
    EXPECT_EQ(font.FindLayer(u"one")->spacing, 4);
    EXPECT_NE(font.FindDefine(u"x"), nullptr);
    EXPECT_EQ(font.FindLayer(u"three"), nullptr);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string> { "Undefined Layer", "Invalid Paramater Type" }));
    EXPECT_EQ(LastLine(), 5);
}

TEST_F(Descriptor, SkippedEntriesAreReportedAfterTheOthersApply)
{
    // "bc" is two characters, so its pair is passed over. The pair after it still applies, and one
    // error at the end marks the load as failed. Callers therefore cannot take a failed load to
    // mean that nothing changed.
    FontData& font = Load(u"SetCharMap (\"a\", \"bc\", \"d\") (\"A\", \"B\", \"D\");");
    EXPECT_FALSE(font.loaded);
    EXPECT_EQ(font.charMap[u'a'], 'A');
    EXPECT_EQ(font.charMap[u'b'], 'b');
    EXPECT_EQ(font.charMap[u'd'], 'D');
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string> { "Invalid Paramater Type" }));

    app.errors.clear();
    // "XY" is skipped in the same way, and the height is still measured from the glyphs that were
    // set: the larger of 12 and 7.
    Load(u"CreateLayer M;\n"
         u"LayerSetImage M 'glyphs.tga';\n"
         u"LayerSetImageMap M (\"A\", \"XY\", \"C\") ((0, 0, 2, 12), (0, 0, 3, 3), (4, 0, 2, 7));");
    EXPECT_EQ(Glyph(u"M", u'A')->imageRect, Rect(0, 0, 2, 12));
    EXPECT_EQ(Glyph(u"M", u'C')->imageRect, Rect(4, 0, 2, 7));
    EXPECT_EQ(data->FindLayer(u"M")->height, 12);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string> { "Invalid Paramater Type" }));

    app.errors.clear();
    // The offset (3) has one number instead of two, so B is left at zero. Its glyph can still be
    // read because A's data brought the whole page of 256 characters into being.
    Load(u"CreateLayer M;\nLayerSetCharOffsets M (\"A\", \"B\", \"C\") ((1, 2), (3), (5, 6));");
    EXPECT_EQ(Glyph(u"M", u'A')->offsetX, 1);
    EXPECT_EQ(Glyph(u"M", u'B')->offsetX, 0);
    EXPECT_EQ(Glyph(u"M", u'C')->offsetY, 6);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string> { "Invalid Paramater Type" }));
}

TEST_F(Descriptor, EachImageMapMeasuresTheLayerAsItIsThen)
{
    // Each image map takes the layer's height from every glyph as it is then, the
    // glyphs changed since the last one (up or down) and a copied layer's included.
    const std::u16string steps[] = {
        u"CreateLayer M; LayerSetImage M 'glyphs.tga'; LayerSetImageMap M (\"A\") ((0, 0, 4, 10));\n",
        u"LayerSetCharOffsets M (\"A\") ((0, 5)); LayerSetImageMap M (\"B\") ((0, 0, 4, 3));\n",
        u"LayerSetCharOffsets M (\"A\") ((0, -8)); LayerSetImageMap M (\"\x4E00\") ((0, 0, 4, 4));\n",
        u"CreateLayerFrom C M; LayerSetCharOffsets C (\"\x4E00\") ((0, 9)); LayerSetImageMap C () ();\n",
    };
    // A glyph counts with its vertical offset plus its rectangle height, and the largest sum wins.
    // Step 0: A gives 10. Step 1: A gives 5 + 10 = 15, B gives 3. Step 2: A falls to -8 + 10 = 2,
    // B stays at 3, and U+4E00 gives 4, so the height shrinks. Step 3: in the copy U+4E00 gives 9
    // + 4 = 13, measured by an image map with empty lists.
    const int heights[] = { 10, 15, 4, 13 };
    std::u16string text;
    for (size_t step = 0; step < std::size(steps); ++step) {
        SCOPED_TRACE(step);
        // The text grows by one step per round and is loaded from the start each time, since a
        // FontData cannot be loaded further. Every step must therefore be valid after all those
        // before it.
        text += steps[step];
        FontData& font = Load(text, Encoding::Utf16LittleEndian);
        ASSERT_TRUE(font.loaded) << (app.errors.empty() ? "" : app.errors[0]);
        EXPECT_EQ(font.FindLayer(step < 3 ? u"M" : u"C")->height, heights[step]);
    }
}

TEST_F(Descriptor, ATakenLayerNameIsReportedAndTheLoadGoesOn)
{
    FontData& font = Load(u"CreateLayer Main;\nCreateLayer MAIN;\nLayerSetSpacing main 3;");
    EXPECT_TRUE(font.loaded);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string> { "Layer Already Exists" }));
    EXPECT_EQ(LastLine(), 2);
    // The second layer is still created and appended, but it gets no entry among the names. Later
    // commands that say Main reach the first one, and the second can be found only through the
    // list.
    EXPECT_EQ(font.layers.size(), 2u);
    EXPECT_EQ(font.layerNames.size(), 1u);
    EXPECT_EQ(font.layers.front().spacing, 3); // the first keeps the name
    EXPECT_EQ(font.layers.back().spacing, 0);
}

TEST_F(Descriptor, DefinesResolveAndRedefine)
{
    // A name is replaced by its value when the define is read. Copy therefore keeps the old list
    // after Mixed is redefined, and the new Mixed contains the text of Plain rather than its name.
    FontData& font = Load(u"Define Mixed (\"x\", 2);\n"
                          u"Define Copy mixed;\n"
                          u"Define Plain 'a''b';\n"
                          u"Define Mixed (Plain, 3);\n");
    ASSERT_TRUE(font.loaded);
    EXPECT_EQ(DescParserW::ElementToText(*font.FindDefine(u"COPY")), u"(x, 2)");
    EXPECT_EQ(DescParserW::ElementToText(*font.FindDefine(u"mixed")), u"('a''b', 3)");

    // A redefinition whose list names an undefined define leaves the name undefined.
    Load(u"Define A (1); Define A (Nope);");
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string> { "Unable to Dereference \"Nope\"" }));
    // The earlier value (1) is gone as well, so a failed redefinition does not fall back to what
    // the name held before.
    EXPECT_EQ(data->FindDefine(u"A"), nullptr);
}

TEST_F(Descriptor, HorizontalSpansIgnoreTheRectWidth)
{
    // With a starting x of 10 the spans begin at 10, 10 + 5 = 15 and 15 + 7 = 22; y and height are
    // repeated unchanged. The width must still be written: the second descriptor leaves out one of
    // the four numbers and is refused.
    FontData& font = Load(u"CreateHorzSpanRectList Spans (10, 20, 999, 30) (5, 7, 9);");
    ASSERT_TRUE(font.loaded);
    EXPECT_EQ(
        DescParserW::ElementToText(*font.FindDefine(u"spans")), u"((10, 20, 5, 30), (15, 20, 7, 30), (22, 20, 9, 30))");
    Load(u"CreateHorzSpanRectList Spans (10, 20, 30) (5);");
    EXPECT_EQ(ErrorTexts().back(), "Invalid Paramater Type");
}

TEST_F(Descriptor, ColoursAreScaledAndTruncated)
{
    FontData& font = Load(u"CreateLayer M;\n"
                          u"LayerSetColorMult M (1, 0.5, 0, 2);\n"
                          u"LayerSetColorAdd M (-0.5, 0.999, 1, 0.1);\n");
    ASSERT_TRUE(font.loaded);
    // Fractions are cut towards zero, for negative values too: -0.5 gives -127.5 and becomes -127,
    // where rounding down would give -128. Likewise 0.999 gives 254.745 and becomes 254, not 255.
    EXPECT_EQ(font.FindLayer(u"M")->colorMult, Color(255, 127, 0, 510));
    EXPECT_EQ(font.FindLayer(u"M")->colorAdd, Color(-127, 254, 255, 25));
}

TEST_F(Descriptor, KerningStopsAtTheFirstCharacterWithoutAGlyphPage)
{
    // 'Q' has no data but shares its 256-character block with 'Z', which has.
    FontData& font
        = Load(u"CreateLayer M;\n"
               u"LayerSetCharWidths M (\"Z\") (1);\n"
               u"LayerSetKerningPairs M (\"QZ\", \"Q\", \"Z\x4E00\", \"\x4E00Q\", \"ZQ\") (3, 1, 2, 4, 5);\n",
            Encoding::Utf16BigEndian);
    // The pairs are taken in order: "QZ" is stored, "Q" is too short and skipped, "Z" with U+4E00
    // is stored, and the pair that starts with U+4E00 ends the command because that character has
    // no page. "ZQ" is never reached.
    EXPECT_TRUE(font.loaded); // the skipped "Q" before the stop is not reported
    EXPECT_TRUE(app.errors.empty());
    EXPECT_EQ(Glyph(u"M", u'Q')->Kerning(u'Z'), 3);
    EXPECT_EQ(Glyph(u"M", u'Z')->Kerning(u'\x4E00'), 2);
    EXPECT_EQ(Glyph(u"M", u'Z')->Kerning(u'Q'), 0); // after the stop
    // Only the first character of a pair needs a glyph page. U+4E00 served as a second character
    // above without one, and storing that kerning must not create it.
    EXPECT_EQ(font.FindLayer(u"M")->FindGlyph(u'\x4E00'), nullptr);
}

TEST_F(Descriptor, LayerImagesAreSharedByAbsolutePath)
{
    platform::CreateFolder(folder / "fonts");
    WriteSolidTga(folder / "fonts/g.tga", 8, 8);
    WriteSolidTga(folder / "fonts/small.tga", 4, 4);
    // The two spellings 'g.tga' and '../fonts/g.tga' lead to the same absolute path, so A and B
    // must get the same image object. C first loads another image and then changes over to the
    // shared one.
    WriteDescriptor(folder / "fonts/font.txt",
        u"CreateLayer A; LayerSetImage A 'g.tga';\n"
        u"CreateLayer B; LayerSetImage B '../fonts/g.tga';\n"
        u"CreateLayer C; LayerSetImage C 'small.tga';\n"
        u"LayerSetImage C 'g.tga';\n");
    // The fixture's Load writes font.txt at the top of the folder, so this descriptor in a
    // subfolder is loaded by hand into a new object.
    data = std::make_unique<FontData>();
    data->Load(folder / "fonts/font.txt", &app);
    ASSERT_TRUE(data->loaded) << (app.errors.empty() ? "" : app.errors.front());
    EXPECT_EQ(data->FindLayer(u"A")->image, data->FindLayer(u"B")->image);
    EXPECT_EQ(data->FindLayer(u"C")->image, data->FindLayer(u"A")->image);
    EXPECT_EQ(data->imageMap.size(), 2u); // the replaced image stays in the map

    // Names that differ only in letter case are different paths: the file (found
    // whatever its case) is loaded once for each.
    app.errors.clear();
    WriteDescriptor(folder / "fonts/case.txt",
        u"CreateLayer A; LayerSetImage A 'g.tga';\n"
        u"CreateLayer B; LayerSetImage B 'G.TGA';\n");
    data = std::make_unique<FontData>();
    data->Load(folder / "fonts/case.txt", &app);
    ASSERT_TRUE(data->loaded) << (app.errors.empty() ? "" : app.errors.front());
    EXPECT_EQ(data->imageMap.size(), 2u);
    EXPECT_NE(data->FindLayer(u"A")->image, data->FindLayer(u"B")->image);
}

} // namespace
