// The image cache: it gives the pictures read ahead for it and the images the
// game made, and refuses by name every other path (it reads no file); the log
// of missing pictures, images handed in by the game, the order of the warm-up,
// images released, and pictures held by screens that go with their last hold
// unless they were handed out without one.
#include "game/app/ImageCache.h"

#include "framework/graphics/Image.h"
#include "framework/platform/Refusals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A cache whose ready pictures a test adds as a loading thread would.
struct Cache {
    std::vector<std::string> missing;
    ImageCache cache { [this](const std::string& path) { missing.push_back(path); } };

    Image* Ready(const std::string& path, ImageCache::ReadyFor use = ImageCache::ReadyFor::kOneAsk)
    {
        auto image = std::make_unique<Image>();
        image->name = path;
        Image* added = image.get();
        cache.AddReadyImage(path, std::move(image), use);
        return added;
    }
};

TEST(ImageCache, GivesWhatWasReadAheadAndRefusesTheRestByName)
{
    Cache c;
    ImageCache& cache = c.cache;
    Image* reef = c.Ready("images/reef");
    cache.AddReadyImage("images/gone", nullptr); // read there and gave no picture
    c.Ready("images/spare");
    Image* coral = c.Ready("images/coral");
    EXPECT_EQ(cache.GetReadyCount(), 4u);
    std::vector<std::string> refusals;
    {
        platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
        EXPECT_EQ(cache.HoldImage("images/reef"), reef);
        EXPECT_EQ(cache.GetCachedImage("images/reef"), reef); // cached from now on
        EXPECT_EQ(cache.GetCachedImage("images/Reef"), nullptr); // paths compare exactly
        EXPECT_EQ(cache.GetCachedImage("images/gone"), nullptr);
        EXPECT_EQ(cache.GetCachedImage("images/gone"), nullptr);
        EXPECT_FALSE(cache.LoadImageIntoCache("images/gone"));
        EXPECT_TRUE(cache.LoadImageIntoCache("images/coral"));
        EXPECT_EQ(cache.GetCachedImage("images/coral"), coral);
        for (int object = 0; object < 64; ++object) {
            EXPECT_EQ(cache.GetCachedImage("images/late"), nullptr);
            EXPECT_FALSE(cache.LoadImageIntoCache("images/late"));
            HeldImages screen(cache);
            EXPECT_EQ(screen.Hold("images/late"), nullptr);
        }
        EXPECT_EQ(cache.GetReadyCount(), 2u); // the taken pictures left the ready ones
        // Dropped: the spare picture is deleted, the absent one refused from now on.
        cache.DropReadyImages();
        EXPECT_EQ(cache.GetReadyCount(), 0u);
        EXPECT_EQ(cache.GetCachedImage("images/gone"), nullptr);
        EXPECT_EQ(cache.GetCachedImage("images/spare"), nullptr);
    }
    // Each path not read ahead named once, in the refusals' words.
    ASSERT_EQ(refusals.size(), 4u);
    const std::vector<std::string> named { "images/Reef", "images/late", "images/gone", "images/spare" };
    for (size_t n = 0; n < named.size(); ++n) {
        EXPECT_EQ(refusals[n], "reefcast: " + named[n] + ": it was not read ahead; the object shows without it\n")
            << refusals[n];
    }
    EXPECT_EQ(c.missing.size(), 1u + 2u + 64u * 2u + 2u);
    EXPECT_EQ(cache.GetCount(), 2u);
}

TEST(ImageCache, ImagesMadeByTheGameAreKeptUnlessThePathIsTaken)
{
    Cache c;
    ImageCache& cache = c.cache;
    c.Ready("cells/gem");
    Image* loaded = cache.GetCachedImage("cells/gem");
    auto mirrored = std::make_unique<Image>();
    EXPECT_TRUE(cache.PutImageInCache(mirrored.get(), "gem_mirrored"));
    Image* kept = mirrored.release(); // the cache owns it now
    EXPECT_EQ(cache.GetCachedImage("gem_mirrored"), kept);

    Image other;
    EXPECT_FALSE(cache.PutImageInCache(&other, "cells/gem")); // stays with the caller
    EXPECT_EQ(cache.GetCachedImage("cells/gem"), loaded);

    std::vector<Image*> order;
    cache.ForEachImage([&](Image* image) { order.push_back(image); });
    EXPECT_EQ(order, (std::vector<Image*> { loaded, kept })); // "cells/gem" < "gem_mirrored"
}

