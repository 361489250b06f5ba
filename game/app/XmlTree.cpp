// The game's XML tree and its copy out of a TinyXML document.
#include "game/app/XmlTree.h"

#include "framework/platform/Files.h"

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
        refused = HasTooManyElementTags(ReadRest(file));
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
    if (text.size() > static_cast<size_t>(kMaxDocumentBytes) || HasTooManyElementTags(text))
        return nullptr;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document.Error())
        return nullptr;
    return CopyDocument(document);
}
