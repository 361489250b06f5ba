// The frame profiler's and the leak report's texts, and live constants rescanned
// from a source file that changes.
#include "framework/diagnostics/FrameProfiler.h"
#include "framework/diagnostics/LeakTracker.h"
#include "framework/diagnostics/ModValRegistry.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/TextEncoding.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

// Last: it defines the short live-constant names.
#include "framework/diagnostics/ModVal.h"

namespace {

// The clock the profiler tests move by hand. FakeTicks returns it as it stands, so the total time
// is the difference between its value at Start and at Stop, and nothing waits on real time. It
// keeps its last value from test to test, so it is set before Start.
uint64_t fakeTicks = 0;
uint64_t FakeTicks()
{
    return fakeTicks;
}

class FrameProfilerTest : public testing::Test {
protected:
    // 1000 ticks a second: one tick is one millisecond.
    void SetUp() override { FrameProfiler::SetTickSource(FakeTicks, 1000); }
    // The tick source is set on FrameProfiler itself and outlives the fixture object; without this
    // call a later test would still read fakeTicks.
    void TearDown() override { FrameProfiler::SetTickSource(nullptr, 0); }
};

TEST_F(FrameProfilerTest, RunWithoutSamplesReportsTheTotalAlone)
{
    fakeTicks = 100;
    FrameProfiler::Start();
    fakeTicks = 350;
    FrameProfiler::Stop();
    // 350 - 100 = 250 ticks, which at 1000 ticks a second is 250.00 ms. No section line follows
    // the total.
    EXPECT_EQ(FrameProfiler::BuildReport(), "Total Time: 250.00\n");
}

TEST_F(FrameProfilerTest, FoldsNestedAndCaseBlindSections)
{
    fakeTicks = 0;
    FrameProfiler::Start();
    FrameProfiler::AddSampleAt("Draw", true, 0);
    FrameProfiler::AddSampleAt("draw", true, 10); // nested: counted, not timed
    // Closes the nested start made at 10, so no time is added yet; the outer section runs on until
    // the end at 40.
    FrameProfiler::AddSampleAt("DRAW", false, 20);
    FrameProfiler::AddSampleAt("Draw", false, 40);
    FrameProfiler::AddSampleAt("Draw", true, 60);
    FrameProfiler::AddSampleAt("Draw", false, 70);
    FrameProfiler::AddSampleAt("Update", false, 80); // an end without a section
    fakeTicks = 100;
    FrameProfiler::Stop();
    // The outer section ran from 0 to 40 and the later one from 60 to 70, so the time is 40 + 10 =
    // 50, half of the 100 in total. The nested start counts as a call, giving 3 calls and an
    // average of 50 / 3 = 16.67. The name is spelled as in the first sample, and the unmatched
    // Update end leaves no line.
    EXPECT_EQ(FrameProfiler::BuildReport(),
        "Total Time: 100.00\nDraw (3 calls, %50.00 time): 50.00 (16.67 avg, 40.00 longest)\n");
}

TEST_F(FrameProfilerTest, LongSectionNamesAreReportedWhole)
{
    // Static, so the pointer handed to AddSampleAt stays valid after the test returns, whether or
    // not the profiler holds on to it.
    static const std::string name(2000, 'n');
    fakeTicks = 0;
    FrameProfiler::Start();
    FrameProfiler::AddSampleAt(name.c_str(), true, 0);
    FrameProfiler::AddSampleAt(name.c_str(), false, 10);
    fakeTicks = 10;
    FrameProfiler::Stop();
    EXPECT_EQ(FrameProfiler::BuildReport(),
        "Total Time: 10.00\n" + name + " (1 calls, %100.00 time): 10.00 (10.00 avg, 10.00 longest)\n");
}

TEST(LeakReport, ListsRecordsWithTheirTotal)
{
    // The time text brings its own line end, as ctime's does, so the header's blank line needs
    // just one more.
    const std::string time = "Mon Dec 14 18:00:00 2026\n";
    const std::string rule = std::string(59, '-') + "\n";
    EXPECT_EQ(FormatLeakReport({}, time),
        "Memory Leak Report for Mon Dec 14 18:00:00 2026\n\n" + rule + "Total Unfreed: 0 bytes (0KB)\n\n");
    const std::string longName(600, 'f');
    // Listed out of order on purpose: the map sorts by address, so the report starts with a.cpp at
    // 0x10 and ends with the long name at 0x30.
    std::map<uint64_t, LeakRecord> records { { 0x20, LeakRecord { 1535, "b.cpp", 7 } },
        { 0x10, LeakRecord { 1, "a.cpp", 3 } }, { 0x30, LeakRecord { 0, longName, 9 } } };
    // The sizes add up to 1 + 1535 + 0 = 1536 bytes, which is 1.5 KB and is printed as 1KB,
    // rounded down. Sizes 0 and 1 take the singular "byte".
    EXPECT_EQ(FormatLeakReport(records, time),
        "Memory Leak Report for Mon Dec 14 18:00:00 2026\n\n"
        "a.cpp(3) : Leak 1 byte\n"
        "b.cpp(7) : Leak 1535 bytes\n"
            + longName + "(9) : Leak 0 byte\n" + rule + "Total Unfreed: 1536 bytes (1KB)\n\n");
}

TEST(LeakReport, IsWrittenOnlyWithTheSwitchOn)
{
    TempFolder folder;
    const auto previous = std::filesystem::current_path();
    // The report goes to a relative file name, so the working directory decides where it lands.
    // Moving into the temporary folder keeps it out of the real one and makes sure no older report
    // is found there.
    std::filesystem::current_path(folder.Path());
    LeakTracker::Init();
    LeakTracker::RecordAllocation(0x10, 4, "x.cpp", 1);
    LeakTracker::Shutdown();
    EXPECT_FALSE(std::filesystem::exists("mem_leaks.txt"));
    LeakTracker::Init();
    LeakTracker::SetReportSwitch(true);
    LeakTracker::RecordAllocation(0x10, 4, "x.cpp", 1);
    LeakTracker::Shutdown();
    // The switch belongs to the whole process; left on, it would carry over into later tests.
    LeakTracker::SetReportSwitch(false);
    const std::string text = folder.Read("mem_leaks.txt");
    // Goes back before the folder object ends, because Windows does not delete a directory that is
    // some process's current one. It also comes before the check, so a failure there cannot leave
    // later tests in the wrong directory.
    std::filesystem::current_path(previous);
    EXPECT_NE(text.find("x.cpp(1) : Leak 4 bytes\n"), std::string::npos) << text;
}

TEST(PrintDebugText, FormatsWideTextAndSendsItNarrowedToTheDebugOutput)
{
    std::vector<std::string> sent;
    platform::DebugOutputCapture capture([&](std::string_view text) { sent.emplace_back(text); });
    // Here %s takes wide text and %S, used below, takes narrow text, as in Microsoft's wide printf
    // family. The width in %4lu pads 800 to four places, hence the two blanks after "is".
    PrintDebugText(u"%s%4lu x %4lu [%2d:%2d]\n", u"Draw buffer is ", 800ul, 600ul, 4, 3);
    // No line end of its own: the next text continues the line.
    PrintDebugText(u"%S=%d", "count", 7);
    // U+00E9 has to arrive as the single byte 0xE9, not as its two-byte UTF-8 form.
    PrintDebugText(u"%c%s", u'\u00e9', u"t\u00e9");
    // A character that does not narrow: an empty text goes out.
    PrintDebugText(u"%s", u"\u20ac 5");
    EXPECT_EQ(sent, (std::vector<std::string> { "Draw buffer is  800 x  600 [ 4: 3]\n", "count=7", "\xe9t\xe9", "" }));
}

TEST(ModValParsers, ReadTheArgumentForms)
{
    int integer = -1;
    // The parsers get the source text that follows the opening parenthesis, so the closing one is
    // part of the input.
    EXPECT_TRUE(ModValRegistry::ParseIntValue("5)", integer));
    EXPECT_EQ(integer, 5);
    EXPECT_TRUE(ModValRegistry::ParseIntValue("0x1F)", integer));
    EXPECT_EQ(integer, 31);
    // An empty argument is accepted and reads as 0, overwriting the 31 left by the call before.
    EXPECT_TRUE(ModValRegistry::ParseIntValue(")", integer));
    EXPECT_EQ(integer, 0);
    EXPECT_TRUE(ModValRegistry::ParseIntValue("-2147483648)", integer));
    EXPECT_EQ(integer, INT_MIN);
    // Refused forms: a sign before a hex number, a fraction, one more than INT_MAX, and a number
    // too large even for 64 bits.
    EXPECT_FALSE(ModValRegistry::ParseIntValue("-0x1F)", integer));
    EXPECT_FALSE(ModValRegistry::ParseIntValue("5.5f)", integer));
    EXPECT_FALSE(ModValRegistry::ParseIntValue("2147483648)", integer));
    EXPECT_FALSE(ModValRegistry::ParseIntValue("99999999999999999999)", integer));
    double number = 0;
    EXPECT_TRUE(ModValRegistry::ParseDoubleValue("5.5f)", number));
    EXPECT_DOUBLE_EQ(number, 5.5);
    EXPECT_TRUE(ModValRegistry::ParseDoubleValue("-0.25)", number));
    EXPECT_DOUBLE_EQ(number, -0.25);
    // A float suffix is accepted above, but an exponent is not.
    EXPECT_FALSE(ModValRegistry::ParseDoubleValue("1e5)", number));
    std::string text;
    // The text read is "a\tb\"" followed by a blank and the parenthesis. The escaped quote does
    // not end the string, and the blank before the parenthesis is allowed.
    EXPECT_TRUE(ModValRegistry::ParseStringValue("\"a\\tb\\\"\" )", text));
    EXPECT_EQ(text, "a\tb\"");
    // An unknown escape is refused, and so is a string that never closes.
    EXPECT_FALSE(ModValRegistry::ParseStringValue("\"a\\qb\")", text));
    EXPECT_FALSE(ModValRegistry::ParseStringValue("\"open", text));

    std::string file;
    int ordinal = 0, line = 0;
    // The path may contain commas, so the last two commas are the ones that separate: 120 is the
    // line, 3 the ordinal, and the rest is the file.
    EXPECT_TRUE(ModValRegistry::SplitMarkerText("src/a,b.cpp,3,120", file, ordinal, line));
    EXPECT_EQ(file, "src/a,b.cpp");
    EXPECT_EQ(ordinal, 3);
    EXPECT_EQ(line, 120);
    // Refused are an empty line number, a text with one field too few, and an ordinal too large
    // for an int.
    EXPECT_FALSE(ModValRegistry::SplitMarkerText("a.cpp,3,", file, ordinal, line));
    EXPECT_FALSE(ModValRegistry::SplitMarkerText("3,4", file, ordinal, line));
    EXPECT_FALSE(ModValRegistry::SplitMarkerText("a.cpp,99999999999,1", file, ordinal, line));
}

class ModValTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(platform::StartPlatform(platform::PlatformKind::Headless, error));
        boxes().SetEcho(false);
        ModValRegistry::Clear();
    }
    void TearDown() override
    {
        // The registry is shared by the tests, so records pointing into a finished test's buffers
        // must not stay behind.
        ModValRegistry::Clear();
        platform::StopPlatform();
    }
    // Valid only between StartPlatform and StopPlatform, so SetUp calls it after the start.
    static platform::HeadlessDialogs& boxes() { return platform::GetHeadlessPlatform()->HeadlessMessageBoxes(); }

    // A marker as a live-constant call leaves it, in writable memory of the test's own.
    static std::vector<unsigned char> Marker(const std::string& file, int ordinal, int line)
    {
        std::string text
            = std::string(5, '\x01') + "DEROREZIZA" + file + "," + std::to_string(ordinal) + "," + std::to_string(line);
        return std::vector<unsigned char>(text.begin(), text.end() + 1);
    }
    static void SetFileTime(const std::string& path, int secondsFromNow)
    {
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
    }
};

