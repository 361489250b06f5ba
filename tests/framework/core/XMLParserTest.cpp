/*
 * Checks the XML pull parser by writing documents to a temporary folder, reading them back item by
 * item and comparing the result with expected strings. Encode turns UTF-16 text into file bytes,
 * ParseFile drains a parser over a file, and Describe flattens an item to one line, so whole
 * documents compare as string vectors. The fixture owns the folder and can also pack documents
 * into main.pak, which tests load after making that folder current. Tests that need several nodes,
 * growing files or a parser used again drive XMLParser directly. Expected strings hold UTF-8 bytes
 * and end in "@" and the item's section.
 */
#include "framework/core/XMLParser.h"
#include "framework/core/PakInterface.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "support/GrowingFile.h"
#include "support/TempFolder.h"
#include "tools/pakwriter/PakWriter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The numeric values serve as file names in the archive test (doc0.xml to doc3.xml) and as labels
// in failure messages.
enum class Encoding { Latin1, Utf8, Utf16LE, Utf16BE };

// The document's bytes in an encoding, with its byte-order mark.
std::string Encode(const std::u16string& text, Encoding encoding)
{
    std::string out;
    switch (encoding) {
    case Encoding::Latin1:
        // Only the low byte of each unit survives and no mark is written, so a document for this
        // encoding must stay within U+0000 to U+00FF.
        for (char16_t c : text)
            out += static_cast<char>(c);
        break;
    case Encoding::Utf8:
        out = "\xEF\xBB\xBF" + Utf8(text);
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        // The mark goes through the same byte split as the text, so it comes out as FF FE in
        // little-endian order and FE FF in big-endian order without a case of its own.
        for (char16_t c : u"\xFEFF" + text) {
            char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
            out += encoding == Encoding::Utf16LE ? std::string { low, high } : std::string { high, low };
        }
        break;
    }
    return out;
}

// One item in a form that reads well in a failure message.
std::string Describe(const XMLNode& node)
{
    std::string text;
    switch (node.kind) {
    case XMLNodeKind::StartTag:
        text.append("start ").append(Utf8(node.value));
        // Entries lead to the stored name and value rather than holding text themselves, so a name
        // written twice prints its final value twice.
        for (const auto& attribute : node.attributeOrder)
            text.append(" ").append(Utf8(attribute->first)).append("=").append(Utf8(attribute->second));
        break;
    case XMLNodeKind::EndTag:
        text.append("end ").append(Utf8(node.value));
        break;
    case XMLNodeKind::Text:
        text.append("text [").append(Utf8(node.value)).append("]");
        break;
    case XMLNodeKind::Instruction:
        text.append("pi ").append(Utf8(node.value)).append(" [").append(Utf8(node.instruction)).append("]");
        break;
    // A kind with no form of its own still yields a line, so an unexpected item shows up as a
    // mismatch instead of vanishing.
    default:
        text.append("kind ").append(std::to_string(static_cast<int>(node.kind)));
        break;
    }
    // The section is appended even when empty, so an item at the top level ends in a bare " @".
    return text.append(" @").append(Utf8(node.section));
}

// What one full read produced. Items read before a failure are kept, so a test can check both how
// far the parser got and why it stopped.
struct ParseResult {
    std::vector<std::string> items;
    bool failed = false;
    std::string error;
    int line = 0;
};

// When the open fails, the items stay empty, but the error and line are still taken from the
// parser, so callers handle a failed open and a failed read alike.
ParseResult ParseFile(const std::string& path)
{
    ParseResult result;
    XMLParser parser;
    if (parser.OpenDocument(path)) {
        XMLNode node;
        // A false return means either the end of the document or an error; the failed flag copied
        // below tells the two apart.
        while (!parser.Failed() && parser.ReadNextItem(node))
            result.items.push_back(Describe(node));
    }
    result.failed = parser.Failed();
    result.error = Utf8(parser.ErrorMessage());
    result.line = parser.LineNumber();
    return result;
}

class XMLParserTest : public ::testing::Test {
protected:
    // The document is read to its end before this returns, so a loop over many cases can use the
    // same file name again.
    ParseResult Parse(const std::u16string& document, Encoding encoding = Encoding::Utf8)
    {
        return ParseFile(temp.Write("doc.xml", Encode(document, encoding)));
    }

