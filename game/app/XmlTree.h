// A small tree of XML elements and attributes (no text) that the game's readers
// load from a data file, search by name or index, and delete when done. TinyXML
// parses the file; the tree is copied out of its document.
#pragma once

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

private:
    std::string name;
    CXmlTreeNode* parent = nullptr;
    std::vector<CXmlTreeAttribute*> attributes; // owned
    std::vector<CXmlTreeNode*> children; // owned
};

// A new tree of the file's elements, owned by the caller, or null when the file is
// missing, empty or not well-formed, or has no root element. Documents of more
// than 2000 element tags are refused (null) so that nesting cannot exhaust the
// stack or take seconds, and so are files of more than 1 MB and documents with an
// element of more than 64 attributes (the game's elements have at most 8), whose
// reading would take time that grows with the square of their count.
constexpr size_t kMaxXmlTreeElements = 2000;
constexpr size_t kMaxXmlTreeAttributes = 64;
CXmlTreeNode* LoadXmlTree(const std::string& path);
// The same from a document already in memory (bytes taken as they stand).
CXmlTreeNode* LoadXmlTreeFromText(const std::string& text);
// Copies the element `node` and its following siblings (other kinds of node are
// skipped) below `parent`; a null parent receives the first element as the root.
bool CopyXmlElement(const TiXmlNode* node, CXmlTreeNode*& parent);
