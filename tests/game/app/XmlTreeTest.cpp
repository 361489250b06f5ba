#include "game/app/XmlTree.h"
#include "support/PeakHeap.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using Tree = std::unique_ptr<CXmlTreeNode>;

std::vector<std::string> ChildNames(const CXmlTreeNode& node)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < node.GetChildCount(); ++i)
        names.push_back(node.GetChild(static_cast<int>(i))->GetName());
    return names;
}

TEST(XmlTree, KeepsElementsAndAttributesOnly)
{
    Tree root(LoadXmlTreeFromText("<?xml version=\"1.0\"?>\n"
                                  "<Level kind=\"pairs\" empty=\"\" amp=\"a &amp; b\">text before"
                                  "<!-- a comment --><Item n=\"1\"><Deep/></Item>more text<item/><Item n=\"2\"/>"
                                  "</Level>"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "Level");
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string> { "Item", "item", "Item" }));

    ASSERT_NE(root->FindAttribute("empty"), nullptr);
    EXPECT_EQ(root->FindAttribute("empty")->value, "");
    EXPECT_EQ(root->FindAttribute("amp")->value, "a & b");
    EXPECT_EQ(root->FindAttribute("Kind"), nullptr);
    EXPECT_EQ(root->FindAttribute(nullptr), nullptr);
    EXPECT_EQ(root->GetAttributes().front()->name, "kind");

    // The first of two same-named children; letter case matters.
    CXmlTreeNode* item = root->FindChild("Item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->FindAttribute("n")->value, "1");
    EXPECT_EQ(item->GetParent(), root.get());
    EXPECT_EQ(root->FindChild("ITEM"), nullptr);
    EXPECT_EQ(root->FindChild("Ite"), nullptr);
    EXPECT_EQ(root->FindChild(nullptr), nullptr);
    EXPECT_EQ(item->FindChild("Deep")->GetParent(), item);

    EXPECT_EQ(root->GetChild(-1), nullptr);
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ(root->GetChild(2)->GetChild(0), nullptr);
}

TEST(XmlTree, LaterTopLevelElementsBecomeTheRootsLastChildren)
{
    Tree root(LoadXmlTreeFromText("<a><b/></a><!-- between --><c x=\"1\"><d/></c>"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(*root), (std::vector<std::string> { "b", "c" }));
    EXPECT_EQ(ChildNames(*root->FindChild("c")), (std::vector<std::string> { "d" }));
}

TEST(XmlTree, BytesAreTakenAsTheyStand)
{
    Tree root(LoadXmlTreeFromText("<t name=\"\xE9t\xE9\"/>"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FindAttribute("name")->value, "\xE9t\xE9");
}

TEST(XmlTree, FailuresGiveNull)
{
    TempFolder folder;
    const std::pair<const char*, const char*> files[] = {
        { "empty.xml", "" },
        { "broken.xml", "<a><b></a>" },
        { "unclosed.xml", "<a>" },
        { "no-element.xml", "<!-- only a comment -->" },
    };
    for (const auto& [name, text] : files) {
        folder.Write(name, text);
        EXPECT_EQ(LoadXmlTree(folder / name), nullptr) << name;
    }
    EXPECT_EQ(LoadXmlTree(folder / "missing.xml"), nullptr);
    EXPECT_EQ(LoadXmlTreeFromText(""), nullptr);
}

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

TEST(XmlTree, DeepNestingIsRefusedBeforeItExhaustsTheStack)
{
    Tree deepest(LoadXmlTreeFromText(Nested(2000)));
    ASSERT_NE(deepest, nullptr);
    const CXmlTreeNode* node = deepest.get();
    int depth = 1;
    for (; node->GetChildCount() == 1; node = node->GetChild(0))
        ++depth;
    EXPECT_EQ(depth, 2000);

    EXPECT_EQ(LoadXmlTreeFromText(Nested(2001)), nullptr);
    EXPECT_EQ(LoadXmlTreeFromText(Nested(200000)), nullptr);
    TempFolder folder;
    folder.Write("deep.xml", Nested(200000));
    EXPECT_EQ(LoadXmlTree(folder / "deep.xml"), nullptr);
    // End tags, comments and declarations do not count.
    std::string comments;
    for (int i = 0; i < 100; ++i)
        comments += "<!-- c -->";
    EXPECT_NE(Tree(LoadXmlTreeFromText("<?xml version=\"1.0\"?>" + comments + Nested(2000) + comments)), nullptr);
}

TEST(XmlTree, FilesAboveAMegabyteAreRefused)
{
    TempFolder folder;
    std::string document = "<Root_Element/>";
    document.resize(1 << 20, ' ');
    EXPECT_NE(Tree(LoadXmlTree(folder.Write("limit.xml", document))), nullptr);
    EXPECT_NE(Tree(LoadXmlTreeFromText(document)), nullptr);
    document += ' ';
    EXPECT_EQ(LoadXmlTree(folder.Write("over.xml", document)), nullptr);
    EXPECT_EQ(LoadXmlTreeFromText(document), nullptr);
}

// Attributes written as `a0="v" a1="v" ...`, in the quoting of `form`: "\"", "'",
// "" (unquoted) or "tight" (double quotes, no blank between attributes).
std::string Attributes(size_t count, const std::string& form, const std::string& value = "v")
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const std::string quote = form == "tight" ? "\"" : form;
        text += (form == "tight" ? "" : " ") + ("a" + std::to_string(i)) + "=" + quote + value + quote;
    }
    return text;
}

