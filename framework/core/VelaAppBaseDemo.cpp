// The application's side of the demo stream: the registry, file, loading and
// value hooks write their answers while recording and take them back while
// playing; recorded input is played back to the widget tree at its update; the
// keys and the two dialogs of a person watching a playback; and the recording is
// written to its file at the end. The hooks are matched by order, so recording
// and playback must reach them in the same order.
#include "framework/core/VelaAppBase.h"

#include "framework/core/DemoFile.h"
#include "framework/display/DDInterface.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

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

void VelaAppBase::DemoLoadingEndTakenUp()
{
    if (recording) {
        RecordLoadingDone();
        return;
    }
    if (!playing || closedByUser)
        return;
    // Recorded right after whatever this update did before it, so it waits at the
    // head of the stream now; anything else there means the playback has left
    // the recorded course, and the stream is left as it is.
    if (demoStream.PeekCommand(updateCount) && !demoStream.CommandIsShort()
        && demoStream.CommandNumber() == static_cast<int32_t>(DemoCommand::LoadingDone))
        demoStream.ConsumeCommand();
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
    // Numbered recordings are counted, deleted, written and played in one folder,
    // the application-data folder, so that each run adds to the same set.
    return ::ListNumberedDemos(GetAppDataFolder(), prefix, keepCount, deleteOldest);
}

void VelaAppBase::DemoSyncBuffer(Buffer& buffer)
{
    if (playing) {
        if (closedByUser)
            return;
        demoStream.PeekCommand(updateCount);
        demoStream.TakeBufferSync(buffer);
        demoStream.ConsumeCommand();
        return;
    }
    if (recording)
        demoStream.WriteBufferSync(updateCount, buffer);
}

void VelaAppBase::DemoSyncString(std::string& text)
{
    if ((!playing && !recording) || (playing && closedByUser))
        return;
    // The stream's text holds at most 65535 bytes: a longer text is cut to what a
    // playback can give back, so that both runs see the same text.
    if (text.size() > 0xFFFF)
        text.resize(0xFFFF);
    Buffer value;
    value.PutString(text);
    DemoSyncBuffer(value);
    value.Rewind();
    text = value.TakeString();
}

void VelaAppBase::DemoSyncBool(bool& flag)
{
    if ((!playing && !recording) || (playing && closedByUser))
        return;
    Buffer value;
    value.PutBool(flag);
    DemoSyncBuffer(value);
    value.Rewind();
    flag = value.TakeBool();
}

void VelaAppBase::DemoSyncInt(int32_t& value)
{
    if ((!playing && !recording) || (playing && closedByUser))
        return;
    Buffer bytes;
    bytes.PutInt32(static_cast<uint32_t>(value));
    DemoSyncBuffer(bytes);
    bytes.Rewind();
    value = static_cast<int32_t>(bytes.TakeInt32());
}

void VelaAppBase::RecordScreenMode()
{
    if (ddInterface)
        refreshRate = ddInterface->refreshRate;
    if (recording)
        demoStream.WriteDisplayMode(updateCount, windowedNow, refreshRate);
}

bool VelaAppBase::DemoCommandDueNow()
{
    return playing && demoStream.PeekCommand(updateCount);
}

void VelaAppBase::PlayDemoInput()
{
    if (!playing)
        return;
    while (!shutDown) {
        if (demoStream.IsExhausted() || !demoStream.PeekCommand(updateCount))
            return;
        if (!PlayDemoCommand())
            return;
    }
}

