// Surface images: the surface made from the memory pixels (colour key included),
// locking, reading back, the cache overrides, and the faults around failed locks.
#include "DisplayFixture.h"

#include "framework/graphics/Graphics.h"

using namespace platform;

namespace {

// Builds an image on the given display from ARGB words stored row by row. Only the data pointer is
// passed on, so the vector must hold at least width * height words. The image starts with memory
// pixels alone; its surface comes later, when a test calls PrepareSurface or LockSurface or draws
// the image.
std::unique_ptr<DDImage> MakeImage(DDInterface* dd, int width, int height, const std::vector<uint32_t>& pixels)
{
    auto image = std::make_unique<DDImage>(dd);
    image->SetPixels(pixels.data(), width, height, true);
    return image;
}

TEST_F(DisplayTest, OpaqueImageGetsASurfaceWithoutKey)
{
    // Set before Open, because a windowed display takes its format from the desktop at that
    // moment.
    Facility().SetDesktopFormat(DisplayPixelFormat::Rgb565());
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    auto image = MakeImage(dd, 2, 1, { 0xFFFF0000, 0xFF0000FF });
    ASSERT_TRUE(image->PrepareSurface());
    EXPECT_TRUE(image->surfaceWanted);
    EXPECT_FALSE(image->surface->HasColorKey());
    // Full red in 5-6-5 is 31 << 11 = 0xF800, and full blue is 31 = 0x001F.
    EXPECT_EQ(RawPixel(image.get(), 0, 0), 0xF800u);
    EXPECT_EQ(RawPixel(image.get(), 1, 0), 0x001Fu);
}

TEST_F(DisplayTest, ColourKeyAvoidsEveryVisiblePixel)
{
    // Both layouts must pass, because the free value that can serve as the key depends on the
    // pixel format.
    for (int layout : { 1, 0 }) {
        ASSERT_EQ(OpenLayout(layout, 8, 4), RESULT_OK);
        // The transparent pixel converts to the same value as the opaque red one.
        auto image = MakeImage(dd, 3, 1, { 0x00FF0000, 0xFFFF0000, 0xFF000000 });
        ASSERT_TRUE(image->PrepareSurface());
        ASSERT_TRUE(image->surface->HasColorKey());
        // The key has to differ from the stored red and black, or those opaque pixels would vanish
        // when drawn. The transparent pixel cannot keep its converted red either, so the surface
        // holds the key value in its place.
        uint32_t key = image->surface->ColorKey();
        EXPECT_NE(key, RawPixel(image.get(), 1, 0)) << LayoutName(layout);
        EXPECT_NE(key, RawPixel(image.get(), 2, 0)) << LayoutName(layout);
        EXPECT_EQ(RawPixel(image.get(), 0, 0), key);

        // Copied by the facility with the key: the transparent pixel stays out.
        image->DropPixelBuffer();
        // With the memory pixels gone, the surface is the one source left, so the draw below has
        // to rely on the colour key.
        EXPECT_FALSE(image->pixels);
        // A marker under the transparent pixel: it survives only if that pixel is skipped, whereas
        // its neighbour must be overwritten.
        SetRawPixel(Screen(), 0, 0, 0x1234);
        Graphics g(Screen());
        g.DrawImage(image.get(), 0, 0);
        EXPECT_EQ(RawPixel(Screen(), 0, 0), 0x1234u) << LayoutName(layout);
        EXPECT_EQ(RawPixel(Screen(), 1, 0), RawPixel(image.get(), 1, 0));
        // The image goes before the application whose display it was made on; the next pass opens
        // another one.
        image.reset();
        app.reset();
    }
}

TEST_F(DisplayTest, PartialAlphaGetsNoSurface)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    // The second pixel's alpha of 0x80 is neither clear nor opaque. A colour key can only leave a
    // pixel out or copy it whole, so no surface can carry this picture and the image stays in
    // memory.
    auto image = MakeImage(dd, 2, 1, { 0xFFFFFFFF, 0x80FFFFFF });
    EXPECT_FALSE(image->PrepareSurface());
    EXPECT_EQ(image->GetSurface(), nullptr);
    // Locking needs a surface too, so it fails for the same reason instead of making one with the
    // alpha lost.
    EXPECT_FALSE(image->LockSurface());
}