TEST(XmlTree, ElementsOfMoreThanTheBoundOfAttributesAreRefused)
{
    const size_t bound = kMaxXmlTreeAttributes;
    struct Case {
        const char* what;
        std::string (*document)(size_t attributes);
    };
    const Case cases[] = {
        { "double quotes", [](size_t n) { return "<r" + Attributes(n, "\"") + "/>"; } },
        { "single quotes", [](size_t n) { return "<r" + Attributes(n, "'") + "></r>"; } },
        { "unquoted", [](size_t n) { return "<r" + Attributes(n, "") + " />"; } },
        { "no blanks between", [](size_t n) { return "<r " + Attributes(n, "tight") + "/>"; } },
        { "values holding markup", [](size_t n) { return "<r" + Attributes(n, "\"", "></r><x y=") + "/>"; } },
        { "in a child, after a declaration with a quoted '>'",
            [](size_t n) { return "<?xml version=\"1>\" ?><r><!-- c --><c" + Attributes(n, "'") + "/></r>"; } },
        // The declaration reads only its own words as attributes: a quote in any
        // other word does not hide the '>' that ends it.
        { "after a declaration with an open quote",
            [](size_t n) { return "<?xml x=\"><r" + Attributes(n, "\"") + "/>"; } },
        { "after CDATA holding a quote",
            [](size_t n) { return "<r><![CDATA[\">]]><c" + Attributes(n, "\"") + "/></r>"; } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Tree atBound(LoadXmlTreeFromText(test.document(bound)));
        ASSERT_NE(atBound, nullptr);
        const CXmlTreeNode* element = atBound->GetChildCount() ? atBound->GetChild(0) : atBound.get();
        EXPECT_EQ(element->GetAttributes().size(), bound);
        EXPECT_EQ(LoadXmlTreeFromText(test.document(bound + 1)), nullptr);
    }
    // What only looks like attributes is not counted.
    EXPECT_NE(Tree(LoadXmlTreeFromText("<r><!--<c" + Attributes(bound + 1, "\"") + "/>--></r>")), nullptr);
    EXPECT_NE(Tree(LoadXmlTreeFromText("<r><![CDATA[<c" + Attributes(bound + 1, "\"") + "/>]]></r>")), nullptr);
    EXPECT_NE(Tree(LoadXmlTreeFromText("<r" + Attributes(bound, "'", "a=b c=d") + "/>")), nullptr);
    // Many elements within the bound are read whole.
    std::string many = "<r>";
    for (int i = 0; i < 1000; ++i)
        many += "<c" + Attributes(bound, "\"") + "/>";
    many += "</r>";
    Tree manyRoot(LoadXmlTreeFromText(many));
    ASSERT_NE(manyRoot, nullptr);
    EXPECT_EQ(manyRoot->GetChildCount(), 1000u);
}

TEST(XmlTree, AMegabyteOfAttributesInOneElementIsRefused)
{
    // 90 000 attributes, within the megabyte and element bounds: the reading stops
    // at the first past the bound, a few hundred bytes in.
    std::string document = "<Root_Element" + Attributes(90000, "\"", "") + "/>";
    ASSERT_LE(document.size(), size_t { 1 } << 20);
    XmlTreeReading reading;
    EXPECT_EQ(LoadXmlTreeFromText(document, &reading), nullptr);
    EXPECT_EQ(reading.refusal, XmlTreeRefusal::TooManyAttributes);
    EXPECT_EQ(reading.attributesRead, kMaxXmlTreeAttributes + 1);
    EXPECT_LT(reading.bytesRead, 1000u);
    TempFolder folder;
    EXPECT_EQ(LoadXmlTree(folder.Write("attributes.xml", document), &reading), nullptr);
    EXPECT_EQ(reading.refusal, XmlTreeRefusal::TooManyAttributes);
}

// Text that TinyXML reads as one character reference up to the next ';', in which
// a mere scan for markup sees a comment or a CDATA section open: the element that
// follows is read, and so counted, all the same. Each document holds an element
// `c` of n attributes between `before` and `after`; at the bound it is in the
// tree, past it the file is refused, and 90 000 of them cost no more reading than
// 65: the reading stops within a few hundred bytes.
TEST(XmlTree, NothingBeforeAnElementHidesItsAttributesFromTheBound)
{
    const size_t bound = kMaxXmlTreeAttributes;
    const struct {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        { "plain", "<r>", "</r>" },
        { "a hexadecimal reference around a comment's start", "<r>&#x<!--x41;", "--></r>" },
        { "a decimal reference around a comment's start", "<r>&#<!--#65;", "--></r>" },
        { "a reference in an attribute value", "<r v=\"&#x\"><!--x41;\">", "--></r>" },
        { "a reference in a single-quoted value", "<r v='&#'><!--#65;'>", "--></r>" },
        { "a reference in the declaration", "<?xml version=\"&#x\"?><!--x41;\"?><r>", "</r>-->" },
        { "a reference around a CDATA section's start", "<r>&#x<![CDATA[x41;", "]]></r>" },
        { "a reference around a declaration's start", "<r>&#x<?xml?x41;", "?></r>" },
    };
    TempFolder folder;
    const auto document = [](const auto& c, size_t attributes) {
        return c.before + "<c" + Attributes(attributes, "\"") + "/>" + c.after;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree atBound(LoadXmlTreeFromText(document(c, bound)));
        ASSERT_NE(atBound, nullptr);
        ASSERT_NE(atBound->FindChild("c"), nullptr);
        EXPECT_EQ(atBound->FindChild("c")->GetAttributes().size(), bound);

        XmlTreeReading reading;
        EXPECT_EQ(LoadXmlTreeFromText(document(c, bound + 1), &reading), nullptr);
        EXPECT_EQ(reading.refusal, XmlTreeRefusal::TooManyAttributes);

        // The game's list of win pictures, read by its Windows-style path.
        const std::string crafted = document(c, 90000);
        ASSERT_LE(crafted.size(), size_t { 1 } << 20);
        folder.Write("data/win_images.xml", crafted);
        EXPECT_EQ(LoadXmlTree(folder.Path() + "\\data\\win_images.xml", &reading), nullptr);
        EXPECT_EQ(reading.refusal, XmlTreeRefusal::TooManyAttributes);
        EXPECT_LE(reading.attributesRead, bound + 2); // `c`'s and any of `r`
        EXPECT_LT(reading.bytesRead, c.before.size() + 1000);
    }
}

// A tree the way TinyXML's own document reads the text, or "null".
std::string Written(const CXmlTreeNode* node)
{
    if (!node)
        return "null";
    std::string text = "<" + node->GetName();
    for (const CXmlTreeAttribute* attribute : node->GetAttributes())
        text += " " + attribute->name + "=[" + attribute->value + "]";
    text += ">";
    for (unsigned i = 0; i < node->GetChildCount(); ++i)
        text += Written(node->GetChild(static_cast<int>(i)));
    return text + "</" + node->GetName() + ">";
}

std::string WrittenByTinyXml(TiXmlDocument& document)
{
    if (document.Error() || !document.RootElement())
        return "null";
    CXmlTreeNode* root = nullptr;
    CopyXmlElement(document.RootElement(), root);
    const Tree tree(root);
    return Written(tree.get());
}

// Within the bounds the tree is what TinyXML's own document holds, for the text
// and for a file (read to its first NUL byte, CR LF and CR as LF).
TEST(XmlTree, ReadsAsTinyXmlReadsWithinTheBounds)
{
    const std::string documents[] = {
        "<a/>",
        "<a b='1' c=\"2\"/>",
        "<a>text<b/>more<!--c--><![CDATA[x<y>]]><c d=e /></a>",
        "<a><b></a>",
        "<a>",
        "",
        "  ",
        "junk<a/>",
        "<a/>junk",
        "<a/><b x='1'><c/></b>",
        "<?xml version='1.0'?><a/>",
        "<a/><?xml version",
        "<a><?xml version</a>",
        "<a b='1' b='2'/>",
        "<a b=1/>",
        "<a b='1'c='2'/>",
        "<a></a >",
        "<a></ab>",
        "< a/>",
        "<a b = 'x' />",
        "<!DOCTYPE x><a/>",
        "<a>&#x<!--x41;<b/>--></a>",
        "<a>&#<!--#65;<b/>--></a>",
        "<a x='&#x' y='';'/>",
        "<a x='&amp;&lt;&#x41;&#66;&quot;'>&amp;</a>",
        "<a x='a&#x;b' y=\"&#x\"><!--41x;\"/>",
        "<_a/>",
        "<a><b/ ></a>",
        "<a b='1' / >",
        "<a b=\"1\">  <c/>  </a>",
        "<a b='1",
        "<a b",
        "<a/",
        "<a>&#xZ;</a>",
        "<a/><!--",
        "<a></a",
        "<a><!-- x --></a><b/><c/>",
        "<a b='x\r\ny\rz\n\r'/>\r\n",
        std::string("<a b='1'/>\0<c", 14),
        std::string("<a b='1\0'/>", 11),
    };
    TempFolder folder;
    for (const std::string& text : documents) {
        SCOPED_TRACE(text);
        const Tree fromText(LoadXmlTreeFromText(text));
        TiXmlDocument parsed;
        parsed.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        EXPECT_EQ(Written(fromText.get()), WrittenByTinyXml(parsed));

        const std::string path = folder.Write("document.xml", text);
        const Tree fromFile(LoadXmlTree(path));
        TiXmlDocument loaded;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        loaded.LoadFile(file, TIXML_ENCODING_LEGACY);
        std::fclose(file);
        EXPECT_EQ(Written(fromFile.get()), WrittenByTinyXml(loaded));
    }
}

TEST(XmlTree, LoadsFromDiskByAWindowsStylePath)
{
    TempFolder folder;
    folder.Write("data/configs/level_1.xml", "<Level>\r\n  <PairsConfig columns=\"4\"/>\r\n</Level>\r\n");
    Tree root(LoadXmlTree(folder.Path() + "\\data\\configs\\level_1.xml"));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->FindChild("PairsConfig"), nullptr);
    EXPECT_EQ(root->FindChild("PairsConfig")->FindAttribute("columns")->value, "4");
}

