// The game's XML tree and its copy out of a TinyXML document.
#include "game/app/XmlTree.h"

#include "framework/platform/Files.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <string_view>
#include <tinyxml.h>

CXmlTreeNode::~CXmlTreeNode()
{
    for (CXmlTreeAttribute* attribute : attributes)
        delete attribute;
    for (CXmlTreeNode* child : children)
        delete child;
}

CXmlTreeNode* CXmlTreeNode::AddChild(const std::string& childName)
{
    auto child = std::make_unique<CXmlTreeNode>();
    child->name = childName;
    child->parent = this;
    children.push_back(child.get());
    return child.release();
}

CXmlTreeAttribute* CXmlTreeNode::AddAttribute(const std::string& attributeName, const std::string& value)
{
    auto attribute = std::make_unique<CXmlTreeAttribute>(CXmlTreeAttribute { attributeName, value });
    attributes.push_back(attribute.get());
    return attribute.release();
}

CXmlTreeNode* CXmlTreeNode::GetChild(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= children.size())
        return nullptr;
    return children[static_cast<size_t>(index)];
}

CXmlTreeNode* CXmlTreeNode::FindChild(const char* childName) const
{
    if (!childName)
        return nullptr;
    for (CXmlTreeNode* child : children) {
        if (child->name == childName)
            return child;
    }
    return nullptr;
}

CXmlTreeAttribute* CXmlTreeNode::FindAttribute(const char* attributeName) const
{
    if (!attributeName)
        return nullptr;
    for (CXmlTreeAttribute* attribute : attributes) {
        if (attribute->name == attributeName)
            return attribute;
    }
    return nullptr;
}

bool CopyXmlElement(const TiXmlNode* node, CXmlTreeNode*& parent)
{
    for (; node; node = node->NextSibling()) {
        const TiXmlElement* element = node->ToElement();
        if (!element)
            continue; // text, comments, declarations: the tree keeps elements only
        const char* tag = element->Value();
        CXmlTreeNode* copy;
        if (!parent) {
            parent = new CXmlTreeNode(tag ? tag : "");
            copy = parent;
        } else {
            // A further top-level element lands here too, as the root's last child.
            copy = parent->AddChild(tag ? tag : "");
        }
        for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const char* attributeName = attribute->Name();
            const char* value = attribute->Value();
            copy->AddAttribute(attributeName ? attributeName : "", value ? value : "");
        }
        if (element->FirstChild())
            CopyXmlElement(element->FirstChild(), copy);
    }
    return true;
}

namespace {

// The parser nests one call per open element, so a file nested deep enough
// overflows the stack, and its time grows with the square of the depth (10000
// deep takes seconds, 2000 deep some 50 ms); every open element starts at a '<'
// that begins no end tag, comment or declaration, and documents with more of
// those than kMaxXmlTreeElements are refused. The game's largest file has some 150.
constexpr size_t kMaxElementTags = kMaxXmlTreeElements;

// The game's XML files are kilobytes; like the streaming reader, the tree refuses
// files over a megabyte unread rather than have each of the several readers of
// one level file read it whole.
constexpr long kMaxDocumentBytes = 1L * 1024 * 1024;

bool HasTooManyElementTags(std::string_view text)
{
    size_t tags = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next != '/' && next != '!' && next != '?' && ++tags > kMaxElementTags)
            return true;
    }
    return false;
}

// The parser checks every attribute it reads against all the earlier ones of its
// element, so one element of tens of thousands of attributes keeps it busy for
// seconds to minutes. With at most kMaxXmlTreeAttributes per element a megabyte
// of attributes costs some ten million short comparisons. The attributes are
// counted by following the parser's own reading of tags: where a start tag ends
// depends on its quoted values, and comments, CDATA sections, declarations and
// other markup hide what looks like attributes.
class AttributeScan {
public:
    explicit AttributeScan(std::string_view text)
        : text(text)
    {
    }

    // Whether some element has more attributes than the bound.
    bool ExceedsBound()
    {
        size_t at = 0;
        while ((at = text.find('<', at)) != std::string_view::npos) {
            if (StartsWith(at, "<?xml", true))
                at = SkipDeclaration(at + 5);
            else if (StartsWith(at, "<!--"))
                at = After(at + 4, "-->");
            else if (StartsWith(at, "<![CDATA["))
                at = After(at + 9, "]]>");
            else if (at + 1 < text.size() && IsNameStart(text[at + 1])) {
                size_t attributes = 0;
                at = ScanStartTag(at + 1, attributes);
                if (attributes > kMaxXmlTreeAttributes)
                    return true;
            } else {
                at = After(at + 1, ">"); // end tags and any other markup end at the first '>'
            }
        }
        return false;
    }

private:
    // The parser's classes of bytes: bytes above 126 count as letters.
    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static bool IsNameStart(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 127 || std::isalpha(byte) || c == '_';
    }
    static bool IsNameChar(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 127 || std::isalnum(byte) || c == '_' || c == '-' || c == '.' || c == ':';
    }

