// The streaming XML reader: decoders, the item state machine and the attribute
// rules. The grammar quirks here are intended; data files rely on them.
#include "framework/core/XMLParser.h"

#include "framework/core/Common.h"
#include "framework/core/PreparedFiles.h"
#include "framework/platform/FileOpener.h"

namespace {

// White space of the grammar: 0x09 to 0x0D and the blank; nothing above 0xFF.
bool IsWhiteSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

// The wide white space that ends an instruction's target: the characters the C
// library's wide space test accepts.
bool IsWideSpace(char16_t c)
{
    return IsWhiteSpace(c) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
        || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool EndsWith(const std::u16string& text, char16_t c)
{
    return !text.empty() && text.back() == c;
}

// The state of the item being read.
struct ItemState {
    bool inQuotes = false;
    // Makes an empty quoted value count as finished: in a="" b="1" the value of a is still empty
    // when b comes, and without this flag b would be added to it.
    bool quoteClosed = false;
    // Blanks are held back as one flag and written as a single blank only when another character
    // follows. So "a  b " becomes "a b", and blanks at the end vanish.
    bool pendingSpace = false;
    bool inAttributes = false;
    bool seenEquals = false;
    std::u16string attributeName;
    std::u16string attributeValue;
    bool hasLastAttribute = false;
    std::u16string lastAttributeName;
};

} // namespace

// A member-wise copy would hold iterators into the other node's map, so copying goes through the
// assignment operator.
XMLNode::XMLNode(const XMLNode& other)
{
    *this = other;
}

XMLNode& XMLNode::operator=(const XMLNode& other)
{
    if (this == &other)
        return *this;
    kind = other.kind;
    section = other.section;
    value = other.value;
    instruction = other.instruction;
    attributes = other.attributes;
    // The order list refers into this node's own map.
    attributeOrder.clear();
    for (const auto& entry : other.attributeOrder)
        attributeOrder.push_back(attributes.find(entry->first));
    return *this;
}

XMLParser::~XMLParser()
{
    if (file)
        PakFileClose(file);
}

void XMLParser::Fail(const std::u16string& message)
{
    failed = true;
    errorText = message;
}

void XMLParser::ResetState()
{
    section.clear();
    // Forces FillSection to copy the whole path for the first item of a new document, whose path
    // has nothing to do with the last one kept.
    sectionNode = nullptr;
    errorText.clear();
    line = 1;
    failed = false;
    atStart = true;
    swapBytes = false;
}

// Keeps the node's path equal to section without copying it all for every item. Address, data
// pointer and size show whether the node still holds what was put there last; the characters are
// not compared. From "a/b" to "a/b/c" only "/c" is appended, and on the way back it is cut off.
void XMLParser::FillSection(XMLNode& node)
{
    // Between two items the path only grows by one element or loses its last
    // ones, so the node's old section is a prefix of the new one or the other way
    // round.
    if (&node == sectionNode && node.section.size() == sectionNodeSize && node.section.data() == sectionNodeData) {
        if (section.size() >= node.section.size())
            node.section.append(section, node.section.size());
        else
            node.section.resize(section.size());
    } else {
        node.section = section;
    }
    sectionNode = &node;
    // Taken after the change, because append may have moved the characters.
    sectionNodeData = node.section.data();
    sectionNodeSize = node.section.size();
}

// Returns false when the name was there already; the later value then replaces the earlier one.
// The name "/" goes into the map but not into the order list.
bool XMLParser::AddAttribute(XMLNode& node, const std::u16string& name, const std::u16string& value)
{
    auto [entry, added] = node.attributes.insert_or_assign(name, value);
    if (name != u"/")
        node.attributeOrder.push_back(entry);
    return added;
}

// A prepared entry decides alone: when one exists, the disk is not tried, not even for Missing. A
// failed open closes the earlier source and sets line to 0, where a started document begins at 1.
bool XMLParser::OpenDocument(const std::string& name)
{
    tooLarge = false;
    if (const PreparedFiles::Entry* prepared = FindPreparedFile(name)) {
        switch (prepared->state) {
        case PreparedFiles::State::Bytes:
            return OpenBytes(name, prepared->bytes);
        case PreparedFiles::State::Missing:
        case PreparedFiles::State::NotReadAhead:
            CloseSource();
            line = 0;
            Fail(u"Unable to open file " + ToWideText(name));
            return false;
        case PreparedFiles::State::TooLarge:
            CloseSource();
            line = 0;
            Fail(u"File too large: " + ToWideText(name));
            tooLarge = true;
            return false;
        case PreparedFiles::State::OverBound:
            CloseSource();
            line = 0;
            Fail(u"Too many data files: " + ToWideText(name));
            return false;
        }
    }
    CloseSource();
    file = PakFileOpen(name, "r", platform::files::kXml);
    if (!file) {
        line = 0;
        tooLarge = PakFileLastFault() == platform::OpenFault::kTooLarge;
        Fail((tooLarge ? u"File too large: " : u"Unable to open file ") + ToWideText(name));
        return false;
    }
    PakFileSeek(file, 0, SEEK_END);
    long size = PakFileTell(file);
    PakFileSeek(file, 0, SEEK_SET);
    if (size > kMaxDocumentBytes) {
        PakFileClose(file);
        file = nullptr;
        line = 0;
        Fail(u"File too large: " + ToWideText(name));
        tooLarge = true;
        return false;
    }

    // The byte-order mark is given back and read again by the chosen decoder,
    // which skips it as the first character.
    decoder = Decoder::Byte;
    if (size >= 2) {
        int first = PakFileGetChar(file);
        int second = PakFileGetChar(file);
        // Both byte orders get the same decoder, which works out the order from the mark itself.
        // Without a mark each byte is one character.
        if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF))
            decoder = Decoder::Utf16;
        // Given back last first, so that the next read returns first again.
        PakFileUngetChar(second, file);
        PakFileUngetChar(first, file);
    }
    if (decoder == Decoder::Byte && size >= 3) {
        int first = PakFileGetChar(file);
        int second = PakFileGetChar(file);
        int third = PakFileGetChar(file);
        if (first == 0xEF && second == 0xBB && third == 0xBF)
            decoder = Decoder::Utf8;
        PakFileUngetChar(third, file);
        PakFileUngetChar(second, file);
        PakFileUngetChar(first, file);
    }
    StartDocument(name);
    return true;
}