    // The entries packed as the temporary folder's main.pak.
    void WriteArchive(const std::vector<PakWriterEntry>& entries)
    {
        std::vector<uint8_t> archive;
        std::string error;
        // A fatal assertion in a helper leaves only the helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(BuildPakArchive(entries, archive, error)) << error;
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before a test loads the archive.
        std::ofstream(temp / "main.pak", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    }

    // GoogleTest builds a new fixture object for each test, so files are not shared between tests.
    TempFolder temp;
};

using Items = std::vector<std::string>;

TEST_F(XMLParserTest, AMarkedEmptyElementGivesStartAndEnd)
{
    ParseResult result = Parse(u"<Level/>");
    EXPECT_FALSE(result.failed) << result.error;
    // A start tag reports the section it stands in, while its end tag reports a section that
    // includes the element itself.
    EXPECT_EQ(result.items, (Items { "start Level @", "end Level @Level" }));
    EXPECT_EQ(result.line, 1);
}

TEST_F(XMLParserTest, EveryEncodingReadsTheSameDocument)
{
    // Carriage returns, and characters whose UTF-16 units hold the byte 0x0D.
    const std::u16string document = u"<?xml version=\"1.0\"?>\r\n"
                                    u"<Root_Element>\r\n"
                                    u"  <Level name=\"\u010D\u0D41\" x_cells_count=\"8\"/>\r\n"
                                    u"  <Text>caf\u00E9  au\r\n lait</Text>\r\n"
                                    u"</Root_Element>\r\n";
    // Each run of blanks inside the text becomes one space, including the one made of a line break
    // and a space.
    const Items expected = {
        "pi xml [ version=\"1.0\"] @",
        "start Root_Element @",
        "start Level name=\u010D\u0D41 x_cells_count=8 @Root_Element",
        "end Level @Root_Element/Level",
        "start Text @Root_Element",
        "text [caf\u00E9 au lait] @Root_Element/Text",
        "end Text @Root_Element/Text",
        "end Root_Element @Root_Element",
    };
    // Latin1 is left out because U+010D and U+0D41 do not fit in one byte.
    for (Encoding encoding : { Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE }) {
        ParseResult result = Parse(document, encoding);
        EXPECT_FALSE(result.failed) << result.error;
        EXPECT_EQ(result.items, expected) << static_cast<int>(encoding);
        // Six line feeds, one of them inside the text, take the count from 1 to 7.
        EXPECT_EQ(result.line, 7);
    }
}

TEST_F(XMLParserTest, DocumentsReadFromAnArchiveKeepEveryByte)
{
    // U+0D0A is the byte pair 0D 0A in big-endian order, exactly a CR LF. Any line-ending
    // translation on the way through the archive would damage it or shift the bytes after it.
    const std::u16string document = u"<a t=\"\u010D\u0D0A\">\r\n\u0D0D\r\n</a>";
    std::vector<PakWriterEntry> entries;
    const Encoding encodings[] = { Encoding::Latin1, Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE };
    for (Encoding encoding : encodings) {
        // Latin1 gets a document of its own, since the shared one has characters above U+00FF.
        std::string bytes
            = Encode(encoding == Encoding::Latin1 ? u"<a t=\"\u00E9\">\r\nx\r\n</a>" : document, encoding);
        entries.push_back({ "data/doc" + std::to_string(static_cast<int>(encoding)) + ".xml",
            std::vector<uint8_t>(bytes.begin(), bytes.end()), 0 });
    }
    ASSERT_NO_FATAL_FAILURE(WriteArchive(entries));

    // The archive and the documents are named relative to the current folder, so the test moves
    // into the temporary folder and goes back at the end.
    std::string saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(temp.Path()));
    {
        // The inner scope destroys the archive object before the current folder is changed back.
        PakInterface pak;
        ASSERT_TRUE(pak.LoadPakFile("main.pak"));
        for (Encoding encoding : encodings) {
            // Nothing was written to a data folder on disk, so these names can be found only in
            // the archive. They use a backslash where the entries were packed with a slash, so the
            // lookup must treat the two as equal.
            ParseResult result = ParseFile("data\\doc" + std::to_string(static_cast<int>(encoding)) + ".xml");
            EXPECT_FALSE(result.failed) << result.error;
            if (encoding == Encoding::Latin1)
                EXPECT_EQ(result.items, (Items { "start a t=\u00E9 @", "text [x] @a", "end a @a" }));
            else
                EXPECT_EQ(result.items, (Items { "start a t=\u010D\u0D0A @", "text [\u0D0D] @a", "end a @a" }))
                    << static_cast<int>(encoding);
            EXPECT_EQ(result.line, 3);
        }
    }
    platform::SetCurrentFolder(saved);
}

