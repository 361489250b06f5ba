// The descriptor language reader: file reading, the tokenizer, defines and the
// value conversions.
#include "framework/graphics/DescParserW.h"

#include "framework/core/Common.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Termination.h"

#include <cstdio>

namespace {

// How often reading and tokenizing ask whether the run is ending, in characters.
constexpr size_t kStopInterval = 4096;

// One wording for the tokenizer, CopyValue and DereferenceList, so a list too deep is refused with
// the same reason wherever it is found.
std::string DepthReason()
{
    return "the font descriptor nests lists more than " + std::to_string(DescParserW::kMaxListDepth) + " deep";
}

// Appends to `output` a copy of each of the source's elements, a level at a time
// rather than by recursion.
void CopyElements(const ListDataElement& source, ListDataElement& output)
{
    std::vector<std::pair<const ListDataElement*, ListDataElement*>> pending { { &source, &output } };
    while (!pending.empty()) {
        // Taken by value, because the pop below destroys the entry and later additions may move
        // the vector's storage.
        auto [from, to] = pending.back();
        pending.pop_back();
        for (const auto& element : from->elements) {
            if (!element->isList) {
                to->elements.push_back(
                    std::make_unique<SingleDataElementW>(static_cast<const SingleDataElementW&>(*element)));
                continue;
            }
            auto list = std::make_unique<ListDataElement>();
            // The raw pointer stays good after the move below, since moving a unique_ptr leaves
            // the list itself where it is. The empty list takes its place among its siblings at
            // once and is filled later: (a, (b), c) first becomes a, (), c, and then b is added.
            pending.emplace_back(static_cast<const ListDataElement*>(element.get()), list.get());
            to->elements.push_back(std::move(list));
        }
    }
}

bool IsQuote(char16_t c)
{
    return c == u'\'' || c == u'"';
}

bool IsSeparator(char16_t c)
{
    // A carriage return does not separate tokens; LoadDescriptor drops it before a command reaches
    // the tokenizer.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u',';
}

std::u16string DereferenceMessage(const std::u16string& name)
{
    return u"Unable to Dereference \"" + name + u"\"";
}

// Characters of a descriptor file: UTF-16 after either byte-order mark, else
// one character per byte.
class DescriptorFile {
public:
    // Takes over the stream, which must not be null, and consumes two bytes to look for a
    // byte-order mark. Without a mark they belong to the text, so the stream is rewound; that also
    // clears the end-of-file state of a file shorter than two bytes.
    explicit DescriptorFile(std::FILE* file)
        : file(file)
    {
        int first = std::fgetc(file);
        int second = std::fgetc(file);
        if (first == 0xFF && second == 0xFE) {
            wide = true;
        } else if (first == 0xFE && second == 0xFF) {
            wide = true;
            swap = true;
        } else {
            std::rewind(file);
        }
        bytesRead = wide ? 2 : 0;
    }
    ~DescriptorFile() { std::fclose(file); }
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;

    // The bytes read so far, the byte-order mark included.
    uint64_t BytesRead() const { return bytesRead; }
    // Whether the file went on past the row's bound (the stream then ends there).
    bool PassedBound() const { return platform::StreamFault(file) == platform::OpenFault::kTooLarge; }

    // Fetches one character, false at the end of the stream. A wide file with an odd byte left
    // over ends there, and that half character is dropped.
    bool Next(char16_t& c)
    {
        int low = std::fgetc(file);
        if (low == EOF)
            return false;
        ++bytesRead;
        if (!wide) {
            // No UTF-8 decoding: byte 0xE9 becomes the character U+00E9, and a multi-byte sequence
            // becomes several characters.
            c = static_cast<char16_t>(low);
            return true;
        }
        int high = std::fgetc(file);
        if (high == EOF)
            return false;
        ++bytesRead;
        // `low` is the byte read first, whatever its weight. With `swap`, bytes 00 41 give 0x0041;
        // without it, 41 00 give the same.
        c = swap ? static_cast<char16_t>((low << 8) | high) : static_cast<char16_t>(low | (high << 8));
        return true;
    }

private:
    std::FILE* file;
    bool wide = false;
    bool swap = false;
    uint64_t bytesRead = 0;
};

} // namespace

std::unique_ptr<DataElement> SingleDataElementW::Clone() const
{
    return std::make_unique<SingleDataElementW>(*this);
}

