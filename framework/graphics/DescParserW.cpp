// The descriptor language reader: file reading, the tokenizer, defines and the
// value conversions.
#include "framework/graphics/DescParserW.h"

#include "framework/core/Common.h"
#include "framework/platform/Files.h"

#include <cstdio>

namespace {

bool IsQuote(char16_t c)
{
    return c == u'\'' || c == u'"';
}

bool IsSeparator(char16_t c)
{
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
    }
    ~DescriptorFile() { std::fclose(file); }
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;

    bool Next(char16_t& c)
    {
        int low = std::fgetc(file);
        if (low == EOF)
            return false;
        if (!wide) {
            c = static_cast<char16_t>(low);
            return true;
        }
        int high = std::fgetc(file);
        if (high == EOF)
            return false;
        c = swap ? static_cast<char16_t>((low << 8) | high) : static_cast<char16_t>(low | (high << 8));
        return true;
    }

private:
    std::FILE* file;
    bool wide = false;
    bool swap = false;
};

} // namespace

std::unique_ptr<DataElement> SingleDataElementW::Clone() const
{
    return std::make_unique<SingleDataElementW>(*this);
}

ListDataElement::ListDataElement(const ListDataElement& other)
    : DataElement(true)
{
    for (const auto& element : other.elements)
        elements.push_back(element->Clone());
}

ListDataElement& ListDataElement::operator=(const ListDataElement& other)
{
    if (this == &other)
        return *this;
    elements.clear();
    for (const auto& element : other.elements)
        elements.push_back(element->Clone());
    return *this;
}

std::unique_ptr<DataElement> ListDataElement::Clone() const
{
    return std::make_unique<ListDataElement>(*this);
}

bool DescParserW::SetError(const std::u16string& text)
{
    errorText = text;
    return false;
}

DataElement* DescParserW::FindDefine(const std::u16string& name)
{
    auto found = defines.find(ToUpperCaseWide(name));
    return found == defines.end() ? nullptr : found->second.get();
}

void DescParserW::StoreDefine(const std::u16string& name, std::unique_ptr<DataElement> value)
{
    defines[ToUpperCaseWide(name)] = std::move(value);
}

bool DescParserW::RunCommand()
{
    if (currentCommand.empty())
        return true;
    std::u16string command = currentCommand;
    return ParseCommand(command);
}

bool DescParserW::LoadDescriptor(const std::string& path)
{
    errorText.clear();
    currentCommand.clear();
    currentLine = 0;
    std::FILE* opened = platform::OpenFile(path, "rb");
    if (!opened)
        return false;
    DescriptorFile file(opened);

    int32_t lineCounter = 0;
    bool lineStart = true; // leading blanks and empty lines are dropped
    bool inComment = false;
    char16_t quote = 0; // the open quote's character, or 0
    bool escaped = false;
    bool ok = true;

    auto append = [&](char16_t c) {
        if (currentCommand.empty())
            currentLine = lineCounter + 1;
        currentCommand += c;
    };

    char16_t c;
    while (ok && file.Next(c)) {
        if (c == u'\r')
            continue;
        if (c == u'\n')
            ++lineCounter;
        if (inComment) {
            if (c == u'\n') {
                inComment = false;
                lineStart = true;
            }
            continue;
        }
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
            if (c == u'\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        } else if (c == u';') {
            ok = RunCommand();
            currentCommand.clear();
            quote = 0;
            escaped = false;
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
    if (ok)
        ok = RunCommand();
    currentCommand.clear();
    currentLine = 0;
    return ok;
}

bool DescParserW::ParseCommand(const std::u16string& command)
{
    ListDataElement list;
    if (!Tokenize(command, list, false))
        return false;
    if (list.elements.empty())
        return true;
    if (list.elements.front()->isList)
        return SetError(u"Missing Command");
    return HandleCommand(list);
}

bool DescParserW::Tokenize(const std::u16string& text, ListDataElement& output, bool inList, size_t* position)
{
    size_t start = 0;
    return TokenizeList(text, output, inList, position ? *position : start, 0);
}

bool DescParserW::TokenizeList(
    const std::u16string& text, ListDataElement& output, bool inList, size_t& position, int depth)
{
    bool inSingle = false, inDouble = false, escaped = false;
    SingleDataElementW* token = nullptr;
    auto append = [&](char16_t c) {
        if (!token) {
            auto element = std::make_unique<SingleDataElementW>();
            token = element.get();
            output.elements.push_back(std::move(element));
        }
        token->value += c;
    };

    while (position < text.size()) {
        char16_t c = text[position++];
        if (escaped) {
            escaped = false;
            append(c);
        } else if (c == u'\'' && !inDouble) {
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
            if (token)
                return SetError(u"Unexpected List Start");
            // Lists nest by recursion, so their depth is bounded.
            if (depth >= kMaxListDepth)
                return SetError(u"Lists Nested Too Deeply");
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
    output.elements.clear();
    for (const auto& element : source.elements) {
        if (element->isList) {
            auto list = std::make_unique<ListDataElement>();
            if (!DereferenceList(static_cast<const ListDataElement&>(*element), *list))
                return false;
            output.elements.push_back(std::move(list));
            continue;
        }
        const std::u16string& text = static_cast<const SingleDataElementW&>(*element).value;
        if (text.empty())
            continue;
        if (IsQuote(text[0])) {
            output.elements.push_back(std::make_unique<SingleDataElementW>(Unquote(text)));
        } else if (IsLiteral(text)) {
            output.elements.push_back(std::make_unique<SingleDataElementW>(text));
        } else if (DataElement* defined = FindDefine(text)) {
            output.elements.push_back(defined->Clone()); // as stored, not unquoted again
        } else {
            return SetError(DereferenceMessage(text));
        }
    }
    return true;
}

bool DescParserW::DataToString(const DataElement& value, std::u16string& output)
{
    output.clear();
    if (value.isList)
        return false;
    const std::u16string& text = static_cast<const SingleDataElementW&>(value).value;
    if (DataElement* defined = FindDefine(text)) {
        if (defined->isList)
            return false;
        output = Unquote(static_cast<const SingleDataElementW&>(*defined).value);
        return true;
    }
    output = Unquote(text);
    return true;
}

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
        if (element->isList) {
            output.clear();
            return false;
        }
        output.push_back(static_cast<const SingleDataElementW&>(*element).value);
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

bool DescParserW::DataToList(const DataElement& value, ListDataElement& output)
{
    if (value.isList)
        return DereferenceList(static_cast<const ListDataElement&>(value), output);
    DataElement* defined = FindDefine(static_cast<const SingleDataElementW&>(value).value);
    if (!defined || !defined->isList)
        return false;
    output = static_cast<const ListDataElement&>(*defined);
    return true;
}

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
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || IsQuote(c);
}

std::u16string DescParserW::Unquote(const std::u16string& text)
{
    if (text.empty() || !IsQuote(text[0]))
        return text;
    const char16_t quote = text[0];
    std::u16string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != quote || (i > 0 && text[i - 1] == quote))
            result += text[i];
    }
    return result;
}