TEST_F(XMLParserTest, EightBitFilesMapBytesToCharacters)
{
    ParseResult result = Parse(u"<a>\u00E9\u00FF</a>", Encoding::Latin1);
    EXPECT_EQ(result.items, (Items { "start a @", "text [\u00E9\u00FF] @a", "end a @a" }));
    // Without a mark, UTF-8 bytes are read one by one.
    result = ParseFile(temp.Write("plain.xml", "<a>\xC3\xA9</a>"));
    EXPECT_EQ(result.items, (Items { "start a @", "text [\u00C3\u00A9] @a", "end a @a" }));
}

TEST_F(XMLParserTest, AttributesKeepTheirWrittenOrder)
{
    // Only the start tag matters here, so the elements are never closed. A name without "=" is
    // kept with an empty value, hence "bare=".
    const struct {
        const char16_t* document;
        const char* expected;
    } cases[] = {
        { u"<a q=\"one two\" u=plain bare>", "start a q=one two u=plain bare= @" },
        { u"<a b=\"1\" b=\"2\">", "start a b=2 b=2 @" }, // twice: the later value, two entries
        { u"<a b = \"x\" c= y>", "start a b=x c=y @" }, // blanks around "="
        { u"<a b=\"x=y\">", "start a b=xy @" }, // "=" never stays in a value
        { u"<a b=\"&lt;&amp;&gt;\" &quot;n=v>", "start a b=<&> \"n=v @" },
        { u"<a b=x/ c=1>", "start a b=x/ c=1 @" }, // a slash ending a value that is not the last
        { u"<a\tb=\"1\"\nc=\"2\">", "start a b=1 c=2 @" },
        { u"<a b=\"x\"c=\"y\">", "start a b=xcy @" }, // without a blank the next attribute runs on
    };
    for (const auto& c : cases) {
        ParseResult result = Parse(c.document);
        // This has to be a fatal check, because indexing an empty vector on the next lines would
        // be undefined.
        ASSERT_FALSE(result.items.empty()) << Utf8(c.document) << ": " << result.error;
        EXPECT_EQ(result.items[0], c.expected) << Utf8(c.document);
    }
}

TEST_F(XMLParserTest, EmptyElementsCanBeWrittenFourWays)
{
    // The "&amp;lt;" case takes two passes: the first leaves "&lt;", the second "<". The attribute
    // table above has an ordinary start tag, where entities are decoded once.
    const struct {
        const char16_t* document;
        const char* start;
    } cases[] = {
        { u"<a b=\"x\"/>", "start a b=x @" },
        { u"<a b=x/>", "start a b=x @" },
        { u"<a b=\"x\" />", "start a b=x @" },
        { u"<a />", "start a @" },
        { u"<a/>", "start a @" },
        { u"<a b=\"&amp;lt;\"/>", "start a b=< @" }, // the value is decoded once more
        { u"<a b=x/ >", "start a b=x @" },
    };
    for (const auto& c : cases) {
        // The enclosing element shows that the empty one was really closed: otherwise "</r>" would
        // not match and its section would not be plain "r".
        ParseResult result = Parse(std::u16string(u"<r>") + c.document + u"</r>");
        EXPECT_FALSE(result.failed) << Utf8(c.document) << ": " << result.error;
        std::string start = c.start;
        // The table is written for a top-level element. Swapping the final "@" for "@r" turns
        // "start a b=x @" into "start a b=x @r".
        start.replace(start.size() - 1, 1, "@r");
        EXPECT_EQ(result.items, (Items { "start r @", start, "end a @r/a", "end r @r" })) << Utf8(c.document);
    }
}

TEST_F(XMLParserTest, TextIsTrimmedAndBlanksFolded)
{
    // Quotes protect the blanks between them and stay in the text. "&cr;" gives a line feed,
    // "&nbsp;" a space, and the unknown "&x;" leaves just "&". The three elements side by side
    // also show that a document may have more than one at the top level.
    ParseResult result = Parse(u"<a>  one \t two\n\n three  </a><b>\"  quoted \"</b><c>&lt;&cr;&nbsp;&x;</c>");
    EXPECT_EQ(result.items,
        (Items { "start a @", "text [one two three] @a", "end a @a", "start b @", "text [\"  quoted \"] @b", "end b @b",
            "start c @", "text [<\n &] @c", "end c @c" }));
}

