// The level list reader.
#include "game/screens/LevelList.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"

#include <limits>

namespace {

// The integer at the start of the text (after blanks, with an optional sign); 0
// when it does not start with one. Values beyond int are held at its ends.
int LeadingInteger(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

std::vector<LevelIconEntry> ReadLevelList(const std::string& path)
{
    std::vector<LevelIconEntry> entries;
    XMLParser parser;
    if (!parser.OpenDocument(path))
        return entries;
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag || node.value != u"Level" || node.section != u"Root_Element")
            continue;
        LevelIconEntry entry;
        auto config = node.attributes.find(u"config");
        if (config != node.attributes.end())
            entry.config = WideToNarrow(config->second);
        auto x = node.attributes.find(u"x");
        if (x != node.attributes.end())
            entry.x = static_cast<float>(LeadingInteger(x->second));
        auto y = node.attributes.find(u"y");
        if (y != node.attributes.end())
            entry.y = static_cast<float>(LeadingInteger(y->second));
        entries.push_back(entry);
    }
    return entries;
}
