// The application's side of the demo stream: the registry, file and loading
// hooks write their answers while recording and take them back while playing,
// and the recording is written to its file at the end. The hooks are matched by
// order, so recording and playback must reach them in the same order.
#include "framework/core/VelaAppBase.h"

#include "framework/core/DemoFile.h"
#include "framework/platform/DebugOutput.h"

#include <algorithm>
#include <cstring>

void VelaAppBase::RecordRegistryWrite(bool result)
{
    demoStream.WriteRegistryWrite(updateCount, result);
}

bool VelaAppBase::PlayRegistryWrite()
{
    demoStream.PeekCommand(updateCount);
    bool result = false;
    demoStream.TakeFlag(result);
    demoStream.ConsumeCommand();
    return result;
}

void VelaAppBase::RecordRegistryRead(bool result, uint32_t type, const uint8_t* data, uint32_t size)
{
    std::vector<uint8_t> bytes;
    if (result && data && size)
        bytes.assign(data, data + size);
    demoStream.WriteRegistryRead(updateCount, result, type, bytes);
}

bool VelaAppBase::PlayRegistryRead(uint32_t& type, uint8_t* data, uint32_t& size)
{
    demoStream.PeekCommand(updateCount);
    bool success = false;
    uint32_t recordedType = 0;
    std::vector<uint8_t> bytes;
    demoStream.TakeRegistryRead(success, recordedType, bytes);
    demoStream.ConsumeCommand();
    if (!success)
        return false;
    // Only what fits in the caller's buffer is kept, and the size says so: a
    // caller never reads past what it was given.
    uint32_t kept = std::min<uint32_t>(size, static_cast<uint32_t>(bytes.size()));
    if (kept && data)
        std::memcpy(data, bytes.data(), kept);
    type = recordedType;
    size = kept;
    return true;
}

void VelaAppBase::RecordFileExists(bool result)
{
    demoStream.WriteFileExists(updateCount, result);
}

bool VelaAppBase::PlayFileExists()
{
    demoStream.PeekCommand(updateCount);
    bool result = false;
    demoStream.TakeFlag(result);
    demoStream.ConsumeCommand();
    return result;
}

void VelaAppBase::RecordLoadingDone()
{
    demoStream.WriteCommand(updateCount, DemoCommand::LoadingDone);
}

void VelaAppBase::WriteDemoFile()
{
    if (!recording)
        return;
    if (!::WriteDemoFile(demoFileName, randomSeed, productVersion, demoMarkers, updateCount, demoStream.Bits()))
        platform::DebugOutput("Could not write the demo file " + demoFileName + "\r\n");
}

int VelaAppBase::ListNumberedDemos(const std::string& prefix, int keepCount, bool deleteOldest)
{
    // Counted in the working folder, as the command line reads it.
    return ::ListNumberedDemos(std::string(), prefix, keepCount, deleteOldest);
}
