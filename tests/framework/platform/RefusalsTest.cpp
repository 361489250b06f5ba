// The lines that name refused data files: one line a file in the run, with the
// reason it was first refused for, whoever asks again and for whatever reason
// (the picture budget's room left changes between two asks), from any thread.
#include "framework/platform/Refusals.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Refusals, EachFileIsNamedOnceARunWithItsFirstReason)
{
    std::vector<std::string> said;
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    EXPECT_TRUE(platform::TellRefused("images/a", "512 x 512 needs 4 MB, the picture budget has 1 MB left"));
    EXPECT_FALSE(platform::TellRefused("images/a", "512 x 512 needs 4 MB, the picture budget has 2 MB left"));
    EXPECT_FALSE(platform::TellRefused("images/a", "cannot be read as a picture"));
    EXPECT_TRUE(platform::TellRefused("images/b", "cannot be read as a picture"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i)
                platform::TellRefused("sounds/c.ogg", "reason " + std::to_string(i));
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0], "reefcast: images/a: 512 x 512 needs 4 MB, the picture budget has 1 MB left\n");
    EXPECT_EQ(said[1], "reefcast: images/b: cannot be read as a picture\n");
    EXPECT_EQ(said[2].rfind("reefcast: sounds/c.ogg: reason ", 0), 0u) << said[2];

    // A refusal that ends a level's load is named with its own reason, whatever
    // reason the file was named for before, and once for each reason.
    said.clear();
    EXPECT_TRUE(platform::TellRefusedForReason("images/a", "the level cannot be loaded"));
    EXPECT_FALSE(platform::TellRefusedForReason("images/a", "the level cannot be loaded"));
    EXPECT_TRUE(platform::TellRefusedForReason("levels/d.xml", "the level cannot be loaded"));
    EXPECT_FALSE(platform::TellRefused("levels/d.xml", "the map shows it as a plain level"));
    EXPECT_EQ(said,
        (std::vector<std::string> { "reefcast: images/a: the level cannot be loaded\n",
            "reefcast: levels/d.xml: the level cannot be loaded\n" }));

    // A new capture forgets the files named before it.
    said.clear();
    platform::RefusalCapture again([&](std::string_view line) { said.emplace_back(line); });
    EXPECT_TRUE(platform::TellRefused("images/a", "cannot be read as a picture"));
    EXPECT_TRUE(platform::TellRefusedForReason("levels/d.xml", "the level cannot be loaded"));
    EXPECT_EQ(said.size(), 2u);
}

} // namespace
