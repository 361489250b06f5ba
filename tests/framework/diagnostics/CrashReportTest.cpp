// The crash report: its sections from a program that crashes on purpose, the
// exception names, map-file symbols, and the upload form byte for byte.
#include "LoopbackServer.h"
#include "framework/core/Common.h"
#include "framework/diagnostics/CrashReportWindows.h"
#include "framework/diagnostics/CrashReporter.h"
#include "framework/diagnostics/HTTPTransfer.h"
#include "framework/diagnostics/MapFileSymbols.h"
#include "framework/platform/Files.h"
#include "framework/platform/Platform.h"
#include "framework/platform/TextEncoding.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class RecordingApp : public CrashApplication {
public:
    void PrepareForCrash() override { prepared = true; }
    std::string GetCrashSummary() override { return "Product: Reefcast test\r\n"; }
    void CopyTextToClipboard(const std::string& text) override { clipboard = text; }
    bool FinishDemoForCrash(std::string& demoFile) override
    {
        demoFile = "crash_demo.dmo";
        std::ofstream("crash_demo.dmo") << "demo";
        return true;
    }
    bool prepared = false;
    std::string clipboard;
};

// Kept out of line, so that it has a frame of its own in the report.
// A forked child's start: in the test's folder, on the headless platform whose
// crash window answers "Close Now", the reporter installed for a recording app.
void StartCrashingChild(const TempFolder& folder)
{
    if (::chdir(folder.Path().c_str()) != 0)
        std::_Exit(3);
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error))
        std::_Exit(4);
    platform::GetHeadlessPlatform()->HeadlessMessageBoxes().ScriptCrashWindow(0); // "Close Now"
    static RecordingApp app;
    gCrashApplication = &app;
    CrashReporter::Install();
}

[[gnu::noinline]] void CrashOnPurposeInsideTheTest()
{
    platform::RaiseAccessFault();
}

TEST(CrashReporterDeathTest, CrashWritesTheReportAndShowsTheWindow)
{
    // Forked, so that the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    const std::string report = folder / "crash.txt";
    EXPECT_EXIT(
        {
            StartCrashingChild(folder);
            CrashOnPurposeInsideTheTest();
        },
        // The fault goes on to the handler before ours (the default, or a sanitizer's).
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; },
        "Fatal Error!: An unexpected error has occured!");
    const std::string text = ReadFile(report);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("Exception: Access Violation (code 0xc0000005) at address ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nModule: test_framework_diagnostics\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nLogical Address: 0"), std::string::npos);
    EXPECT_NE(text.find("CrashOnPurposeInsideTheTest"), std::string::npos) << text;
    EXPECT_NE(text.find("RIP:"), std::string::npos);
    EXPECT_NE(text.find("System: Linux"), std::string::npos);
    EXPECT_NE(text.find("\r\nProduct: Reefcast test\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(folder / "crash_demo.dmo"), "demo");
}

TEST(CrashReporterDeathTest, AMapFileOfGigabytesLeavesTheReportAndTheWindow)
{
    // The report is written before any other file is read; the map file is read
    // after it, within its row's bound: a map file of 3 GB (sparse: no disk, all
    // of its length in memory once read) is refused by its length and named,
    // and the report keeps its addresses unsymbolised.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    const std::string map = folder / "reefcast.map";
    {
        const int fd = ::open(map.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t { 3 } << 30), 0);
        ::close(fd);
    }
    EXPECT_EXIT(
        {
            StartCrashingChild(folder);
            CrashOnPurposeInsideTheTest();
        },
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; },
        "reefcast: \\./reefcast\\.map: the map file is larger than 16 MB and is not read; the crash report goes "
        "unsymbolised(.|\n)*Fatal Error!: An unexpected error has occured!");
    const std::string text = ReadFile(folder / "crash.txt");
    EXPECT_EQ(text.rfind("Exception: Access Violation (code 0xc0000005) at address ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nProduct: Reefcast test\r\n"), std::string::npos) << text;
}

