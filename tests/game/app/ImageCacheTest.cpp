// The image cache: one load per path, retries after a failed load, a refusal
// for the budget remembered until memory goes back, the log of
// missing pictures, images handed in by the game, the order of the warm-up,
// images released and read again, and pictures held by screens that go with
// their last hold unless they were handed out without one.
#include "game/app/ImageCache.h"

#include "framework/graphics/Image.h"
#include "framework/platform/Refusals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

struct Loads {
    std::set<std::string> present;
    std::set<std::string> refused; // present, but past the picture budget
    std::vector<std::string> calls;
    std::vector<std::string> missing;

    ImageCache Make()
    {
        return ImageCache(
            [this](const std::string& path, bool scanAlpha) -> Image* {
                calls.push_back(path + (scanAlpha ? " scan" : ""));
                if (!present.count(path) || refused.count(path))
                    return nullptr;
                auto* image = new Image();
                image->name = path;
                return image;
            },
            [this](const std::string& path) { missing.push_back(path); },
            [this](const std::string& path) { return refused.count(path) != 0; });
    }
};

TEST(ImageCache, LoadsEachPathOnceAndRetriesFailures)
{
    Loads loads;
    loads.present = { "images/fish" };
    ImageCache cache = loads.Make();
    Image* fish = cache.GetCachedImage("images/fish");
    ASSERT_NE(fish, nullptr);
    EXPECT_EQ(cache.GetCachedImage("images/fish"), fish);
    EXPECT_EQ(cache.GetCachedImage("images/Fish"), nullptr); // paths compare exactly
    EXPECT_EQ(cache.GetCachedImage("images/Fish"), nullptr);
    EXPECT_EQ(loads.calls, (std::vector<std::string> { "images/fish", "images/Fish", "images/Fish" }));
    EXPECT_EQ(loads.missing, (std::vector<std::string> { "images/Fish", "images/Fish" }));

    loads.present.insert("images/Fish"); // the file appeared: the next call loads it
    EXPECT_NE(cache.GetCachedImage("images/Fish"), nullptr);

    EXPECT_TRUE(cache.LoadImageIntoCache("images/fish"));
    EXPECT_FALSE(cache.LoadImageIntoCache("images/none"));
    loads.present.insert("images/coral");
    EXPECT_TRUE(cache.LoadImageIntoCache("images/coral"));
    EXPECT_EQ(loads.calls.back(), "images/coral scan");
    EXPECT_EQ(cache.GetCount(), 3u);
}

TEST(ImageCache, ImagesMadeByTheGameAreKeptUnlessThePathIsTaken)
{
    Loads loads;
    loads.present = { "cells/gem" };
    ImageCache cache = loads.Make();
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

TEST(ImageCache, AReleasedImageIsReadAgainOnItsNextUse)
{
    Loads loads;
    loads.present = { "images/logos/logo1", "images/fish" };
    ImageCache cache = loads.Make();
    ASSERT_NE(cache.GetCachedImage("images/logos/logo1"), nullptr);
    Image* fish = cache.GetCachedImage("images/fish");
    EXPECT_TRUE(cache.ReleaseImage("images/logos/logo1"));
    EXPECT_FALSE(cache.Holds("images/logos/logo1"));
    EXPECT_FALSE(cache.ReleaseImage("images/logos/logo1")); // gone already
    EXPECT_FALSE(cache.ReleaseImage("images/none"));
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(cache.GetCachedImage("images/fish"), fish); // the others stay

    Image* again = cache.GetCachedImage("images/logos/logo1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->name, "images/logos/logo1");
    EXPECT_EQ(loads.calls, (std::vector<std::string> { "images/logos/logo1", "images/fish", "images/logos/logo1" }));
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
        Loads loads;
        loads.present = { "images/menu/background" };
        ImageCache cache = loads.Make();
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
        // The next holder reads it again when it went; else it is the same.
        HeldImages again(cache);
        Image* back = again.Hold("images/menu/background");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->name, "images/menu/background");
        EXPECT_EQ(loads.calls.size(), row.goneAtTheEnd ? 2u : 1u);
    }
}

TEST(ImageCache, AMissingPictureTakesNoHold)
{
    Loads loads;
    ImageCache cache = loads.Make();
    {
        HeldImages screen(cache);
        EXPECT_EQ(screen.Hold("images/menu/none"), nullptr);
        EXPECT_EQ(cache.GetHoldCount("images/menu/none"), 0);
    }
    EXPECT_EQ(loads.missing, (std::vector<std::string> { "images/menu/none" }));
    EXPECT_FALSE(cache.LetGoImage("images/menu/none")); // no hold to end
    // A picture held twice by one screen goes when that screen goes.
    loads.present = { "images/menu/kelp" };
    {
        HeldImages screen(cache);
        EXPECT_EQ(screen.Hold("images/menu/kelp"), screen.Hold("images/menu/kelp"));
        EXPECT_EQ(cache.GetHoldCount("images/menu/kelp"), 2);
    }
    EXPECT_FALSE(cache.Holds("images/menu/kelp"));
}

} // namespace

