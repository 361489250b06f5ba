/*
 * Runs short descriptor texts through a recording subclass of the parser and compares what it
 * hands over, reports and stores. A load splits a file into commands, tokenizes each into a tree
 * of lists and single values, and passes the tree to HandleCommand, which records it as text with
 * its line. Errors take the same path through SetError. Defines made by one command are seen by
 * later ones on the same parser, so the order of commands within a test matters, and tests that
 * need a clean state make a new parser.
 */
#include "framework/graphics/DescParserW.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A parser whose commands are recorded; "Define" stores values as the font
// descriptor's command does, "Fail" fails.
class RecordingParser : public DescParserW {
public:
    // Records before acting, so a command that fails is still in the list: A, B, C, D and Fail
    // count as five. Reading elements[0] without a check relies on ParseCommand, which does not
    // pass on a command with no elements.
    bool HandleCommand(ListDataElement& command) override
    {
        commands.push_back(Narrow(ElementToText(command)));
        lines.push_back(CurrentLine());
        std::u16string name;
        DataToString(*command.elements[0], name);
        if (name == u"Fail")
            return SetError(u"Failed on purpose");
        // A Define has exactly three elements: the word, the name and one value. With another
        // count it is recorded and succeeds but stores nothing.
        if (name == u"Define" && command.elements.size() == 3) {
            const DataElement& value = *command.elements[2];
            // The name is taken as written, not resolved through DataToString. Otherwise
            // redefining Single would use its current value, text, as the name to store under.
            std::u16string defineName = static_cast<const SingleDataElementW&>(*command.elements[1]).value;
            if (value.isList) {
                auto list = std::make_unique<ListDataElement>();
                // Names inside the list are replaced by their values now, so the stored list no
                // longer depends on later defines. An undefined name ends the command here, before
                // anything is stored.
                if (!DereferenceList(static_cast<const ListDataElement&>(value), *list))
                    return false;
                StoreDefine(defineName, std::move(list));
            } else if (DataElement* existing = FindDefine(static_cast<const SingleDataElementW&>(value).value)) {
                // The value found still belongs to the existing define, so the new name gets a
                // clone of its own. Quotes stay on it: Copy of Single holds 'text', quotes
                // included.
                StoreDefine(defineName, existing->Clone());
            } else {
                StoreDefine(defineName, value.Clone());
            }
        }
        return true;
    }

    // Notes the text and line first, while the command is still current, since the line is back at
    // 0 after the load. The base call must stay: it keeps the text that ErrorText returns, and its
    // result is what makes the failing command return false.
    bool SetError(const std::u16string& text) override
    {
        errors.push_back(Narrow(text));
        errorLines.push_back(CurrentLine());
        return DescParserW::SetError(text);
    }

    // Tokenizes one command's text into a list and returns it as text.
    std::string Tokens(const std::u16string& text)
    {
        // With false as the third argument the text is a whole command, so a closing parenthesis
        // without an opening one is an error rather than the end of the list.
        ListDataElement list;
        if (!Tokenize(text, list, false))
            return "error: " + Narrow(ErrorText());
        return Narrow(ElementToText(list));
    }

    // Entry i of commands belongs to entry i of lines, and likewise for errors and errorLines;
    // each pair is pushed together.
    std::vector<std::string> commands;
    std::vector<int> lines;
    std::vector<std::string> errors;
    std::vector<int> errorLines;
};

enum class TextEncoding { Bytes, Utf16LE, Utf16BE };

// Bytes writes one byte per character and no mark, so it suits only characters up to 0xFF. The
// other two put the byte order mark first, which tells the parser how to read the rest.
std::string Encode(const std::u16string& text, TextEncoding encoding)
{
    std::string out;
    if (encoding == TextEncoding::Bytes) {
        for (char16_t c : text)
            out += static_cast<char>(c);
        return out;
    }
    out = encoding == TextEncoding::Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
        char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        // The braces build a string of exactly two chars, so the zero high byte of an ASCII
        // character is kept: 'A' becomes 41 00 or 00 41.
        out += encoding == TextEncoding::Utf16LE ? std::string { low, high } : std::string { high, low };
    }
    return out;
}

