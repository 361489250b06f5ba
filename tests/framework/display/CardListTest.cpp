// The hardware test's video card lists ("vhwb.dat", "vhw.dat" in the program's
// folder): a list past its bound is refused unread, named once, and counts as
// missing; the memory its reading takes stays within the bound whatever the file.
#include "framework/display/D3DTester.h"
#include "framework/platform/Refusals.h"
#include "support/PeakHeap.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kBound = D3DTester::kMaxCardListBytes;
const std::string kCard = "NVIDIA GeForce 6800";

TEST(CardListTest, AListPastItsBoundIsRefusedUnreadWithinItsMemory)
{
    TempFolder folder;
    const struct {
        const char* what;
        std::string bytes;
        bool read; // false: refused (and named) unread
        bool matched;
    } cases[] = {
        { "a plain list", "Radeon 7000\nGeForce 6800\r\n", true, true },
        { "a line of many entries, the card in the last", std::string(3999 * 3, 'x') + "GeForce", true, true },
        // Read whole, the one line of 8 MB took 8 MB (the line) and again as much
        // in its copies; the card at its end is never seen.
        { "one line of 8 MB", std::string(8 * kBound - 7, 'x') + "GeForce", false, false },
        { "many short lines past the bound",
            [] {
                std::string text;
                while (text.size() <= kBound)
                    text += "Voodoo\n";
                return text + "GeForce\n";
            }(),
            false, false },
        { "a list at the bound", std::string(kBound - 8, '\n') + "GeForce\n", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("vhwb.dat", c.bytes);
        std::vector<std::string> said;
        platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
        D3DTester tester;
        tester.cardListFolder = folder.Path();
        bool matched = true;
        bool read = false;
        const size_t peak
            = testsupport::PeakHeapBytesOf([&] { read = tester.ReadCardList("vhwb.dat", kCard, matched); });
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(matched, c.matched);
        if (testsupport::PeakHeapMeasured()) {
            // The text within the bound, with its growth.
            EXPECT_LE(peak, 2 * kBound) << "bytes held while reading a file of " << c.bytes.size();
        }
        if (c.read) {
            EXPECT_TRUE(said.empty());
        } else {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0],
                "reefcast: " + folder.Path()
                    + "/vhwb.dat: the card list is larger than 1 MB and is not read; "
                      "the hardware test goes on without it\n");
        }
    }
}

// A list that is no plain file is refused at once, never waited on: a named
// pipe held the first start's open for ever (a black screen), a folder or a
// device of the name is no list either. It is named and counts as missing.
TEST(CardListTest, AListThatIsNoPlainFileIsRefusedWithoutWaiting)
{
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder / "vhwb.dat").c_str(), 0644), 0);
    folder.Write("vhw.dat/inside", "GeForce\n");
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    D3DTester tester;
    tester.cardListFolder = folder.Path();
    bool matched = true;
    EXPECT_FALSE(tester.ReadCardList("vhwb.dat", kCard, matched));
    EXPECT_FALSE(matched);
    EXPECT_FALSE(tester.ReadCardList("vhw.dat", kCard, matched));
    ASSERT_EQ(said.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(said[i],
            "reefcast: " + folder.Path() + (i == 0 ? "/vhwb.dat" : "/vhw.dat")
                + ": the card list is not a plain file (a pipe, a device or a folder has its name) and is not read; "
                  "the hardware test goes on without it\n");
    // Both lists missing: the driver's year decides, as without any file.
    tester.CheckCardLists(kCard);
}

// A black list past its bound counts as missing: the white list still decides.
TEST(CardListTest, ARefusedBlackListLeavesTheWhiteListToDecide)
{
    TempFolder folder;
    folder.Write("vhwb.dat", std::string(kBound, 'x') + "\nGeForce\n");
    folder.Write("vhw.dat", "GeForce\n");
    platform::RefusalCapture capture { [](std::string_view) {} };
    D3DTester tester;
    tester.cardListFolder = folder.Path();
    EXPECT_TRUE(tester.CheckCardLists(kCard));
}

} // namespace
