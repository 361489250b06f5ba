// Reads a cell-kind file with the streaming XML reader. Elements are recognised
// by their name alone wherever they stand, and a later element overwrites the
// attributes of an earlier one.
#include "game/board/CellConfig.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"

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

const std::u16string* FindAttribute(const XMLNode& node, const char16_t* name)
{
    auto found = node.attributes.find(name);
    return found == node.attributes.end() ? nullptr : &found->second;
}

void ReadFlag(const XMLNode& node, const char16_t* name, bool& flag)
{
    if (const std::u16string* value = FindAttribute(node, name))
        flag = WideToInt(*value) != 0;
}

} // namespace

CCellConfig ReadCellConfigFile(const std::string& path)
{
    CCellConfig config;
    config.filePath = path;
    XMLParser parser;
    if (!parser.OpenDocument(path))
        return config;
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag)
            continue;
        const std::u16string& element = node.value;
        if (element == u"Root_Element") {
            if (const std::u16string* value = FindAttribute(node, u"name"))
                config.name = WideToNarrow(*value);
            if (const std::u16string* value = FindAttribute(node, u"scores"))
                config.scores = WideToInt(*value);
            ReadFlag(node, u"locked", config.locked);
            ReadFlag(node, u"collectPart", config.collectPart);
            ReadFlag(node, u"can_mirror", config.canMirror);
            ReadFlag(node, u"bonus", config.bonus);
        } else if (element == u"oxigen") {
            if (const std::u16string* value = FindAttribute(node, u"value"))
                config.oxygenValue = static_cast<float>(WideToInt(*value));
        } else if (element == u"birth_coins") {
            if (const std::u16string* value = FindAttribute(node, u"count"))
                config.birthCoins = WideToInt(*value);
        } else if (element == u"stone") {
            config.stone = true;
        } else if (element == u"explosion") {
            config.explosion = true;
        }
    }
    return config;
}