TEST(DescParserW, EveryEncodingReadsTheSameCommands)
{
    TempFolder temp;
    const std::u16string descriptor = u"# a font\r\nCreateLayer Main;\r\n  LayerSetImage Main 'fish\u00E9.png';\r\n";
    for (TextEncoding encoding : { TextEncoding::Bytes, TextEncoding::Utf16LE, TextEncoding::Utf16BE }) {
        RecordingParser parser;
        EXPECT_TRUE(parser.LoadDescriptor(temp.Write("font.txt", Encode(descriptor, encoding))));
        EXPECT_EQ(
            parser.commands, (std::vector<std::string> { "(CreateLayer, Main)", "(LayerSetImage, Main, 'fish?.png')" }))
            << static_cast<int>(encoding);
        EXPECT_EQ(parser.lines, (std::vector<int> { 2, 3 }));
        EXPECT_EQ(parser.CurrentLine(), 0);
        EXPECT_TRUE(parser.CurrentCommand().empty());
    }
    // Two bytes that are not a mark are read as characters.
    RecordingParser parser;
    // 0xFF alone is half of a mark. It is read as the character U+00FF, which Narrow shows as '?'.
    EXPECT_TRUE(parser.LoadDescriptor(temp.Write("plain.txt", "\xFFX a")));
    EXPECT_EQ(parser.commands, (std::vector<std::string> { "(?X, a)" }));
}

TEST(DescParserW, CommandsSplitAtSemicolonsNotLines)
{
    TempFolder temp;
    RecordingParser parser;
    ASSERT_TRUE(parser.LoadDescriptor(temp.Write("font.txt",
        "One 1; Two 2\n"
        "\n"
        "  Three\n"
        "\t  (a,\n"
        "   b);\n"
        "Four ';' \"x;y\"")));
    EXPECT_EQ(
        parser.commands, (std::vector<std::string> { "(One, 1)", "(Two, 2, Three, (a, b))", "(Four, ';', \"x;y\")" }));
    EXPECT_EQ(parser.lines, (std::vector<int> { 1, 1, 6 }));
}

TEST(DescParserW, CommentsStartOnlyAtLineStarts)
{
    TempFolder temp;
    RecordingParser parser;
    // Only blanks may stand between the '#' and the start of the line or the semicolon before it.
    // Inside command B it is an ordinary value, and a semicolon within a comment ends nothing.
    ASSERT_TRUE(parser.LoadDescriptor(temp.Write("font.txt",
        "   # Skipped; whole\n"
        "A 1;   # also a comment; here\n"
        "B x # y;\n"
        "#C;\n")));
    EXPECT_EQ(parser.commands, (std::vector<std::string> { "(A, 1)", "(B, x, #, y)" }));
}

TEST(DescParserW, AFailingCommandStopsTheLoadAndNamesItsFirstLine)
{
    TempFolder temp;
    RecordingParser parser;
    EXPECT_FALSE(parser.LoadDescriptor(temp.Write("font.txt",
        "A;B;C;\n"
        "D;\n"
        "\n"
        "   Fail\n"
        "  now\n"
        "  please;\n"
        "Never;")));
    EXPECT_EQ(parser.commands.size(), 5u);
    // The blank line and the indent before Fail do not count as its start, so the line is 4, not 2
    // or 3.
    EXPECT_EQ(parser.lines.back(), 4);
    // Exactly one entry: the load passes the failure on without reporting it a second time.
    EXPECT_EQ(parser.errors, (std::vector<std::string> { "Failed on purpose" }));
    EXPECT_EQ(parser.errorLines, (std::vector<int> { 4 }));
    EXPECT_EQ(parser.ErrorText(), u"Failed on purpose");
    EXPECT_EQ(parser.CurrentLine(), 0);
    EXPECT_TRUE(parser.CurrentCommand().empty());

    // A tokenizer error stops it too, reported while the command is current.
    RecordingParser second;
    EXPECT_FALSE(second.LoadDescriptor(temp.Write("bad.txt", "Ok;\nBad (x;\nNever;")));
    // Bad is missing because tokenizing failed before HandleCommand was reached, unlike Fail
    // above, which was recorded first.
    EXPECT_EQ(second.commands, (std::vector<std::string> { "(Ok)" }));
    EXPECT_EQ(second.errors, (std::vector<std::string> { "Unterminated List" }));
    EXPECT_EQ(second.errorLines, (std::vector<int> { 2 }));

    RecordingParser missing;
    EXPECT_FALSE(missing.LoadDescriptor(temp / "missing.txt"));
}