TEST_F(XMLParserTest, EveryWellFormedCommentIsSkipped)
{
    // In the last case "<!--->" must not count as a finished comment, or the "-->" left over would
    // be read as text with a stray ">". An unpaired quote in a comment hides nothing, unlike one
    // in text.
    for (const char16_t* comment : { u"<!-- a <comment> \"x -- -->", u"<!--x-->", u"<!---->", u"<!--<b>-->",
             u"<!--a\"b-->", u"<!--x- y-->", u"<!--\tx\n-->", u"<!--x=1 y/-->", u"<!--->-->" }) {
        ParseResult result = Parse(u"<a>" + std::u16string(comment) + u"<b/></a>");
        EXPECT_FALSE(result.failed) << Utf8(comment) << ": " << result.error;
        EXPECT_EQ(result.items, (Items { "start a @", "start b @a", "end b @a/b", "end a @a" })) << Utf8(comment);
    }
}

TEST_F(XMLParserTest, InstructionsSplitTheirTarget)
{
    ParseResult result = Parse(u"<?xml version=\"1.0\" encoding='x'?><?go?>");
    // The target ends at the first blank, and the rest is kept raw with that blank and its quotes.
    // With nothing after the target it is empty.
    EXPECT_EQ(result.items, (Items { "pi xml [ version=\"1.0\" encoding='x'] @", "pi go [] @" }));
}

TEST_F(XMLParserTest, StartTagsReportTheirParentsSection)
{
    ParseResult result = Parse(u"<Root_Element><CellManagerSettings><Level/></CellManagerSettings></Root_Element>");
    EXPECT_EQ(result.items,
        (Items { "start Root_Element @", "start CellManagerSettings @Root_Element",
            "start Level @Root_Element/CellManagerSettings", "end Level @Root_Element/CellManagerSettings/Level",
            "end CellManagerSettings @Root_Element/CellManagerSettings", "end Root_Element @Root_Element" }));
}

TEST_F(XMLParserTest, SectionsStayWholeWhetherTheNodeIsReusedOrNot)
{
    // Items read alternately into two nodes, into a copy, and into one reused
    // node after a caller's change: each node's section is the one of its item.
    std::string path = temp.Write("doc.xml", "<a><bb><c>t</c><d/></bb><e/></a>");
    const Items expected = { "start a @", "start bb @a", "start c @a/bb", "text [t] @a/bb/c", "end c @a/bb/c",
        "start d @a/bb", "end d @a/bb/d", "end bb @a/bb", "start e @a", "end e @a/e", "end a @a" };
    EXPECT_EQ(ParseFile(path).items, expected);

    XMLParser parser;
    ASSERT_TRUE(parser.OpenDocument(path));
    XMLNode nodes[2];
    Items items;
    // Items 2, 5 and 8 go to the second node and the others to the first, so each node misses
    // items in between and cannot build its section from the one it held before. The body picks
    // the node with the same expression, because i grows only after it.
    for (size_t i = 0; parser.ReadNextItem(nodes[i % 3 == 2 ? 1 : 0]); ++i) {
        XMLNode& node = nodes[i % 3 == 2 ? 1 : 0];
        items.push_back(Describe(node));
        // The first node now holds item 2, with section "a/bb", instead of item 4. The next read
        // into it is item 6, which must still report "a/bb/d".
        if (i == 4)
            node = XMLNode(nodes[1]); // a copy in its place
    }
    EXPECT_EQ(items, expected);
}

TEST_F(XMLParserTest, LongRunsReadInLinearTime)
{
    // 300 000 '&' without ';', and 40 000 nested elements: each once took time
    // growing with the square of its length (minutes under the sanitizers).
    std::string ampersands = "<a t=\"" + std::string(300000, '&') + "\">" + std::string(300000, '&') + "</a>";
    ParseResult result = ParseFile(temp.Write("amp.xml", ampersands));
    ASSERT_EQ(result.items.size(), 3u) << result.error;
    EXPECT_EQ(result.items[1].size(), 300000u + 10u); // "text [" + the run + "] @a"

    std::string nested;
    // The elements are left unclosed, so the reader reaches the end of input at full depth, which
    // is not an error.
    for (int i = 0; i < 40000; ++i)
        nested += "<e>";
    XMLParser parser;
    ASSERT_TRUE(parser.OpenDocument(temp.Write("deep.xml", nested)));
    XMLNode node;
    int count = 0;
    while (parser.ReadNextItem(node))
        ++count;
    EXPECT_EQ(count, 40000);
    EXPECT_FALSE(parser.Failed());
    // 40 000 names and 39 999 slashes make 79 999 characters. This path includes the innermost
    // element, one level more than the parents' path a start tag carries.
    EXPECT_EQ(node.section.size(), 2u * 40000 - 1); // "e/e/.../e": the last item's own section
}