TEST(ImageCache, AReleasedImageIsGivenAgainOnlyWhenReadAheadAgain)
{
    Cache c;
    ImageCache& cache = c.cache;
    c.Ready("images/logos/logo1");
    c.Ready("images/fish");
    ASSERT_NE(cache.GetCachedImage("images/logos/logo1"), nullptr);
    Image* fish = cache.GetCachedImage("images/fish");
    EXPECT_TRUE(cache.ReleaseImage("images/logos/logo1"));
    EXPECT_FALSE(cache.Holds("images/logos/logo1"));
    EXPECT_FALSE(cache.ReleaseImage("images/logos/logo1")); // gone already
    EXPECT_FALSE(cache.ReleaseImage("images/none"));
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(cache.GetCachedImage("images/fish"), fish); // the others stay

    platform::RefusalCapture quiet([](std::string_view) {});
    EXPECT_EQ(cache.GetCachedImage("images/logos/logo1"), nullptr);
    Image* again = c.Ready("images/logos/logo1");
    EXPECT_EQ(cache.GetCachedImage("images/logos/logo1"), again);
}

// A level's load reads again a picture the cache holds for a screen still up
// (the board before, a menu): the cached one answers every ask, and the copy
// read ahead goes at the first ask, whichever way it asks, not with the next
// load: the level holds what it shows and no more.
TEST(ImageCache, APictureReadAheadForAPathCachedAlreadyGoesAtTheFirstAsk)
{
    using Ask = Image* (*)(ImageCache&, const std::string&);
    const Ask asks[] = {
        [](ImageCache& cache, const std::string& path) { return cache.GetCachedImage(path); },
        [](ImageCache& cache, const std::string& path) { return cache.HoldImage(path); },
        [](ImageCache& cache, const std::string& path) {
            return cache.LoadImageIntoCache(path) ? cache.GetCachedImage(path) : nullptr;
        },
    };
    for (size_t n = 0; n < std::size(asks); ++n) {
        SCOPED_TRACE(n);
        Cache c;
        ImageCache& cache = c.cache;
        HeldImages before(cache);
        Image* shown = c.Ready("images/reef");
        ASSERT_EQ(before.Hold("images/reef"), shown);
        c.Ready("images/reef"); // the next load's copy
        cache.AddReadyImage("images/none", nullptr);
        EXPECT_EQ(cache.GetReadyCount(), 2u);
        EXPECT_EQ(asks[n](cache, "images/reef"), shown);
        EXPECT_EQ(cache.GetReadyCount(), 1u); // the copy went; the path without a picture stays
        EXPECT_EQ(cache.GetCount(), 1u);
    }
}

// Each row: the paths handed out without a hold before the screens hold the
// backdrop, and whether the backdrop is gone once both screens let go.
struct HoldCase {
    const char* name;
    bool handedOutBefore;
    bool handedOutWhileHeld;
    bool goneAtTheEnd;
};

TEST(ImageCache, AHeldPictureGoesWithItsLastHoldUnlessItWasHandedOut)
{
    const HoldCase cases[] = {
        { "held only", false, false, true },
        { "handed out before the holds", true, false, false },
        { "handed out while held", false, true, false },
    };
    for (const HoldCase& row : cases) {
        SCOPED_TRACE(row.name);
        Cache c;
        ImageCache& cache = c.cache;
        c.Ready("images/menu/background");
        if (row.handedOutBefore) {
            ASSERT_NE(cache.GetCachedImage("images/menu/background"), nullptr);
        }
        auto menu = std::make_unique<HeldImages>(cache);
        Image* first = menu->Hold("images/menu/background");
        ASSERT_NE(first, nullptr);
        // The next screen takes its hold before the one it follows goes.
        auto competition = std::make_unique<HeldImages>(cache);
        EXPECT_EQ(competition->Hold("images/menu/background"), first);
        EXPECT_EQ(cache.GetHoldCount("images/menu/background"), 2);
        if (row.handedOutWhileHeld) {
            EXPECT_EQ(cache.GetCachedImage("images/menu/background"), first);
        }
        menu.reset();
        EXPECT_TRUE(cache.Holds("images/menu/background")); // still shown
        EXPECT_EQ(first->name, "images/menu/background");
        competition.reset();
        EXPECT_EQ(cache.GetHoldCount("images/menu/background"), 0);
        EXPECT_EQ(cache.Holds("images/menu/background"), !row.goneAtTheEnd);
        // Gone, it is given again once read again; else it is the same.
        if (row.goneAtTheEnd)
            c.Ready("images/menu/background");
        HeldImages again(cache);
        Image* back = again.Hold("images/menu/background");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->name, "images/menu/background");
        EXPECT_EQ(back == first, !row.goneAtTheEnd);
    }
}