ListDataElement::~ListDataElement()
{
    // The nested lists are taken out before each is freed, so freeing never
    // recurses.
    std::vector<std::unique_ptr<DataElement>> pending;
    // Leaves null pointers in the slots it empties, hence the null test. Single values stay behind
    // and are freed with their vector.
    auto takeLists = [&pending](ListDataElement& list) {
        for (auto& element : list.elements)
            if (element && element->isList)
                pending.push_back(std::move(element));
    };
    takeLists(*this);
    while (!pending.empty()) {
        std::unique_ptr<DataElement> item = std::move(pending.back());
        pending.pop_back();
        // By the time `item` goes out of scope its own nested lists are in `pending`, so its
        // destructor finds none to take.
        takeLists(static_cast<ListDataElement&>(*item));
    }
}

ListDataElement::ListDataElement(const ListDataElement& other)
    : DataElement(true)
{
    CopyElements(other, *this);
}

ListDataElement& ListDataElement::operator=(const ListDataElement& other)
{
    if (this == &other)
        return *this;
    // Copied in full before the old elements go, so the assignment also works when `other` is
    // nested somewhere inside this list, and a failed allocation leaves the list as it was.
    ListDataElement copy(other);
    elements = std::move(copy.elements);
    return *this;
}

std::unique_ptr<DataElement> ListDataElement::Clone() const
{
    return std::make_unique<ListDataElement>(*this);
}

// Once the command is halted, new texts are ignored, so the refusal's message is not overwritten
// by the failures that follow from it. The constant false lets callers write `return
// SetError(...)`.
bool DescParserW::SetError(const std::u16string& text)
{
    if (!halted)
        errorText = text;
    return false;
}

// A nominal size, not a measurement: the element object, the pointer that holds it and two bytes
// per character. A text of 5 characters adds 10 bytes to the fixed part; lists are counted with 0
// characters.
uint64_t DescParserW::ValueBytes(size_t characters)
{
    return sizeof(SingleDataElementW) + sizeof(std::unique_ptr<DataElement>) + characters * sizeof(char16_t);
}

bool DescParserW::ShouldStop()
{
    return stopCheck ? stopCheck() : platform::TerminationRequested();
}

// Sets no error text. With `halted` set, Make fails and the base SetError stays silent, so the
// rest of the command unwinds quietly.
bool DescParserW::Stop()
{
    stopped = true;
    halted = true;
    return false;
}

// Only the first refusal of a command counts, and none is recorded after a stop.
bool DescParserW::Refuse(const std::string& reason, const std::u16string& text)
{
    if (halted)
        return false;
    refusal = reason;
    // The path is empty until the first LoadDescriptor, so a command parsed before that is refused
    // without a line on standard error.
    if (!loadingPath.empty())
        platform::TellRefused(loadingPath, reason);
    // Must come before `halted` is set, because the base SetError ignores texts from then on.
    SetError(text.empty() ? NarrowToWide(reason) : text);
    halted = true;
    return false;
}

// Called before the value is created, so a refused value is never allocated. The totals run over
// the whole load and are reset only by LoadDescriptor. Reaching a bound exactly is allowed: value
// 100000 passes and 100001 is refused.
bool DescParserW::Make(uint64_t values, uint64_t bytes)
{
    if (halted)
        return false;
    madeValues += values;
    madeBytes += bytes;
    if (madeValues > kMaxMadeValues)
        return Refuse(
            "the font descriptor makes more than " + std::to_string(kMaxMadeValues) + " values from its defines");
    if (madeBytes > kMaxMadeBytes)
        return Refuse("the font descriptor's values, glyphs and layers take more than "
            + std::to_string(kMaxMadeBytes >> 20) + " MB");
    // Asked on each call, so a long expansion of defines can be ended in the middle of a command.
    if (ShouldStop())
        return Stop();
    return true;
}

