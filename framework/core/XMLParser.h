// The framework's small streaming reader for its XML-like data files (resource
// manifests, levels, cell kinds, the level map, comics). It reads through the
// pak-aware file functions, decodes 8-bit, UTF-8 (with a byte-order mark) or
// UTF-16 (either byte order, with a mark), and hands out one item per call: a
// start tag with its attributes, an end tag, text or a processing instruction,
// each with the path of the open elements. It is not a conforming XML parser:
// it accepts exactly its own small grammar and stops at the first error.
#pragma once

#include "framework/core/PakInterface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stack>
#include <string>
#include <vector>

enum class XMLNodeKind : int32_t {
    None = 0,
    StartTag = 1,
    EndTag = 2,
    Text = 3,
    Instruction = 4,
    Comment = 5, // only while a comment is read; comments are never returned
};

// One item, filled by XMLParser::ReadNextItem; the caller owns it and reuses it.
struct XMLNode {
    using AttributeMap = std::map<std::u16string, std::u16string>;

    XMLNode() = default;
    XMLNode(const XMLNode& other);
    XMLNode& operator=(const XMLNode& other);

    XMLNodeKind kind = XMLNodeKind::None;
    std::u16string section; // open elements joined by "/" when the item was read
    std::u16string value; // tag name, text or instruction target, entities decoded
    std::u16string instruction; // an instruction's text after its target, from the blank on
    AttributeMap attributes;
    // The attributes in written order; an attribute written twice appears twice,
    // both times with its later value.
    std::vector<AttributeMap::iterator> attributeOrder;

    // The attribute's value, or null when the element has no such attribute.
    const std::u16string* FindAttribute(const char16_t* name) const
    {
        auto found = attributes.find(name);
        return found == attributes.end() ? nullptr : &found->second;
    }
};

class XMLParser {
public:
    XMLParser() = default;
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // The game's data files are a few kilobytes. A level file is walked by half a
    // dozen readers when its board is made, each item costing them about half a
    // microsecond: a megabyte of the smallest items keeps that under half a
    // second, and a larger document is refused at the open.
    static constexpr long kMaxDocumentBytes = 1L * 1024 * 1024;

    // Opens a file (archive first, then disk) and picks its decoder from its
    // byte-order mark. False, with "Unable to open file " + name, when it cannot,
    // and with "File too large: " + name above kMaxDocumentBytes. A document that
    // grows past kMaxDocumentBytes while it is read fails ReadNextItem with the
    // same words, at that byte.
    // A name the calling thread's prepared files hold (PreparedFiles.h) is read
    // from the bytes held, and no file is opened.
    bool OpenDocument(const std::string& name);
    // Reads a document from bytes already read, under the name given; as
    // OpenDocument, the bytes are held to kMaxDocumentBytes.
    bool OpenBytes(const std::string& name, std::shared_ptr<const std::string> bytes);
    // True when an item was read into the node; false at the end of the document
    // or on an error (told apart by Failed). The node's section is brought up to
    // date from what this parser left in it, so a caller that reuses one node does
    // not change its section between calls.
    bool ReadNextItem(XMLNode& node);

    // Ends the document once this many of its bytes are read, for a reader that
    // needs only the start of a file: the reading then stops as at the file's end
    // (an item cut short fails), and ReadLimitReached tells the two apart. Below 0
    // (the default): the whole document. Set after OpenDocument, which forgets it.
    void SetReadLimit(long bytes) { readLimit = bytes; }
    bool ReadLimitReached() const { return limitReached; }
    // The bytes of the document read so far (a byte-order mark included).
    long BytesRead() const { return bytesRead; }

    bool Failed() const { return failed; }
    // True when the document was refused as longer than kMaxDocumentBytes: at its
    // open (on disk or in the archive) or as it was read.
    bool TooLarge() const { return tooLarge; }
    std::u16string ErrorMessage() const { return errorText; }
    int LineNumber() const { return line; }
    std::string SourceName() const { return sourceName; }

private:
    enum class Decoder { Byte, Utf8, Utf16 };
    enum class CharResult { Ok, End, Invalid };

    void Fail(const std::u16string& message);
    void ResetState();
    bool AddAttribute(XMLNode& node, const std::u16string& name, const std::u16string& value);

    // The document's next byte, -1 at its end or at the read limit.
    int ReadByte();
    CharResult NextChar(char16_t& c);
    CharResult ReadByteChar(char16_t& c);
    CharResult ReadUtf8Char(char16_t& c);
    CharResult ReadUtf16Char(char16_t& c);
    bool ReadUtf16Unit(uint16_t& unit);

    std::string sourceName;
    std::u16string errorText;
    int32_t line = 0;
    PakFileHandle* file = nullptr;
    // The document's bytes when it is read from memory, and the next one's offset.
    std::shared_ptr<const std::string> memory;
    size_t memoryAt = 0;
    void StartDocument(const std::string& name);
    void CloseSource();
    bool failed = false;
    void FillSection(XMLNode& node);

    std::stack<char16_t> pushedBack;
    std::u16string section;
    // The node whose section was last filled, and that section as it was left:
    // a node handed back unchanged is brought up to date by the last item's
    // change alone, so deep nesting does not copy the whole path for every item.
    const XMLNode* sectionNode = nullptr;
    const char16_t* sectionNodeData = nullptr;
    size_t sectionNodeSize = 0;
    Decoder decoder = Decoder::Utf8;
    bool atStart = false;
    bool swapBytes = false;
    long readLimit = -1;
    long bytesRead = 0;
    bool limitReached = false;
    bool tooLarge = false; // the document went on past kMaxDocumentBytes as it was read
};
