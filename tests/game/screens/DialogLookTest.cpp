// The game dialogs and the comics drawn with the build's data set, as a player
// sees them over a level: each scene is composed with the real dialogs, checked
// for the pixels that must show, and written as a picture into the folder named
// by REEFCAST_LOOK_FOLDER when that is set (for looking at them by eye).
#include "DialogTestSupport.h"

#include "framework/core/PakInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Checkbox.h"
#include "framework/widgets/ListWidget.h"
#include "framework/widgets/ScrollbarWidget.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/GameButton.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/ProfileDialogs.h"
#include "game/screens/StartComicsPager.h"
#include "game/screens/StatsDialog.h"

#include <cstdlib>
#include <filesystem>

namespace {

using dialogtest::FakeBoard;
using dialogtest::TestApp;

class DialogLookTest : public dialogtest::BuiltDataDialogTest {
protected:
    void SetUp() override
    {
        BuiltDataDialogTest::SetUp();
        if (board)
            board->SetBounds(0, 0, 1024, 768);
        // The first level's pictures (its sea, its stories, its helps) read as
        // its load reads them.
        app->ReadLevelAhead("data/configs/level_1.xml");
    }

    void DrawBackground()
    {
        Graphics g(&screen);
        g.SetColor(Color(0, 0, 0));
        g.FillRect(0, 0, 1024, 768);
        if (Image* sea = app->GetCachedImage("images/levels/level_1"))
            g.DrawImage(sea, 0, 0);
    }

    // Paints a shown dialog as the widget tree does: the dialog, its overlay and
    // its own controls.
    void PaintShown(Widget* dialog, const std::vector<Widget*>& controls)
    {
        Graphics g(&screen);
        Graphics at(g);
        at.Translate(dialog->x, dialog->y);
        dialog->Paint(&at);
        for (Widget* control : controls) {
            Graphics c(g);
            c.Translate(control->x, control->y);
            control->Paint(&c);
        }
        Graphics over(g);
        over.Translate(dialog->x, dialog->y);
        dialog->PaintOverlay(&over);
    }

    template <typename D> D* Place(D* dialog, int id)
    {
        Image* picture = dialog->componentImage;
        const int w = picture ? picture->GetWidth() : 300;
        const int h = picture ? picture->GetHeight() : 130;
        dialog->SetBounds(512 - w / 2, 384 - h / 2, w, h);
        app->AddDialog(id, dialog);
        return dialog;
    }

    // Opaque, not black: something was drawn there.
    bool Drawn(int x, int y)
    {
        const uint32_t pixel = screen.GetPixels()[y * 1024 + x];
        return (pixel >> 24) != 0 && (pixel & 0xFFFFFF) != 0;
    }

    void Save(const std::string& name)
    {
        const char* folderName = std::getenv("REEFCAST_LOOK_FOLDER");
        if (!folderName)
            return;
        ImageLib::Image picture;
        ASSERT_TRUE(picture.Allocate(1024, 768));
        std::copy(screen.GetPixels(), screen.GetPixels() + 1024 * 768, picture.GetBits());
        EXPECT_TRUE(ImageLib::WritePNGImage(std::string(folderName) + "/" + name + ".png", picture));
    }