bool DescParserW::CopyValue(const DataElement& source, int level, std::unique_ptr<DataElement>& copy)
{
    // Cleared first and set only on success, so a failed copy leaves null. What was built by then
    // is freed with `root`.
    copy.reset();
    if (!source.isList) {
        const auto& single = static_cast<const SingleDataElementW&>(source);
        if (!Make(1, ValueBytes(single.value.size())))
            return false;
        copy = std::make_unique<SingleDataElementW>(single);
        return true;
    }
    // A level at a time on a stack of its own, each list checked for its depth
    // and counted before it is made.
    struct Frame {
        const ListDataElement* from;
        size_t next;
        ListDataElement* to;
        int level; // the lists around `to`'s elements
    };
    // `level` counts the lists already around the value. At level 63 a list becomes the 64th and
    // is allowed; a list inside it would be the 65th and is refused.
    if (level + 1 > kMaxListDepth)
        return Refuse(DepthReason());
    if (!Make(1, ValueBytes(0)))
        return false;
    auto root = std::make_unique<ListDataElement>();
    std::vector<Frame> stack { { static_cast<const ListDataElement*>(&source), 0, root.get(), level + 1 } };
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.from->elements.size()) {
            stack.pop_back();
            continue;
        }
        const DataElement& element = *frame.from->elements[frame.next++];
        // Copied out of the frame because the push_back below may reallocate the stack and leave
        // `frame` dangling.
        ListDataElement* to = frame.to;
        const int inner = frame.level;
        if (element.isList) {
            if (inner + 1 > kMaxListDepth)
                return Refuse(DepthReason());
            if (!Make(1, ValueBytes(0)))
                return false;
            auto list = std::make_unique<ListDataElement>();
            stack.push_back({ static_cast<const ListDataElement*>(&element), 0, list.get(), inner + 1 });
            to->elements.push_back(std::move(list));
            continue;
        }
        const auto& single = static_cast<const SingleDataElementW&>(element);
        if (!Make(1, ValueBytes(single.value.size())))
            return false;
        to->elements.push_back(std::make_unique<SingleDataElementW>(single));
    }
    copy = std::move(root);
    return true;
}

// The lookup upper-cases the name just as StoreDefine does; the two must agree or defines are not
// found. The pointer is good only until the define is replaced.
DataElement* DescParserW::FindDefine(const std::u16string& name)
{
    auto found = defines.find(ToUpperCaseWide(name));
    return found == defines.end() ? nullptr : found->second.get();
}

// Replacing a define frees its old value, so a pointer obtained earlier from FindDefine must not
// be used afterwards.
void DescParserW::StoreDefine(const std::u16string& name, std::unique_ptr<DataElement> value)
{
    defines[ToUpperCaseWide(name)] = std::move(value);
}

bool DescParserW::RunCommand()
{
    // Nothing between two semicolons, or after the last one, counts as success.
    if (currentCommand.empty())
        return true;
    std::u16string command = currentCommand;
    return ParseCommand(command);
}

// The opener cuts the stream at the row's bound, while the refusal text below is built from
// kMaxDescriptorBytes; both must be the same number for the message to hold.
static_assert(DescParserW::kMaxDescriptorBytes == platform::files::kFontDescriptor.bound);

