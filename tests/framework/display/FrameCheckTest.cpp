// The display's checking mode against frames made wrong on purpose: a change
// painted in too small a part, a change the widget called no change, and a
// change of a widget nobody marked for painting are each found at the update
// they happen, with what was painted; frames told truly pass and are counted.
#include "DisplayFixture.h"

#include "framework/graphics/Graphics.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kW = 64, kH = 48;

// Fills itself with its colour and answers the changed parts it is told to.
class PatchWidget : public Widget {
public:
    void Paint(Graphics* g) override
    {
        g->SetColor(Color(int((color >> 16) & 0xFF), int((color >> 8) & 0xFF), int(color & 0xFF)));
        g->FillRect(0, 0, width, height);
    }
    bool GetChangedAreas(std::vector<WidgetRect>& areas) override
    {
        if (!answer)
            return false;
        areas.insert(areas.end(), answer->begin(), answer->end());
        return true;
    }
    uint32_t color = 0x203040;
    std::optional<std::vector<WidgetRect>> answer;
};

class FrameCheckTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        Facility().SetFrameCheckInterval(1);
        app = MakeApp();
        app->width = kW;
        app->height = kH;
        app->windowed = true;
        app->StartUp();
        app->frameCheckFailed = [this](const std::string& fault) { faults.push_back(fault); };
        patch.SetBounds(0, 0, kW, kH);
        app->widgetManager->AddChild(&patch);
        // The first frame is painted whole: nothing to compare yet.
        app->UpdateOneFrame();
        EXPECT_TRUE(app->DrawFrame());
    }

    void TearDown() override
    {
        app->widgetManager->RemoveChild(&patch);
        DisplayTest::TearDown();
    }

    // One update, then the frame of its moment.
    void NextFrame()
    {
        app->UpdateOneFrame();
        app->DrawFrame();
    }

    PatchWidget patch;
    std::vector<std::string> faults;
};

TEST_F(FrameCheckTest, FramesToldTrulyPassAndAreCounted)
{
    const VelaAppBase::FrameChecks before = app->frameChecks;
    // Nothing changed, and the widget says so: the frame left as it was is compared.
    patch.answer = std::vector<WidgetRect> {};
    patch.Invalidate();
    NextFrame();
    // Nothing marked at all: the frame left as it was is compared too.
    NextFrame();
    // A change told with its whole area.
    patch.color = 0xC08020;
    patch.answer = std::vector<WidgetRect> { { 0, 0, kW, kH } };
    patch.Invalidate();
    NextFrame();
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(app->frameChecks.compared - before.compared, 3);
    EXPECT_EQ(app->frameChecks.leftAsTheyWere - before.leftAsTheyWere, 2);
    EXPECT_EQ(app->frameChecks.unchecked, before.unchecked);
    EXPECT_GE(VelaAppBase::ProcessFrameChecks().compared, app->frameChecks.compared);
}

TEST_F(FrameCheckTest, AChangeNotToldWholeFailsAtItsUpdate)
{
    struct Case {
        const char* what;
        std::optional<std::vector<WidgetRect>> answer;
        bool marked;
        const char* parts;
    };
    const Case cases[] = {
        { "painted in too small a part", std::vector<WidgetRect> { { 0, 0, 8, 8 } }, true, "(0, 0, 8 x 8)" },
        { "called no change", std::vector<WidgetRect> {}, true, "none (nothing changed, the widgets said)" },
        // Changes what it draws without marking itself, and nothing else is
        // marked: no paint runs at all, and the frame left as it was is stale.
        { "not marked for painting", std::nullopt, false, "none (no widget was marked for painting)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        faults.clear();
        app->frameCheckFault.clear();
        // A frame in step with the widget first.
        patch.answer = std::nullopt;
        patch.Invalidate();
        NextFrame();
        ASSERT_TRUE(faults.empty()) << faults.front();

        patch.color ^= 0xFFFFFF;
        patch.answer = c.answer;
        if (c.marked)
            patch.Invalidate();
        const int update = app->updateCount + 1;
        NextFrame();
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find("update " + std::to_string(update) + ":"), std::string::npos) << faults[0];
        EXPECT_NE(faults[0].find("painted parts: " + std::string(c.parts)), std::string::npos) << faults[0];
        EXPECT_NE(faults[0].find("PatchWidget"), std::string::npos) << faults[0];
    }
}

} // namespace