// What happened in a folder, in the order it happened, as the kernel tells a
// watch on it: each event's kind and the name of the file it concerns (empty for
// the folder itself).
struct FolderEventForCrashOrder {
    uint32_t mask = 0;
    std::string name;
};

std::vector<FolderEventForCrashOrder> TakeFolderEventsForCrashOrder(int watch)
{
    std::vector<FolderEventForCrashOrder> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        if (length <= 0)
            return events;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            events.push_back({ event->mask, event->len ? std::string(event->name) : std::string() });
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

TEST(CrashReporterDeathTest, TheReportIsOnDiskBeforeAnyOtherFileIsOpened)
{
    // The kernel's watch on the folder keeps the order in which the crashing
    // child opened, read and renamed its files: the report lands under its name
    // before the map file beside it (a plain one, read whole) is even opened.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    std::ofstream(folder / "reefcast.map") << " Reefcast\n\n  Address         Publics by Value\n\n"
                                           << " 0001:00000010       CrashOnPurpose 00401010 f   test.obj\n";
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0) << "no watch on the folder: " << std::strerror(errno);
    ASSERT_GE(::inotify_add_watch(watch, folder.Path().c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    EXPECT_EXIT(
        {
            StartCrashingChild(folder);
            // Everything before this mark was the child's start, not the crash.
            const int mark = ::open("crash-begins", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (mark < 0)
                std::_Exit(5);
            ::close(mark);
            CrashOnPurposeInsideTheTest();
        },
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; },
        "Fatal Error!: An unexpected error has occured!");
    const std::vector<FolderEventForCrashOrder> events = TakeFolderEventsForCrashOrder(watch);
    ::close(watch);
    ASSERT_FALSE(events.empty());
    const bool overflowed = std::any_of(
        events.begin(), events.end(), [](const FolderEventForCrashOrder& event) { return event.mask & IN_Q_OVERFLOW; });
    ASSERT_FALSE(overflowed) << "the watch lost events";

    size_t at = 0;
    while (at < events.size() && !(events[at].name == "crash-begins" && (events[at].mask & IN_CLOSE_WRITE)))
        ++at;
    ASSERT_LT(at, events.size()) << "the crash never began";
    // Until the report is renamed into place, only the report's own files (its
    // temporaries, and an earlier report it replaces) are opened.
    const auto ownFile
        = [](const std::string& name) { return name == "crash.txt" || name.rfind(".crash.txt.", 0) == 0; };
    for (++at; at < events.size() && !(events[at].name == "crash.txt" && (events[at].mask & IN_MOVED_TO)); ++at) {
        const FolderEventForCrashOrder& event = events[at];
        EXPECT_TRUE(event.name.empty() || ownFile(event.name) || !(event.mask & (IN_OPEN | IN_ACCESS)))
            << event.name << " was opened or read before the report was on disk";
    }
    ASSERT_LT(at, events.size()) << "the report never landed as crash.txt";
    // The map file was read after, so the order was seen.
    const bool mapRead = std::any_of(events.begin() + static_cast<std::ptrdiff_t>(at), events.end(),
        [](const FolderEventForCrashOrder& event) { return event.name == "reefcast.map" && (event.mask & IN_ACCESS); });
    EXPECT_TRUE(mapRead) << "the map file was never read";
    EXPECT_EQ(ReadFile(folder / "crash.txt").rfind("Exception: Access Violation (code 0xc0000005) at address ", 0), 0u);
}

// Its summary faults again: the second fault must not start a second report.
class FaultingSummaryApp : public RecordingApp {
public:
    std::string GetCrashSummary() override { platform::RaiseAccessFault(); }
};

TEST(CrashReporterDeathTest, AFaultDuringTheReportEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    EXPECT_EXIT(
        {
            if (::chdir(folder.Path().c_str()) != 0)
                std::_Exit(3);
            static FaultingSummaryApp app;
            gCrashApplication = &app;
            CrashReporter::Install();
            CrashOnPurposeInsideTheTest();
        },
        testing::ExitedWithCode(128 + SIGSEGV), "");
    EXPECT_FALSE(std::ifstream(folder / "crash.txt").good());
}

volatile int recursionLimit = -1;

[[gnu::noinline]] int RecurseWithoutEnd(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == recursionLimit)
        return 0;
    return RecurseWithoutEnd(depth + 1) + frame[0];
}

TEST(CrashReporterDeathTest, StackOverflowIsReportedFromTheAlternateStack)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    EXPECT_EXIT(
        {
            if (::chdir(folder.Path().c_str()) != 0)
                std::_Exit(3);
            CrashReporter::Install();
            std::_Exit(RecurseWithoutEnd(0));
        },
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "");
    const std::string text = ReadFile(folder / "crash.txt");
    EXPECT_EQ(text.rfind("Exception: Stack Overflow (code 0xc00000fd)", 0), 0u) << text;
    EXPECT_NE(text.find("RecurseWithoutEnd"), std::string::npos);
}