// Plays the waiting command, which is due. Its payload is read and the command
// consumed before the widget tree sees it: a widget may call a hook, which reads
// the next command.
bool VelaAppBase::PlayDemoCommand()
{
    // Recorded points are window points: they reach the widget tree through the
    // same mapping to the game area as live input.
    auto gamePoint = [this](int32_t& x, int32_t& y) {
        x = demoMouseX, y = demoMouseY;
        if (widgetManager)
            widgetManager->RemapMousePoint(x, y);
    };
    int32_t number = demoStream.CommandNumber();
    int32_t x = 0, y = 0;

    if (demoStream.CommandIsShort()) {
        if (number == static_cast<int32_t>(DemoShortCommand::SmallMouseMove)) {
            int32_t dx = 0, dy = 0;
            if (!demoStream.TakeSmallMouseMove(dx, dy))
                return true; // cut short: the stream has ended
            demoStream.ConsumeCommand();
            demoMouseX += dx;
            demoMouseY += dy;
            gamePoint(x, y);
            if (widgetManager)
                widgetManager->OnMouseMove(x, y);
        } else {
            bool down = false;
            int32_t button = 0;
            if (!demoStream.TakeMouseButton(down, button))
                return true;
            demoStream.ConsumeCommand();
            gamePoint(x, y);
            if (widgetManager) {
                if (down)
                    widgetManager->OnMouseDown(x, y, button);
                else
                    widgetManager->OnMouseUp(x, y, button);
            }
        }
        return true;
    }

    switch (static_cast<DemoCommand>(number)) {
    case DemoCommand::MouseMove: {
        if (!demoStream.TakeMouseMove(x, y))
            return true;
        demoStream.ConsumeCommand();
        demoMouseX = x;
        demoMouseY = y;
        gamePoint(x, y);
        if (widgetManager)
            widgetManager->OnMouseMove(x, y);
        return true;
    }
    case DemoCommand::Activate: {
        bool flag = false;
        if (!demoStream.TakeFlag(flag))
            return true;
        demoStream.ConsumeCommand();
        active = flag;
        UpdateFocusState();
        if (active && !windowed && widgetManager)
            widgetManager->InvalidateTree();
        if (browserLaunchPending && !active)
            OnBrowserLaunched(pendingBrowserAddress);
        return true;
    }
    case DemoCommand::Minimize: {
        bool flag = false;
        if (!demoStream.TakeMinimize(flag))
            return true;
        demoStream.ConsumeCommand();
        if (!shutDown && flag != minimized) {
            minimized = flag;
            if (minimized) {
                Mute(true);
            } else {
                Unmute(true);
                if (widgetManager)
                    widgetManager->InvalidateTree();
            }
            UpdateFocusState();
        }
        return true;
    }
    case DemoCommand::KeyDown:
    case DemoCommand::KeyUp: {
        uint8_t key = 0;
        if (!demoStream.TakeKey(key))
            return true;
        demoStream.ConsumeCommand();
        if (widgetManager) {
            if (number == static_cast<int32_t>(DemoCommand::KeyDown))
                widgetManager->OnKeyDown(key);
            else
                widgetManager->OnKeyUp(key);
        }
        return true;
    }
    case DemoCommand::Char: {
        char16_t character = 0;
        if (!demoStream.TakeChar(character))
            return true;
        demoStream.ConsumeCommand();
        if (widgetManager)
            widgetManager->OnChar(character);
        return true;
    }
    case DemoCommand::Close:
        demoStream.ConsumeCommand();
        RequestShutdown();
        return true;
    case DemoCommand::MouseEnter:
        demoStream.ConsumeCommand();
        mouseInWindow = true;
        RefreshCursor();
        return true;
    case DemoCommand::MouseLeave:
        demoStream.ConsumeCommand();
        if (widgetManager)
            widgetManager->OnMouseExit();
        mouseInWindow = false;
        RefreshCursor();
        return true;
    case DemoCommand::LoadingDone:
        demoStream.ConsumeCommand();
        demoLoadingDone = true;
        return true;
    case DemoCommand::MouseWheel: {
        int32_t notches = 0;
        if (!demoStream.TakeMouseWheel(notches))
            return true;
        demoStream.ConsumeCommand();
        if (widgetManager)
            widgetManager->OnMouseWheel(notches);
        return true;
    }
    case DemoCommand::DisplayMode: {
        bool recordedWindowed = false;
        int32_t recordedRate = 0;
        if (!demoStream.TakeDisplayMode(recordedWindowed, recordedRate))
            return true;
        demoStream.ConsumeCommand();
        windowed = recordedWindowed; // the display itself is not switched
        refreshRate = recordedRate;
        return true;
    }
    case DemoCommand::RegistryRead:
    case DemoCommand::RegistryWrite:
    case DemoCommand::FileExists:
    case DemoCommand::TransferResult:
    case DemoCommand::BufferSync:
        // The answer of a hook that has not asked yet (it runs later in this
        // update): it stays in the stream for the hook, payload and all.
        return false;
    default:
        // Idle, and the numbers that are never written: no payload.
        demoStream.ConsumeCommand();
        return true;
    }
}