bool DescParserW::LoadDescriptor(const std::string& path)
{
    // Errors, counts and the halted state start fresh for each load. `defines` is not cleared, so
    // names stored earlier remain visible to this descriptor.
    errorText.clear();
    currentCommand.clear();
    currentLine = 0;
    madeValues = 0;
    madeBytes = 0;
    refusal.clear();
    stopped = false;
    halted = false;
    loadingPath = path;
    const std::string sizeReason
        = "the font descriptor is larger than " + std::to_string(kMaxDescriptorBytes >> 20) + " MB";
    // Through the opener, quietly: the descriptor's own refusal names a file too
    // large; one that is no plain file or cannot be read is named as the row says.
    platform::OpenedFile descriptor = platform::OpenToRead(platform::files::kFontDescriptor, path, true);
    const platform::OpenFault fault = descriptor.Fault();
    if (fault == platform::OpenFault::kTooLarge)
        return Refuse(sizeReason);
    // Only reported here: errorText and the recorded refusal stay empty for these two faults.
    if (fault == platform::OpenFault::kNotAFile || fault == platform::OpenFault::kUnreadable)
        platform::TellRefused(
            path, platform::DescribeRefusal(platform::files::kFontDescriptor, fault, descriptor.Error()));
    if (descriptor.Length() > kMaxDescriptorBytes)
        return Refuse(sizeReason);
    std::FILE* opened = descriptor.ReleaseToStream();
    if (!opened)
        return false;
    // Owns the stream from here on and closes it on each way out of the function.
    DescriptorFile file(opened);

    int32_t lineCounter = 0;
    bool lineStart = true; // leading blanks and empty lines are dropped
    bool inComment = false;
    char16_t quote = 0; // the open quote's character, or 0
    bool escaped = false;
    bool ok = true;

    auto append = [&](char16_t c) {
        // Recorded at a command's first kept character, so errors name the line where the command
        // begins. After two line feeds the counter is 2 and the line is 3.
        if (currentCommand.empty())
            currentLine = lineCounter + 1;
        currentCommand += c;
    };

    char16_t c;
    size_t sinceStopCheck = 0;
    while (ok && file.Next(c)) {
        // A file that grows while it is read is held to the bound as it is read.
        if (file.BytesRead() > kMaxDescriptorBytes) {
            ok = Refuse(sizeReason);
            break;
        }
        if (++sinceStopCheck == kStopInterval) {
            sinceStopCheck = 0;
            if (ShouldStop()) {
                ok = Stop();
                break;
            }
        }
        // Dropped everywhere, so CR LF and LF files give the same commands. A lone carriage return
        // does not count as a line.
        if (c == u'\r')
            continue;
        // Counted before comments and blank lines are skipped, so line numbers match the file.
        if (c == u'\n')
            ++lineCounter;
        if (inComment) {
            if (c == u'\n') {
                inComment = false;
                lineStart = true;
            }
            continue;
        }
        // Also applies to the later lines of one command, since a kept line feed sets `lineStart`
        // again. A command written as "a", then an indented "# note", then an indented "5;" is run
        // as "a", a line feed and "5".
        if (lineStart) {
            if (c == u' ' || c == u'\t' || c == u'\n')
                continue;
            lineStart = false;
            if (c == u'#') {
                inComment = true;
                continue;
            }
        }
        if (escaped) {
            // The character after a backslash in quotes never opens or closes them.
            escaped = false;
        } else if (quote) {
            // Quotes are followed here only to tell which semicolons end a command: 'a;b' stays in
            // one piece. Backslashes and quotes are kept in the text for the tokenizer to
            // interpret.
            if (c == u'\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        } else if (c == u';') {
            // `halted` is tested as well, since a handler may return true although a value it
            // asked for was refused.
            ok = RunCommand() && !halted;
            if (ok && ShouldStop())
                ok = Stop();
            currentCommand.clear();
            quote = 0;
            escaped = false;
            // Blanks after the semicolon are dropped, and a "#" there starts a comment even on the
            // same line.
            lineStart = true;
            continue;
        } else if (IsQuote(c)) {
            quote = c;
        }
        // A line feed outside a comment or line start belongs to the command:
        // commands may span lines.
        append(c);
        if (c == u'\n')
            lineStart = true;
    }
    // The opener's stream ends at the bound of a file that went on past it.
    if (ok && file.PassedBound())
        ok = Refuse(sizeReason);
    // The last command needs no semicolon. An unclosed quote also ends up here, and the tokenizer
    // reports it.
    if (ok)
        ok = RunCommand() && !halted;
    // The command and its line are gone once the load returns, so an override of SetError that
    // wants them must read them while it is being called.
    currentCommand.clear();
    currentLine = 0;
    return ok;
}

// Tokenizes one command and hands it on with its parameters still raw: names are not yet replaced,
// so the handler picks the conversion each one needs. Only `halted` is reset; the counts, the
// refusal and the stopped flag carry on.
bool DescParserW::ParseCommand(const std::u16string& command)
{
    // A refusal or stop ends its command; the load ends with it.
    halted = false;
    ListDataElement list;
    if (!Tokenize(command, list, false))
        return false;
    if (list.elements.empty())
        return true;
    // The command's name must be a plain text, so a command that opens with a parenthesis is an
    // error.
    if (list.elements.front()->isList)
        return SetError(u"Missing Command");
    return HandleCommand(list);
}

// Without `position` the scan starts at 0 and the caller does not learn where it ended.
bool DescParserW::Tokenize(const std::u16string& text, ListDataElement& output, bool inList, size_t* position)
{
    size_t start = 0;
    return TokenizeList(text, output, inList, position ? *position : start, 0);
}

// Reads until the text ends or, inside a list, until the closing parenthesis. All levels share
// `position`, so the caller resumes right after the nested list. "Set x (1, 'a b')" gives Set, x
// and a list of 1 and 'a b', with the quotes kept.
bool DescParserW::TokenizeList(
    const std::u16string& text, ListDataElement& output, bool inList, size_t& position, int depth)
{
    bool inSingle = false, inDouble = false, escaped = false;
    SingleDataElementW* token = nullptr;
    auto append = [&](char16_t c) {
        // A value is made only at its first character, so a run of separators yields no empty
        // values: "a, ,b" gives two.
        if (!token) {
            auto element = std::make_unique<SingleDataElementW>();
            token = element.get();
            output.elements.push_back(std::move(element));
        }
        token->value += c;
    };

    while (position < text.size()) {
        if (position % kStopInterval == 0 && position > 0 && ShouldStop())
            return Stop();
        char16_t c = text[position++];
        if (escaped) {
            escaped = false;
            append(c);
        } else if (c == u'\'' && !inDouble) {
            // The quotes stay in the token, so later steps can tell the text 'abc' from the name
            // abc. The other kind of quote inside is ordinary text.
            inSingle = !inSingle;
            append(c);
        } else if (c == u'"' && !inSingle) {
            inDouble = !inDouble;
            append(c);
        } else if (c == u'\\') {
            escaped = true; // dropped; the next character is taken as it is
        } else if (inSingle || inDouble) {
            append(c);
        } else if (c == u'(') {
            // A list needs a separator before it: "a(b)" is an error, "a (b)" is two values.
            if (token)
                return SetError(u"Unexpected List Start");
            // Lists nest by recursion, so their depth is bounded.
            if (depth >= kMaxListDepth)
                return Refuse(DepthReason(), u"Lists Nested Too Deeply");
            auto list = std::make_unique<ListDataElement>();
            if (!TokenizeList(text, *list, true, position, depth + 1))
                return false;
            output.elements.push_back(std::move(list));
        } else if (c == u')') {
            if (inList)
                return true;
            return SetError(u"Unexpected List End");
        } else if (IsSeparator(c)) {
            token = nullptr;
        } else {
            append(c);
        }
    }
    // Checked before the unterminated list, because an open quote swallows the closing
    // parenthesis: "(a, 'b)" is reported as a quote error.
    if (inSingle)
        return SetError(u"Unterminated Single Quotes");
    if (inDouble)
        return SetError(u"Unterminated Double Quotes");
    if (inList)
        return SetError(u"Unterminated List");
    return true;
}

bool DescParserW::DereferenceList(const ListDataElement& source, ListDataElement& output)
{
    // Cleared before the source is read, so `source` and `output` must be different lists. On
    // failure `output` may hold part of the result.
    output.elements.clear();
    // A level at a time on a stack of its own; every value is counted before it is
    // made, and a define put in place is held to the depth left where it goes.
    struct Frame {
        const ListDataElement* from;
        size_t next;
        ListDataElement* to;
        int level; // the lists around `to`'s elements
    };
    // `output` itself counts as the first list, so its elements start at level 1.
    std::vector<Frame> stack { { &source, 0, &output, 1 } };
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.from->elements.size()) {
            stack.pop_back();
            continue;
        }
        const DataElement& element = *frame.from->elements[frame.next++];
        ListDataElement* to = frame.to;
        const int level = frame.level;
        if (element.isList) {
            if (level + 1 > kMaxListDepth)
                return Refuse(DepthReason());
            if (!Make(1, ValueBytes(0)))
                return false;
            auto list = std::make_unique<ListDataElement>();
            stack.push_back({ static_cast<const ListDataElement*>(&element), 0, list.get(), level + 1 });
            to->elements.push_back(std::move(list));
            continue;
        }
        const std::u16string& text = static_cast<const SingleDataElementW&>(element).value;
        if (text.empty())
            continue;
        // Literals are taken without a lookup, and a number is not checked for being well formed
        // until it is converted.
        if (IsQuote(text[0]) || IsLiteral(text)) {
            if (!Make(1, ValueBytes(text.size())))
                return false;
            to->elements.push_back(std::make_unique<SingleDataElementW>(IsQuote(text[0]) ? Unquote(text) : text));
        } else if (DataElement* defined = FindDefine(text)) {
            std::unique_ptr<DataElement> copy; // as stored, not unquoted again
            // A define that is a list goes in as one nested list and is not spliced: with X
            // defined as (1, 2), the list (X, 3) becomes ((1, 2), 3).
            if (!CopyValue(*defined, level, copy))
                return false;
            to->elements.push_back(std::move(copy));
        } else {
            return SetError(DereferenceMessage(text));
        }
    }
    return true;
}