TEST_F(ModValTest, RescansAChangedSourceFile)
{
    TempFolder folder;
    const std::string source = folder.Write("tune.cpp",
        "int a = M(5);\n"
        "/* M(9) in a comment */ float b = M2(2.5f);\n"
        "const char* c = \"M(7)\"; auto d = M(\"x\\ty\");\n"
        "M(3); // a name at the very start of a line is no call\n");
    SetFileTime(source, 100);
    // A marker's address is what its record is looked up by, so the buffer is filled completely
    // before the scan; growing it later could move the bytes.
    std::vector<unsigned char> image;
    for (auto [ordinal, line] : { std::pair { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } }) {
        auto marker = Marker(source, ordinal, line);
        image.insert(image.end(), marker.begin(), marker.end());
    }
    // The offsets work because the four markers are equally long: same path, one-digit ordinal,
    // one-digit line. An ordinal or line of two digits would break them.
    const size_t second = Marker(source, 1, 1).size(), third = 2 * second;
    ASSERT_TRUE(ModValRegistry::ScanRange(image.data(), image.size()));
    ASSERT_NE(ModValRegistry::BindMarker(image.data()), nullptr);

    // The newest source time starts at the program's own file: the source is newer.
    EXPECT_TRUE(ModValRegistry::ReparseSourceFiles());
    ModValRecord* a = ModValRegistry::RecordOf(image.data());
    ModValRecord* b = ModValRegistry::RecordOf(image.data() + second);
    ModValRecord* d = ModValRegistry::RecordOf(image.data() + third);
    ASSERT_TRUE(a && b && d);
    EXPECT_EQ(a->intValue, 5);
    EXPECT_DOUBLE_EQ(b->floatValue, 2.5);
    // A floating-point argument fills floatValue and leaves intValue at 0.
    EXPECT_EQ(b->intValue, 0);
    EXPECT_EQ(d->textValue, "x\ty");
    // The fourth marker points at the M(3) that does not count as a call, so it ends up without a
    // record.
    EXPECT_EQ(ModValRegistry::RecordOf(image.data() + 3 * second), nullptr);

    // Unchanged: parsed again, but reported as no change.
    boxes().Clear();
    EXPECT_FALSE(ModValRegistry::ReparseSourceFiles());
    ASSERT_EQ(boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(boxes().ShownBoxes()[0].caption, u"MODVAL WARNING!");
    EXPECT_EQ(boxes().ShownBoxes()[0].text,
        u"WARNING: No file changes detected.  Files parsed: \r\n  " + platform::Utf8ToUtf16(source));

    folder.Write("tune.cpp",
        "int a = M(0x10);\n"
        "/* M(9) in a comment */ float b = M2(-1.75);\n"
        "const char* c = \"M(7)\"; auto d = M(\"z\");\n"
        "M(3); // a name at the very start of a line is no call\n");
    // Writing the file stamps it with the present time, which is older than the 100 seconds ahead
    // already seen. Without the step to 200 the new text would not count as a change.
    SetFileTime(source, 200);
    EXPECT_TRUE(ModValRegistry::ReparseSourceFiles());
    // The record pointers fetched before the second pass are used again: reparsing updates the
    // records in place.
    EXPECT_EQ(a->intValue, 16);
    EXPECT_DOUBLE_EQ(b->floatValue, -1.75);
    EXPECT_EQ(d->textValue, "z");
}

TEST_F(ModValTest, ReportsParsingErrors)
{
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        { "int a = M(x + 1);\n", "ERROR in %s on line 1.  Parsing Error." },
        { "int a = M(1);\nconst char* s = \"open\n", "ERROR in %s on line 2: Error parsing quotes" },
        { "int a = M(1);\n/* open\n\n", "ERROR in %s on line 3: Error parsing c comment" },
        { "int a = M(1);\n// open \\\n", "ERROR in %s on line 2: Error parsing c++ comment" },
    };
    int time = 100;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source);
        ModValRegistry::Clear();
        TempFolder folder;
        const std::string source = folder.Write("bad.cpp", test.source);
        // The cases get 200, 300, 400 and 500 seconds ahead, so each file is newer than the one
        // before it.
        SetFileTime(source, time += 100);
        auto marker = Marker(source, 1, 1);
        ASSERT_TRUE(ModValRegistry::ScanRange(marker.data(), marker.size()));
        ASSERT_NE(ModValRegistry::BindMarker(marker.data()), nullptr);
        boxes().Clear();
        // An unchanged file also gives false, so the box's text and caption are what show that
        // parsing failed.
        EXPECT_FALSE(ModValRegistry::ReparseSourceFiles());
        ASSERT_EQ(boxes().ShownBoxes().size(), 1u);
        std::string expected = test.message;
        expected.replace(expected.find("%s"), 2, source);
        EXPECT_EQ(boxes().ShownBoxes()[0].text, platform::Utf8ToUtf16(expected));
        EXPECT_EQ(boxes().ShownBoxes()[0].caption, u"MODVAL ERROR");
    }
}