void VelaAppBase::HandleDemoPlaybackKey(uint32_t character)
{
    if (character >= 'a' && character <= 'z')
        character -= 'a' - 'A';
    // Times count back from the end of the recording.
    static const int32_t kBackMs[6] = { 120000, 90000, 60000, 30000, 10000, 5000 }; // keys 4 to 9
    int32_t step = frameTimeMs > 0 ? frameTimeMs : 1;
    switch (character) {
    case '+':
        demoSpeed *= 1.5;
        break;
    case '-':
        demoSpeed /= 1.5;
        break;
    case '=':
        demoSpeed = 1.0;
        break;
    case '0':
        jumpTarget = demoEndUpdate;
        break;
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        jumpTarget = demoEndUpdate - kBackMs[character - '4'] / step;
        break;
    case 'J':
        ShowDemoJumpDialog();
        break;
    case 'L':
        ShowDemoMarkerList();
        break;
    case 'M':
        fastForward = true;
        break; // for the rest of the run
    case 'N':
        // One update, then a frame.
        jumpTarget = updateCount + 1;
        drawNowInFastForward = true;
        break;
    case 'P':
        paused = !paused;
        ResetFrameBacklog();
        break;
    case 'S':
        ToggleDemoSound();
        break;
    default:
        break;
    }
}

void VelaAppBase::ToggleDemoSound()
{
    double music = GetMusicVolume();
    if (music != 0) {
        savedMusicVolume = music;
        SetMusicVolume(0);
    } else {
        SetMusicVolume(savedMusicVolume);
    }
    double effects = GetSfxVolume();
    if (effects != 0) {
        savedSfxVolume = effects;
        SetSfxVolume(0);
    } else {
        SetSfxVolume(savedSfxVolume);
    }
}

void VelaAppBase::ShowDemoMarkerList()
{
    std::vector<std::u16string> lines;
    std::vector<int32_t> targets;
    int64_t step = frameTimeMs;
    for (const DemoMarker& marker : demoMarkers) {
        if (marker.updateCount <= updateCount)
            continue;
        int64_t t = (static_cast<int64_t>(demoEndUpdate) - marker.updateCount) * step;
        long long hours = t / 3600000, minutes = t / 60000 % 60, seconds = t / 1000 - 60 * (t / 60000);
        lines.push_back(NarrowToWide(marker.name + FormatText(" (%02lld:%02lld:%02lld)", hours, minutes, seconds)));
        targets.push_back(marker.updateCount);
    }
    if (!platform::IsPlatformStarted())
        return;
    int picked = platform::GetDialogs().ShowListDialog(mainWindow, u"Marker List", lines);
    if (picked >= 0 && static_cast<size_t>(picked) < targets.size()
        && targets[static_cast<size_t>(picked)] > updateCount)
        jumpTarget = targets[static_cast<size_t>(picked)];
}

namespace {

// The number at the start of a text, as the C library's atoi reads it (blanks,
// a sign, digits); held within a trillion so that folding cannot overflow.
int64_t LeadingNumber(std::string_view text)
{
    constexpr int64_t kLimit = 1000000000000LL;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), kLimit);
    return negative ? -value : value;
}

// "90", "1:30" and "0:1:30" are all 90 seconds: each piece between colons is
// folded in as seconds = seconds x 60 + piece.
int64_t JumpTimeSeconds(const std::string& text)
{
    constexpr int64_t kLimit = 1000000000000LL;
    int64_t seconds = 0;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        std::string_view piece
            = std::string_view(text).substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        seconds = std::clamp(seconds * 60 + LeadingNumber(piece), -kLimit, kLimit);
        if (colon == std::string::npos)
            return seconds;
        start = colon + 1;
    }
}

} // namespace

void VelaAppBase::ShowDemoJumpDialog()
{
    // The last time typed is kept in the settings store directly, outside the
    // recorded registry operations.
    std::string valueName;
    std::string keyPath = SettingsKeyPath("DemoJumpTime", valueName);
    bool haveKey = !registryKey.empty();
    std::u16string text;
    if (haveKey) {
        platform::SettingValue value;
        if (Settings().OpenKey(keyPath) && Settings().QueryValue(keyPath, valueName, value)
            && value.type == platform::kSettingString) {
            size_t length = std::min<size_t>(value.data.size(), 1000);
            std::string stored(value.data.begin(), value.data.begin() + static_cast<std::ptrdiff_t>(length));
            text = NarrowToWide(stored.substr(0, stored.find('\0')));
        }
    }
    if (!platform::IsPlatformStarted()
        || !platform::GetDialogs().ShowTextEntryDialog(mainWindow, u"Jump To Time", text))
        return;
    if (text.size() > 500)
        text.resize(500);
    std::string typed = WideToNarrow(text);
    // Stored back only into a key that exists already.
    if (haveKey && Settings().OpenKey(keyPath))
        Settings().SetValue(keyPath, valueName, platform::MakeStringSetting(typed));
    int64_t seconds = JumpTimeSeconds(typed);
    int64_t step = frameTimeMs > 0 ? frameTimeMs : 1;
    int64_t target = static_cast<int64_t>(demoEndUpdate) - (seconds + 1) * 1000 / step;
    jumpTarget = static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
}
