// The application's side of the demo stream: where the registry, file and
// loading hooks record their answers while recording and take them back while
// playing. The hooks are matched by order, so recording and playback must reach
// them in the same order. The stream's commands and the demo file join here with
// the demo stream; until then a recording writes nothing and a playback gets no
// recorded answers (a failed read or write, a missing file).
#include "framework/core/VelaAppBase.h"

void VelaAppBase::RecordRegistryWrite(bool) {}

bool VelaAppBase::PlayRegistryWrite()
{
    return false;
}

void VelaAppBase::RecordRegistryRead(bool, uint32_t, const uint8_t*, uint32_t) {}

bool VelaAppBase::PlayRegistryRead(uint32_t&, uint8_t*, uint32_t&)
{
    return false;
}

void VelaAppBase::RecordFileExists(bool) {}

bool VelaAppBase::PlayFileExists()
{
    return false;
}

void VelaAppBase::RecordLoadingDone() {}

void VelaAppBase::WriteDemoFile() {}

int VelaAppBase::ListNumberedDemos(const std::string&, int, bool)
{
    return 0;
}