TEST(DescParserW, TheTokenizerBuildsTreesAndReportsErrors)
{
    // Blanks and commas separate alike, and a run of them makes no empty value. Quotes stay in the
    // value while the escaping backslash goes. A list may directly follow another list, but not a
    // word, so (a)(b)c is accepted and a(b) is not.
    const struct {
        const char16_t* text;
        const char* expected;
    } cases[] = {
        { u"Cmd ('a' 'b') (\"c\", \"d\")", "(Cmd, ('a', 'b'), (\"c\", \"d\"))" }, { u"a,,b\t\nc", "(a, b, c)" },
        { u"'x, y' \"p q\"", "('x, y', \"p q\")" }, { u"(a)(b)c", "((a), (b), c)" },
        { u"a\\ b \\(", "(a b, ()" }, // an escaped character is taken as it is
        { u"'it\\'s'", "('it's')" }, { u"\"say \\\"hi\\\"\"", "(\"say \"hi\"\")" }, { u"", "()" },
        { u"a(b)", "error: Unexpected List Start" }, { u"a b)", "error: Unexpected List End" },
        { u"a (b", "error: Unterminated List" }, { u"a ((b) c", "error: Unterminated List" },
        { u"'abc", "error: Unterminated Single Quotes" }, { u"\"abc", "error: Unterminated Double Quotes" },
        { u"\"it's\"", "(\"it's\")" }, // a single quote inside double quotes is a character
    };
    for (const auto& c : cases) {
        RecordingParser parser;
        EXPECT_EQ(parser.Tokens(c.text), c.expected) << Narrow(c.text);
    }
}

TEST(DescParserW, TokenizingGoesOnFromAPosition)
{
    RecordingParser parser;
    ListDataElement list;
    size_t position = 4;
    // With true the text is the inside of a list: reading starts at index 4, skips over the inner
    // (b) and stops at the unmatched parenthesis at index 12. The position is left just past it,
    // at 13, and " rest" is not read.
    ASSERT_TRUE(parser.Tokenize(u"skip a (b) c) rest", list, true, &position));
    EXPECT_EQ(Narrow(DescParserW::ElementToText(list)), "(a, (b), c)");
    EXPECT_EQ(position, 13u);
}

TEST(DescParserW, ListNestingIsBounded)
{
    RecordingParser parser;
    std::u16string deepest(DescParserW::kMaxListDepth, u'(');
    deepest += std::u16string(DescParserW::kMaxListDepth, u')');
    // Exactly kMaxListDepth lists are accepted; the outer list holding x does not count. The first
    // five characters are enough to tell a tree from an error text.
    EXPECT_EQ(parser.Tokens(u"x " + deepest).substr(0, 5), "(x, (");

    std::u16string tooDeep(DescParserW::kMaxListDepth + 1, u'(');
    EXPECT_EQ(parser.Tokens(tooDeep), "error: Lists Nested Too Deeply");
    // A hostile command far deeper fails the same way instead of exhausting the stack.
    EXPECT_EQ(parser.Tokens(std::u16string(1000000, u'(')), "error: Lists Nested Too Deeply");
}

TEST(DescParserW, CommandsNeedANameFirst)
{
    RecordingParser parser;
    EXPECT_FALSE(parser.ParseCommand(u"(a) b"));
    EXPECT_EQ(parser.errors, (std::vector<std::string> { "Missing Command" }));
    // Separators alone make an empty command, which succeeds without reaching HandleCommand.
    EXPECT_TRUE(parser.ParseCommand(u"  \n ,"));
    EXPECT_TRUE(parser.commands.empty());
}