// A source file longer than its row's bound (16 MB) is refused unread, named, and
// its values are not read again; one at the bound is read. Sparse files: the
// length is what counts.
TEST_F(ModValTest, ASourceFilePastItsBoundIsRefusedAndOneAtItIsRead)
{
    // 16 << 20 is 16777216 bytes. The loop tries one byte more first, then exactly this length.
    constexpr uint64_t kSourceBound = 16 << 20;
    int time = 1000;
    for (const uint64_t length : { kSourceBound + 1, kSourceBound }) {
        SCOPED_TRACE(length);
        ModValRegistry::Clear();
        TempFolder folder;
        const std::string source = folder.Write("tune.cpp", "int a = M(5);\n");
        std::filesystem::resize_file(source, length);
        // Must follow the resize, which changes the file's write time itself.
        SetFileTime(source, time += 100);
        auto marker = Marker(source, 1, 1);
        ASSERT_TRUE(ModValRegistry::ScanRange(marker.data(), marker.size()));
        ASSERT_NE(ModValRegistry::BindMarker(marker.data()), nullptr);
        std::vector<std::string> named;
        // Declared inside the loop, so each length starts with an empty list and the second pass
        // proves that nothing was refused.
        platform::RefusalCapture capture([&](std::string_view line) { named.emplace_back(line); });
        boxes().Clear();
        const bool reparsed = ModValRegistry::ReparseSourceFiles();
        ModValRecord* record = ModValRegistry::RecordOf(marker.data());
        ASSERT_NE(record, nullptr);
        if (length > kSourceBound) {
            EXPECT_FALSE(reparsed);
            ASSERT_EQ(boxes().ShownBoxes().size(), 1u);
            EXPECT_EQ(boxes().ShownBoxes()[0].text,
                platform::Utf8ToUtf16("ERROR: Unable to open " + source + " for reparsing."));
            ASSERT_EQ(named.size(), 1u);
            EXPECT_EQ(named[0],
                "reefcast: " + source
                    + ": the source file is larger than 16 MB and is not read; its values are not read again\n");
            // The record exists since the marker was bound; the flag shows that the refused file
            // gave it no value.
            EXPECT_FALSE(record->reparsed);
        } else {
            EXPECT_TRUE(reparsed);
            EXPECT_TRUE(boxes().ShownBoxes().empty());
            EXPECT_TRUE(named.empty());
            EXPECT_EQ(record->intValue, 5);
        }
    }
}

TEST_F(ModValTest, LiveConstantInTheProgramReadsItsArgumentAndIsFoundInTheImage)
{
    // The call binds its marker in the program's image on first use.
    EXPECT_EQ(M(42), 42);
    EXPECT_DOUBLE_EQ(M3(1.5), 1.5);
    // Searches the running program's own image, where the tests above scan a buffer they built
    // themselves.
    ModValRegistry::ScanImage();
    // This file's own source is older than the program: nothing changed.
    boxes().Clear();
    // Holds while the program is newer than this source; saving this file after the build makes
    // the check fail.
    EXPECT_FALSE(ModValRegistry::ReparseSourceFiles());
    ASSERT_EQ(boxes().ShownBoxes().size(), 1u);
    // The warning lists the files parsed, so finding this file's name there shows that its markers
    // were found. Searching for the bare name leaves open which path the compiler was given.
    EXPECT_NE(platform::Utf16ToUtf8(boxes().ShownBoxes()[0].text).find("DeveloperToolsTest.cpp"), std::string::npos);
}

} // namespace
