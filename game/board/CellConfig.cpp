// Makes a cell kind from its kind file's items (read with the streaming XML
// reader). Elements are recognised by their name alone wherever they stand, and
// a later element overwrites the attributes of an earlier one.
#include "game/board/CellConfig.h"

#include "framework/core/Common.h"
#include "game/app/KindFiles.h"

#include <cstdlib>

namespace {

// Leading white space, an optional sign, then the leading digits; 0 without any.
// The value saturates instead of overflowing on absurdly long digit strings.
int WideToInt(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<int>(value);
}

void ReadFlag(const KindFileItem& node, const char16_t* name, bool& flag)
{
    if (const std::u16string* value = node.FindAttribute(name))
        flag = WideToInt(*value) != 0;
}

} // namespace

const std::string& CCellConfig::Name() const
{
    static const std::string none;
    return names ? names->name : none;
}

const std::string& CCellConfig::FilePath() const
{
    static const std::string none;
    return names ? names->filePath : none;
}

const std::string& CCellConfig::ImageId() const
{
    static const std::string none = "IMAGE_CELL_";
    return names ? names->imageId : none;
}

const std::string& CCellConfig::MirroredKey() const
{
    static const std::string none = "_mirrored";
    return names ? names->mirroredKey : none;
}

CCellConfig ReadCellConfigFile(const std::string& path, std::string* refusal)
{
    const std::shared_ptr<const KindFile> file = ReadKindFile(path);
    return CellConfigFromKindFile(path, file.get(), refusal);
}

CCellConfig CellConfigFromKindFile(const std::string& path, const KindFile* file, std::string* refusal)
{
    CCellConfig config;
    std::string name;
    bool nameTooLong = false;
    std::string fault = file ? file->refusal : std::string();
    if (file && fault.empty()) {
        for (const KindFileItem& node : file->items) {
            const std::u16string& element = node.element;
            if (element == u"Root_Element") {
                if (const std::u16string* value = node.FindAttribute(u"name")) {
                    // Checked before it is narrowed: a name is a word, and every
                    // cell of the kind shows the picture the name gives.
                    nameTooLong = value->size() > kMaxCellKindNameLength;
                    if (nameTooLong)
                        break;
                    name = WideToNarrow(*value);
                }
                if (const std::u16string* value = node.FindAttribute(u"scores"))
                    config.scores = WideToInt(*value);
                ReadFlag(node, u"locked", config.locked);
                ReadFlag(node, u"collectPart", config.collectPart);
                ReadFlag(node, u"can_mirror", config.canMirror);
                ReadFlag(node, u"bonus", config.bonus);
            } else if (element == u"oxigen") {
                if (const std::u16string* value = node.FindAttribute(u"value"))
                    config.oxygenValue = static_cast<float>(WideToInt(*value));
            } else if (element == u"birth_coins") {
                if (const std::u16string* value = node.FindAttribute(u"count"))
                    config.birthCoins = WideToInt(*value);
            } else if (element == u"stone") {
                config.stone = true;
            } else if (element == u"explosion") {
                config.explosion = true;
            }
        }
    }
    if (nameTooLong)
        fault = "its name is longer than " + std::to_string(kMaxCellKindNameLength) + " characters";
    if (!fault.empty()) {
        config = CCellConfig();
        name.clear();
        if (refusal)
            *refusal = fault;
    }
    auto names = std::make_shared<CellKindNames>();
    names->filePath = path;
    names->name = name;
    names->imageId = "IMAGE_CELL_" + ToUpperCase(name);
    names->mirroredKey = name + "_mirrored";
    config.names = std::move(names);
    return config;
}