TEST(CrashReporter, NamesExceptionCodesFromTheTable)
{
    EXPECT_STREQ(ExceptionName(0xC0000005), "Access Violation");
    EXPECT_STREQ(ExceptionName(0xC00000FD), "Stack Overflow");
    EXPECT_STREQ(ExceptionName(0xC000013A), "Ctrl+C Exit");
    EXPECT_STREQ(ExceptionName(0x00000000), "Wait 0");
    EXPECT_EQ(ExceptionName(CrashCodes::kAbort), nullptr);

    platform::FaultInfo fault;
    fault.signalNumber = SIGFPE;
    fault.signalCode = FPE_INTDIV;
    EXPECT_STREQ(ExceptionName(ExceptionCodeForFault(fault)), "Integer Divide by Zero");
    fault.signalNumber = SIGSEGV;
    fault.stackOverflow = true;
    EXPECT_STREQ(ExceptionName(ExceptionCodeForFault(fault)), "Stack Overflow");
    fault.signalNumber = SIGABRT;
    const CrashReportText report = ComposeCrashReport(fault, nullptr);
    EXPECT_EQ(
        report.text.rfind("Unknown exception: (code 0x40000015) at address 0000000000000000 in thread 0\r\n", 0), 0u)
        << report.text;
    EXPECT_NE(report.text.find("Module: \r\nLogical Address: 0000:00000000\r\n\r\n"), std::string::npos);
    EXPECT_EQ(report.title, "Exception at 0000:00000000");
}

TEST(MapFileSymbols, ReplacesGroupsWithSymbolsAndLines)
{
    std::string lineEntries = "    12 0001:00000200    13 0001:00000230    14 0001:00000240    15 0002:00000000";
    ASSERT_EQ(lineEntries.size(), 80u);
    const std::string map = " 0001:00000100       _ZN4Game6UpdateEv          00401100 f   game.obj\r\n"
                            " 0001:00000200       _ZN4Game4DrawEv            00401200 f   game.obj\r\n"
                            "Line numbers for game.obj(source/game.cpp) segment .text\r\n"
        + lineEntries + "\r\n" + "Line numbers without a file\r\n"
        + "    99 0001:00000234    99 0001:00000234    99 0001:00000234    99 0001:00000234\r\n";
    MapFileSymbols symbols;
    symbols.Parse(map);
    EXPECT_EQ(symbols.SymbolCount(), 2u);
    EXPECT_EQ(symbols.LineCount(), 4u);
    EXPECT_EQ(
        symbols.Symbolise("at 0001:00000234 here"), "at Game::Draw()+0x34\r\n    source/game.cpp line 13 +0x4 here");
    EXPECT_EQ(symbols.Symbolise("0001:00000100"), "Game::Update()");
    // A group in a section the map does not list stays as it is.
    EXPECT_EQ(symbols.Symbolise("0003:00000010"), "0003:00000010");
    MapFileSymbols empty;
    EXPECT_EQ(empty.Symbolise("0001:00000234"), "0001:00000234");
}