// More lenient than DereferenceList: a text without a define stands for itself, so an unknown name
// is no error. A list, or a name defined as one, gives false without an error text.
bool DescParserW::DataToString(const DataElement& value, std::u16string& output)
{
    output.clear();
    if (value.isList)
        return false;
    const std::u16string& text = static_cast<const SingleDataElementW&>(value).value;
    const DataElement* defined = FindDefine(text);
    if (defined && defined->isList)
        return false;
    // Binds to the stored text without copying it, so the copy can be counted before it is made.
    const std::u16string& found = defined ? static_cast<const SingleDataElementW&>(*defined).value : text;
    if (!Make(1, ValueBytes(found.size())))
        return false;
    output = Unquote(found);
    return true;
}

// Accepts a list written in place, which is dereferenced first, or the name of a list define,
// which is read where it is stored without another copy. An unknown name sets an error; a define
// that is not a list only returns false.
bool DescParserW::DataToStringVector(const DataElement& value, std::vector<std::u16string>& output)
{
    output.clear();
    ListDataElement resolved;
    const ListDataElement* list = &resolved;
    if (value.isList) {
        if (!DereferenceList(static_cast<const ListDataElement&>(value), resolved))
            return false;
    } else {
        const std::u16string& name = static_cast<const SingleDataElementW&>(value).value;
        DataElement* defined = FindDefine(name);
        if (!defined)
            return SetError(DereferenceMessage(name));
        if (!defined->isList)
            return false;
        list = static_cast<const ListDataElement*>(defined);
    }
    for (const auto& element : list->elements) {
        // The result must be flat. A nested list empties `output`, so no partial vector is left.
        if (element->isList) {
            output.clear();
            return false;
        }
        const std::u16string& text = static_cast<const SingleDataElementW&>(*element).value;
        if (!Make(1, ValueBytes(text.size()))) {
            output.clear();
            return false;
        }
        output.push_back(text);
    }
    return true;
}

