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
