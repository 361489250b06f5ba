/*
 * Checks the base pieces that drawing rests on: the outline, spans and copying of an image, the
 * frame maps and delays of an animation, the reference counts of shared image handles, and the
 * metrics a font derives from its fields. Fills are compared as text logged by a recording image,
 * the rest through fields and return values. The handle tests use entries on the stack that point
 * at stack images, so an entry must outlive its handles. The cleanup request is state shared
 * between tests, so the test that reads it first clears it.
 */
#include "TestDoubles.h"

#include "framework/graphics/CelAnimation.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageAppServices.h"
#include "framework/graphics/SharedImageHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Calls = std::vector<std::string>;

TEST(Image, BaseOutlineIsFourFillsAndSpansAreOneRowFills)
{
    RecordingImage image(50, 50);
    // The qualified call runs the base outline even if the recorder overrides it, while the fills
    // inside still reach the recorder. A width of 10 covers 11 columns, 2 to 12, and a height of 5
    // puts the bottom row at 3 + 5 = 8. The sides cover rows 4 to 7 only, so no corner is painted
    // twice, which would show with a translucent colour.
    image.Image::OutlineRect(Rect(2, 3, 10, 5), Color::White, DrawMode::Normal);
    EXPECT_EQ(
        image.calls, (Calls { "FillRect 2,3,11,1", "FillRect 2,8,11,1", "FillRect 2,4,1,4", "FillRect 12,4,1,4" }));

    image.calls.clear();
    // A span gives its row first, then its left edge and width: { 4, 1, 3 } fills 3 pixels from x
    // = 1 in row 4.
    const Span spans[] = { { 4, 1, 3 }, { 2, 0, 7 } };
    image.Image::FillSpans(spans, 2, Color::White, DrawMode::Normal);
    EXPECT_EQ(image.calls, (Calls { "FillRect 1,4,3,1", "FillRect 0,2,7,1" }));
}

TEST(Image, CelSizeAndCopies)
{
    Image image;
    image.width = 100;
    image.height = 30;
    image.celColumns = 3;
    // Whole division: 100 / 3 = 33, and the last pixel column belongs to no cel.
    EXPECT_EQ(image.GetCelWidth(), 33);
    EXPECT_EQ(image.GetCelHeight(), 30);
    image.celRows = 0; // a broken grid from a data file has no cels
    EXPECT_EQ(image.GetCelHeight(), 0);
    image.celRows = 2;

    image.name = "images/fish.png";
    image.drawn = true;
    image.animation = std::make_unique<CelAnimation>();
    image.animation->frameCount = 7;
    // A copy takes the size, the grid and its own animation object, but starts unnamed and
    // undrawn.
    Image copy(image);
    EXPECT_EQ(copy.width, 100);
    EXPECT_EQ(copy.celColumns, 3);
    EXPECT_EQ(copy.celRows, 2);
    EXPECT_TRUE(copy.name.empty());
    EXPECT_FALSE(copy.drawn);
    ASSERT_TRUE(copy.animation);
    EXPECT_NE(copy.animation.get(), image.animation.get());
    EXPECT_EQ(copy.animation->frameCount, 7);

    Image other;
    other.width = 5;
    other.CopyAttributes(image);
    EXPECT_EQ(other.width, 5);
    EXPECT_EQ(other.celColumns, 3);
    ASSERT_TRUE(other.animation);
    Image plain;
    // Copying from an image without an animation removes the one held before.
    other.CopyAttributes(plain);
    EXPECT_FALSE(other.animation);

    EXPECT_FALSE(gEmptyImage.FillPolygonHardware(nullptr, 0, Rect(), Color::White, DrawMode::Normal, 0, 0, 0));
    EXPECT_EQ(gEmptyImage.width, 0);
}

TEST(CelAnimation, PingPongMapsAndDelays)
{
    CelAnimation one;
    one.type = AnimationType::PingPong;
    one.Compute(1, 0, 0);
    EXPECT_TRUE(one.frameMap.empty());
    EXPECT_EQ(one.frameCount, 1);

    CelAnimation two;
    two.type = AnimationType::PingPong;
    two.Compute(2, 0, 0);
    EXPECT_EQ(two.frameMap, (std::vector<int32_t> { 0, 1 }));

    CelAnimation three;
    three.type = AnimationType::PingPong;
    three.defaultDelay = 10;
    three.Compute(3, 30, 0);
    // The way back leaves out both end cels, so n cels give 2n - 2 frames when n is above 1: 3
    // give 4, and 4 give 6.
    EXPECT_EQ(three.frameMap, (std::vector<int32_t> { 0, 1, 2, 1 }));
    EXPECT_EQ(three.frameCount, 4);
    // The second argument of Compute replaces the delay of the first frame only: 30 + 3 x 10 = 60.
    EXPECT_EQ(three.frameDelays, (std::vector<int32_t> { 30, 10, 10, 10 }));
    EXPECT_EQ(three.totalDuration, 60);

    CelAnimation four;
    four.type = AnimationType::PingPong;
    four.Compute(4, 0, 0);
    EXPECT_EQ(four.frameMap, (std::vector<int32_t> { 0, 1, 2, 3, 2, 1 }));
}

