// A small tree of XML elements and attributes (no text) that the game's readers
// load from a data file, search by name or index, and delete when done. TinyXML's
// readers read the file; the tree is built as they go.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TiXmlNode;

struct CXmlTreeAttribute {
    std::string name;
    std::string value;
};

class CXmlTreeNode {
public:
    CXmlTreeNode() = default;
    explicit CXmlTreeNode(std::string name)
        : name(std::move(name))
    {
    }
    ~CXmlTreeNode();
    CXmlTreeNode(const CXmlTreeNode&) = delete;
    CXmlTreeNode& operator=(const CXmlTreeNode&) = delete;

    CXmlTreeNode* AddChild(const std::string& childName);
    CXmlTreeAttribute* AddAttribute(const std::string& attributeName, const std::string& value);

    unsigned GetChildCount() const { return static_cast<unsigned>(children.size()); }
    // Null when the index is negative or not below the count.
    CXmlTreeNode* GetChild(int index) const;
    // The first child or attribute with exactly that name (case-sensitive); null
    // when there is none or the name is null.
    CXmlTreeNode* FindChild(const char* childName) const;
    CXmlTreeAttribute* FindAttribute(const char* attributeName) const;

    const std::string& GetName() const { return name; }
    CXmlTreeNode* GetParent() const { return parent; }
    const std::vector<CXmlTreeAttribute*>& GetAttributes() const { return attributes; }
    const std::vector<CXmlTreeNode*>& GetChildren() const { return children; }

private:
    std::string name;
    CXmlTreeNode* parent = nullptr;
    std::vector<CXmlTreeAttribute*> attributes; // owned
    std::vector<CXmlTreeNode*> children; // owned
};

// What a tree holds: its elements and attributes, and the memory they take as
// allocated (each node and attribute, their lists, and the names and values
// too long to sit in their strings).
struct XmlTreeHeld {
    uint64_t items = 0;
    uint64_t memory = 0;
};
XmlTreeHeld HeldByXmlTree(const CXmlTreeNode& root);

// Why a reading gave no tree, and what it read: the elements and attributes it
// counted and how far into the document it went before it ended.
enum class XmlTreeRefusal { None, Missing, Malformed, TooLarge, TooManyElements, TooManyAttributes };
struct XmlTreeReading {
    XmlTreeRefusal refusal = XmlTreeRefusal::None;
    size_t elementsRead = 0;
    size_t attributesRead = 0;
    size_t bytesRead = 0;
    // Refused for a bound of the tree rather than for being missing or broken.
    bool PastBound() const
    {
        return refusal == XmlTreeRefusal::TooLarge || refusal == XmlTreeRefusal::TooManyElements
            || refusal == XmlTreeRefusal::TooManyAttributes;
    }
};

// A new tree of the file's elements, owned by the caller, or null when the file is
// missing, empty or not well-formed, or has no root element. The reading stops,
// and gives null, at the first element past kMaxXmlTreeElements (so that nesting
// cannot exhaust the stack or take seconds) and at the first attribute past
// kMaxXmlTreeAttributes in one element (the game's elements have at most 8; each
// attribute is checked against the earlier ones of its element); files of more
// than 1 MB are refused unread. Elements and attributes are counted as they are
// read, so what precedes an element cannot hide it from the bounds, and a
// document costs time in proportion to its size. `reading`, when given, receives
// why there is no tree and what was read.
constexpr size_t kMaxXmlTreeElements = 2000;
constexpr size_t kMaxXmlTreeAttributes = 64;
CXmlTreeNode* LoadXmlTree(const std::string& path, XmlTreeReading* reading = nullptr);
// The same from a document already in memory (bytes taken as they stand, up to a
// NUL byte).
CXmlTreeNode* LoadXmlTreeFromText(const std::string& text, XmlTreeReading* reading = nullptr);
// Copies the element `node` and its following siblings (other kinds of node are
// skipped) below `parent`; a null parent receives the first element as the root.
bool CopyXmlElement(const TiXmlNode* node, CXmlTreeNode*& parent);