TEST(CrashReportForm, BuildsTheMultipartRequestByteForByte)
{
    CrashFormFields fields;
    fields.extraFields = { { "email", "a@b" } };
    fields.productName = "Reefcast";
    fields.productVersion = "1.0";
    fields.userText = "it fell";
    fields.errorTitle = "Exception at 0001:00000010";
    fields.errorText = "report";
    fields.attachDemo = true;
    fields.demoBytes = std::string("D\0M", 3);
    const std::string b = "---------------------------7d3e1f30eec";
    const std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\na@b\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nReefcast\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n1.0\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"usertext\"\r\n\r\nit fell\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n\r\nException at 0001:00000010\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"errortext\"\r\n\r\nreport\r\n" + "--" + b
        + "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"zuduvo.dmo\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n" + std::string("D\0M", 3) + "\r\n" + "--" + b + "--\r\n";
    EXPECT_EQ(BuildCrashFormBody(fields), body);
    const std::string request = "POST /vevuvu_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + b
        + "\r\nUser-Agent: Mozilla/4.0 (compatible; zuduvo)\r\nHost: reports.test:8080\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    EXPECT_EQ(BuildCrashReportRequest(fields, "reports.test:8080"), request);

    fields.attachDemo = false;
    EXPECT_EQ(BuildCrashFormBody(fields).find("demofile"), std::string::npos);
}

TEST(CrashReportForm, ProgressTextCyclesThroughTenSteps)
{
    EXPECT_EQ(CrashProgressText(0), "Please Wait");
    EXPECT_EQ(CrashProgressText(3), "Please Wait . . .");
    EXPECT_EQ(CrashProgressText(9), "Please Wait . . . . . . . . .");
    EXPECT_EQ(CrashProgressText(10), "Please Wait");
}

TEST(CrashReportWindows, WithoutAServerOnlyCloseIsOffered)
{
    std::string error;
    ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Headless, error));
    auto& boxes = platform::GetHeadlessPlatform()->HeadlessMessageBoxes();
    boxes.SetEcho(false);
    boxes.Clear();
    RecordingApp app;
    CrashReportState state;
    state.text = "the report";
    boxes.ScriptCrashWindow(0);
    ShowFatalErrorWindow(state, &app);
    ASSERT_EQ(boxes.ShownCrashWindows().size(), 1u);
    const auto& shown = boxes.ShownCrashWindows()[0];
    EXPECT_EQ(shown.spec.caption, u"Fatal Error!");
    EXPECT_EQ(shown.spec.headline, u"An unexpected error has occured!");
    EXPECT_EQ(shown.spec.text, u"the report");
    EXPECT_FALSE(shown.spec.editable);
    EXPECT_EQ(shown.spec.buttons[0], u"Close Now");
    EXPECT_EQ(shown.spec.buttons[1], u"");
    ASSERT_EQ(shown.layout.buttons.size(), 1u);
    EXPECT_EQ(shown.layout.buttons[0].width, 384);
    EXPECT_TRUE(boxes.ShownBoxes().empty());
    EXPECT_TRUE(boxes.ShownProgressWindows().empty());
    platform::StopPlatform();
}