TEST_F(DisplayTest, LocksNestAndOnlyTheOutermostUnlocks)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    auto image = MakeImage(dd, 2, 2, { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000 });
    // No PrepareSurface call comes first: the lock makes the surface itself.
    ASSERT_TRUE(image->LockSurface());
    ASSERT_TRUE(image->LockSurface());
    SurfaceDescription probe;
    EXPECT_TRUE(image->UnlockSurface());
    // Locking the surface directly goes round the image's own count and shows the real state.
    // After two locks and one unlock it is still busy.
    EXPECT_EQ(image->surface->Lock(LOCK_WAIT, probe), DDERR_SURFACEBUSY);
    EXPECT_TRUE(image->UnlockSurface());
    EXPECT_EQ(image->surface->Lock(LOCK_WAIT, probe), DD_OK);
    // The probe above succeeded and so holds a lock the image knows nothing of; it must be
    // released on the surface itself.
    image->surface->Unlock();

    // The Direct3D target refuses locks.
    dd->is3D = true;
    EXPECT_TRUE(Screen()->IsD3DTarget());
    EXPECT_FALSE(Screen()->LockSurface());
    EXPECT_FALSE(Screen()->UnlockSurface());
    dd->is3D = false;
}

TEST_F(DisplayTest, ReadingBackWidensEachChannel)
{
    Facility().SetDesktopFormat(DisplayPixelFormat::Rgb565());
    ASSERT_EQ(Open(4, 2, true), RESULT_OK);
    SetRawPixel(Screen(), 0, 0, 0xF800);
    SetRawPixel(Screen(), 1, 0, 0xFFFF);
    uint32_t* pixels = Screen()->GetPixels();
    ASSERT_NE(pixels, nullptr);
    // Channels are widened by shifting, with the low bits left at zero: red 31 << 3 = 0xF8 and
    // green 63 << 2 = 0xFC. White therefore reads back as 0xF8FCF8 and not as 0xFFFFFF.
    EXPECT_EQ(pixels[0], 0xFFF80000u);
    EXPECT_EQ(pixels[1], 0xFFF8FCF8u);
    // The screen is 4 by 2, so index 8 is the word just past the last pixel. The guard there must
    // still be intact after the read.
    EXPECT_EQ(pixels[8], MemoryImage::kGuardWord);
}

TEST_F(DisplayTest, ChangedBitsDropTheSurfaceAndTheNextDrawRemakesIt)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    auto image = MakeImage(dd, 1, 1, { 0xFF00FF00 });
    ASSERT_TRUE(image->PrepareSurface());
    // This write reaches the memory pixels alone; the surface still holds green until
    // NoteBitsChanged drops it. Without that call the draw below would copy the old colour.
    image->GetPixels()[0] = 0xFF0000FF;
    image->NoteBitsChanged();
    EXPECT_FALSE(image->HasSurface());
    Graphics g(Screen());
    g.DrawImage(image.get(), 2, 2); // a surface source is copied by the facility
    EXPECT_EQ(RawPixel(Screen(), 2, 2) & 0xFFFFFF, 0x0000FFu);
    // The screen image's attached surface stays through a change of bits.
    Screen()->NoteBitsChanged();
    // Other images can remake a surface from their pixels, but the screen image was handed the
    // display's draw surface, and dropping it would cut the image off from what is presented.
    EXPECT_TRUE(Screen()->HasSurface());
}

TEST_F(DisplayTest, SurfaceLeftUnfilledByAFailedLockIsDropped)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    auto image = MakeImage(dd, 2, 1, { 0xFFFF0000, 0xFF00FF00 });
    // The last argument limits the failure to one lock, so the second PrepareSurface below can
    // succeed. The surface is created but cannot be filled; if it were kept, later draws would
    // show its undefined contents.
    Facility().FailOperation(DisplayOperation::Lock, DDERR_SURFACEBUSY, 1);
    EXPECT_FALSE(image->PrepareSurface());
    EXPECT_FALSE(image->HasSurface());
    ASSERT_TRUE(image->pixels); // the picture is still where it was
    ASSERT_TRUE(image->PrepareSurface());
    EXPECT_EQ(RawPixel(image.get(), 1, 0) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(DisplayTest, MemoryPixelsStayWhenTheSurfaceCouldNotBeLocked)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    // The source is a plain memory image, so drawing it means writing into the screen's surface
    // under a lock.
    auto source = std::make_unique<MemoryImage>(app.get());
    std::vector<uint32_t> red(4, 0xFFFF0000);
    source->SetPixels(red.data(), 2, 2, true);
    Graphics g(Screen());
    using Draw = std::function<void()>;
    const std::pair<const char*, Draw> draws[] = {
        { "mirrored", [&] { g.DrawImageMirrored(source.get(), 0, 0, Rect(0, 0, 2, 2)); } },
        { "image", [&] { g.DrawImage(source.get(), 0, 0); } },
        { "fill", [&] { g.FillRect(0, 0, 2, 2); } },
        { "line", [&] { g.DrawLine(0, 0, 3, 2); } },
    };
    // Each kind of draw must drop the memory copy only after it has really changed the surface.
    // Dropping it after a failed lock would lose a copy that is still right; keeping it after a
    // successful draw would let later reads return the old picture.
    for (const auto& [name, draw] : draws) {
        ASSERT_NE(Screen()->GetPixels(), nullptr); // a memory copy of the picture
        // One failure, used up by the first draw. The second draw of the same pass finds the lock
        // working again.
        Facility().FailOperation(DisplayOperation::Lock, DDERR_SURFACEBUSY, 1);
        draw();
        EXPECT_TRUE(Screen()->pixels) << name;
        draw(); // drawn now: the memory copy is stale and goes
        EXPECT_FALSE(Screen()->pixels) << name;
    }
}