// Shares ownership of the bytes, so they stay alive while memory holds them, whatever the caller
// does with its own pointer. A null pointer fails like a file that cannot be opened.
bool XMLParser::OpenBytes(const std::string& name, std::shared_ptr<const std::string> bytes)
{
    CloseSource();
    if (!bytes) {
        line = 0;
        Fail(u"Unable to open file " + ToWideText(name));
        return false;
    }
    if (bytes->size() > static_cast<size_t>(kMaxDocumentBytes)) {
        line = 0;
        Fail(u"File too large: " + ToWideText(name));
        return false;
    }
    const std::string& text = *bytes;
    auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    decoder = Decoder::Byte;
    if (text.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)))
        decoder = Decoder::Utf16;
    if (decoder == Decoder::Byte && text.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        decoder = Decoder::Utf8;
    memory = std::move(bytes);
    memoryAt = 0;
    StartDocument(name);
    return true;
}

void XMLParser::CloseSource()
{
    if (file) {
        PakFileClose(file);
        file = nullptr;
    }
    memory.reset();
    memoryAt = 0;
}

// Leaves file, memory and decoder alone, as they are already set up for the new document.
// readLimit goes back to -1, no limit, so a limit has to be set after the open.
void XMLParser::StartDocument(const std::string& name)
{
    sourceName = name;
    pushedBack = {};
    ResetState();
    readLimit = -1;
    bytesRead = 0;
    limitReached = false;
    tooLarge = false;
}

// Gives 0 to 255, or -1 for every kind of end; limitReached and tooLarge tell the cases apart.
int XMLParser::ReadByte()
{
    if (readLimit >= 0 && bytesRead >= readLimit) {
        limitReached = true;
        return -1;
    }
    if (memory) {
        // The end is tested before the bound, so a document of exactly kMaxDocumentBytes ends
        // normally. The file branch gets the same result by reading first and testing the bound
        // only when a byte came.
        if (memoryAt >= memory->size())
            return -1;
        if (bytesRead >= kMaxDocumentBytes) {
            tooLarge = true;
            return -1;
        }
        ++bytesRead;
        return static_cast<unsigned char>((*memory)[memoryAt++]);
    }
    if (!file)
        return -1;
    const int byte = PakFileGetChar(file);
    if (byte < 0) {
        // A file on disk that went on past its row's bound while it was read.
        if (PakFileFault(file) == platform::OpenFault::kTooLarge)
            tooLarge = true;
        return -1;
    }
    // The length at the open was only what the file said then: the bytes read
    // are held to the bound too, wherever they come from.
    if (bytesRead >= kMaxDocumentBytes) {
        tooLarge = true;
        return -1;
    }
    ++bytesRead;
    return byte;
}