TEST(DescParserW, UnquoteDropsTheOpeningKindOfQuote)
{
    // The first character picks the kind of quote; the other kind is left alone. The cases fit one
    // rule: a quote of that kind is dropped unless it directly follows another. So 'it''s' gives
    // it's, and four quotes lose only the first and give three.
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        { u"'abc'", u"abc" },
        { u"'it''s'", u"it's" },
        { u"''''", u"'''" },
        { u"'say \"hi\"'", u"say \"hi\"" },
        { u"\"a'b\"", u"a'b" },
        { u"'ab'cd", u"abcd" },
        { u"plain", u"plain" },
        { u"", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescParserW::Unquote(c.text), c.expected) << Narrow(c.text);

    for (const char16_t* literal : { u"12", u"-1", u"+5", u"'a'", u"\"b\"", u"0x10" })
        EXPECT_TRUE(DescParserW::IsLiteral(literal)) << Narrow(literal);
    // The first character decides: a digit, a sign or a quote makes a literal. An empty text or .5
    // counts as a name.
    for (const char16_t* name : { u"Name", u"", u".5", u"_x" })
        EXPECT_FALSE(DescParserW::IsLiteral(name)) << Narrow(name);
}

TEST(DescParserW, DefinesResolveWhateverTheirCase)
{
    RecordingParser parser;
    ASSERT_TRUE(parser.ParseCommand(u"Define MixedCase ('x' 2 (3 \"y\"))"));
    ASSERT_TRUE(parser.ParseCommand(u"Define Single 'text'"));
    ASSERT_TRUE(parser.ParseCommand(u"Define Copy single"));
    ASSERT_TRUE(parser.ParseCommand(u"Define Nested (MIXEDCASE, 'z')"));

    ASSERT_NE(parser.FindDefine(u"mixedcase"), nullptr);
    // Values inside a stored list have lost their quotes, while a single value such as Copy keeps
    // them until DataToString removes them.
    EXPECT_EQ(Narrow(DescParserW::ElementToText(*parser.FindDefine(u"MIXEDCASE"))), "(x, 2, (3, y))");
    EXPECT_EQ(Narrow(DescParserW::ElementToText(*parser.FindDefine(u"nested"))), "((x, 2, (3, y)), z)");
    EXPECT_EQ(Narrow(DescParserW::ElementToText(*parser.FindDefine(u"copy"))), "'text'");

    std::u16string text;
    EXPECT_TRUE(parser.DataToString(SingleDataElementW(u"COPY"), text));
    EXPECT_EQ(text, u"text");
    EXPECT_TRUE(parser.DataToString(SingleDataElementW(u"'lit''eral'"), text));
    EXPECT_EQ(text, u"lit'eral");
    // An undefined name is returned as its own text and counts as success. HandleCommand relies on
    // this to read command words.
    EXPECT_TRUE(parser.DataToString(SingleDataElementW(u"Undefined"), text));
    EXPECT_EQ(text, u"Undefined");
    EXPECT_FALSE(parser.DataToString(SingleDataElementW(u"mixedCASE"), text)); // a list
    EXPECT_FALSE(parser.DataToString(ListDataElement(), text));
    EXPECT_TRUE(parser.errors.empty());

    ListDataElement list;
    EXPECT_TRUE(parser.DataToList(SingleDataElementW(u"nested"), list));
    EXPECT_EQ(Narrow(DescParserW::ElementToText(list)), "((x, 2, (3, y)), z)");
    EXPECT_FALSE(parser.DataToList(SingleDataElementW(u"single"), list));
    EXPECT_FALSE(parser.DataToList(SingleDataElementW(u"nothing"), list));

    // Redefining replaces the value.
    ASSERT_TRUE(parser.ParseCommand(u"Define single 'other'"));
    EXPECT_TRUE(parser.DataToString(SingleDataElementW(u"Single"), text));
    EXPECT_EQ(text, u"other");
}