    static void Step(Widget* widget, int updates)
    {
        for (int i = 0; i < updates; ++i)
            widget->Tick();
    }
};

TEST_F(DialogLookTest, ExitDialogShownWithItsTooltipAndTheLoseDialogPoppingIn)
{
    DrawBackground();
    auto* exit = Place(new CExitDialog(app.get()), DIALOG_EXIT);
    exit->SetBounds(exit->x, 60, exit->width, exit->height);
    app->widgetManager->lastMouseX = exit->GetOkButton()->x + 5;
    app->widgetManager->lastMouseY = exit->GetOkButton()->y + 5;
    Step(exit, 80);
    PaintShown(exit, { exit->GetOkButton(), exit->GetCancelButton() });
    EXPECT_TRUE(Drawn(exit->x + exit->width / 2, exit->y + exit->height / 2));

    auto* lose = Place(new CLoseDialog(app.get()), DIALOG_LOSE);
    lose->SetBounds(lose->x, 430, lose->width, lose->height);
    Step(lose, 35); // 0.35 s into the pop-in
    Graphics g(&screen);
    lose->DrawTransition(g);
    EXPECT_TRUE(Drawn(lose->x + lose->width / 2, lose->y + lose->height / 2));
    Save("exit_and_lose");
}

// The player list's scroll bar lies inside the list's frame: the bar ends no
// lower than the list's sunken well, and the well drawn for its track ends with
// the list's (below the list, under the track, is the dialog's plain body).
TEST_F(DialogLookTest, ThePlayerListsScrollBarLiesInsideTheListsFrame)
{
    gametest::ReadPicturesAhead(*app, { "images/dialogs/profiles" }); // as the menus' load reads it
    Image* picture = app->GetCachedImage("images/dialogs/profiles");
    ASSERT_TRUE(picture);
    auto* manager = Place(new CUserManagerDialog(app.get(), picture), DIALOG_USER_MANAGER);
    const Widget* list = manager->GetList();
    const Widget* bar = manager->GetScrollbar();
    ASSERT_GT(bar->height, 0);
    // The well is drawn a few units round the list's lines.
    constexpr int kWellRim = 6;
    EXPECT_GE(bar->y, list->y - kWellRim);
    EXPECT_LE(bar->y + bar->height, list->y + list->height + kWellRim);

    DrawBackground();
    Step(manager, 80);
    PaintShown(manager, {});
    const int belowWell = list->y + list->height + kWellRim + 2;
    const int trackX = bar->x + bar->width / 2;
    const int bodyX = list->x + list->width / 2;
    EXPECT_EQ(screen.GetPixels()[belowWell * 1024 + trackX], screen.GetPixels()[belowWell * 1024 + bodyX])
        << "the track's well reaches below the list's";
    Save("user_manager");
}

TEST_F(DialogLookTest, AnchoredHelpAndTheStatisticsDialog)
{
    DrawBackground();
    auto* help = new CHelpDialog(app.get(), nullptr, app->GetGameText(2600));
    help->SetBounds(0, 0, 300, 130);
    app->AddDialog(DIALOG_HELP, help);
    help->SetImageBase("images/help/help");
    help->PlaceAtPoint(30, 740);
    help->SetBounds(help->x, help->y, help->width, help->height);
    Step(help, 60);
    Graphics g(&screen);
    help->DrawTransition(g); // makes the cached rendering's text layout
    PaintShown(help, { help->GetOkButton(), help->GetCheckbox() });
    EXPECT_TRUE(Drawn(help->x + help->width / 2, help->y + help->height / 2));

    auto* stats = Place(new CStatsDialog(app.get(), app->GetResourceImage("IMAGE_STATSSCREEN")), DIALOG_STATS);
    stats->SetBounds(496, 20, stats->width, stats->height);
    stats->timeLeft = 65.7f;
    stats->scoreLeft = 4250;
    stats->medal = u"gold";
    Step(stats, 60);
    stats->OnMouseDown(0, 0, 1);
    PaintShown(stats, { stats->GetOkButton() });
    EXPECT_TRUE(Drawn(stats->x + stats->width / 2, stats->y + 284));
    Save("help_and_stats");
}

TEST_F(DialogLookTest, FirstLevelComicsWithItsGiftInFlight)
{
    CComicsPlayer player(app.get(), "data/configs/level_1.xml", u"EndComics");
    ASSERT_GT(player.GetPhraseCount(), 1);
    while (player.GetPhraseIndex() < 1)
        player.Update();
    for (int i = 0; i < 260; ++i)
        player.Update();
    DrawBackground();
    Graphics g(&screen);
    player.Draw(&g);
    EXPECT_TRUE(Drawn(300, 120)); // the panel under the text
    Save("comics");

    CStartComicsPager pager(app.get(), "data/comics/start_1.xml");
    for (int i = 0; i < 900; ++i)
        pager.Update();
    pager.Draw(&g);
    EXPECT_TRUE(Drawn(200, 250));
    Save("start_comics");
}

} // namespace
