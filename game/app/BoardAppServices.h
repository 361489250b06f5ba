// What the level boards, the cells and the cell manager need of the application,
// in one narrow seam: the game application implements it, tests hand in a fake.
// Every call is made on the main thread.
#pragma once

#include "game/app/EffectsHost.h"

#include <string>

class CBaseBoard;
class CUserProfileManager;
class Dialog;
class Font;
class Graphics;
class HelpDialogView;
class Image;
class SoundInstance;
class Widget;

class BoardAppServices : public EffectsHost {
public:
    // Stores an image made by the board under a name of its own unless the name is
    // cached already; true when the cache took the image (and owns it from now on).
    virtual bool PutImageInCache(Image* image, const std::string& path) = 0;
    // The same for an image made from a picture of the level's resource group (a
    // cell kind's mirrored picture): it leaves the cache with that group.
    virtual bool PutGroupImageInCache(Image* image, const std::string& path) { return PutImageInCache(image, path); }
    // An image put there before; null, without looking for a file of the name,
    // when there is none.
    virtual Image* GetMadeImage(const std::string& path) { return GetCachedImage(path); }
    // A font of the current resource manager by id; null when it is not defined.
    virtual Font* GetResourceFont(const std::string& id) = 0;
    // A new looping-capable instance of a sound by id, owned by the caller
    // (SoundInstance::Release); null when the sound is not loaded.
    virtual SoundInstance* CreateSoundInstance(const std::string& id) = 0;
    // The game text of the number; empty when the table lacks it. The reference
    // stays valid for the application's life: hold it (TextRef), do not copy it.
    virtual const std::u16string& GetGameText(int id) = 0;
    virtual CUserProfileManager* GetUserProfiles() = 0;
    // True while the window is the active window and not minimised.
    virtual bool IsAppActive() = 0;
    // The board that is currently open (the one the application keeps); null
    // while none is.
    virtual CBaseBoard* GetCurrentBoard() = 0;
    // The level played before the current one; empty at the first level.
    virtual std::string GetPreviousLevelPath() = 0;
    // The application's count of seconds spent in levels.
    virtual void AddLevelPlayTime(float seconds) = 0;
    // The window's size in pixels.
    virtual int GetWindowWidth() = 0;
    virtual int GetWindowHeight() = 0;

    // The level's start comics of that name; null when the level has no phrase of
    // it. The caller owns the widget.
    virtual Widget* MakeStartComics(const std::string& levelPath, const std::u16string& comicsName) = 0;
    // Draws the appear and disappear animations of the game's dialogs that are
    // open, in the order help, lose, exit, statistics, no moves, close.
    virtual void DrawDialogTransitions(Graphics& g) = 0;
    // One of those dialogs is open (its animations are drawn with the board's).
    virtual bool BoardDialogOpen() { return false; }
    // Opens the level statistics dialog (its OK calls CBaseBoard::OnStatsClosed)
    // centred on the board, and returns it.
    virtual Widget* ShowStatsDialog(CBaseBoard* board) = 0;
    // Makes the help dialog with its picture (may be null) and text, not yet
    // placed or added; null when the game has no help dialog.
    virtual HelpDialogView* MakeHelpDialog(Image* image, const std::u16string& text) = 0;
    // The combo thresholds cool 1 to cool 3 (index 0 to 2) of "data/win_images.xml".
    virtual float GetComboThreshold(int index)
    {
        static constexpr float kDefaults[3] = { 2.0f, 3.5f, 5.0f };
        return index >= 0 && index < 3 ? kDefaults[index] : 0.0f;
    }
    // Sets the application's custom cursor 0 to the image and switches to it.
    virtual void ShowCustomCursor(Image*) { }
    // Adds the dialog under the id to the application's dialogs and focuses it.
    virtual void AddBoardDialog(int, Dialog*) { }
    // Takes the board off the screen and deletes it after the current update.
    virtual void RemoveBoard(CBaseBoard* board) = 0;
    // The error popup; returns when the player has closed it.
    virtual void ShowError(const std::string& text) = 0;
    // Leaves the level for the level selection.
    virtual void GoToSelectLevel() = 0;

    // A count that wall time bounds in a live game (the passes a loop made before
    // its time ran out) goes through the demo, so that a playback repeats it
    // whatever its own speed. While a demo plays back, TakeRecordedCount gives
    // the recorded count, which the caller follows instead of the clock, and is
    // true; otherwise it is false, the caller counts by the clock and hands the
    // count to RecordCount, which a recording keeps.
    virtual bool TakeRecordedCount(int&) { return false; }
    virtual void RecordCount(int) { }
};