TEST_F(XMLParserTest, ErrorsStopWithTheirMessageAndLine)
{
    const struct {
        const char16_t* document;
        const char* error;
        int line;
    } cases[] = {
        { u"<a>\n</b>", "End 'b' Doesn't Match Start 'a'", 2 },
        { u"<a>\nx > y</a>", "Unexpected '>'", 2 },
        { u"</a>", "Unexpected End", 1 },
        { u"<a\n<b>", "Unexpected '<'", 2 },
        { u"</a <b>", "Unexpected '<'", 1 },
        { u"<a>\n\n\x01</a>", "Illegal Character", 3 },
        { u"<a>\x1F</a>", "Illegal Character", 1 },
        { u"<a></a>\ntrailing", "Unexpected End of File", 2 },
        { u"<a b=\"open>", "Unexpected End of File", 1 },
        { u"<a>say \"hi</a>", "Unexpected End of File", 1 }, // a quote in text hides the tags after it
        { u"<!-- never closed", "Unexpected End of File", 1 },
        { u"<?xml", "Unexpected End of File", 1 },
    };
    for (const auto& c : cases) {
        ParseResult result = Parse(c.document);
        EXPECT_TRUE(result.failed) << Utf8(c.document);
        EXPECT_EQ(result.error, c.error) << Utf8(c.document);
        EXPECT_EQ(result.line, c.line) << Utf8(c.document);
    }
}

TEST_F(XMLParserTest, WhiteSpaceAfterTheLastTagIsNotAnError)
{
    ParseResult result = Parse(u"<a></a>\r\n \t\n");
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.items, (Items { "start a @", "end a @a" }));
    // Unclosed elements at the end are not an error either.
    result = Parse(u"<a><b>");
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.items.size(), 2u);
}

TEST_F(XMLParserTest, ControlCharactersAreFineInsideQuotes)
{
    // The same 0x01 is an illegal character in plain text, and a bare "<" inside a tag is an
    // error; between quotes both are ordinary.
    ParseResult result = Parse(u"<a b=\"\x01<>/?\"/>");
    EXPECT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.items[0], "start a b=\x01<>/? @");
}

TEST_F(XMLParserTest, WideCharactersWithAWhiteSpaceLowByteAreOrdinary)
{
    for (Encoding encoding : { Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE }) {
        // U+4E20 has the low byte 0x20, a space. A blank test on a narrowed character would split
        // the name after "a" and fold the text. U+3000, a wide space, is not folded either.
        ParseResult result = Parse(u"<a\u4E20b>x\u4E20 \u3000y</a\u4E20b>", encoding);
        EXPECT_FALSE(result.failed) << result.error;
        EXPECT_EQ(
            result.items, (Items { "start a\u4E20b @", "text [x\u4E20 \u3000y] @a\u4E20b", "end a\u4E20b @a\u4E20b" }));
    }
}

TEST_F(XMLParserTest, BadUtf8IsAnIllegalCharacter)
{
    const char* invalid[] = {
        "\x80", // a continuation byte alone
        "\xC0\x80", // over-long
        "\xE0\x80\xAF", // over-long
        "\xED\xA0\x80", // a surrogate
        "\xEF\xBF\xBE", // U+FFFE
        "\xE2\x82", // a continuation byte missing before "<"
        "\xC3\x41", // a continuation byte missing
        "\xFE", // not a lead byte
    };
    for (const char* bytes : invalid) {
        // The mark in front makes the parser decode UTF-8; without it each byte would be taken as
        // a character and none of these would be an error.
        ParseResult result = ParseFile(temp.Write("bad.xml", std::string("\xEF\xBB\xBF<a>") + bytes + "</a>"));
        EXPECT_TRUE(result.failed) << bytes;
        EXPECT_EQ(result.error, "Illegal Character");
    }
    // Four-byte forms keep the low 16 bits of their value; a second mark is a character.
    ParseResult result = ParseFile(temp.Write("wide.xml", "\xEF\xBB\xBF<a>\xF0\x9F\x98\x80\xEF\xBB\xBF</a>"));
    EXPECT_FALSE(result.failed) << result.error;
    // F0 9F 98 80 encodes U+1F600, whose low 16 bits are F600. The EF BB BF after it is kept as
    // U+FEFF because only the one at the start of the file is a mark.
    EXPECT_EQ(result.items[1], Utf8(u"text [\xF600\xFEFF] @a"));
}