// A level's story shows its pictures before the level is played and again
// after, each time held by the story alone: a picture read for the load is
// given again after its last hold, as it was, until the next load drops what
// was read; one read for one ask is gone with its last hold.
TEST(ImageCache, APictureReadForTheLoadIsGivenAgainUntilTheNextLoad)
{
    Cache c;
    ImageCache& cache = c.cache;
    Image* crab = c.Ready("images/comics/crab", ImageCache::ReadyFor::kTheLoad);
    c.Ready("images/menu/kelp");
    std::vector<std::string> refusals;
    platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
    for (int story = 0; story < 3; ++story) {
        HeldImages pictures(cache);
        EXPECT_EQ(pictures.Hold("images/comics/crab"), crab) << story;
        EXPECT_EQ(pictures.Hold("images/comics/crab"), crab) << story;
        EXPECT_EQ(cache.GetReadyCount(), 1u) << story; // the other picture
    }
    EXPECT_FALSE(cache.Holds("images/comics/crab"));
    EXPECT_EQ(cache.GetReadyCount(), 2u); // back among the ready ones
    {
        HeldImages menu(cache);
        ASSERT_NE(menu.Hold("images/menu/kelp"), nullptr);
    }
    EXPECT_EQ(cache.GetReadyCount(), 1u);
    {
        HeldImages menu(cache);
        EXPECT_EQ(menu.Hold("images/menu/kelp"), nullptr); // one ask: gone
    }
    EXPECT_EQ(refusals.size(), 1u);

    // Held when the next load drops what was read: gone with its last hold.
    {
        HeldImages story(cache);
        EXPECT_EQ(story.Hold("images/comics/crab"), crab);
        cache.DropReadyImages();
    }
    EXPECT_FALSE(cache.Holds("images/comics/crab"));
    EXPECT_EQ(cache.GetReadyCount(), 0u);
    HeldImages late(cache);
    EXPECT_EQ(late.Hold("images/comics/crab"), nullptr);
    EXPECT_EQ(refusals.size(), 2u);

    // Released by name, it is gone at once, not ready again.
    c.Ready("images/comics/chest", ImageCache::ReadyFor::kTheLoad);
    ASSERT_NE(cache.GetCachedImage("images/comics/chest"), nullptr);
    EXPECT_TRUE(cache.ReleaseImage("images/comics/chest"));
    EXPECT_EQ(cache.GetReadyCount(), 0u);
}

TEST(ImageCache, AMissingPictureTakesNoHold)
{
    Cache c;
    ImageCache& cache = c.cache;
    cache.AddReadyImage("images/menu/none", nullptr);
    {
        HeldImages screen(cache);
        EXPECT_EQ(screen.Hold("images/menu/none"), nullptr);
        EXPECT_EQ(cache.GetHoldCount("images/menu/none"), 0);
    }
    EXPECT_EQ(c.missing, (std::vector<std::string> { "images/menu/none" }));
    EXPECT_FALSE(cache.LetGoImage("images/menu/none")); // no hold to end
    // A picture held twice by one screen goes when that screen goes.
    c.Ready("images/menu/kelp");
    {
        HeldImages screen(cache);
        EXPECT_EQ(screen.Hold("images/menu/kelp"), screen.Hold("images/menu/kelp"));
        EXPECT_EQ(cache.GetHoldCount("images/menu/kelp"), 2);
    }
    EXPECT_FALSE(cache.Holds("images/menu/kelp"));
}

} // namespace