TEST(CrashReportWindows, AReportOfAnySizeLeavesTheWindowOnTheScreen)
{
    std::string error;
    ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Headless, error));
    platform::GetHeadlessPlatform()->HeadlessWindows().SetDesktopSize(1024, 768);
    auto& boxes = platform::GetHeadlessPlatform()->HeadlessMessageBoxes();
    boxes.SetEcho(false);
    boxes.Clear();
    SetCrashReportServer("127.0.0.1:9");
    CrashReportState state;
    // A report with a demangled name of 900 KB and many lines.
    state.text = "Exception: Access Violation\r\n" + std::string(900 * 1024, 'T');
    for (int i = 0; i < 3000; ++i)
        state.text += "\r\nframe " + std::to_string(i);
    ShowFatalErrorWindow(state, nullptr);
    SetCrashReportServer("");
    ASSERT_EQ(boxes.ShownCrashWindows().size(), 1u);
    const auto& shown = boxes.ShownCrashWindows()[0];
    const platform::DialogRect screen { 0, 0, 1024, 768 };
    const platform::DialogRect& client = shown.layout.window;
    EXPECT_TRUE((platform::DialogRect { client.x - platform::kDialogFrameWidth / 2,
                     client.y - platform::kDialogFrameHeight + platform::kDialogFrameWidth / 2,
                     client.width + platform::kDialogFrameWidth, client.height + platform::kDialogFrameHeight })
                    .Inside(screen));
    ASSERT_EQ(shown.layout.buttons.size(), 2u);
    for (const platform::DialogRect& button : shown.layout.buttons)
        EXPECT_TRUE(button.Inside(platform::DialogRect { 0, 0, client.width, client.height }));
    // Without the application nothing can be sent: "Send Report" is there but disabled.
    EXPECT_EQ(shown.spec.buttons[0], u"Send Report");
    EXPECT_FALSE(shown.spec.enabled[0]);
    EXPECT_TRUE(shown.spec.enabled[1]);
    platform::StopPlatform();
}

TEST(CrashReportFile, IsWrittenInTheCurrentFolderOrElseInTheApplicationDataFolder)
{
    TempFolder game;
    game.Write("crash.txt", "an earlier report");
    const std::string faults = RunWithReadOnlyFolder(game.Path(), [&]() -> std::string {
        if (::chdir(game.Path().c_str()) != 0)
            return "no chdir";
        // The child may have given up root: its application-data folder is its own.
        char home[] = "/tmp/reefcast-appdata-XXXXXX";
        if (!::mkdtemp(home))
            return "no folder for the application data";
        const std::string appData = std::string(home) + "/Company/Product/";
        SetAppDataFolder(appData);
        std::string fault;
        const std::string written = WriteCrashReportFile("the report");
        if (written != appData + "crash.txt")
            fault = "written to \"" + written + "\"";
        else if (ReadFile(written) != "the report\r\n")
            fault = "the application-data copy holds \"" + ReadFile(written) + "\"";
        // Without an application-data folder there is nowhere else to go.
        SetAppDataFolder("");
        if (fault.empty() && !WriteCrashReportFile("again").empty())
            fault = "a report written without a folder";
        std::filesystem::remove_all(home);
        return fault;
    });
    EXPECT_EQ(faults, "");
    EXPECT_EQ(ReadFile(game / "crash.txt"), "an earlier report");

    // A folder that can be written takes the report, replacing the earlier one.
    const std::string before = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(game.Path()));
    const std::string written = WriteCrashReportFile("the report");
    platform::SetCurrentFolder(before);
    EXPECT_EQ(written, "crash.txt");
    EXPECT_EQ(ReadFile(game / "crash.txt"), "the report\r\n");
}