bool DescParserW::DataToIntVector(const DataElement& value, std::vector<int32_t>& output)
{
    output.clear();
    std::vector<std::u16string> texts;
    if (!DataToStringVector(value, texts))
        return false;
    for (const std::u16string& text : texts) {
        int32_t number;
        // One text that does not convert fails the whole vector but leaves the numbers before it
        // in `output`; callers should use it only when the result is true. DataToDoubleVector does
        // the same.
        if (!ParseIntWide(text, &number))
            return false;
        output.push_back(number);
    }
    return true;
}

bool DescParserW::DataToDoubleVector(const DataElement& value, std::vector<double>& output)
{
    output.clear();
    std::vector<std::u16string> texts;
    if (!DataToStringVector(value, texts))
        return false;
    for (const std::u16string& text : texts) {
        double number;
        if (!ParseDoubleWide(text, &number))
            return false;
        output.push_back(number);
    }
    return true;
}

// Gives the caller a list of its own, so changing it does not touch the define. Unlike
// DataToStringVector, an unknown name returns false without an error text.
bool DescParserW::DataToList(const DataElement& value, ListDataElement& output)
{
    if (value.isList)
        return DereferenceList(static_cast<const ListDataElement&>(value), output);
    DataElement* defined = FindDefine(static_cast<const SingleDataElementW&>(value).value);
    if (!defined || !defined->isList)
        return false;
    output.elements.clear();
    for (const auto& element : static_cast<const ListDataElement&>(*defined).elements) {
        std::unique_ptr<DataElement> copy;
        // Level 1, because each element lands directly inside `output`.
        if (!CopyValue(*element, 1, copy))
            return false;
        output.elements.push_back(std::move(copy));
    }
    return true;
}

// Recurses once per level of nesting; an empty list gives "()".
std::u16string DescParserW::ElementToText(const DataElement& value)
{
    if (!value.isList)
        return static_cast<const SingleDataElementW&>(value).value;
    std::u16string text = u"(";
    const auto& elements = static_cast<const ListDataElement&>(value).elements;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            text += u", ";
        text += ElementToText(*elements[i]);
    }
    return text + u")";
}

bool DescParserW::IsLiteral(const std::u16string& text)
{
    if (text.empty())
        return false;
    char16_t c = text[0];
    // Only the first character decides: "-abc" is a literal and cannot name a define in a list,
    // while ".5" is looked up as a name.
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || IsQuote(c);
}

std::u16string DescParserW::Unquote(const std::u16string& text)
{
    if (text.empty() || !IsQuote(text[0]))
        return text;
    const char16_t quote = text[0];
    std::u16string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // The test looks at the source text, not at the result. For 'a''b' the opening quote goes,
        // a stays, the next quote follows a and goes, the one after it follows a quote and stays,
        // b stays and the last goes, giving a'b.
        if (text[i] != quote || (i > 0 && text[i - 1] == quote))
            result += text[i];
    }
    return result;
}
