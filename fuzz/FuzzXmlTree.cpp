// libFuzzer target: the game XML tree over arbitrary bytes, walked whole and
// deleted as its readers do; an element with more attributes than the tree's bound
// is a fault.
#include "game/app/XmlTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

size_t CountNodes(const CXmlTreeNode& node)
{
    // The bound on attributes is checked before the document is parsed, on the
    // parser's own reading of its tags: an element past it means the two readings
    // differ.
    if (node.GetAttributes().size() > kMaxXmlTreeAttributes)
        __builtin_trap();
    size_t count = 1 + node.GetAttributes().size();
    for (unsigned i = 0; i < node.GetChildCount(); ++i)
        count += CountNodes(*node.GetChild(static_cast<int>(i)));
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTreeFromText(std::string(reinterpret_cast<const char*>(data), size)));
    if (root) {
        volatile size_t count = CountNodes(*root);
        (void)count;
        root->FindChild("PairsConfig");
        root->FindAttribute("cool_1");
    }
    return 0;
}