TEST(DescParserW, UndefinedNamesCannotBeDereferenced)
{
    RecordingParser parser;
    // Inside a list an undefined name is an error, where DataToString would have returned the name
    // itself.
    EXPECT_FALSE(parser.ParseCommand(u"Define Bad (1 Missing 2)"));
    EXPECT_EQ(parser.errors, (std::vector<std::string> { "Unable to Dereference \"Missing\"" }));

    std::vector<std::u16string> strings;
    EXPECT_FALSE(parser.DataToStringVector(SingleDataElementW(u"Nowhere"), strings));
    EXPECT_EQ(parser.errors.back(), "Unable to Dereference \"Nowhere\"");

    ASSERT_TRUE(parser.ParseCommand(u"Define Word 'w'"));
    size_t errorCount = parser.errors.size();
    EXPECT_FALSE(parser.DataToStringVector(SingleDataElementW(u"word"), strings)); // not a list: no message
    EXPECT_EQ(parser.errors.size(), errorCount);
}

TEST(DescParserW, ValuesConvertToNumbers)
{
    RecordingParser parser;
    ListDataElement list;
    ASSERT_TRUE(parser.Tokenize(u"(1 -2 0x1F) (1.5 -2.25 3) (1 +5 7) (1 (2)) ('a' b)", list, false));
    ASSERT_TRUE(parser.ParseCommand(u"Define Numbers (4 5)"));
    ASSERT_TRUE(parser.ParseCommand(u"Define B 'bee'"));

    std::vector<int32_t> ints;
    EXPECT_TRUE(parser.DataToIntVector(*list.elements[0], ints));
    EXPECT_EQ(ints, (std::vector<int32_t> { 1, -2, 31 }));
    std::vector<double> doubles;
    EXPECT_TRUE(parser.DataToDoubleVector(*list.elements[1], doubles));
    EXPECT_EQ(doubles, (std::vector<double> { 1.5, -2.25, 3.0 }));
    // "+5" is a literal, but the integer reader takes no plus sign; what came before stays.
    EXPECT_FALSE(parser.DataToIntVector(*list.elements[2], ints));
    // The earlier 1, -2, 31 are gone, so the vector is emptied before the conversion and holds
    // only what this call read before failing.
    EXPECT_EQ(ints, (std::vector<int32_t> { 1 }));
    EXPECT_TRUE(parser.DataToIntVector(SingleDataElementW(u"numbers"), ints));
    EXPECT_EQ(ints, (std::vector<int32_t> { 4, 5 }));

    std::vector<std::u16string> strings;
    EXPECT_FALSE(parser.DataToStringVector(*list.elements[3], strings)); // a nested list
    EXPECT_TRUE(strings.empty());
    EXPECT_TRUE(parser.DataToStringVector(*list.elements[4], strings));
    // The literal 'a' loses its quotes, but b is replaced by the stored text of B, quotes
    // included.
    EXPECT_EQ(strings, (std::vector<std::u16string> { u"a", u"'bee'" })); // defines come as stored
}

TEST(DescParserW, ListsCopyDeeply)
{
    RecordingParser parser;
    ListDataElement original;
    ASSERT_TRUE(parser.Tokenize(u"a (b (c))", original, false));
    ListDataElement copy(original);
    ListDataElement assigned;
    // Gives the target a value beforehand, to show that assignment replaces its elements rather
    // than adding to them.
    assigned.elements.push_back(std::make_unique<SingleDataElementW>(u"old"));
    assigned = original;
    // Both changes come after the copies are made. Had they shared elements with the original,
    // they would now show "changed" or point to the freed list.
    static_cast<SingleDataElementW&>(*original.elements[0]).value = u"changed";
    original.elements.pop_back();
    EXPECT_EQ(Narrow(DescParserW::ElementToText(copy)), "(a, (b, (c)))");
    EXPECT_EQ(Narrow(DescParserW::ElementToText(assigned)), "(a, (b, (c)))");
    EXPECT_EQ(Narrow(DescParserW::ElementToText(*copy.Clone())), "(a, (b, (c)))");
}

} // namespace