// A "crash.txt" planted in the game's folder as a link to another file (the
// game's folder may be one that others can write in) leads the report nowhere
// else: the link itself is replaced by the report, and the file it named, and
// that file's folder, stay as they were. The same holds in the application-data
// folder, and for the screen-saver log.
TEST(CrashReportFile, APlantedLinkIsReplacedAndWhatItNamesIsLeftAlone)
{
    namespace fs = std::filesystem;
    TempFolder game, elsewhere;
    const std::string victim = elsewhere.Write("precious.txt", "the player's own words");
    elsewhere.Write(".precious.txt.Ab12Cd", "a file that looks like a temporary");
    const std::string before = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(game.Path()));
    for (const std::string& link : { std::string("crash.txt"), std::string("ScrError.txt") }) {
        SCOPED_TRACE(link);
        fs::create_symlink(victim, game / link);
        if (link == "crash.txt") {
            EXPECT_EQ(WriteCrashReportFile("the report"), "crash.txt");
            EXPECT_EQ(ReadFile(game / link), "the report\r\n");
        } else {
            std::FILE* file = platform::OpenFile(link, "w", platform::FileLinks::kReplace);
            ASSERT_NE(file, nullptr);
            std::fputs("a log line\n", file);
            std::fclose(file);
            EXPECT_EQ(ReadFile(game / link), "a log line\n");
            // Appending to a link does not follow it either.
            fs::remove(game / link);
            fs::create_symlink(victim, game / link);
            file = platform::OpenFile(link, "a", platform::FileLinks::kReplace);
            ASSERT_NE(file, nullptr);
            std::fclose(file);
        }
        EXPECT_FALSE(fs::is_symlink(game / link));
        EXPECT_EQ(ReadFile(victim), "the player's own words");
    }
    EXPECT_TRUE(fs::exists(elsewhere / ".precious.txt.Ab12Cd"));

    // The fallback folder: the game's folder gives way to a folder of that name.
    fs::remove(game / "crash.txt");
    fs::create_directory(game / "crash.txt");
    game.Write("crash.txt/inside", "x");
    const std::string savedAppData = GetAppDataFolder();
    SetAppDataFolder(game / "appdata/");
    fs::create_directories(game / "appdata");
    fs::create_symlink(victim, game / "appdata/crash.txt");
    EXPECT_EQ(WriteCrashReportFile("again"), game / "appdata/crash.txt");
    SetAppDataFolder(savedAppData);
    platform::SetCurrentFolder(before);
    EXPECT_FALSE(fs::is_symlink(game / "appdata/crash.txt"));
    EXPECT_EQ(ReadFile(game / "appdata/crash.txt"), "again\r\n");
    EXPECT_EQ(ReadFile(victim), "the player's own words");
}

class CrashSubmissionTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Headless, error));
        boxes().SetEcho(false);
        boxes().Clear();
        state.title = "Exception at 0002:00000010";
        state.text = "the report";
    }
    void TearDown() override
    {
        SetCrashReportServer("");
        GetHTTPTransfer().Reset();
        platform::StopPlatform();
    }
    static platform::HeadlessDialogs& boxes() { return platform::GetHeadlessPlatform()->HeadlessMessageBoxes(); }

    RecordingApp app;
    CrashReportState state;
};

class ProductApp : public RecordingApp {
public:
    std::string GetCrashProductName() override { return "Reefcast"; }
    std::string GetCrashProductVersion() override { return "1.2"; }
};

