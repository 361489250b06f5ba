// What the dialog and comics tests share: a started headless game that notes the
// sounds it is asked to play, a stand-in board that notes the calls the dialogs
// make on it, the dialog pictures and button faces at known sizes, and a step
// that runs one 10 ms update of a dialog.
#pragma once

#include "game/app/GameAppFixture.h"

#include "framework/core/PakInterface.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameTexts.h"
#include "game/app/SoundPlayer.h"
#include "game/board/BaseBoard.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/MainMenuScreen.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dialogtest {

class TestApp : public GameApp {
public:
    using GameApp::GameApp;
    int GetSoundNumber(const std::string& id) override
    {
        sounds.push_back(id);
        return -1;
    }
    CBaseBoard* GetCurrentBoard() override { return board; }
    // The board's helps are the game's help dialog, as the screen set makes it.
    HelpDialogView* MakeHelpDialog(Image* image, const std::u16string& text) override
    {
        return new CHelpDialog(this, image, text);
    }
    bool IsAppActive() override { return appActive; }
    int CountSound(const std::string& id) const
    {
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), id));
    }

    std::vector<std::string> sounds;
    CBaseBoard* board = nullptr;
    bool appActive = true;
};

class FakeBoard : public CBaseBoard {
public:
    explicit FakeBoard(BoardAppServices* app)
        : CBaseBoard(app, "data/configs/no_level.xml")
    {
    }
    bool IsLevelWon() override { return false; }
    CCellManager* GetCellManager() override { return nullptr; }
    void SetPaused(bool pause) override
    {
        CBaseBoard::SetPaused(pause);
        calls.push_back(pause ? "pause" : "resume");
    }
    void Restart() override { calls.push_back("restart"); }
    void ReshuffleCells() override { calls.push_back("reshuffle"); }
    void OnStatsClosed() override { calls.push_back("stats closed"); }
    void ShowTutorialStep(const std::string& step) override { calls.push_back("step " + step); }
    void RemoveFromScreen() override { calls.push_back("remove"); }

    std::vector<std::string> calls;
};

// The pictures of a small "Dialogs" group beside the start data's "Game" group
// (whose exit dialog picture is 400 x 300): dialog frames, button faces 40 x 30
// (OK) and 30 x 20 (Cancel), check boxes 20 x 20.
inline const char kDialogManifest[] = R"(<?xml version="1.0"?>
<ResourceManifest>
  <Resources id="Dialogs">
    <SetDefaults path="images/" idprefix="IMAGE_"/>
    <Image id="LOSE_DIALOG" path="lose.png"/>
    <Image id="STATSSCREEN" path="stats.png"/>
    <Image id="DIALOG_BUTTON_OK" path="ok.png"/>
    <Image id="DIALOG_BUTTON_OK_OVER" path="ok.png"/>
    <Image id="DIALOG_BUTTON_OK_CLICKED" path="ok.png"/>
    <Image id="DIALOG_BUTTON_CANCEL" path="cancel.png"/>
    <Image id="DIALOG_BUTTON_CANCEL_OVER" path="cancel.png"/>
    <Image id="DIALOG_BUTTON_CANCEL_CLICKED" path="cancel.png"/>
    <Image id="CHECK_BOX_ON" path="box.png"/>
    <Image id="CHECK_BOX_OFF" path="box.png"/>
    <Image id="GOLD_MEDAL" path="medal.png"/>
  </Resources>
</ResourceManifest>
)";

class DialogTest : public gametest::GameAppTest {
protected:
    void SetUp() override
    {
        GameAppTest::SetUp();
        WriteStartData();
        folder.Write("data/gametexts.txt",
            std::string("\xEF\xBB\xBF") + "-1 Reefcast\n1030 The level is lost\n1050 Leave the level?\n"
                + "1051 Quit? The level is lost\n1054 Quit? The win is kept\n");
        folder.Write("data/resourcemanifest/dialogs.xml", kDialogManifest);
        WritePicture("images/lose.png", 420, 260, 0xFFE0D0A0);
        WritePicture("images/stats.png", 520, 440, 0xFFE0D0A0);
        WritePicture("images/ok.png", 40, 30, 0xFF20A040);
        WritePicture("images/cancel.png", 30, 20, 0xFFA02020);
        WritePicture("images/box.png", 20, 20, 0xFF202020);
        WritePicture("images/medal.png", 64, 64, 0xFFFFD040);
        app = MakeApp<TestApp>();
        app->StartUp();
        ASSERT_FALSE(app->shutDown);
        app->WaitForLoadingThread(); // the menu group, loaded at start-up
        ASSERT_TRUE(app->resourceManager->ParseManifestFile("data/resourcemanifest/dialogs.xml"))
            << app->resourceManager->GetErrorText();
        ASSERT_TRUE(app->resourceManager->LoadGroup("Dialogs")) << app->resourceManager->GetErrorText();
        CSoundPlayer::Instance()->SetApp(app.get());
        gScreenScale = 1.0f;
        app->widgetManager->lastMouseX = -100;
        app->widgetManager->lastMouseY = -100;
    }

    void TearDown() override
    {
        board.reset();
        app.reset();
        GameAppTest::TearDown();
    }

    FakeBoard* MakeBoard()
    {
        board = std::make_unique<FakeBoard>(app.get());
        board->SetBounds(0, 0, 1024, 768);
        app->board = board.get();
        return board.get();
    }

    // Places the dialog centred in 1024 x 768, sized to its picture, and opens it.
    template <typename D> D* Open(D* dialog, int id)
    {
        int w = dialog->componentImage ? dialog->componentImage->GetWidth() : 300;
        int h = dialog->componentImage ? dialog->componentImage->GetHeight() : 130;
        dialog->SetBounds(512 - w / 2, 384 - h / 2, w, h);
        app->AddDialog(id, dialog);
        app->widgetManager->SetFocus(dialog);
        return dialog;
    }

    static void Step(Widget* dialog, int updates = 1)
    {
        for (int i = 0; i < updates; ++i)
            dialog->Tick();
    }

    std::unique_ptr<TestApp> app;
    std::unique_ptr<FakeBoard> board;
};

// Dialogs on the built data set, drawn onto a 1024 x 768 picture: the game
// started in its folder, the "Game" group loaded as when a level is entered,
// and a stand-in board as the current one.
class BuiltDataDialogTest : public gametest::BuiltDataTest {
protected:
    void SetUp() override
    {
        BuiltDataTest::SetUp();
        if (IsSkipped())
            return;
        gShowLogos = false;
        app = MakeApp<TestApp>();
        app->programFolder = REEFCAST_GAME_FOLDER;
        app->StartUp();
        ASSERT_FALSE(app->shutDown);
        app->WaitForLoadingThread();
        gScreenScale = 1.0f;
        app->SwitchResourceGroup("Game"); // as a level is entered
        app->WaitForLoadingThread();
        ASSERT_FALSE(app->resourceManager->HadError()) << app->resourceManager->GetErrorText();
        board = std::make_unique<FakeBoard>(app.get());
        app->board = board.get();
        screen.SetSize(1024, 768);
    }

    void TearDown() override
    {
        board.reset();
        app.reset();
        BuiltDataTest::TearDown();
    }

    std::unique_ptr<TestApp> app;
    std::unique_ptr<FakeBoard> board;
    MemoryImage screen;
};

} // namespace dialogtest