// What a tree holds is counted as it is allocated, not by its file's bytes: an
// attribute of a few bytes in the file takes a node, strings and a slot in a
// list; a long value its length; a tree nested as deep as the bound is counted
// without a call per level.
TEST(XmlTree, WhatATreeHoldsIsCountedAsAllocated)
{
    std::string many = "<Root>";
    for (int e = 0; e < 1900; ++e) {
        many += "<e";
        for (int a = 0; a < 35; ++a)
            many += " a" + std::to_string(a) + "=\"1\"";
        many += "/>";
    }
    many += "</Root>";
    std::string deep;
    for (int e = 0; e < 2000; ++e)
        deep += "<d>";
    for (int e = 0; e < 2000; ++e)
        deep += "</d>";
    const std::string value(50000, 'v');
    std::string longValues = "<Root>";
    for (int e = 0; e < 10; ++e)
        longValues += "<e v=\"" + value + "\"/>";
    longValues += "</Root>";
    const struct {
        const char* what;
        const std::string& text;
        uint64_t items;
        uint64_t atLeast; // bytes
    } cases[] = {
        // 1900 elements of 35 attributes and the root: 68 401 items, each
        // attribute at least a 64-byte node and a list slot.
        { "short attributes", many, 68401, 66500 * 72 },
        { "nested to the bound", deep, 2000, 2000 * 64 },
        { "long values", longValues, 21, 500000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree root;
        const uint64_t peak = testsupport::PeakHeapBytesOf([&] { root.reset(LoadXmlTreeFromText(c.text)); });
        ASSERT_NE(root, nullptr);
        const XmlTreeHeld held = HeldByXmlTree(*root);
        EXPECT_EQ(held.items, c.items);
        EXPECT_GE(held.memory, c.atLeast);
        // The most the allocator gave the reading: the tree and what the
        // reading lets go as it goes (an attribute's value and a copy of it at a
        // time, within 128 KB here). Counted with the blocks' headers and
        // rounding, the tree holds about that.
        if (testsupport::PeakHeapMeasured()) {
            EXPECT_GE(held.memory + 131072, peak);
            EXPECT_LE(held.memory, peak * 2);
        }
    }
    // Many times the file's bytes where its items are short.
    EXPECT_GT(HeldByXmlTree(*Tree(LoadXmlTreeFromText(many))).memory, 8 * many.size());
}

TEST(XmlTree, BuiltByHand)
{
    CXmlTreeNode root;
    EXPECT_EQ(root.GetName(), "");
    CXmlTreeNode* child = root.AddChild("child");
    child->AddAttribute("k", "v");
    child->AddChild("grandchild");
    EXPECT_EQ(root.GetChildCount(), 1u);
    EXPECT_EQ(root.GetChild(0)->GetChild(0)->GetParent(), child);
    EXPECT_EQ(child->FindAttribute("k")->value, "v");
}

} // namespace
