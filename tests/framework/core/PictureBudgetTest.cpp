// The budget of pictures read from files: its running total over holds and
// releases, the largest pictures in order, and the work a refused load does.
#include "framework/core/PictureBudget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

TEST(PictureBudget, TheTotalFollowsHoldsAndReleases)
{
    PictureBudget budget;
    int images[4] = {};
    budget.Hold(&images[0], 400, "a.png");
    budget.Hold(&images[1], 100, "b.png");
    budget.Hold(&images[2], 400, "c.png"); // as large as a.png
    EXPECT_EQ(budget.Held(), 900u);
    EXPECT_EQ(budget.Pictures(), 3u);
    EXPECT_TRUE(budget.Fits(100, 1000));
    EXPECT_FALSE(budget.Fits(101, 1000));
    EXPECT_FALSE(budget.Fits(UINT64_MAX, 1000)) << "a sum past 64 bits must not wrap into the budget";

    budget.Hold(&images[0], 999, "a.png"); // held once
    budget.Release(&images[3]); // an image read from no file
    EXPECT_EQ(budget.Held(), 900u);

    budget.Release(&images[0]);
    EXPECT_EQ(budget.Held(), 500u);
    budget.Release(&images[0]);
    EXPECT_EQ(budget.Held(), 500u);
    budget.Release(&images[1]);
    budget.Release(&images[2]);
    EXPECT_EQ(budget.Held(), 0u);
    EXPECT_EQ(budget.Pictures(), 0u);
}

TEST(PictureBudget, TheLargestComeFirstAndOnlyThoseAreLookedAt)
{
    // Ten thousand pictures held: naming the five largest looks at five.
    PictureBudget budget;
    std::vector<char> images(10000);
    for (size_t i = 0; i < images.size(); ++i)
        budget.Hold(&images[i], (i * 7919) % 10007, "p" + std::to_string(i));
    const auto largest = budget.Largest(5);
    ASSERT_EQ(largest.size(), 5u);
    for (size_t i = 1; i < largest.size(); ++i)
        EXPECT_GE(largest[i - 1].second, largest[i].second);
    uint64_t most = 0;
    for (size_t i = 0; i < images.size(); ++i)
        most = std::max<uint64_t>(most, (i * 7919) % 10007);
    EXPECT_EQ(largest[0].second, most);
    EXPECT_EQ(budget.picturesLookedAt, 5u);
}

TEST(PictureBudget, APictureCountsTheLargerOfItsAdmissionAndWhatItKeeps)
{
    // Admitted for 100 bytes; the image's buffers report what they hold as they
    // change. The total and the order by size follow the larger of the two.
    struct Case {
        uint64_t kept;
        uint64_t held;
    };
    const Case cases[] = { { 0, 100 }, { 60, 100 }, { 100, 100 }, { 250, 250 }, { 30, 100 } };
    PictureBudget budget;
    int image = 0, other = 0;
    budget.Hold(&image, 100, "a.png");
    budget.Hold(&other, 200, "b.png");
    for (const Case& c : cases) {
        budget.Keep(&image, c.kept);
        EXPECT_EQ(budget.Held(), c.held + 200) << c.kept;
        EXPECT_EQ(budget.Largest(1)[0].first, c.held > 200 ? "a.png" : "b.png") << c.kept;
    }
    budget.Release(&image);
    EXPECT_EQ(budget.Held(), 200u);
    budget.Hold(&image, 10, "a.png", 40); // held with buffers already made
    EXPECT_EQ(budget.Held(), 240u);
}

TEST(PictureBudget, AnImageNeverAdmittedCountsWhatItsBuffersHold)
{
    // An image no load admitted (a drawing surface) counts its buffers from
    // the first one made, under its own name, and leaves when none is left. An
    // admission that comes after its buffers takes the image over: the larger
    // of the two counts from then on, under the admission's name.
    PictureBudget budget;
    int surface = 0, picture = 0;
    budget.Keep(&surface, 0, "surface");
    EXPECT_EQ(budget.Pictures(), 0u) << "no buffer, nothing held";
    budget.Keep(&surface, 999, "surface");
    EXPECT_EQ(budget.Held(), 999u);
    EXPECT_EQ(budget.Counted(&surface), 999u);
    EXPECT_EQ(budget.Largest(1)[0].first, "surface");
    budget.Keep(&surface, 300);
    EXPECT_EQ(budget.Held(), 300u);
    budget.Keep(&surface, 0);
    EXPECT_EQ(budget.Held(), 0u);
    EXPECT_EQ(budget.Pictures(), 0u);

    budget.Keep(&picture, 40, "");
    budget.Hold(&picture, 100, "rendering", 40);
    EXPECT_EQ(budget.Held(), 100u);
    EXPECT_EQ(budget.Largest(1)[0].first, "rendering");
    budget.Hold(&picture, 500, "again"); // admitted once
    budget.Keep(&picture, 0); // an admitted picture stays until released
    EXPECT_EQ(budget.Held(), 100u);
    budget.Release(&picture);
    EXPECT_EQ(budget.Held(), 0u);
}