TEST(ImageCache, APictureRefusedForTheBudgetIsReadOnceUntilMemoryGoesBack)
{
    // A level naming one refused picture for 64 objects, by every way in: the
    // picture is read once, and logged once. A missing picture is still tried
    // each time (it may appear). When an image leaves the cache, its memory goes
    // back and the refused picture is tried again.
    Loads loads;
    loads.present = { "images/big", "images/small" };
    loads.refused = { "images/big" };
    ImageCache cache = loads.Make();
    {
        HeldImages backdrops(cache);
        ASSERT_NE(backdrops.Hold("images/small"), nullptr);
        for (int object = 0; object < 64; ++object) {
            EXPECT_EQ(backdrops.Hold("images/big"), nullptr);
            EXPECT_EQ(cache.GetCachedImage("images/big"), nullptr);
            EXPECT_FALSE(cache.LoadImageIntoCache("images/big"));
        }
        EXPECT_EQ(std::count(loads.calls.begin(), loads.calls.end(), "images/big"), 1);
        EXPECT_EQ(loads.missing, (std::vector<std::string> { "images/big" }));
        EXPECT_EQ(cache.GetCachedImage("images/none"), nullptr);
        EXPECT_EQ(cache.GetCachedImage("images/none"), nullptr);
        EXPECT_EQ(std::count(loads.calls.begin(), loads.calls.end(), "images/none"), 2);
    }
    // The backdrops' holder went, and images/small with it.
    EXPECT_FALSE(cache.Holds("images/small"));
    loads.refused.clear();
    EXPECT_NE(cache.GetCachedImage("images/big"), nullptr);
    EXPECT_EQ(std::count(loads.calls.begin(), loads.calls.end(), "images/big"), 2);
}

namespace {

TEST(ImageCache, PicturesReadAheadAreTakenWithoutTheLoader)
{
    // A level's pictures read on the loading thread: each load of such a path
    // takes the ready image (or its absence) instead of reading the file on the
    // main thread; what nobody took goes with DropReadyImages.
    Loads loads;
    loads.present = { "images/reef", "images/gone" };
    ImageCache cache = loads.Make();
    auto ready = std::make_unique<Image>();
    Image* reef = ready.get();
    cache.AddReadyImage("images/reef", std::move(ready));
    cache.AddReadyImage("images/gone", nullptr); // read there and gave no picture
    cache.AddReadyImage("images/spare", std::make_unique<Image>());
    EXPECT_EQ(cache.GetReadyCount(), 3u);

    EXPECT_EQ(cache.HoldImage("images/reef"), reef);
    EXPECT_EQ(cache.GetCachedImage("images/gone"), nullptr);
    EXPECT_EQ(cache.GetCachedImage("images/gone"), nullptr); // not read again either
    EXPECT_FALSE(cache.LoadImageIntoCache("images/gone"));
    EXPECT_TRUE(loads.calls.empty());
    EXPECT_EQ(cache.GetReadyCount(), 2u); // the taken picture left the ready ones

    // The last hold on a taken picture deletes it; a later load reads the file.
    EXPECT_TRUE(cache.LetGoImage("images/reef"));
    EXPECT_NE(cache.GetCachedImage("images/reef"), nullptr);
    EXPECT_EQ(loads.calls, (std::vector<std::string> { "images/reef" }));

    // Dropped: the spare picture is deleted, the absent one read on its next load.
    cache.DropReadyImages();
    EXPECT_EQ(cache.GetReadyCount(), 0u);
    EXPECT_NE(cache.GetCachedImage("images/gone"), nullptr);
    EXPECT_EQ(loads.calls, (std::vector<std::string> { "images/reef", "images/gone" }));
}

} // namespace

TEST(ImageCache, AfterALoadPastItsTotalsOnlyWhatTheLoadReadIsGiven)
{
    Loads loads;
    loads.present = { "images/reef", "images/kept", "images/late" };
    ImageCache cache = loads.Make();
    ASSERT_NE(cache.GetCachedImage("images/kept"), nullptr);
    cache.AddReadyImage("images/reef", std::make_unique<Image>());
    cache.RefuseUnready();
    std::vector<std::string> refusals;
    {
        platform::RefusalCapture capture([&](std::string_view line) { refusals.emplace_back(line); });
        EXPECT_NE(cache.GetCachedImage("images/reef"), nullptr); // read by the load
        EXPECT_NE(cache.GetCachedImage("images/kept"), nullptr); // cached before
        EXPECT_EQ(cache.GetCachedImage("images/late"), nullptr); // not read now
        EXPECT_EQ(cache.GetCachedImage("images/late"), nullptr);
    }
    EXPECT_EQ(loads.calls, (std::vector<std::string> { "images/kept" }));
    ASSERT_EQ(refusals.size(), 1u); // named once
    EXPECT_NE(refusals[0].find("images/late"), std::string::npos) << refusals[0];
    // The next load reads again.
    cache.DropReadyImages();
    EXPECT_FALSE(cache.RefusesUnready());
    EXPECT_NE(cache.GetCachedImage("images/late"), nullptr);
}
