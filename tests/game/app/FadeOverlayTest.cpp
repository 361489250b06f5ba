/*
 * Checks a black veil that starts opaque and loses alpha with each update until the frame beneath
 * shows unchanged. The tests read the result in three ways: the alpha the veil reports, the pixels
 * of its own image, and a white frame it is drawn over. They also cover restarting, the area
 * covered at a given scale, and the lifetime of the shared instance.
 */
#include "GameAppTestSupport.h"

#include "framework/graphics/Graphics.h"
#include "game/app/FadeOverlay.h"
#include "game/app/ScreenScale.h"

#include <gtest/gtest.h>

namespace {

using gametest::MakeImage;
using gametest::PixelsOf;

void UpdateTimes(CFadeOverlay& veil, int count)
{
    for (int i = 0; i < count; ++i)
        veil.Update();
}

// The red channel of the middle of a white 8 x 6 frame with the veil drawn over it.
int RedUnderTheVeil(CFadeOverlay& veil)
{
    // White under black makes the red left over 255 minus the veil's alpha; at scale 8/1024 the
    // 1024 x 768 game area is exactly this 8 x 6 frame.
    auto frame = MakeImage(8, 6, std::vector<uint32_t>(48, 0xFFFFFFFF));
    Graphics g(frame.get());
    veil.Draw(&g, 8.0f / 1024);
    return static_cast<int>(frame->GetPixels()[3 + 3 * 8] >> 16 & 0xFF);
}

TEST(FadeOverlay, FadesFromBlackOverOneHundredTwentyEightUpdates)
{
    CFadeOverlay veil(MakeImage(1, 1));
    // A 1 x 1 picture was handed in, yet the veil holds a 2 x 2 one.
    ASSERT_EQ(veil.GetImage()->GetWidth(), 2);
    EXPECT_EQ(PixelsOf(*veil.GetImage()), std::vector<uint32_t>(4, 0xFF000000));
    EXPECT_EQ(RedUnderTheVeil(veil), 0);

    veil.Update();
    EXPECT_EQ(veil.GetWrittenAlpha(), 253);
    UpdateTimes(veil, 63);
    // Each update takes 2 off: 255 - 64 * 2 = 127.
    EXPECT_EQ(veil.GetWrittenAlpha(), 127);
    EXPECT_NEAR(RedUnderTheVeil(veil), 255 - 127, 2);
    UpdateTimes(veil, 63);
    EXPECT_EQ(veil.GetWrittenAlpha(), 1);
    EXPECT_EQ(PixelsOf(*veil.GetImage()), std::vector<uint32_t>(4, 0x01000000));
    veil.Update(); // the 128th
    // 255 - 128 * 2 would be -1, so the alpha stops at 0.
    EXPECT_EQ(veil.GetWrittenAlpha(), 0);
    EXPECT_EQ(veil.GetAlpha(), 0);
    EXPECT_EQ(RedUnderTheVeil(veil), 255);

    // At 0 nothing changes any more.
    UpdateTimes(veil, 5);
    EXPECT_EQ(veil.GetAlpha(), 0);
    EXPECT_EQ(PixelsOf(*veil.GetImage()), std::vector<uint32_t>(4, 0));
}

TEST(FadeOverlay, RestartGoesBackToFullBlack)
{
    CFadeOverlay veil(MakeImage(2, 2));
    UpdateTimes(veil, 40);
    veil.Restart();
    // Restart alone rewrites the pixels; no update is needed first.
    EXPECT_EQ(veil.GetAlpha(), 255);
    EXPECT_EQ(veil.GetWrittenAlpha(), 255);
    EXPECT_EQ(PixelsOf(*veil.GetImage()), std::vector<uint32_t>(4, 0xFF000000));
    EXPECT_EQ(RedUnderTheVeil(veil), 0);
}

TEST(FadeOverlay, CoversTheWindowAtTheGameScale)
{
    CFadeOverlay veil(MakeImage(2, 2));
    auto frame = MakeImage(12, 12, std::vector<uint32_t>(144, 0xFFFFFFFF));
    Graphics g(frame.get());
    const float saved = gScreenScale;
    gScreenScale = 10.0f / 1024; // 10 x 7.5 pixels: 10 x 7
    veil.Draw(&g);
    // The scale is a global, so it is put back before any check.
    gScreenScale = saved;
    const uint32_t* bits = frame->GetPixels();
    EXPECT_EQ(bits[9 + 6 * 12] & 0xFFFFFF, 0u);
    EXPECT_EQ(bits[10 + 6 * 12], 0xFFFFFFFFu);
    EXPECT_EQ(bits[9 + 7 * 12], 0xFFFFFFFFu);
}

TEST(FadeOverlay, InstanceComesAndGoesOnce)
{
    CFadeOverlay::DestroyInstance(); // before any use: nothing
    CFadeOverlay* veil = CFadeOverlay::Instance();
    ASSERT_NE(veil, nullptr);
    EXPECT_EQ(CFadeOverlay::Instance(), veil);
    EXPECT_EQ(veil->GetImage()->GetWidth(), 2);
    EXPECT_EQ(veil->GetImage()->GetHeight(), 2);
    CFadeOverlay::DestroyInstance();
    CFadeOverlay::DestroyInstance();
}

} // namespace
