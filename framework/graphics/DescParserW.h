// The reader of the font descriptor language: DescParserW cuts a file into
// commands (";"-separated, "#" comments at line starts), each command into a
// tree of values (tokens and parenthesised lists), keeps named defines and
// converts values into what command handlers ask for. It is an abstract base:
// a derived class handles the commands and may report errors its own way.
// All text inside is UTF-16; the file path is narrow.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A value of the language: one text or a list of values.
class DataElement {
public:
    virtual ~DataElement() = default;
    // A new deep copy, owned by the caller.
    virtual std::unique_ptr<DataElement> Clone() const = 0;

    const bool isList;

protected:
    explicit DataElement(bool isList)
        : isList(isList)
    {
    }
    DataElement(const DataElement&) = default;
};

class SingleDataElementW : public DataElement {
public:
    SingleDataElementW()
        : DataElement(false)
    {
    }
    explicit SingleDataElementW(std::u16string value)
        : DataElement(false)
        , value(std::move(value))
    {
    }
    SingleDataElementW(const SingleDataElementW&) = default;

    std::unique_ptr<DataElement> Clone() const override;

    // As the tokenizer cut it, quotes included.
    std::u16string value;
};

class ListDataElement : public DataElement {
public:
    ListDataElement()
        : DataElement(true)
    {
    }
    ListDataElement(const ListDataElement& other);
    // Drops the own elements, then appends a clone of each of the other's.
    ListDataElement& operator=(const ListDataElement& other);

    std::unique_ptr<DataElement> Clone() const override;

    std::vector<std::unique_ptr<DataElement>> elements;
};

class DescParserW {
public:
    DescParserW() = default;
    virtual ~DescParserW() = default;
    DescParserW(const DescParserW&) = delete;
    DescParserW& operator=(const DescParserW&) = delete;

    // Reports an error and returns false. The base keeps the text as the error text.
    virtual bool SetError(const std::u16string& text);
    // The value defined under the name (any case), or null; it stays owned here.
    virtual DataElement* FindDefine(const std::u16string& name);
    // One command: the first element is its name, the rest its raw parameters.
    // False stops the load.
    virtual bool HandleCommand(ListDataElement& command) = 0;

    // Reads and runs a whole descriptor file from disk (UTF-16 with either
    // byte-order mark, else 8-bit). True when every command succeeded; false also
    // when the file cannot be opened.
    bool LoadDescriptor(const std::string& path);
    bool ParseCommand(const std::u16string& command);
    // Appends the values of `text` to `output`, starting at `*position` (or 0) and
    // advancing it.
    bool Tokenize(const std::u16string& text, ListDataElement& output, bool inList, size_t* position = nullptr);
    // Copies the list, unquoting strings and replacing names by their defines.
    bool DereferenceList(const ListDataElement& source, ListDataElement& output);

    bool DataToString(const DataElement& value, std::u16string& output);
    bool DataToStringVector(const DataElement& value, std::vector<std::u16string>& output);
    bool DataToIntVector(const DataElement& value, std::vector<int32_t>& output);
    bool DataToDoubleVector(const DataElement& value, std::vector<double>& output);
    bool DataToList(const DataElement& value, ListDataElement& output);

    // A single value's text as stored; a list as "(a, b, ...)".
    static std::u16string ElementToText(const DataElement& value);
    // A quoted string or a number: the first character is a digit, '-', '+' or a quote.
    static bool IsLiteral(const std::u16string& text);
    // Drops the quote marks of the opening quote's kind, except one directly
    // preceded by another (so a doubled quote gives one).
    static std::u16string Unquote(const std::u16string& text);

    const std::u16string& ErrorText() const { return errorText; }
    int32_t CurrentLine() const { return currentLine; }
    const std::u16string& CurrentCommand() const { return currentCommand; }

    // How deeply lists may nest inside one command.
    static constexpr int kMaxListDepth = 64;

protected:
    // Stores a define under the upper-cased name, replacing an earlier value.
    void StoreDefine(const std::u16string& name, std::unique_ptr<DataElement> value);

    std::u16string errorText;
    int32_t currentLine = 0;
    std::u16string currentCommand;
    std::map<std::u16string, std::unique_ptr<DataElement>> defines;

private:
    bool TokenizeList(const std::u16string& text, ListDataElement& output, bool inList, size_t& position, int depth);
    bool RunCommand();
};