TEST_F(XMLParserTest, Utf16SurrogatesKeepTheirLow16BitsAndBrokenPairsEndTheInput)
{
    // D83D and DE00 combine to U+1F600, cut to F600, so the result agrees with the four-byte UTF-8
    // form.
    ParseResult result = Parse(u"<a>\xD83D\xDE00</a>", Encoding::Utf16LE);
    EXPECT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.items[1], Utf8(u"text [\xF600] @a"));

    // Between items a broken pair ends the document quietly; inside one it is an
    // unexpected end.
    result = Parse(u"<a></a>\xD800x<b/>", Encoding::Utf16BE);
    EXPECT_FALSE(result.failed) << result.error;
    // The "<b/>" after the broken pair is never delivered, although the parser reports no failure.
    EXPECT_EQ(result.items, (Items { "start a @", "end a @a" }));
    result = Parse(u"<a>x\xD800x</a>", Encoding::Utf16LE);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, "Unexpected End of File");
}

TEST_F(XMLParserTest, AFailedOpenReportsTheName)
{
    XMLParser parser;
    EXPECT_FALSE(parser.OpenDocument("missing/file.xml"));
    EXPECT_TRUE(parser.Failed());
    EXPECT_EQ(Utf8(parser.ErrorMessage()), "Unable to open file missing/file.xml");
    EXPECT_EQ(parser.LineNumber(), 0);
    EXPECT_EQ(parser.SourceName(), "");
    XMLNode node;
    EXPECT_FALSE(parser.ReadNextItem(node));
}

