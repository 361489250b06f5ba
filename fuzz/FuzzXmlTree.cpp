// libFuzzer target: the game XML tree over arbitrary bytes, walked whole and
// deleted as its readers do. An element with more attributes than the tree's
// bound is a fault, and so is a reading that goes on past the first of them or a
// tree other than TinyXML's own document of the same text.
#include "game/app/XmlTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tinyxml.h>

namespace {

size_t CountNodes(const CXmlTreeNode& node)
{
    if (node.GetAttributes().size() > kMaxXmlTreeAttributes)
        __builtin_trap();
    size_t count = 1 + node.GetAttributes().size();
    for (unsigned i = 0; i < node.GetChildCount(); ++i)
        count += CountNodes(*node.GetChild(static_cast<int>(i)));
    return count;
}

// Whether some element of TinyXML's document has more attributes than the bound.
bool PastAttributeBound(const TiXmlNode* node)
{
    for (; node; node = node->NextSibling()) {
        if (const TiXmlElement* element = node->ToElement()) {
            size_t attributes = 0;
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
                ++attributes;
            if (attributes > kMaxXmlTreeAttributes || PastAttributeBound(element->FirstChild()))
                return true;
        }
    }
    return false;
}

bool SameTree(const CXmlTreeNode& a, const CXmlTreeNode& b)
{
    if (a.GetName() != b.GetName() || a.GetAttributes().size() != b.GetAttributes().size()
        || a.GetChildCount() != b.GetChildCount())
        return false;
    for (size_t i = 0; i < a.GetAttributes().size(); ++i)
        if (a.GetAttributes()[i]->name != b.GetAttributes()[i]->name
            || a.GetAttributes()[i]->value != b.GetAttributes()[i]->value)
            return false;
    for (unsigned i = 0; i < a.GetChildCount(); ++i)
        if (!SameTree(*a.GetChild(static_cast<int>(i)), *b.GetChild(static_cast<int>(i))))
            return false;
    return true;
}

// TinyXML's own document checks each attribute against all earlier ones of its
// element: it reads only inputs small enough for that.
constexpr size_t kCompareBytes = 16384;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    XmlTreeReading reading;
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTreeFromText(text, &reading));
    // Every attribute read but the one past the bound lands in the tree.
    if (reading.attributesRead > reading.elementsRead * kMaxXmlTreeAttributes + 1)
        __builtin_trap();
    if (root) {
        volatile size_t count = CountNodes(*root);
        (void)count;
        root->FindChild("PairsConfig");
        root->FindAttribute("cool_1");
    }
    if (size > kCompareBytes || reading.refusal == XmlTreeRefusal::TooManyElements)
        return 0;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    const bool parsed = !document.Error() && document.RootElement();
    if (reading.refusal == XmlTreeRefusal::TooManyAttributes) {
        // Refused for the bound: TinyXML finds an element past it too, or stops
        // with an error after it.
        if (parsed && !PastAttributeBound(document.RootElement()))
            __builtin_trap();
        return 0;
    }
    if (parsed && PastAttributeBound(document.RootElement()))
        __builtin_trap(); // an element past the bound that the reading did not count
    if (parsed != (root != nullptr))
        __builtin_trap();
    if (root) {
        CXmlTreeNode* copy = nullptr;
        CopyXmlElement(document.RootElement(), copy);
        const std::unique_ptr<CXmlTreeNode> tinyTree(copy);
        if (!SameTree(*root, *copy))
            __builtin_trap();
    }
    return 0;
}
