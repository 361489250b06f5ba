// The application's side of the crash catcher and the report upload: finishing
// the demo being recorded, the attachment's bytes, and the HTTP results that pass
// through the demo stream.
#include "framework/core/Buffer.h"
#include "framework/core/VelaAppBase.h"

bool VelaAppBase::FinishDemoForCrash(std::string& demoFile)
{
    bool attach = false;
    if (recording) {
        demoStream.WriteCommand(updateCount, DemoCommand::Idle);
        WriteDemoFile();
        demoFile = demoFileName;
        attach = true;
    }
    const std::string crashDemo = GetCrashDemoFileName();
    if (!crashDemo.empty()) {
        demoFile = crashDemo;
        attach = true;
    }
    recording = false;
    playing = false;
    return attach;
}

std::string VelaAppBase::LoadCrashDemoAttachment()
{
    Buffer buffer;
    if (!LoadDemoAttachment(buffer))
        return std::string();
    const uint8_t* data = buffer.DataPointer();
    return data ? std::string(reinterpret_cast<const char*>(data), size_t(buffer.ByteLength())) : std::string();
}

void VelaAppBase::RecordTransferResult(uint32_t transferId, int result, const std::string& content)
{
    if (recording)
        demoStream.WriteTransferResult(updateCount, int32_t(transferId), uint8_t(result), content);
}

bool VelaAppBase::TakeTransferResult(uint32_t transferId, int& result, std::string& content)
{
    if (!playing || !demoStream.PeekCommand(updateCount) || demoStream.CommandIsShort()
        || demoStream.CommandNumber() != int32_t(DemoCommand::TransferResult))
        return false;
    const int32_t saved = demoStream.Bits().ReadPosition();
    int32_t recordedId = 0;
    uint8_t recordedResult = 0;
    std::string recordedContent;
    if (!demoStream.TakeTransferResult(recordedId, recordedResult, recordedContent)
        || uint32_t(recordedId) != transferId) {
        // Another transfer's result: it stays in the stream for that one.
        demoStream.Bits().SetReadPosition(saved);
        return false;
    }
    demoStream.ConsumeCommand();
    result = recordedResult;
    content = recordedContent;
    return true;
}