TEST_F(CrashSubmissionTest, SendsTheReportWithThePlayersWordsAndRetriesAfterAFailure)
{
    LoopbackServer server({ "HTTP/1.1 500 Broken\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" });
    SetCrashReportServer(server.Url());
    ProductApp product;
    boxes().ScriptCrashWindow(0); // "Send Report"
    boxes().ScriptCrashWindow(0, u"it fell over\nat once"); // "Continue"
    boxes().ScriptAnswer(platform::IDRETRY); // after the failed first attempt
    ShowFatalErrorWindow(state, &product);

    const auto& windows = boxes().ShownCrashWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].spec.buttons[0], u"Send Report");
    EXPECT_EQ(windows[0].spec.buttons[1], u"Close Now");
    EXPECT_TRUE(windows[0].spec.enabled[0]);
    EXPECT_EQ(windows[1].spec.caption, u"Error Details");
    EXPECT_EQ(
        windows[1].spec.headline, u"Please help out by providing as much information as you can about this crash.");
    EXPECT_TRUE(windows[1].spec.editable);
    EXPECT_EQ(windows[1].spec.maxLength, 8192u);
    EXPECT_EQ(windows[1].spec.buttons[0], u"Continue");
    EXPECT_EQ(windows[1].spec.buttons[1], u"Abort");
    // One progress window per attempt, each ending by itself.
    ASSERT_EQ(boxes().ShownProgressWindows().size(), 2u);
    for (const auto& progress : boxes().ShownProgressWindows()) {
        EXPECT_EQ(progress.caption, u"Submitting Report");
        EXPECT_FALSE(progress.abortPressed);
        EXPECT_EQ(progress.lines.front(), u"Please Wait");
    }
    ASSERT_EQ(boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(boxes().ShownBoxes()[0].caption, u"Connection Failed");
    EXPECT_EQ(boxes().ShownBoxes()[0].text, u"Failed to connect to server.");
    EXPECT_EQ(boxes().ShownBoxes()[0].type & 0x0F, platform::MB_RETRYCANCEL);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]);
    CrashFormFields fields;
    fields.productName = "Reefcast";
    fields.productVersion = "1.2";
    fields.userText = "it fell over\r\nat once";
    fields.errorTitle = state.title;
    fields.errorText = state.text;
    EXPECT_EQ(requests[1], BuildCrashReportRequest(fields, server.Url()));
}

TEST_F(CrashSubmissionTest, ClosingOrAbortingTheDetailsWindowSendsNothing)
{
    LoopbackServer server({});
    SetCrashReportServer(server.Url());
    for (int answer : { 1, -1 }) { // "Abort", the close box
        boxes().Clear();
        boxes().ScriptCrashWindow(0);
        boxes().ScriptCrashWindow(answer, u"words");
        ShowFatalErrorWindow(state, &app);
        EXPECT_EQ(boxes().ShownCrashWindows().size(), 2u);
        EXPECT_TRUE(boxes().ShownProgressWindows().empty());
    }
    // "Close Now" ends it at once.
    boxes().Clear();
    boxes().ScriptCrashWindow(1);
    ShowFatalErrorWindow(state, &app);
    EXPECT_EQ(boxes().ShownCrashWindows().size(), 1u);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CrashSubmissionTest, AbortEndsAnUnansweredUploadAtOnce)
{
    // The server takes the connection and never answers.
    LoopbackServer server({});
    SetCrashReportServer(server.Url());
    boxes().ScriptCrashWindow(0);
    boxes().ScriptCrashWindow(0, u"words");
    // Two and a bit seconds of polls, then Abort.
    const int abortAt = 2 * kProgressPollsPerSecond + 5;
    boxes().ScriptProgressAbort(abortAt);
    ShowFatalErrorWindow(state, &app);

    ASSERT_EQ(boxes().ShownProgressWindows().size(), 1u);
    const auto& progress = boxes().ShownProgressWindows()[0];
    EXPECT_TRUE(progress.abortPressed);
    // The poll that heard of Abort was the window's last.
    EXPECT_EQ(progress.polls, abortAt + 1);
    EXPECT_EQ(progress.lines, (std::vector<std::u16string> { u"Please Wait", u"Please Wait .", u"Please Wait . ." }));
    EXPECT_TRUE(boxes().ShownBoxes().empty()); // an abort is no failure
    GetHTTPTransfer().WaitForResult();
    EXPECT_EQ(GetHTTPTransfer().GetResult(), HTTP_RESULT_ABORTED);
}

TEST_F(CrashSubmissionTest, CancelAfterAFailureGivesUp)
{
    LoopbackServer server({ "HTTP/1.1 404 Not Found\r\n\r\n" });
    SetCrashReportServer(server.Url());
    boxes().ScriptCrashWindow(0);
    boxes().ScriptCrashWindow(0);
    boxes().ScriptAnswer(platform::IDCANCEL);
    ShowFatalErrorWindow(state, &app);
    EXPECT_EQ(boxes().ShownProgressWindows().size(), 1u);
    ASSERT_EQ(boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
