// Resource manifests: the records they declare (prefixes, defaults, presence
// attributes, lists, animation words, sound and font options), groups that join,
// and every parse error with the line and file it names.
#include "ResourceTestSupport.h"

#include "framework/core/XMLParser.h"

#include <gtest/gtest.h>

namespace {

using namespace restest;

// Fixture for manifests written as text. One manager serves the whole test, so prefixes, records
// and a kept error carry over from one Parse call to the next.
class ManifestTest : public WorkingFolderTest {
protected:
    // The name matters beyond the disk: parse errors quote it, and a second name lets a test tell
    // which manifest an error came from.
    bool Parse(const std::string& text, const std::string& name = "manifest.xml")
    {
        WriteFile(name, text);
        return manager.ParseManifestFile(name);
    }
    // A manifest with one group "G" around the given records.
    bool ParseRecords(const std::string& records)
    {
        return Parse("<ResourceManifest>\n<Resources id=\"G\">\n" + records + "\n</Resources>\n</ResourceManifest>\n");
    }

    // Must precede the manager, which is given its address and is destroyed first.
    FakeServices services;
    ProbeManager manager { &services };
};

TEST_F(ManifestTest, PrefixesApplyToPathsAndIdsAndCarryOver)
{
    // The raw string holds a single backslash after "images", which ends up as a forward slash in
    // the stored paths. Where no id is given, it is taken from the file name without folder or
    // extension.
    ASSERT_TRUE(Parse(R"(<?xml version="1.0"?>
<ResourceManifest>
  <Resources id="Menu">
    <SetDefaults path="images\" idprefix="IMAGE_"/>
    <Image path="fish.png"/>
    <Image path="shark.png" id="BIG"/>
    <Image path="!program" id="SCRATCH"/>
    <Image path="!program"/>
    <Sound path="sounds/pop"/>
  </Resources>
  <Resources id="Game">
    <Image path="board.jpg"/>
  </Resources>
</ResourceManifest>
)")) << manager.GetErrorText();

    struct Expected {
        const char* id;
        const char* path;
        bool madeByProgram;
    };
    for (const Expected& expected : {
             // A "!program" path never receives the path prefix, but its id does receive the id
             // prefix. Without an id attribute the path itself serves as the name, giving
             // "IMAGE_!program".
             Expected { "IMAGE_fish", "images/fish.png", false }, Expected { "IMAGE_BIG", "images/shark.png", false },
             Expected { "IMAGE_SCRATCH", "!program", true }, Expected { "IMAGE_!program", "!program", true },
             Expected { "IMAGE_board", "images/board.jpg", false }, // prefixes survive a new group
         }) {
        ResourceManager::ImageRes* record = manager.Image(expected.id);
        // The lookup answers null for an id that was not declared, so the test stops before
        // reading the record.
        ASSERT_NE(record, nullptr) << expected.id;
        EXPECT_EQ(record->path, expected.path);
        EXPECT_EQ(record->madeByProgram, expected.madeByProgram) << expected.id;
    }
    // The prefixes belong to no one kind of record: the sound takes the image prefix for its id,
    // and images/ goes in front of its own folder.
    ASSERT_NE(manager.Sound("IMAGE_pop"), nullptr);
    EXPECT_EQ(manager.Sound("IMAGE_pop")->path, "images/sounds/pop");
    EXPECT_EQ(manager.Image("IMAGE_board")->group, "Game");

    // A later manifest parsed into the same manager keeps the prefixes too; an
    // empty path prefix leaves only the separator.
    ASSERT_TRUE(Parse("<ResourceManifest><Resources id=\"More\"><Image path=\"a.png\"/>"
                      "<SetDefaults path=\"\"/><Image path=\"b.png\"/></Resources></ResourceManifest>",
        "more.xml"));
    EXPECT_EQ(manager.Image("IMAGE_a")->path, "images/a.png");
    // The second SetDefaults gives only a path, so the id prefix IMAGE_ is left as it was.
    EXPECT_EQ(manager.Image("IMAGE_b")->path, "/b.png");
}

TEST_F(ManifestTest, ImageAttributesAndTheirDefaults)
{
    // ALL sets every option at once so that each can be checked against the defaults of PLAIN. The
    // D2 and D3 records split the two conditional forms of nobits.
    ASSERT_TRUE(ParseRecords(R"(
<SetDefaults path="img"/>
<Image id="PLAIN" path="plain.png"/>
<Image id="ALL" path="all.png" nopal="" a4r4g4b4="" a8r8g8b8="" ddsurface="" nobits="0" minsubdivide=""
       alphaimage="all_a.png" alphagrid="grid.png" alphacolor="ff8000" variant="small" rows="2" cols="3"/>
<Image id="D3" path="d3.png" nobits3d=""/>
<Image id="D2" path="d2.png" nobits2d=""/>
<Image id="BADCOLOUR" path="c.png" alphacolor="zz"/>
)")) << manager.GetErrorText();

    ResourceManager::ImageRes* plain = manager.Image("PLAIN");
    // Palettising is on unless nopal switches it off; the other options are off unless their
    // attribute is present.
    EXPECT_TRUE(plain->palettize);
    EXPECT_FALSE(plain->a4r4g4b4 || plain->a8r8g8b8 || plain->ddsurface || plain->dropBits || plain->minSubdivide);
    EXPECT_EQ(plain->alphaImagePath, "");
    EXPECT_EQ(plain->alphaGridPath, "");
    // White is the colour used when alphacolor is absent, and it is also what an unreadable colour
    // falls back to.
    EXPECT_EQ(plain->alphaColor, 0xFFFFFFu);
    EXPECT_EQ(plain->rows, 1);
    EXPECT_EQ(plain->cols, 1);
    EXPECT_EQ(plain->animation.type, AnimationType::None);

    ResourceManager::ImageRes* all = manager.Image("ALL");
    EXPECT_FALSE(all->palettize);
    EXPECT_TRUE(all->a4r4g4b4 && all->a8r8g8b8 && all->ddsurface && all->minSubdivide);
    EXPECT_TRUE(all->dropBits) << "a presence attribute is never read for its value";
    // The path prefix applies to both alpha pictures as well as to the main one.
    EXPECT_EQ(all->alphaImagePath, "img/all_a.png");
    EXPECT_EQ(all->alphaGridPath, "img/grid.png");
    // The manifest writes ff8000 in lower case; the colour is read as hexadecimal without a
    // leading marker.
    EXPECT_EQ(all->alphaColor, 0xFF8000u);
    EXPECT_EQ(all->variant, "small");
    EXPECT_EQ(all->rows, 2);
    EXPECT_EQ(all->cols, 3);

    // Drawing in 2-D (the stand-in's default): only nobits2d drops the bits.
    EXPECT_FALSE(manager.Image("D3")->dropBits);
    EXPECT_TRUE(manager.Image("D2")->dropBits);
    EXPECT_EQ(manager.Image("BADCOLOUR")->alphaColor, 0xFFFFFFu);

    // The switch is made before a new parse because dropBits is settled while records are read; no
    // group is loaded in this test.
    services.accelerated = true;
    ASSERT_TRUE(Parse(R"(<ResourceManifest><Resources id="H">
<Image id="E3" path="e3.png" nobits3d=""/><Image id="E2" path="e2.png" nobits2d=""/>
</Resources></ResourceManifest>)",
        "accelerated.xml"));
    // With acceleration on, the two attributes trade places compared with the D3 and D2 records
    // above.
    EXPECT_TRUE(manager.Image("E3")->dropBits);
    EXPECT_FALSE(manager.Image("E2")->dropBits);
}

TEST_F(ManifestTest, AnimationWordsAndFrameLists)
{
    // The words mix upper and lower case on purpose, since case must not matter. STILL carries
    // animation attributes with anim="none" to show that they are then ignored.
    ASSERT_TRUE(ParseRecords(R"(
<Image id="LOOPED" path="a.png" anim="LOOP" cols="3" framedelay="4" begindelay="10" enddelay="20"/>
<Image id="ONCE" path="b.png" anim="once" rows="2"/>
<Image id="PINGPONG" path="c.png" anim="PingPong" cols="3"/>
<Image id="LISTS" path="d.png" anim="loop" cols="3" perframedelay="5,10,5" framemap="2,1,0"/>
<Image id="EMPTYLIST" path="e.png" anim="loop" cols="2" perframedelay="" framemap="3,"/>
<Image id="STILL" path="f.png" anim="none" framedelay="9" framemap="1,2"/>
)")) << manager.GetErrorText();

    // The delays reach the animation's own completion unchanged.
    CelAnimation expected;
    expected.type = AnimationType::Loop;
    expected.defaultDelay = 4;
    // Takes the frame count and the begin and end delays from the LOOPED record. Comparing with a
    // result of the same method checks that the values are handed over correctly, without
    // repeating its arithmetic here.
    expected.Compute(3, 10, 20);
    const CelAnimation& looped = manager.Image("LOOPED")->animation;
    EXPECT_EQ(looped.type, AnimationType::Loop);
    EXPECT_EQ(looped.frameCount, 3);
    EXPECT_EQ(looped.defaultDelay, 4);
    EXPECT_EQ(looped.frameDelays, expected.frameDelays);
    EXPECT_EQ(looped.totalDuration, expected.totalDuration);

    EXPECT_EQ(manager.Image("ONCE")->animation.type, AnimationType::Once);
    // rows is 2 and cols defaults to 1, so the animation has 2 frames.
    EXPECT_EQ(manager.Image("ONCE")->animation.frameCount, 2) << "the larger of rows and cols";
    EXPECT_EQ(manager.Image("PINGPONG")->animation.type, AnimationType::PingPong);

    const CelAnimation& lists = manager.Image("LISTS")->animation;
    // Both lists are comma-separated and keep their order; their three entries match the three
    // columns.
    EXPECT_EQ(lists.frameDelays, (std::vector<int32_t> { 5, 10, 5 }));
    EXPECT_EQ(lists.frameMap, (std::vector<int32_t> { 2, 1, 0 }));

    const CelAnimation& emptyList = manager.Image("EMPTYLIST")->animation;
    EXPECT_EQ(emptyList.frameDelays.at(0), 1) << "an empty value gives one 0, filled with the frame delay";
    // The text after the last comma counts as an entry and reads as 0, so "3," gives two values.
    EXPECT_EQ(emptyList.frameMap, (std::vector<int32_t> { 3, 0 }));

    const CelAnimation& still = manager.Image("STILL")->animation;
    EXPECT_EQ(still.type, AnimationType::None);
    // framedelay="9" was not taken over; 1 is the delay of an untouched animation.
    EXPECT_EQ(still.defaultDelay, 1) << "animation attributes are read only with an animation";
    EXPECT_TRUE(still.frameMap.empty());
}

TEST_F(ManifestTest, SoundAndFontOptions)
{
    // GARBLED has words where numbers belong, and bold="no" tests that only the presence of the
    // attribute counts.
    ASSERT_TRUE(ParseRecords(R"(
<Sound id="QUIET" path="sounds/quiet" volume="0" pan="-500"/>
<Sound id="PLAIN" path="sounds/plain"/>
<Sound id="GARBLED" path="sounds/garbled" volume="loud" pan="left"/>
<Font id="HUD" path="!sys:Arial Unicode MS" size="12" bold="no" shadow=""/>
<Font id="TITLE" path="fonts/title.txt" image="fonts/title.png" tags="Shadow, glow	big"/>
<Font id="COPY" path="!ref:HUD"/>
)")) << manager.GetErrorText();

    EXPECT_EQ(manager.Sound("QUIET")->volume, 0.0);
    EXPECT_EQ(manager.Sound("QUIET")->pan, -500);
    // -1 marks a volume that was not declared, which keeps it distinct from a declared 0. An
    // unreadable number leaves the same mark.
    EXPECT_EQ(manager.Sound("PLAIN")->volume, -1.0);
    EXPECT_EQ(manager.Sound("PLAIN")->pan, 0);
    EXPECT_EQ(manager.Sound("GARBLED")->volume, -1.0);
    EXPECT_EQ(manager.Sound("GARBLED")->pan, 0);

    ResourceManager::FontRes* hud = manager.FontRecord("HUD");
    EXPECT_TRUE(hud->systemFont);
    // The "!sys:" marker is removed and recorded in systemFont, leaving only the font's name in
    // path.
    EXPECT_EQ(hud->path, "Arial Unicode MS");
    EXPECT_EQ(hud->size, 12);
    EXPECT_TRUE(hud->bold) << "bold is a presence attribute";
    EXPECT_TRUE(hud->shadow);
    EXPECT_FALSE(hud->italic || hud->underline);

    ResourceManager::FontRes* title = manager.FontRecord("TITLE");
    EXPECT_FALSE(title->systemFont);
    EXPECT_EQ(title->imagePath, "fonts/title.png");
    // The tag text is stored whole, including the tab; it is not split into single tags at this
    // stage.
    EXPECT_EQ(title->tags, "Shadow, glow\tbig");
    // The marker of a reference stays in the path. Nothing is looked up during parsing, so a
    // reference to a later font is no parse error.
    EXPECT_EQ(manager.FontRecord("COPY")->path, "!ref:HUD");
}

TEST_F(ManifestTest, GroupsJoinAndIdsAreUniquePerKind)
{
    // Group A is opened twice with B between. The second opening must add to the first instead of
    // replacing it.
    ASSERT_TRUE(Parse(R"(<ResourceManifest>
<Resources id="A"><Image path="one.png"/><Sound path="one"/></Resources>
<Resources id="B"><Image path="two.png"/></Resources>
<Resources id="A"><Font path="one.txt"/><Image path="three.png"/></Resources>
</ResourceManifest>)"))
        << manager.GetErrorText();
    // An image, a sound and a font may share an id; a group's records keep document order.
    EXPECT_EQ(manager.GroupIds("A"), (std::vector<std::string> { "one", "one", "one", "three" }));
    EXPECT_EQ(manager.GroupIds("B"), (std::vector<std::string> { "two" }));
    // The first opening of A brings two records and the second brings two more.
    EXPECT_EQ(manager.CountGroupResources("A"), 4);

    // The folder is no part of the id, so elsewhere/two.png becomes "two" again. It clashes with
    // the record of group B although the group, the folder and the manifest are all different.
    EXPECT_FALSE(Parse("<ResourceManifest>\n<Resources id=\"C\">\n<Image path=\"elsewhere/two.png\"/>\n"
                       "</Resources></ResourceManifest>",
        "again.xml"));
    EXPECT_EQ(manager.GetErrorText(), "Resource already defined. on Line 3 in File 'again.xml'");
    EXPECT_EQ(manager.Image("two")->path, "two.png") << "the first declaration stays";
    // The refused record must not be entered in the new group's list either.
    EXPECT_TRUE(manager.GroupIds("C").empty());
}

TEST_F(ManifestTest, EveryErrorNamesItsLineAndFile)
{
    struct Case {
        const char* records; // inside <Resources id="G"> on line 3
        const char* message;
        int line = 3; // character data is reported where the reader stands after it
    };
    const Case cases[] = {
        { "<Image id=\"X\"/>", "No path specified." },
        { "<Image path=\"\"/>", "No path specified." },
        { "<Image path=\"a.png\" anim=\"sometimes\"/>", "Invalid animation type." },
        { "<Image path=\"a.png\" rows=\"0\"/>", "Invalid rows or cols." },
        { "<Image path=\"a.png\" cols=\"-2\"/>", "Invalid rows or cols." },
        { "<Image path=\"a.png\" rows=\"two\"/>", "Invalid rows or cols." },
        { "<Image path=\"a.png\" cols=\"32768\" anim=\"pingpong\"/>", "Invalid rows or cols." },
        { "<Image path=\"a.png\" rows=\"99999999999999\" anim=\"loop\"/>", "Invalid rows or cols." },
        { "<Font path=\"!sys:Arial\" size=\"0\"/>", "SysFont needs point size" },
        { "<Font path=\"!sys:Arial\"/>", "SysFont needs point size" },
        { "<Image path=\"a.png\"><Image path=\"b.png\"/></Image>", "Unexpected element found." },
        { "<Image path=\"a.png\">text</Image>", "Unexpected element found." },
        { "<Picture path=\"a.png\"/>", "Invalid Section 'Picture'" },
        { "stray words", "Element Not Expected 'stray words'", 4 },
        { "<Image path=\"a.png\"/><Sound path=\"a\"/><Image path=\"dir/a.gif\"/>", "Resource already defined." },
    };
    for (const Case& c : cases) {
        // A manager keeps its error, so each case needs a new one, or every case after the first
        // would report the first message.
        FakeServices freshServices;
        ProbeManager fresh(&freshServices);
        WriteFile("case.xml",
            std::string("<ResourceManifest>\n<Resources id=\"G\">\n") + c.records
                + "\n</Resources>\n</ResourceManifest>\n");
        EXPECT_FALSE(fresh.ParseManifestFile("case.xml")) << c.records;
        EXPECT_TRUE(fresh.HadError());
        // The line and file are appended to the plain message in one fixed form, so the table only
        // lists what differs.
        EXPECT_EQ(
            fresh.GetErrorText(), std::string(c.message) + " on Line " + std::to_string(c.line) + " in File 'case.xml'")
            << c.records;
    }
}

TEST_F(ManifestTest, TopLevelErrors)
{
    struct Case {
        const char* document;
        std::string error;
    };
    const Case cases[] = {
        { "<ResourceManifest>\n\n<Resources>\n</Resources></ResourceManifest>",
            "No id specified. on Line 3 in File 'top.xml'" },
        { "<ResourceManifest>\n<Group id=\"G\"/>\n</ResourceManifest>",
            "Invalid Section 'Group' on Line 2 in File 'top.xml'" },
        { "<ResourceManifest>\nloose\n</ResourceManifest>",
            "Element Not Expected 'loose' on Line 3 in File 'top.xml'" },
        // An empty document or a lone declaration: the missing root is what is reported.
        { "", "Expecting ResourceManifest tag on Line 1 in File 'top.xml'" },
        { "<?xml version=\"1.0\"?>\n", "Expecting ResourceManifest tag on Line 2 in File 'top.xml'" },
    };
    for (const Case& c : cases) {
        FakeServices freshServices;
        ProbeManager fresh(&freshServices);
        WriteFile("top.xml", c.document);
        EXPECT_FALSE(fresh.ParseManifestFile("top.xml")) << c.document;
        EXPECT_EQ(fresh.GetErrorText(), c.error) << c.document;
    }

    // A file that cannot be found has no line to name, so the message holds only the path. The
    // fixture's manager has had no error up to this point.
    EXPECT_FALSE(manager.ParseManifestFile("missing.xml"));
    EXPECT_EQ(manager.GetErrorText(), "Resource file not found: missing.xml");

    // A manifest larger than any data file is there, but refused for its size.
    WriteFile("big.xml", "<ResourceManifest/>" + std::string(XMLParser::kMaxDocumentBytes, ' '));
    // A new manager, because the fixture's one now keeps the message about the missing file. The
    // document is well formed but exceeds the limit by the 19 characters of its root element, so
    // only its size can be the reason for refusal.
    ProbeManager big(&services);
    EXPECT_FALSE(big.ParseManifestFile("big.xml"));
    EXPECT_EQ(big.GetErrorText(), "File too large: big.xml");
}

TEST_F(ManifestTest, ASyntaxErrorKeepsTheParsersMessageAndEarlierRecords)
{
    // The text breaks off inside the fourth line's tag. The wording comes from the XML parser, so
    // the checks require only that there is a message and that the file name is appended to it.
    EXPECT_FALSE(Parse("<ResourceManifest>\n<Resources id=\"G\">\n<Image path=\"a.png\"/>\n<Image path=\"b.png\""));
    EXPECT_FALSE(manager.GetErrorText().empty());
    EXPECT_NE(manager.GetErrorText().find(" in File 'manifest.xml'"), std::string::npos) << manager.GetErrorText();
    EXPECT_NE(manager.Image("a"), nullptr) << "records declared before a failure stay declared";

    // The error is not cleared by the next parse: the manager still answers false.
    EXPECT_FALSE(Parse("<ResourceManifest/>", "fine.xml"));
}

TEST_F(ManifestTest, AWrongRootStillDeclaresItsRecords)
{
    EXPECT_FALSE(Parse("<?xml version=\"1.0\"?>\n<Manifest>\n<Resources id=\"G\"><Image path=\"a.png\"/>"
                       "</Resources>\n</Manifest>\n"));
    EXPECT_EQ(manager.GetErrorText(), "Expecting ResourceManifest tag on Line 2 in File 'manifest.xml'");
    EXPECT_NE(manager.Image("a"), nullptr);
    // The record is also entered in its group, so it counts as it would in a manifest with the
    // right root.
    EXPECT_EQ(manager.CountGroupImages("G"), 1);
}

// A hostile manifest naming 100 000 pictures is larger than any data file and is
// refused for its size before a record is declared. The most that a manifest
// under the limit names (25 000) are read in one pass: every record is declared,
// none is loaded until its group is, and loading stops at the first picture that
// is missing instead of trying every one.
TEST_F(ManifestTest, ManifestsNamingManyImagesAreBoundedBySize)
{
    // Builds one line per picture of 31 characters plus the digits of its number. 25 000 of them
    // come to about 0.89 million bytes, 100 000 to about 3.6 million.
    const auto records = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "<Image path=\"pictures/p" + std::to_string(i) + ".png\"/>\n";
        return text;
    };
    EXPECT_FALSE(ParseRecords(records(100000)));
    EXPECT_EQ(manager.GetErrorText(), "File too large: manifest.xml");
    // The count shows that the size is checked before any record is read, not while reading.
    EXPECT_EQ(manager.CountGroupImages("G"), 0);

    // The refusal above stays in the fixture's manager, so the smaller manifest needs one without
    // an error. It shares the services, whose cache is still empty because nothing has been
    // loaded.
    ProbeManager fitting(&services);
    WriteFile("fitting.xml",
        "<ResourceManifest>\n<Resources id=\"G\">\n" + records(25000) + "</Resources>\n</ResourceManifest>\n");
    ASSERT_TRUE(fitting.ParseManifestFile("fitting.xml")) << fitting.GetErrorText();
    EXPECT_EQ(fitting.CountGroupImages("G"), 25000);
    // The last record proves that the list was read to its end. Its id is the file name without
    // the extension.
    EXPECT_EQ(fitting.Image("p24999")->path, "pictures/p24999.png");

    // No picture was written to disk, so the very first record fails.
    EXPECT_FALSE(fitting.LoadGroup("G"));
    EXPECT_EQ(fitting.GetErrorText(), "Failed to load image: pictures/p0.png");
    // A failed attempt leaves one entry in the cache, which makes the cache size a count of the
    // pictures tried.
    EXPECT_EQ(services.cache.size(), 1u) << "only the first picture was tried";
}

} // namespace
