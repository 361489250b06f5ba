// The totals of one load.
#include "game/app/LoadTotals.h"

#include "framework/platform/Refusals.h"
#include "game/app/XmlTree.h"

namespace {

// A count as the refusals give it: whole millions (2^20) from one on.
std::string Millions(uint64_t count)
{
    return count < (uint64_t { 1 } << 20) ? std::to_string(count) : std::to_string(count >> 20) + " million";
}

} // namespace

LoadTotals::LoadTotals(const LoadSpending& most)
    : start(ImageLib::ThreadReadTotals())
    , most(most)
{
}

void LoadTotals::Begin()
{
    start = ImageLib::ThreadReadTotals();
    own = LoadSpending {};
}

void LoadTotals::CountFile(uint64_t bytes)
{
    own.bytes += bytes;
}

void LoadTotals::CountXml(uint64_t items, uint64_t memory)
{
    own.xmlItems += items;
    own.xmlMemory += memory;
}

void LoadTotals::CountXmlTree(const XmlTreeReading& reading, const CXmlTreeNode* tree)
{
    own.bytes += reading.bytesRead;
    own.xmlItems += reading.elementsRead + reading.attributesRead;
    own.xmlMemory += tree ? HeldByXmlTree(*tree).memory : 0;
}

LoadSpending LoadTotals::Spent() const
{
    const ImageLib::ReadTotals& now = ImageLib::ThreadReadTotals();
    LoadSpending spent = own;
    spent.bytes += now.bytes - start.bytes;
    spent.decodeWork += now.work - start.work;
    spent.pixels += now.pixels - start.pixels;
    return spent;
}

bool LoadTotals::Passed() const
{
    const LoadSpending spent = Spent();
    return spent.bytes >= most.bytes || spent.decodeWork >= most.decodeWork || spent.pixels >= most.pixels
        || spent.xmlItems >= most.xmlItems || spent.xmlMemory >= most.xmlMemory;
}

std::string LoadTotals::PassedReason() const
{
    const LoadSpending spent = Spent();
    if (spent.bytes >= most.bytes)
        return "the load has read " + platform::DescribeBytes(spent.bytes) + " of files, the "
            + platform::DescribeBytes(most.bytes) + " one load may";
    if (spent.decodeWork >= most.decodeWork)
        return "the load's decoding has passed over " + Millions(spent.decodeWork) + " pixels, the "
            + Millions(most.decodeWork) + " one load may";
    if (spent.pixels >= most.pixels)
        return "the load has decoded " + Millions(spent.pixels) + " pixels, the " + Millions(most.pixels)
            + " one load may";
    if (spent.xmlItems >= most.xmlItems)
        return "the load has read " + std::to_string(spent.xmlItems) + " XML items, the "
            + std::to_string(most.xmlItems) + " one load may";
    if (spent.xmlMemory >= most.xmlMemory)
        return "the load's XML items hold " + platform::DescribeBytes(spent.xmlMemory) + ", the "
            + platform::DescribeBytes(most.xmlMemory) + " one load may";
    return {};
}

std::string LoadTotals::SpentText() const
{
    const LoadSpending spent = Spent();
    return platform::DescribeBytes(spent.bytes) + " of files, " + Millions(spent.decodeWork) + " pixels of decoding, "
        + Millions(spent.pixels) + " pixels of pictures, " + std::to_string(spent.xmlItems) + " XML items holding "
        + platform::DescribeBytes(spent.xmlMemory);
}

bool LoadTotals::Admit(const std::string& name, const char* without)
{
    const std::string reason = PassedReason();
    if (reason.empty())
        return true;
    platform::TellRefused(name, reason + "; " + without);
    return false;
}

CXmlTreeNode* LoadXmlTreeWithin(
    LoadTotals& totals, const std::string& path, XmlTreeReading& reading, const char* without)
{
    reading = {};
    if (!totals.Admit(path, without))
        return nullptr;
    CXmlTreeNode* tree = LoadXmlTree(path, &reading);
    totals.CountXmlTree(reading, tree);
    return tree;
}

LoadTotalStop::LoadTotalStop(const LoadTotals& totals)
    : limits(nullptr, [&totals] {
        if (!totals.Passed())
            return false;
        // Noted before the stop's own cause, so that the picture is named for it.
        ImageLib::NoteDecodeFailure(ImageLib::DecodeFault::PastLoadTotal, totals.PassedReason());
        return true;
    })
{
}
