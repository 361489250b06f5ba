// What the application needs of the game's screens, boards and dialogs, which
// live in the folders above it: the load screen's and the boards' few operations
// it calls, and the factory that makes them. The program hands the application
// the factory of the real screens; tests may hand in their own.
#pragma once

#include "framework/widgets/Widget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBaseBoard;
class CParticleManager;
class Dialog;
class GameApp;
class HelpDialogView;
class Image;
class LoadTotals;

// The kind of level board a level file names.
enum BoardKind : int {
    BOARD_MATCH_THREE = 1,
    BOARD_PAIRS = 2,
    BOARD_PUZZLE = 3,
};

// The screen that covers the window while a resource group loads.
class LoadScreenView : public Widget {
public:
    // Set on the main thread once the loading thread has ended without failure.
    virtual void SetLoaded() = 0;
    // Leaves the widget manager and goes to the application's deferred delete.
    virtual void Dismiss() = 0;
};

// A level board as the screen flow handles it.
class LevelBoardView : public Widget {
public:
    virtual const std::string& GetLevelPath() const = 0;
    // The level records its result under its parent level's name.
    virtual void EnableParentLevelResult() = 0;
    virtual void SetParentLevelName(const std::string& name) = 0;
    // The time, score and result text that a continued level carries over.
    virtual void SetCarriedResult(float time, float score, const std::u16string& text) = 0;
    // The board as the game's board base class, which lives above the
    // application; null for a board that is not one (the tests' stand-ins).
    virtual CBaseBoard* AsBaseBoard() { return nullptr; }
    // The board's own particle effects; null for a board without any.
    virtual CParticleManager* GetParticleManager() { return nullptr; }
};

// A dialog whose full-screen check box follows the display mode.
class FullScreenFollower {
public:
    virtual ~FullScreenFollower() = default;
    virtual void SyncFullScreenCheckbox() = 0;
};

// What the menus read from the game's data files (their layout, the level list,
// the credits), made on the main thread when the menu group begins to load, read
// on the loading thread with it, and handed to the application, which keeps it
// for the run: the menus then read no file when they are made.
class MenuFiles {
public:
    virtual ~MenuFiles() = default;
    // On the loading thread: reads the files, asking `stop` before each, and
    // counts what they keep in the load's total, which refuses them once passed.
    virtual void Read(const std::function<bool()>& stop, LoadTotals& totals) = 0;
    // After Read: the pictures the menus show whenever they are up, which the
    // application reads with them and keeps for the run; and those a menu shows
    // once (handed to it once, then let go by it).
    virtual std::vector<std::string> KeptPictureNames() const = 0;
    virtual std::vector<std::string> OncePictureNames() const = 0;
};

class GameScreenFactory {
public:
    virtual ~GameScreenFactory() = default;
    virtual Widget* MakeMainMenu(GameApp* app) = 0;
    virtual Widget* MakeSelectLevel(GameApp* app) = 0;
    virtual Widget* MakeCompetition(GameApp* app) = 0;
    virtual LoadScreenView* MakeLoadScreen(GameApp* app) = 0;
    virtual LevelBoardView* MakeBoard(GameApp* app, BoardKind kind, const std::string& levelPath) = 0;
    virtual Dialog* MakeCloseAppDialog(GameApp* app) = 0;
    virtual Dialog* MakeCreateUserDialog(GameApp* app, Image* image) = 0;
    virtual Dialog* MakeDeleteUserDialog(GameApp* app, const std::u16string& name, Image* image) = 0;
    // The level's start comics of that name and the level statistics dialog;
    // null where the set has none.
    virtual Widget* MakeStartComics(GameApp*, const std::string&, const std::u16string&) { return nullptr; }
    virtual Dialog* MakeStatsDialog(GameApp*, Image*) { return nullptr; }
    // The help dialog with its picture (may be null) and text; null where the
    // set has none.
    virtual HelpDialogView* MakeHelpDialog(GameApp*, Image*, const std::u16string&) { return nullptr; }
    // What the menus read from files, to be read on the loading thread; null
    // where the set's menus read none that way (they then read their files as
    // they are made).
    virtual std::unique_ptr<MenuFiles> MakeMenuFiles() { return nullptr; }
};
