// The reader of the font descriptor language: DescParserW cuts a file into
// commands (";"-separated, "#" comments at line starts), each command into a
// tree of values (tokens and parenthesised lists), keeps named defines and
// converts values into what command handlers ask for. It is an abstract base:
// a derived class handles the commands and may report errors its own way.
// All text inside is UTF-16; the file path is narrow.
//
// A descriptor is data from the game's folder, so a load is bounded: the file's
// size, how deeply lists nest (in a command and in what defines expand to), and
// what the load makes from its defines (values and bytes, counted as they are
// made). A load past a bound is refused: named on standard error with the reason
// and reported as an error. The run's end stops a load between commands, while
// reading and while copying values.
#pragma once

#include <cstdint>
#include <functional>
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

// Copies and destruction take no stack per level of nesting, so a list of any depth
// is copied and freed safely.
class ListDataElement : public DataElement {
public:
    ListDataElement()
        : DataElement(true)
    {
    }
    ~ListDataElement() override;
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
    // when the file cannot be opened, is refused for a bound or was stopped.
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

    // The bounds of one load. A descriptor file's bytes (the game's own are about 9
    // KB); how deeply lists nest, in a command or once defines are put in place
    // (the game's own nest two deep); the values a load makes from its defines
    // (copies, conversions, generated lists; the game's own make about 6 200) and
    // the bytes of those values and of the glyphs, kerning and layers it makes
    // (the game's own under 1 MB).
    static constexpr uint64_t kMaxDescriptorBytes = uint64_t(1) << 20;
    static constexpr int kMaxListDepth = 64;
    static constexpr uint64_t kMaxMadeValues = 100000;
    static constexpr uint64_t kMaxMadeBytes = uint64_t(16) << 20;

    // The check asked between commands, while reading and while values are made;
    // true ends the load (unsuccessfully, without an error). Without one the
    // program's termination request is asked.
    void SetStopCheck(std::function<bool()> check) { stopCheck = std::move(check); }
    // What the current (or last) load made so far: values and bytes.
    uint64_t MadeValues() const { return madeValues; }
    uint64_t MadeBytes() const { return madeBytes; }
    // Why the last load was refused ("" when it was not), and whether it stopped.
    const std::string& Refusal() const { return refusal; }
    bool Stopped() const { return stopped; }

protected:
    // Stores a define under the upper-cased name, replacing an earlier value.
    void StoreDefine(const std::u16string& name, std::unique_ptr<DataElement> value);

    // Counts what is about to be made. False when the load is refused for it (past
    // a bound), is stopped, or was refused or stopped already in this command: the
    // caller then makes nothing and fails.
    bool Make(uint64_t values, uint64_t bytes);
    // A budgeted deep copy of a value placed inside `level` lists; false as Make
    // is, or when the copy would nest lists more than kMaxListDepth deep.
    bool CopyValue(const DataElement& source, int level, std::unique_ptr<DataElement>& copy);
    // Refuses the load: names the file and the reason on standard error, reports
    // `text` (else the reason) as the error and returns false.
    bool Refuse(const std::string& reason, const std::u16string& text = std::u16string());
    // Refused or stopped: the rest of the command fails without further errors.
    bool Halted() const { return halted; }
    // Whether the run is ending: the stop check, else the termination request.
    virtual bool ShouldStop();
    // The bytes a value of this text is counted as.
    static uint64_t ValueBytes(size_t characters);

    std::u16string errorText;
    int32_t currentLine = 0;
    std::u16string currentCommand;
    std::map<std::u16string, std::unique_ptr<DataElement>> defines;
    std::string loadingPath; // the file being loaded, for its refusals

private:
    bool TokenizeList(const std::u16string& text, ListDataElement& output, bool inList, size_t& position, int depth);
    bool RunCommand();
    bool Stop();

    std::function<bool()> stopCheck;
    uint64_t madeValues = 0;
    uint64_t madeBytes = 0;
    std::string refusal;
    bool stopped = false;
    bool halted = false;
};