XMLParser::CharResult XMLParser::ReadByteChar(char16_t& c)
{
    int byte = ReadByte();
    if (byte < 0)
        return CharResult::End;
    c = static_cast<char16_t>(byte);
    return CharResult::Ok;
}

// End comes back only when no lead byte could be read. A character cut off in the middle is
// Invalid, so a truncated document is not taken for a finished one.
XMLParser::CharResult XMLParser::ReadUtf8Char(char16_t& c)
{
    for (;;) {
        int lead = ReadByte();
        if (lead < 0)
            return CharResult::End;
        if (lead < 0x80) {
            c = static_cast<char16_t>(lead);
            return CharResult::Ok;
        }
        if ((lead & 0xC0) != 0xC0)
            return CharResult::Invalid;
        int count;
        uint32_t value;
        if ((lead & 0xE0) == 0xC0) {
            count = 1;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            count = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            count = 3;
            value = lead & 0x07;
        } else if ((lead & 0xFC) == 0xF8) {
            count = 4;
            value = lead & 0x03;
        } else {
            return CharResult::Invalid;
        }
        int firstContinuation = 0;
        for (int i = 0; i < count; ++i) {
            int next = ReadByte();
            if (next < 0 || (next & 0xC0) != 0x80)
                return CharResult::Invalid;
            if (i == 0)
                firstContinuation = next;
            // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 41 = 233, which is
            // U+00E9.
            value = value * 64 + (next & 0x3F);
        }
        // Refuses characters written with more bytes than they need. C1 81 would give 65, the
        // letter A, which fits in one byte; C1 & 0x3E is 0, so it is over-long.
        bool overLong = (count == 1 && (lead & 0x3E) == 0)
            || (count == 2 && (lead & 0x1F) == 0 && (firstContinuation & 0x20) == 0)
            || (count == 3 && (lead & 0x0F) == 0 && (firstContinuation & 0x30) == 0)
            || (count == 4 && (lead & 0x07) == 0 && (firstContinuation & 0x38) == 0);
        if (overLong || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
            return CharResult::Invalid;
        if (value == 0xFEFF && atStart) {
            atStart = false;
            continue;
        }
        // Values above 0xFFFF keep only their low 16 bits.
        c = static_cast<char16_t>(value);
        return CharResult::Ok;
    }
}

// The low byte is taken first, and swapBytes turns the unit round afterwards: bytes 00 41 read as
// 0x4100 and become 0x0041. A single byte left at the end counts as the end.
bool XMLParser::ReadUtf16Unit(uint16_t& unit)
{
    int low = ReadByte();
    if (low < 0)
        return false;
    int high = ReadByte();
    if (high < 0)
        return false;
    unit = static_cast<uint16_t>(low | (high << 8));
    if (swapBytes)
        unit = static_cast<uint16_t>((unit >> 8) | (unit << 8));
    return true;
}

XMLParser::CharResult XMLParser::ReadUtf16Char(char16_t& c)
{
    uint16_t unit;
    for (;;) {
        if (!ReadUtf16Unit(unit))
            return CharResult::End;
        if (!atStart)
            break;
        // The mark is read before any swapping is decided: FE FF reads as 0xFFFE.
        atStart = false;
        if (unit == 0xFEFF) {
            swapBytes = false;
            continue;
        }
        if (unit == 0xFFFE) {
            swapBytes = true;
            continue;
        }
        break;
    }
    if (unit < 0xD800 || unit > 0xDFFF) {
        c = static_cast<char16_t>(unit);
        return CharResult::Ok;
    }
    // A surrogate pair; a broken one ends the input.
    uint16_t low;
    if (!ReadUtf16Unit(low) || low < 0xDC00 || low > 0xDFFF)
        return CharResult::End;
    // The cast to 16 bits keeps the low part of the pair's value: D83D DE00 stands for U+1F600 and
    // gives 0xF600. This matches the UTF-8 decoder.
    c = static_cast<char16_t>((low & 0x3FF) | (unit << 10));
    return CharResult::Ok;
}

XMLParser::CharResult XMLParser::NextChar(char16_t& c)
{
    CharResult result = CharResult::Ok;
    if (!pushedBack.empty()) {
        c = pushedBack.top();
        pushedBack.pop();
    } else if (!file && !memory) {
        return CharResult::End;
    } else {
        switch (decoder) {
        case Decoder::Byte:
            result = ReadByteChar(c);
            break;
        case Decoder::Utf8:
            result = ReadUtf8Char(c);
            break;
        case Decoder::Utf16:
            result = ReadUtf16Char(c);
            break;
        }
    }
    if (result == CharResult::Ok && c == u'\n')
        ++line;
    return result;
}

// Returns one item in node. False means either the normal end or a failure, which failed tells
// apart.
bool XMLParser::ReadNextItem(XMLNode& node)
{
    for (;;) { // once per item; comments are read and dropped
        node.kind = XMLNodeKind::None;
        // Filled before the item is read, so a start tag carries the path of its parent, while an
        // end tag's path still includes its own element. In <a><b></b> the items of b have "a" and
        // then "a/b".
        FillSection(node);
        node.value.clear();
        node.attributeOrder.clear();
        node.attributes.clear();
        node.instruction.clear();
        ItemState state;

        auto finishAttribute = [&] {
            // Entities are decoded only after name and value are split, so a decoded character
            // cannot act as grammar.
            AddAttribute(node, DecodeXmlEntities(state.attributeName), DecodeXmlEntities(state.attributeValue));
            state.attributeName.clear();
            state.attributeValue.clear();
            state.seenEquals = false;
        };
        // A character that belongs to the attributes: "=" switches to the value
        // (also inside quotes, so a quoted value cannot hold one).
        auto attributeChar = [&](char16_t c) {
            // The "=" itself is not stored: a="b=c" ends up with the value "bc".
            if (c == u'=') {
                state.seenEquals = true;
                state.quoteClosed = false;
            } else {
                (state.seenEquals ? state.attributeValue : state.attributeName) += c;
            }
        };
        auto ordinaryChar = [&](char16_t c) {
            if (node.kind == XMLNodeKind::None)
                node.kind = XMLNodeKind::Text;
            if (node.kind == XMLNodeKind::Text || node.kind == XMLNodeKind::EndTag) {
                if (state.pendingSpace) {
                    node.value += u' ';
                    state.pendingSpace = false;
                }
                node.value += c;
                return;
            }
            // Start tag: the name until the first blank, then the attributes.
            if (!state.inAttributes) {
                if (!state.pendingSpace) {
                    node.value += c;
                    return;
                }
                state.inAttributes = true;
                state.pendingSpace = false;
                attributeChar(c);
                return;
            }
            if (state.pendingSpace) {
                state.pendingSpace = false;
                // A name followed by a blank and something other than "=" is an attribute without
                // a value: "on x=1" gives on an empty value. In "x = 1 y=2" the blanks round "="
                // are passed over, and x is finished only when y arrives.
                if (!state.seenEquals) {
                    if (c != u'=') // a blank between a name and its "=" is allowed
                        finishAttribute();
                } else if (!state.attributeValue.empty() || state.quoteClosed) {
                    finishAttribute();
                } // else a blank between "=" and an unquoted value
            }
            attributeChar(c);
        };
        // The end of a start tag; true when the element is empty.
        auto endStartTag = [&] {
            // An empty element can be spelled in three ways. Here, as in <a x="1" />, the slash
            // stands alone as a name and is not added to the attributes.
            if (state.attributeName == u"/")
                return true;
            if (!state.attributeName.empty()) {
                state.lastAttributeName = DecodeXmlEntities(state.attributeName);
                state.hasLastAttribute = true;
                finishAttribute();
            }
            if (state.hasLastAttribute) {
                // In <a x="1"/> the slash has run into the value, "1/", and is cut off again. The
                // quotes are gone by now, so a quoted value ending in a slash counts too.
                auto found = node.attributes.find(state.lastAttributeName);
                if (found != node.attributes.end() && EndsWith(found->second, u'/')) {
                    found->second = DecodeXmlEntities(found->second.substr(0, found->second.size() - 1));
                    return true;
                }
                return false;
            }
            // Without attributes the slash is the last character of the name: "a/" becomes "a".
            if (EndsWith(node.value, u'/')) {
                node.value.pop_back();
                return true;
            }
            return false;
        };

        bool complete = false;
        while (!complete) {
            char16_t c;
            CharResult result = NextChar(c);
            // Comes before the result, since ReadByte reports the bound as -1 and the decoders
            // pass that on as an ordinary End or Invalid.
            if (tooLarge) {
                Fail(u"File too large: " + ToWideText(sourceName));
                return false;
            }
            if (result != CharResult::Ok) {
                if (result == CharResult::Invalid) {
                    Fail(u"Illegal Character");
                    return false;
                }
                // The kind leaves None at the first character that is not a blank, so line feeds
                // after the last tag are a normal end, but text there is an error.
                if (node.kind == XMLNodeKind::None)
                    return false; // the normal end of the document
                Fail(u"Unexpected End of File");
                return false;
            }

            // Comments and instructions are handled before quotes and brackets, so those have no
            // meaning inside. Because of n >= 3, "<!-->" opens a comment but does not close it.
            if (node.kind == XMLNodeKind::Comment) {
                node.instruction += c;
                size_t n = node.instruction.size();
                if (c == u'>' && n >= 3 && node.instruction[n - 2] == u'-' && node.instruction[n - 3] == u'-') {
                    node.instruction.erase(node.instruction.end() - 3, node.instruction.end());
                    complete = true;
                }
                continue;
            }
            if (node.kind == XMLNodeKind::Instruction) {
                // Characters go to value up to the first blank, then all go to instruction, that
                // blank included: in <?xml version="1.0"?> value gets "xml" and instruction the
                // rest. The end is looked for in the string being written, so <?xml?> works too.
                std::u16string& target = (!node.instruction.empty() || IsWideSpace(c)) ? node.instruction : node.value;
                target += c;
                size_t n = target.size();
                if (c == u'>' && n >= 2 && target[n - 2] == u'?') {
                    target.erase(target.end() - 2, target.end());
                    complete = true;
                }
                continue;
            }

            if (c == u'"') {
                state.inQuotes = !state.inQuotes;
                if (!state.inQuotes)
                    state.quoteClosed = true;
                // Dropped in tags; an ordinary character in text, where it still
                // opens quotes that hide the following tags.
                if (node.kind == XMLNodeKind::None || node.kind == XMLNodeKind::Text)
                    ordinaryChar(c);
                continue;
            }
            // In quotes every character but a quote is content, so a ">" in an attribute value
            // does not end the tag and blanks are kept as written.
            if (state.inQuotes) {
                ordinaryChar(c);
                continue;
            }

            bool inTag = node.kind == XMLNodeKind::StartTag || node.kind == XMLNodeKind::EndTag;
            if (c == u'<') {
                if (node.kind == XMLNodeKind::None) {
                    node.kind = XMLNodeKind::StartTag;
                } else if (node.kind == XMLNodeKind::Text) {
                    // The bracket is needed twice: it ends the text here and opens the tag that
                    // the next call reads.
                    pushedBack.push(c);
                    complete = true;
                } else {
                    Fail(u"Unexpected '<'");
                    return false;
                }
            } else if (c == u'>') {
                if (!inTag) {
                    Fail(u"Unexpected '>'");
                    return false;
                }
                if (node.kind == XMLNodeKind::StartTag) {
                    if (endStartTag()) {
                        // Read next, character by character, as the element's end tag.
                        std::u16string endTag = u"</" + node.value + u">";
                        // Pushed from the end backwards, because pushedBack is a stack and "<"
                        // must come out first. The caller thus sees <img/> as a start item and an
                        // end item.
                        for (auto it = endTag.rbegin(); it != endTag.rend(); ++it)
                            pushedBack.push(*it);
                    }
                    if (!section.empty())
                        section += u'/';
                    section += node.value;
                } else {
                    // Only the innermost element may be closed: with section "a/b", "</b>" leaves
                    // "a" and "</a>" fails. Names are compared as written, before entities are
                    // decoded.
                    size_t slash = section.rfind(u'/');
                    std::u16string last = slash == std::u16string::npos ? section : section.substr(slash + 1);
                    if (section.empty()) {
                        Fail(u"Unexpected End");
                        return false;
                    }
                    if (last != node.value) {
                        Fail(u"End '" + node.value + u"' Doesn't Match Start '" + last + u"'");
                        return false;
                    }
                    section.resize(slash == std::u16string::npos ? 0 : slash);
                }
                complete = true;
            } else if ((c == u'/' || c == u'?') && node.kind == XMLNodeKind::StartTag && node.value.empty()) {
                node.kind = c == u'/' ? XMLNodeKind::EndTag : XMLNodeKind::Instruction;
            } else if (IsWhiteSpace(c)) {
                if (!node.value.empty())
                    state.pendingSpace = true;
                if (node.kind == XMLNodeKind::StartTag && node.value == u"!--")
                    node.kind = XMLNodeKind::Comment;
            } else if (c <= 0x20) {
                // What is left here is 0x00 to 0x08 and 0x0E to 0x1F. Quoted text, comments and
                // instructions were handled above and do not come here.
                Fail(u"Illegal Character");
                return false;
            } else {
                ordinaryChar(c);
                // A comment opens at its third character, whatever follows it.
                if (node.kind == XMLNodeKind::StartTag && node.value == u"!--" && !state.pendingSpace)
                    node.kind = XMLNodeKind::Comment;
            }
        }

        // Decoded last, so that "&lt;" in text is not taken for a tag.
        node.value = DecodeXmlEntities(node.value);
        if (node.kind != XMLNodeKind::Comment)
            return true;
    }
}
