// The game's XML tree and its copy out of a TinyXML document.
#include "game/app/XmlTree.h"

#include "framework/core/PreparedFiles.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "game/app/LoadTotals.h"

#include <cstdio>
#include <memory>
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

XmlTreeHeld HeldByXmlTree(const CXmlTreeNode& root)
{
    XmlTreeHeld held;
    // A list of the nodes still to count rather than a call per level: a tree
    // may nest as deep as it has elements.
    std::vector<const CXmlTreeNode*> left { &root };
    while (!left.empty()) {
        const CXmlTreeNode* node = left.back();
        left.pop_back();
        ++held.items;
        held.memory += AllocatedBytes(sizeof(CXmlTreeNode)) + StringHeapBytes(node->GetName());
        const std::vector<CXmlTreeAttribute*>& attributes = node->GetAttributes();
        if (attributes.capacity())
            held.memory += AllocatedBytes(attributes.capacity() * sizeof(CXmlTreeAttribute*));
        for (const CXmlTreeAttribute* attribute : attributes) {
            ++held.items;
            held.memory += AllocatedBytes(sizeof(CXmlTreeAttribute)) + StringHeapBytes(attribute->name)
                + StringHeapBytes(attribute->value);
        }
        const std::vector<CXmlTreeNode*>& children = node->GetChildren();
        if (children.capacity())
            held.memory += AllocatedBytes(children.capacity() * sizeof(CXmlTreeNode*));
        left.insert(left.end(), children.begin(), children.end());
    }
    return held;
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

// The game's XML files are kilobytes; like the streaming reader, the tree refuses
// files over a megabyte unread rather than have each of the several readers of
// one level file read it whole.
constexpr long kMaxDocumentBytes = static_cast<long>(platform::files::kXml.bound);
constexpr TiXmlEncoding kEncoding = TIXML_ENCODING_LEGACY;

// Reads a document into the game's tree in one pass, counting each element and
// attribute as it is read and stopping at the first past a bound. TinyXML's own
// readers do the reading: it tells what stands at each '<' and reads every text,
// comment, declaration, CDATA section, other markup and attribute; only the walk
// of an element's start tag, content and end tag is done here, in TinyXML's order,
// so that each element's attributes and children land in the tree as they come.
// Whatever text hides an element from a mere scan, the element is found here only
// by being read, and counted then. The reading only goes forward, so a document
// costs time in proportion to its size, and one element's attributes are checked
// for repeated names among at most kMaxXmlTreeAttributes.
//
// TinyXML nests one call per open element and finds each node's document by
// walking up its parents; here the nodes TinyXML reads have the reader as their
// parent, and the nesting stops at kMaxXmlTreeElements elements.
class TreeReader : private TiXmlDocument {
public:
    // The document's tree (owned by the caller), or null with the reason in
    // `reading`.
    CXmlTreeNode* Read(const char* text, XmlTreeReading& reading)
    {
        start = text;
        furthest = text;
        const char* p = SkipWhiteSpace(text, kEncoding);
        std::unique_ptr<CXmlTreeNode> root;
        while (p && *p) {
            TiXmlNode* node = Identify(p, kEncoding);
            if (!node)
                break; // text outside the elements ends the document
            if (node->ToElement()) {
                delete node;
                CXmlTreeNode* parent = root.get();
                // A further top-level element lands as the root's last child.
                p = ReadElement(p, parent);
                if (!root)
                    root.reset(parent);
            } else {
                p = ReadOther(node, p);
            }
            p = Note(SkipWhiteSpace(p, kEncoding));
        }
        reading = counts;
        reading.bytesRead = static_cast<size_t>(furthest - start);
        if (counts.refusal == XmlTreeRefusal::None && (Error() || !root))
            reading.refusal = XmlTreeRefusal::Malformed;
        return reading.refusal == XmlTreeRefusal::None ? root.release() : nullptr;
    }

private:
    // Keeps how far the reading went; passes the place on.
    const char* Note(const char* p)
    {
        if (p && p > furthest)
            furthest = p;
        return p;
    }

    const char* Refuse(XmlTreeRefusal refusal)
    {
        if (counts.refusal == XmlTreeRefusal::None)
            counts.refusal = refusal;
        return nullptr;
    }

    // A node that is not an element, read by TinyXML and dropped: the tree keeps
    // elements only.
    const char* ReadOther(TiXmlNode* node, const char* p)
    {
        p = Note(node->Parse(p, nullptr, kEncoding));
        delete node;
        return p;
    }

    // An element from its '<' to past its end, as a new child of `parent` (or as
    // `parent` itself when that is null); null when the reading stops.
    const char* ReadElement(const char* p, CXmlTreeNode*& parent)
    {
        if (++counts.elementsRead > kMaxXmlTreeElements)
            return Refuse(XmlTreeRefusal::TooManyElements);
        p = SkipWhiteSpace(p, kEncoding);
        if (!p || *p != '<')
            return Refuse(XmlTreeRefusal::Malformed);
        TIXML_STRING name;
        p = Note(ReadName(SkipWhiteSpace(p + 1, kEncoding), &name, kEncoding));
        if (!p || !*p)
            return Refuse(XmlTreeRefusal::Malformed);
        CXmlTreeNode* element;
        if (!parent) {
            parent = new CXmlTreeNode(name);
            element = parent;
        } else {
            element = parent->AddChild(name);
        }
        const TIXML_STRING endTag = "</" + name;
        for (;;) {
            p = SkipWhiteSpace(p, kEncoding);
            if (!p || !*p)
                return Refuse(XmlTreeRefusal::Malformed);
            if (*p == '/') // an empty element
                return p[1] == '>' ? Note(p + 2) : Refuse(XmlTreeRefusal::Malformed);
            if (*p == '>') {
                p = ReadContent(p + 1, element);
                if (!p || !*p || !StringEqual(p, endTag.c_str(), false, kEncoding))
                    return Refuse(XmlTreeRefusal::Malformed);
                p = SkipWhiteSpace(p + endTag.size(), kEncoding);
                return p && *p == '>' ? Note(p + 1) : Refuse(XmlTreeRefusal::Malformed);
            }
            TiXmlAttribute attribute;
            attribute.SetDocument(this);
            p = Note(attribute.Parse(p, nullptr, kEncoding));
            if (!p || !*p || element->FindAttribute(attribute.Name()))
                return Refuse(XmlTreeRefusal::Malformed); // TinyXML refuses a name written twice
            ++counts.attributesRead;
            if (element->GetAttributes().size() == kMaxXmlTreeAttributes)
                return Refuse(XmlTreeRefusal::TooManyAttributes);
            // As C strings: a reference to character 0 ends the value there.
            element->AddAttribute(attribute.Name(), attribute.Value());
        }
    }

    // An element's text, comments and children up to its end tag, which it
    // returns; null when the reading stops.
    const char* ReadContent(const char* p, CXmlTreeNode* element)
    {
        const char* withSpace = p;
        p = SkipWhiteSpace(p, kEncoding);
        while (p && *p) {
            if (*p != '<') {
                TiXmlText text("");
                p = Note(text.Parse(IsWhiteSpaceCondensed() ? p : withSpace, nullptr, kEncoding));
            } else if (StringEqual(p, "</", false, kEncoding)) {
                return p;
            } else {
                TiXmlNode* node = Identify(p, kEncoding);
                if (!node)
                    return Refuse(XmlTreeRefusal::Malformed);
                if (node->ToElement()) {
                    delete node;
                    p = ReadElement(p, element);
                } else {
                    p = ReadOther(node, p);
                }
            }
            withSpace = p;
            p = SkipWhiteSpace(p, kEncoding);
        }
        return p ? p : Refuse(XmlTreeRefusal::Malformed);
    }

    const char* start = nullptr;
    const char* furthest = nullptr;
    XmlTreeReading counts;
};

// The document as TinyXML reads a file: each CR LF and lone CR read as LF.
std::string FileText(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            text += bytes[i];
            continue;
        }
        text += '\n';
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    return text;
}

