// The profiler key and the live-constant key of the developer tools: F2 starts
// the frame profiler and, pressed again, shows its report; Alt+R rereads the live
// constants and, when that ends in a message, forgets the keys held down.
#include "AppFixture.h"

#include "framework/diagnostics/FrameProfiler.h"
#include "framework/diagnostics/ModValRegistry.h"
#include "framework/platform/TextEncoding.h"
#include "framework/widgets/WidgetManager.h"

namespace {

constexpr uint32_t kF2 = 0x71;

using DeveloperKeysTest = HeadlessAppTest;

TEST_F(DeveloperKeysTest, F2StartsTheProfilerAndThenShowsItsReport)
{
    auto app = MakeApp();
    EXPECT_FALSE(FrameProfiler::IsRunning());
    app->HandleDebugKey(kF2);
    EXPECT_TRUE(FrameProfiler::IsRunning());
    EXPECT_TRUE(Boxes().ShownBoxes().empty());
    app->HandleDebugKey(kF2);
    EXPECT_FALSE(FrameProfiler::IsRunning());
    ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(Boxes().ShownBoxes()[0].caption, u"Perf Results");
    const std::string text = platform::Utf16ToUtf8(Boxes().ShownBoxes()[0].text);
    EXPECT_EQ(text.rfind("Total Time: ", 0), 0u) << text;
}

TEST_F(DeveloperKeysTest, AltRRereadsLiveConstantsAndForgetsHeldKeysAfterAMessage)
{
    auto app = MakeApp();
    ModValRegistry::Clear();
    // R alone is no developer key.
    app->HandleDebugKey('R');
    EXPECT_TRUE(Boxes().ShownBoxes().empty());

    bool* down = app->widgetManager->keyDown;
    down[platform::VK_MENU] = true;
    down['A'] = true;
    app->HandleDebugKey('R');
    // This program binds no live constant of its own: nothing was parsed.
    ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(Boxes().ShownBoxes()[0].caption, u"MODVAL WARNING!");
    EXPECT_EQ(Boxes().ShownBoxes()[0].text, u"WARNING: No file changes detected.  Files parsed: \r\n  none");
    EXPECT_FALSE(down[platform::VK_MENU]);
    EXPECT_FALSE(down['A']);
    ModValRegistry::Clear();
}

} // namespace