    bool StartsWith(size_t at, std::string_view prefix, bool ignoreCase = false) const
    {
        if (text.size() - at < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char a = text[at + i], b = prefix[i];
            if (ignoreCase) {
                a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
                b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
            }
            if (a != b)
                return false;
        }
        return true;
    }

    // Past the first `end` from `at`, or the end of the text.
    size_t After(size_t at, std::string_view end) const
    {
        const size_t found = text.find(end, at);
        return found == std::string_view::npos ? text.size() : found + end.size();
    }

    size_t SkipSpace(size_t at) const
    {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        return at;
    }

    size_t SkipName(size_t at) const
    {
        while (at < text.size() && IsNameChar(text[at]))
            ++at;
        return at;
    }

    // Reads one attribute as the parser does: a name, "=", and a value in single or
    // double quotes or unquoted up to a blank, '/' or '>'. `complete` is false when
    // the parser would stop with an error there; the scan then goes on from that
    // place as if it were text, which can only find more to count.
    size_t ScanAttribute(size_t at, bool& complete) const
    {
        complete = false;
        if (at >= text.size() || !IsNameStart(text[at]))
            return at;
        at = SkipSpace(SkipName(at));
        if (at >= text.size() || text[at] != '=')
            return at;
        at = SkipSpace(at + 1);
        if (at >= text.size())
            return at;
        if (text[at] == '"' || text[at] == '\'') {
            const size_t close = text.find(text[at], at + 1);
            complete = true;
            return close == std::string_view::npos ? text.size() : close + 1;
        }
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '/' && text[at] != '>') {
            if (text[at] == '"' || text[at] == '\'')
                return at;
            ++at;
        }
        complete = true;
        return at;
    }

    // From just after the '<' of a start tag to just after its end.
    size_t ScanStartTag(size_t at, size_t& attributes) const
    {
        at = SkipName(at);
        for (;;) {
            at = SkipSpace(at);
            if (at >= text.size())
                return at;
            if (text[at] == '/' || text[at] == '>')
                return at + 1;
            bool complete;
            at = ScanAttribute(at, complete);
            if (!complete)
                return at;
            if (++attributes > kMaxXmlTreeAttributes)
                return at;
        }
    }

    // A declaration reads its version, encoding and standalone values as attributes
    // (quoted values may hold '>') and skips any other word up to a blank or '>'.
    size_t SkipDeclaration(size_t at) const
    {
        while (at < text.size()) {
            if (text[at] == '>')
                return at + 1;
            at = SkipSpace(at);
            if (StartsWith(at, "version", true) || StartsWith(at, "encoding", true)
                || StartsWith(at, "standalone", true)) {
                bool complete;
                at = ScanAttribute(at, complete);
                if (!complete)
                    return at;
            } else {
                while (at < text.size() && text[at] != '>' && !IsSpace(text[at]))
                    ++at;
            }
        }
        return at;
    }

    std::string_view text;
};

// Whether a document is within the tree's bounds on element tags and attributes.
bool WithinBounds(std::string_view text)
{
    return text.size() <= static_cast<size_t>(kMaxDocumentBytes) && !HasTooManyElementTags(text)
        && !AttributeScan(text).ExceedsBound();
}

std::string ReadRest(std::FILE* file)
{
    std::string text;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    return text;
}

CXmlTreeNode* CopyDocument(const TiXmlDocument& document)
{
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return nullptr;
    CXmlTreeNode* tree = nullptr;
    CopyXmlElement(root, tree);
    return tree;
}

} // namespace

CXmlTreeNode* LoadXmlTree(const std::string& path)
{
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file)
        return nullptr;
    bool refused = std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) > kMaxDocumentBytes;
    std::rewind(file);
    if (!refused) {
        refused = !WithinBounds(ReadRest(file));
        std::rewind(file);
    }
    if (refused) {
        std::fclose(file);
        return nullptr;
    }
    TiXmlDocument document(path.c_str());
    const bool loaded = document.LoadFile(file, TIXML_ENCODING_LEGACY);
    std::fclose(file);
    if (!loaded || document.Error())
        return nullptr;
    return CopyDocument(document);
}

CXmlTreeNode* LoadXmlTreeFromText(const std::string& text)
{
    if (!WithinBounds(text))
        return nullptr;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error())
        return nullptr;
    return CopyDocument(document);
}