// Like TinyXML, the reading ends at a NUL byte.
CXmlTreeNode* ReadText(const std::string& text, XmlTreeReading* reading)
{
    XmlTreeReading own;
    XmlTreeReading& result = reading ? *reading : own;
    result = {};
    if (text.size() > static_cast<size_t>(kMaxDocumentBytes)) {
        result.refusal = XmlTreeRefusal::TooLarge;
        return nullptr;
    }
    return TreeReader().Read(text.c_str(), result);
}

} // namespace

CXmlTreeNode* LoadXmlTree(const std::string& path, XmlTreeReading* reading)
{
    // Through the opener, quietly: a file too large is the tree's own refusal,
    // which its readers name; one that is no plain file or cannot be read is
    // named here and counts as missing.
    if (const PreparedFiles::Entry* prepared = FindPreparedFile(path)) {
        if (prepared->state == PreparedFiles::State::Bytes)
            return ReadText(FileText(*prepared->bytes), reading);
        if (reading)
            *reading = { prepared->state == PreparedFiles::State::Missing
                        || prepared->state == PreparedFiles::State::NotReadAhead
                    ? XmlTreeRefusal::Missing
                    : XmlTreeRefusal::TooLarge };
        return nullptr;
    }
    std::vector<uint8_t> read;
    platform::ReadOutcome outcome;
    if (!platform::ReadFileWithin(platform::files::kXml, path, read, &outcome, {}, true)) {
        if (outcome.fault == platform::OpenFault::kNotAFile || outcome.fault == platform::OpenFault::kUnreadable)
            platform::TellRefused(path, platform::DescribeRefusal(platform::files::kXml, outcome.fault, outcome.error));
        if (reading)
            *reading = { outcome.fault == platform::OpenFault::kTooLarge ? XmlTreeRefusal::TooLarge
                                                                         : XmlTreeRefusal::Missing };
        return nullptr;
    }
    const std::string bytes(read.begin(), read.end());
    read = {};
    return ReadText(FileText(bytes), reading);
}

CXmlTreeNode* LoadXmlTreeFromText(const std::string& text, XmlTreeReading* reading)
{
    return ReadText(text, reading);
}