TEST(CelAnimation, DefaultsAndLastDelay)
{
    CelAnimation loop;
    loop.type = AnimationType::Loop;
    loop.defaultDelay = 0;
    loop.Compute(5, 0, 0);
    // A default delay of 0 is raised to 1, so five frames last 5 ticks and not 0.
    EXPECT_EQ(loop.defaultDelay, 1);
    EXPECT_TRUE(loop.frameDelays.empty());
    EXPECT_EQ(loop.totalDuration, 5);

    CelAnimation last;
    last.defaultDelay = 4;
    // The delay comes first, then the frame. The list grows with zeros up to that frame, and
    // Compute later turns a zero into the default: 4 + 9 + 20 = 33.
    last.SetFrameDelay(9, 1);
    EXPECT_EQ(last.frameDelays, (std::vector<int32_t> { 0, 9 }));
    last.Compute(3, 0, 20);
    EXPECT_EQ(last.frameDelays, (std::vector<int32_t> { 4, 9, 20 }));
    EXPECT_EQ(last.totalDuration, 33);

    CelAnimation none;
    none.Compute(0, 0, 0);
    EXPECT_EQ(none.frameCount, 1);
}

TEST(SharedImageHandle, CountsReferencesAndRequestsCleanupOnceAtZero)
{
    ImageAppServices::TakeSharedImageCleanupRequest();
    Image image;
    SharedImageEntry entry;
    entry.image = &image;
    {
        SharedImageHandle a;
        a.AssignEntry(&entry);
        SharedImageHandle b(a);
        SharedImageHandle c;
        c = b;
        EXPECT_EQ(entry.refCount, 3);
        EXPECT_EQ(c.GetImage(), &image);
        EXPECT_EQ(c.GetSharedImage(), &image);
        SharedImageHandle& same = c;
        c = same; // assigning a handle to itself keeps its reference
        EXPECT_EQ(entry.refCount, 3);
        a.Release();
        b.Release();
        // The handle c still holds the entry, so the request waits until the scope ends.
        EXPECT_FALSE(ImageAppServices::IsSharedImageCleanupRequested());
    }
    EXPECT_EQ(entry.refCount, 0);
    EXPECT_TRUE(ImageAppServices::TakeSharedImageCleanupRequest());
    EXPECT_FALSE(ImageAppServices::IsSharedImageCleanupRequested());
    EXPECT_EQ(entry.image, &image); // the handle never deletes a shared image

    SharedImageHandle empty;
    EXPECT_EQ(empty.GetImage(), nullptr);
    EXPECT_EQ(empty.GetSharedImage(), nullptr);
}

TEST(SharedImageHandle, HandlesOnTwoThreadsKeepTheCount)
{
    // The loading thread copies handles of an entry while the main thread copies and
    // drops its own on the same entry: no reference may be lost.
    Image image;
    SharedImageEntry entry;
    entry.image = &image;
    SharedImageHandle held;
    held.AssignEntry(&entry);
    std::atomic<int> ready { 0 };
    auto churn = [&] {
        // Both threads start together, so that their copies overlap.
        ready.fetch_add(1);
        while (ready.load() < 2) { }
        for (int i = 0; i < 100000; ++i) {
            // Each turn adds two references and drops both at the end of the body, so any surplus
            // or shortfall at the end is a lost update.
            SharedImageHandle copy(held);
            SharedImageHandle other;
            other = copy;
        }
    };
    std::thread loader(churn);
    // The main thread must run it too: the loader spins until both have arrived.
    churn();
    loader.join();
    EXPECT_EQ(entry.refCount, 1);
}

TEST(SharedImageHandle, DirectImageComesFirstAndAssignmentDoesNotTakeIt)
{
    Image shared, direct;
    SharedImageEntry entry;
    entry.image = &shared;
    SharedImageHandle h;
    h.AssignEntry(&entry);
    // The direct image lives on the stack, so the handle must not own it. The shared entry stays
    // assigned beside it.
    h.AssignDirect(&direct, false);
    EXPECT_EQ(h.GetImage(), &direct);
    EXPECT_EQ(h.GetSharedImage(), &shared);

    SharedImageHandle assigned;
    assigned = h;
    EXPECT_EQ(assigned.GetImage(), &shared);
    SharedImageHandle copied(h);
    EXPECT_EQ(copied.GetImage(), &direct);
    EXPECT_FALSE(copied.OwnsDirect());
}

TEST(SharedImageHandle, CopyOfAnOwningHandleOutlivesTheOriginalSafely)
{
    // The copy used to keep a bare pointer to the original's image, deleted with
    // the original; ownership is shared now, so the copy stays valid.
    auto* original = new SharedImageHandle();
    auto* image = new RecordingImage(3, 4);
    original->AssignDirect(image, true);
    SharedImageHandle copy(*original);
    delete original;
    ASSERT_EQ(copy.GetImage(), image);
    EXPECT_EQ(copy.GetImage()->width, 3);
    copy.Release(); // the last holder deletes it (checked by the leak sanitizer)
    EXPECT_EQ(copy.GetImage(), nullptr);
}

class CountingFont : public Font {
public:
    int MeasureString(const std::u16string& text) override { return 7 * static_cast<int>(text.size()); }
    Font* Clone() override { return new CountingFont(*this); }
};

TEST(Font, DefaultMetricsAndMeasures)
{
    CountingFont font;
    font.ascent = 9;
    font.height = 12;
    font.lineSpacingOffset = 3;
    EXPECT_EQ(font.GetDescent(), 3);
    EXPECT_EQ(font.GetLineSpacing(), 15);
    EXPECT_EQ(font.MeasureChar(u'x'), 7);
    EXPECT_EQ(font.MeasureCharKerned(u'x', u'A'), 7);
    // Clone returns a new object that the caller must delete.
    std::unique_ptr<Font> clone(font.Clone());
    EXPECT_EQ(clone->GetAscent(), 9);
}

} // namespace
