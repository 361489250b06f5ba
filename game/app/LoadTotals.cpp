// The totals of one load.
#include "game/app/LoadTotals.h"

#include "framework/platform/Refusals.h"
#include "game/app/XmlTree.h"

#include <memory>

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

void LoadTotals::BeginGroupShare()
{
    groupShare = true;
}

void LoadTotals::EndGroupShare()
{
    groupShare = false;
}

LoadSpending LoadTotals::ShareOf(LoadRead read) const
{
    if (read == LoadRead::Data)
        return most;
    // The pictures' files may be three quarters of the files' bytes: the
    // rest is the data files' alone, as the XML items are.
    LoadSpending share { most.bytes - most.bytes / 4, most.decodeWork, most.pixels, 0, 0 };
    if (groupShare) {
        share.bytes /= 2;
        share.decodeWork /= 2;
        share.pixels /= 2;
    }
    return share;
}

bool LoadTotals::Passed(LoadRead read) const
{
    return !PassedReason(read).empty();
}

std::string LoadTotals::PassedReason(LoadRead read) const
{
    LoadSpending spent = Spent();
    // The pictures' bytes are those the picture readers read; the data files'
    // are all the load read.
    if (read == LoadRead::Picture)
        spent.bytes -= own.bytes;
    const LoadSpending share = ShareOf(read);
    const char* whose = read == LoadRead::Data ? " one load may"
        : groupShare                           ? " a group's resources may"
                                               : " one load's pictures may";
    if (spent.bytes >= share.bytes)
        return std::string(read == LoadRead::Data ? "the load has read " : "the load's pictures have read ")
            + platform::DescribeBytes(spent.bytes) + " of files, the " + platform::DescribeBytes(share.bytes) + whose;
    if (read == LoadRead::Picture) {
        if (spent.decodeWork >= share.decodeWork)
            return "the load's decoding has passed over " + Millions(spent.decodeWork) + " pixels, the "
                + Millions(share.decodeWork) + (groupShare ? whose : " one load may");
        if (spent.pixels >= share.pixels)
            return "the load has decoded " + Millions(spent.pixels) + " pixels, the " + Millions(share.pixels)
                + (groupShare ? whose : " one load may");
        return {};
    }
    if (spent.xmlItems >= share.xmlItems)
        return "the load has read " + std::to_string(spent.xmlItems) + " XML items, the "
            + std::to_string(share.xmlItems) + whose;
    if (spent.xmlMemory >= share.xmlMemory)
        return "the load's XML items hold " + platform::DescribeBytes(spent.xmlMemory) + ", the "
            + platform::DescribeBytes(share.xmlMemory) + whose;
    return {};
}

std::string LoadTotals::SpentText() const
{
    const LoadSpending spent = Spent();
    return platform::DescribeBytes(spent.bytes) + " of files, " + Millions(spent.decodeWork) + " pixels of decoding, "
        + Millions(spent.pixels) + " pixels of pictures, " + std::to_string(spent.xmlItems) + " XML items holding "
        + platform::DescribeBytes(spent.xmlMemory);
}

bool LoadTotals::Admit(const std::string& name, const char* without, LoadRead read)
{
    const std::string reason = PassedReason(read);
    if (reason.empty())
        return true;
    platform::TellRefused(name, reason + "; " + without);
    return false;
}

CXmlTreeNode* LoadXmlTreeWithin(
    LoadTotals& totals, const std::string& path, XmlTreeReading& reading, const char* without)
{
    reading = {};
    if (!totals.Admit(path, without, LoadRead::Data))
        return nullptr;
    std::unique_ptr<CXmlTreeNode> tree(LoadXmlTree(path, &reading));
    totals.CountXmlTree(reading, tree.get());
    // The file whose reading passed the share is the one given up, with the
    // share's reason; `reading` gives no refusal of its own.
    const std::string reason = totals.PassedReason(LoadRead::Data);
    if (!reason.empty()) {
        platform::TellRefused(path, reason + "; " + without);
        return nullptr;
    }
    return tree.release();
}

LoadTotalStop::LoadTotalStop(const LoadTotals& totals)
    : totals(totals)
    , limits([this](uint64_t, uint64_t) { return !Past(); }, [this] { return Past(); })
{
}

bool LoadTotalStop::Past()
{
    // The files whose decode has ended on this thread: the decode under way is
    // the one after them.
    const uint64_t ended = ImageLib::ThreadReadTotals().files;
    const std::string reason = totals.PassedReason(LoadRead::Picture);
    if (reason.empty()) {
        decodeAsked = ended;
        return false;
    }
    // The decode that was under way while the share was not yet passed is the
    // one that passed it; any other began once it was.
    if (crossing == kNone && decodeAsked == ended)
        crossing = ended;
    // Noted before the stop's own cause, so that the picture is named for it.
    ImageLib::NoteDecodeFailure(
        ended == crossing ? ImageLib::DecodeFault::PastLoadTotal : ImageLib::DecodeFault::LoadTotalSpent, reason);
    return true;
}