// A document of a few kilobytes padded with blanks: at the limit it is read,
// one byte above it the open refuses it, as a file that cannot be opened.
TEST_F(XMLParserTest, DocumentsAboveTheSizeLimitAreRefusedAtTheOpen)
{
    // The limit itself, the first size beyond it, and 100 MB, far past it.
    for (long size : { XMLParser::kMaxDocumentBytes, XMLParser::kMaxDocumentBytes + 1, 100L << 20 }) {
        SCOPED_TRACE(size);
        std::string document = "<a/>";
        // The padding is blanks because white space after the last tag is no error, so size is the
        // only thing that can make the open fail.
        document.resize(static_cast<size_t>(size), ' ');
        XMLParser parser;
        const bool opened = parser.OpenDocument(temp.Write("big.xml", document));
        XMLNode node;
        if (size <= XMLParser::kMaxDocumentBytes) {
            ASSERT_TRUE(opened);
            EXPECT_TRUE(parser.ReadNextItem(node));
            EXPECT_EQ(node.value, u"a");
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(parser.Failed());
        // The "/" binds tighter than "+", so the folder and name are joined first and the message
        // holds the full path.
        EXPECT_EQ(Utf8(parser.ErrorMessage()), "File too large: " + temp / "big.xml");
        EXPECT_EQ(parser.LineNumber(), 0);
        EXPECT_FALSE(parser.ReadNextItem(node));
    }
}

// A document another process appends to while it is read: the length at the
// open was small, and the reading stops at the bound all the same, failing with
// the open's words, whether the growth is one long text or endless elements.
TEST_F(XMLParserTest, ADocumentThatGrowsWhileItIsReadIsRefusedAtTheBound)
{
    // The "x" growth makes one text that never ends, so the bound must hold inside a single read;
    // the "<b/>" growth spreads over many reads.
    for (const char* growth : { "x", "<b/>" }) {
        SCOPED_TRACE(growth);
        const std::string path = temp.Write("growing.xml", "<a>");
        XMLParser parser;
        ASSERT_TRUE(parser.OpenDocument(path));
        // The opener's count is compared as a difference, so bytes read earlier do not matter.
        const uint64_t before = platform::OpenerBytesRead();
        XMLNode node;
        int items = 0;
        {
            // 8 MB at most, so that a reader without the bound ends too; each
            // piece whole items.
            std::string piece;
            // Appending whole copies keeps elements intact across pieces: 16 384 times "<b/>" is
            // exactly 64 KB.
            while (piece.size() < 64 * 1024)
                piece += growth;
            testsupport::GrowingFile growing(path, piece, 8 << 20);
            while (parser.ReadNextItem(node))
                ++items;
        }
        EXPECT_TRUE(parser.Failed());
        EXPECT_EQ(Utf8(parser.ErrorMessage()), "File too large: " + path);
        EXPECT_LE(parser.BytesRead(), XMLParser::kMaxDocumentBytes);
        // One byte beyond the bound is allowed, which is enough to learn that the file goes on.
        EXPECT_LE(platform::OpenerBytesRead() - before, platform::files::kXml.bound + 1);
        if (growth[0] == '<') {
            // Shows that the refusal came during the reading and not at the first item. The count
            // says nothing for the "x" growth, whose text never completes, so it is checked for
            // elements only.
            EXPECT_GT(items, 1000); // the elements read until then
        }
    }
}

// A document past the bound is told apart from a missing one whether the disk or
// the archive holds it (an archive's entry opens whatever its length): a reader
// names it as too long, not as missing.
TEST_F(XMLParserTest, ADocumentPastTheBoundIsToldTooLargeOnDiskAndInTheArchive)
{
    // Well-formed and 11 bytes over the limit (4 for "<a/>", 7 for the comment's marks), so its
    // length is the only reason to refuse it.
    const std::string tooLong = "<a/><!--" + std::string(XMLParser::kMaxDocumentBytes, 'x') + "-->";
    temp.Write("data/long.xml", tooLong);
    temp.Write("data/short.xml", "<a/>");
    std::vector<PakWriterEntry> entries { { "data/packed.xml", std::vector<uint8_t>(tooLong.begin(), tooLong.end()),
                                              0 },
        { "data/small.xml", { '<', 'a', '/', '>' }, 0 } };
    ASSERT_NO_FATAL_FAILURE(WriteArchive(entries));
    std::string saved = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(temp.Path()));
    {
        PakInterface pak;
        ASSERT_TRUE(pak.LoadPakFile("main.pak"));
        // The long and short documents exist only on disk, the packed and small ones only in the
        // archive. The missing one follows two that are too large, so a flag left over from them
        // would show.
        const struct {
            const char* path;
            bool opens;
            bool tooLarge;
        } cases[] = {
            { "data/long.xml", false, true },
            { "data/packed.xml", false, true },
            { "data/missing.xml", false, false },
            { "data/short.xml", true, false },
            { "data/small.xml", true, false },
        };
        XMLParser parser; // one parser for all: nothing is carried over
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(parser.OpenDocument(c.path), c.opens);
            EXPECT_EQ(parser.TooLarge(), c.tooLarge);
        }
    }
    platform::SetCurrentFolder(saved);
}

TEST_F(XMLParserTest, TinyFilesAndEmptyFilesEndQuietly)
{
    // Files that are empty, hold only a mark, or hold only blanks. None of the marks contains a
    // zero byte, so they pass whole as C strings.
    for (const char* bytes : { "", "\xFE\xFF", "\xFF\xFE", "\xEF\xBB\xBF", "  " }) {
        ParseResult result = ParseFile(temp.Write("tiny.xml", bytes));
        EXPECT_FALSE(result.failed) << result.error;
        EXPECT_TRUE(result.items.empty());
    }
}

TEST_F(XMLParserTest, NodesCopyWithTheirOwnAttributeOrder)
{
    XMLParser parser;
    ASSERT_TRUE(parser.OpenDocument(temp.Write("doc.xml", "<a y=\"1\" x=\"2\"/>")));
    XMLNode node;
    ASSERT_TRUE(parser.ReadNextItem(node));
    // The copy's order entries must refer to its own attributes. If they still led into the first
    // node, clearing that node would leave them dangling.
    XMLNode copy = node;
    node.attributes.clear();
    node.attributeOrder.clear();
    ASSERT_EQ(copy.attributeOrder.size(), 2u);
    // Written order puts "y" first; sorted by name, "x" would come first.
    EXPECT_EQ(copy.attributeOrder[0]->first, u"y");
    EXPECT_EQ(copy.attributeOrder[1]->second, u"2");
}

} // namespace