TEST_F(DisplayTest, SurfaceCopyIsNotMadeFromVideoIntoSystemMemory)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    auto image = MakeImage(dd, 1, 1, { 0xFF00FF00 });
    // Asked for before PrepareSurface, since the surface's place is chosen when it is made.
    image->SetVideoMemory(true);
    ASSERT_TRUE(image->PrepareSurface());
    EXPECT_TRUE(image->surface->Caps() & CAPS_VIDEOMEMORY);
    // With the facility's copies failing, only a processor copy can draw.
    Facility().FailOperation(DisplayOperation::Blt, E_FAIL);
    Graphics g(Screen());
    g.DrawImage(image.get(), 1, 1);
    // The screen image is not in video memory here, so the draw does not depend on the failing Blt
    // and the green pixel arrives.
    EXPECT_EQ(RawPixel(Screen(), 1, 1) & 0xFFFFFF, 0x00FF00u);

    dd->CreateScreenImage(true); // the screen image in video memory: the facility copies
    Graphics video(Screen());
    video.DrawImage(image.get(), 2, 2);
    // With both sides in video memory the draw goes through Blt, which still fails because no
    // count was given. The pixel stays at zero until ClearFailures.
    EXPECT_EQ(RawPixel(Screen(), 2, 2), 0u);
    Facility().ClearFailures();
    video.DrawImage(image.get(), 2, 2);
    EXPECT_EQ(RawPixel(Screen(), 2, 2) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(DisplayTest, In3DModeOtherImagesDrawIntoTheirMemoryPixels)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    auto image = MakeImage(dd, 2, 2, { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000 });
    ASSERT_TRUE(image->PrepareSurface());
    dd->is3D = true;
    image->FillRect(Rect(0, 0, 1, 1), Color(255, 0, 0), DrawMode::Normal);
    // Drawing in 3-D mode changes the memory pixels and drops the surface, which would otherwise
    // still show black at the filled pixel.
    EXPECT_FALSE(image->HasSurface());
    ASSERT_TRUE(image->pixels);
    EXPECT_EQ(image->pixels[0], 0xFFFF0000u);
    dd->is3D = false;
}

TEST_F(DisplayTest, ReinitialisationSavesAndRemakesImageSurfaces)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    auto image = MakeImage(dd, 1, 1, { 0xFF123456 });
    ASSERT_TRUE(image->PrepareSurface());
    // From here the surface holds the sole copy of the picture, the hardest case for a
    // reinitialisation.
    image->DropPixelBuffer();
    EXPECT_FALSE(image->pixels);
    // Must come before InitDisplay, which makes the old surfaces lost; a picture still held only
    // in one could not be read back afterwards.
    app->FreeAllImageCaches(); // surfaces saved into memory and dropped
    EXPECT_FALSE(image->HasSurface());
    ASSERT_TRUE(image->pixels);
    ASSERT_EQ(dd->InitDisplay(window, true), RESULT_OK);
    // Runs after InitDisplay, because the surfaces are remade on the new device.
    app->RestoreAllImages();
    EXPECT_TRUE(image->HasSurface());
    EXPECT_FALSE(image->pixels); // the drop request holds again
    EXPECT_EQ(image->GetPixels()[0], 0xFF123456u);
}

TEST_F(DisplayTest, ImagesOutlivingTheirDisplayKeepTheirPictures)
{
    ASSERT_EQ(Open(8, 8, true), RESULT_OK);
    auto image = MakeImage(dd, 1, 1, { 0xFF123456 });
    ASSERT_TRUE(image->PrepareSurface());
    image->DropPixelBuffer();
    app->FreeAllImageCaches();
    app->ddInterface.reset();
    // The fixture's plain pointer would otherwise dangle after the display is destroyed.
    dd = nullptr;
    // The display clears the image's link to it on destruction. The picture saved by
    // FreeAllImageCaches is then served from memory, with no display involved.
    EXPECT_EQ(image->display, nullptr);
    EXPECT_EQ(image->GetPixels()[0], 0xFF123456u);
}

} // namespace
