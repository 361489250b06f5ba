// The game's application object: the one VelaAppBase of the program. It turns
// the framework into this game: names, window size by desktop size, the display
// scale, profiles, texts, caches and win images at start-up; the screen flow
// between the menus and the level boards behind a load screen that covers the
// loading of a resource group on the loading thread; the music; the close
// question; and the release of everything it owns at the end.
//
// Sources: construction, start-up, per-update work, the close request and
// destruction (GameApp.cpp); the screen flow, resource groups and level start
// (GameAppFlow.cpp); music, texts, caches and the profile dialogs
// (GameAppServices.cpp).
//
// Threads: everything runs on the main thread except LoadingThreadProc, which
// uses only the current resource manager (left alone by the main thread until
// the loading thread is done), the load screen's repaint mark, the
// application's atomic loading counters and flags, and the load's own results
// (the level's pictures and board kind, the opened music), which the main
// thread reads and takes over only once the loading thread is done.
//
// Work whose length a data file decides stays off the main thread: the loading
// thread reads a level's pictures before its board is made (the board takes
// them from the image cache ready), finds the level's board kind, and opens the
// music tracks the screens coming next play.
#pragma once

#include "framework/audio/MusicInterface.h"
#include "framework/core/VelaAppBase.h"
#include "game/app/BoardAppServices.h"
#include "game/app/GameScreenFactory.h"
#include "game/app/ImageCache.h"
#include "game/app/KindFiles.h"
#include "game/app/LevelDataFiles.h"
#include "game/app/LoadProgress.h"
#include "game/app/LoadTotals.h"
#include "game/app/ParticleDefinitionCache.h"
#include "game/app/SoundPlayer.h"
#include "game/app/UserProfileManager.h"
#include "game/app/WinImageEntry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CGameTexts;
class Graphics;
class StartPictureTotals;
class Image;
class MemoryImage;

// Where the screen flow is going or has arrived.
enum GameScreenState : int {
    STATE_NOTHING_SHOWN = 0,
    STATE_MAIN_MENU_REQUESTED = 1,
    STATE_SELECT_LEVEL_REQUESTED = 2,
    STATE_COMPETITIONS_REQUESTED = 3,
    STATE_MAIN_MENU_SHOWN = 4,
    STATE_LEVEL = 5,
};

// The music tracks; the same numbers are the music interface's track ids.
enum MusicTrack : int {
    MUSIC_NONE = -1,
    MUSIC_MENU = 0,
    MUSIC_LEVEL = 1,
    MUSIC_COMPETITION = 2,
};

// The ids of the game's dialogs in the application's dialog map.
enum DialogId : int {
    DIALOG_HELP = 0,
    DIALOG_EXIT = 1,
    DIALOG_LOSE = 2,
    DIALOG_USER_MANAGER = 3,
    DIALOG_CREATE_USER = 4,
    DIALOG_DELETE_USER = 5,
    DIALOG_OPTIONS = 6,
    DIALOG_STATS = 7,
    DIALOG_NO_TURNS = 8,
    DIALOG_CLOSE_APP = 9,
};

// The combo thresholds cool 1 to cool 3 (read by the cell manager) and the
// level-won banner's images, both from "data/win_images.xml" at start-up.
extern float gCoolThresholds[3];
extern std::vector<WinImageEntry> gWinImages;
// The most win pictures the list names that are read: the banner shows a row
// of a few; those past the bound are named once on standard error.
inline constexpr size_t kMostWinImages = 32;

// The window size for a desktop: 1024 x 768 when it fits, else the first of
// 800 x 600 and 640 x 480 that fits, else 320 x 240 (kept even when too large).
struct WindowSize {
    int width = 0;
    int height = 0;
};
WindowSize ChooseWindowSize(int desktopWidth, int desktopHeight, int requestedWidth, int requestedHeight);

// The board kind a level file names: "PuzzleConfig" beats "PairsConfig"; a file
// with neither, or one that cannot be read, is a match-three level.
BoardKind GetLevelBoardKind(const std::string& levelPath);

// The number of a level path: the part after the last "_" (the whole path
// without one) up to the last "." when there is one, read as a decimal number
// (0 when it is none).
int LevelNumberOfPath(const std::string& levelPath);
// The file of the level numbered one below the path's.
std::string PreviousLevelPathOf(const std::string& levelPath);

class GameApp : public VelaAppBase, public BoardAppServices, public UserProfileOwner, public SoundPlayerServices {
public:
    // Without a factory no screen, board or dialog is ever made (tests of the
    // start-up and services use that).
    explicit GameApp(std::unique_ptr<GameScreenFactory> factory = nullptr);
    ~GameApp() override;

    // VelaAppBase.
    void StartUp() override;
    void OnBeforeDisplay() override;
    bool CheckRequiredFiles() override;
    void UpdateOneFrame() override;
    bool CanCloseNow() override;
    void SwitchScreenMode(bool wantWindowed, bool want3D, bool force) override;
    void LoadingThreadProc() override;
    void LoadingThreadCompleted() override;

    // Screen flow.
    void GoToMainMenu();
    void GoToSelectLevel() override;
    void GoToCompetitions();
    void StartLevel(const std::string& path, bool open);
    // Starts the tutorial for a player who has not seen it. The profile's flag
    // "tutorial" is set once the level has played an update, so a tutorial that
    // cannot be loaded is not marked seen; it is not offered again in this run.
    void StartTutorial(const std::string& path);
    bool WasTutorialOffered() const { return !unplayedTutorial.empty(); }
    void StartLevelWithComics(const std::string& path, bool open, const std::string& parentName);
    void SwitchResourceGroup(const std::string& group);
    void OnGroupLoaded();
    // Shows the screen the state asks for, with its music (a level's own only
    // when asked: a board made after a load chose it already).
    void ShowRequestedScreen(bool levelMusic);
    void ShowMainMenuScreen();
    void ShowSelectLevelScreen();
    void ShowCompetitionScreen();
    void OpenLevel(const std::string& path, bool open);
    void CreateBoard();
    // Reads the level ahead as its load does (its data files, kinds and
    // pictures) on a thread of its own, waits for it and takes the work over,
    // as the end of a load does: for a board made outside the screen flow
    // (tests, tools), which reads nothing on this thread either. Not while a
    // load runs.
    void ReadLevelAhead(const std::string& path);
    std::string GetPreviousLevelPath() override;
    void SetNextBoardCarryOver(float time, float score, const std::u16string& text);

    // Services.
    static std::string GetMusicTrackPath(int track);
    void SwitchMusic(int track);
    const std::u16string& GetGameText(int id) override;
    Image* GetCachedImage(const std::string& path) override;
    bool LoadImageIntoCache(const std::string& path);
    bool PutImageInCache(Image* image, const std::string& path) override;
    bool PutGroupImageInCache(Image* image, const std::string& path) override;
    Image* GetMadeImage(const std::string& path) override;
    void KeepGeneratedImage(MemoryImage* image);
    void WarmUpImages(Graphics* g);
    // The definition the particle preload read for the path; an effect whose
    // definition the preload did not read (or has not handed over yet) shows
    // nothing. No file is read here.
    const CachedParticleDefinition& GetParticleDefinition(const std::string& path) override;
    // Reads the "particles" folder's files into the cache (at most
    // kMostParticleFiles of them); the first menu load does this on the loading
    // thread.
    void PreloadParticleDefinitions();
    bool ParticleDefinitionsTaken() const { return particlesTaken; }
    // What the menus read from files with the menu group's load (null before it
    // was handed over, and for a screen set without it).
    const MenuFiles* GetMenuFiles() const { return menuFiles.get(); }
    // The pictures the first menu shows once (its logos) are read by the first
    // menu load before the rest of it, each shown as soon as it is read while
    // the rest goes on. On the main thread: puts those the loading thread has
    // read in the image cache, in their order; gives how many are there (-1 when
    // this load reads none early). FirstMenuPictureCount gives how many it reads.
    int TakeFirstMenuPictures();
    int FirstMenuPictureCount() const;
    // Where the run's logo sequence stands: the first load screen begins it as
    // soon as the logos are there, and the first main menu takes it up.
    struct LogoProgress {
        bool begun = false;
        bool second = false; // the second logo shows
        int phase = 0; // 0 fading in, 1 holding, 2 fading out
        float holdTime = 0;
        float fadeAlpha = 255;
    };
    LogoProgress& Logos() { return logoProgress; }
    // A frame with a logo on it was shown (noted on the debug output once).
    bool LogoFramePresented() const { return logoFrameNoted; }
    // A picture a menu shows, held by `held` (or kept to the end without one).
    // Once the menus' files were read, only the pictures read with them are
    // given: nothing is read here then, and a picture that gave nothing there
    // gives null.
    Image* GetMenuPicture(const std::string& path, HeldImages* held);
    void ApplyUserVolumes() override;
    // Noted here; the player is told at the start of the next update, away from
    // whatever step was saving.
    void ProfilesCannotBeSaved(SaveFault fault, const std::string& detail) override;
    // The box that tells the player why progress is not saved: the game text of
    // the cause with the file or folder (and the system's words) filled in.
    std::u16string ProfilesUnsavedText(SaveFault fault, const std::string& detail);
    void ShowCreateUserDialog();
    void ShowDeleteUserDialog(const std::u16string& name);
    // An image of the current resource manager by id; null when not loaded.
    Image* GetResourceImage(const std::string& id) override;
    Font* GetResourceFont(const std::string& id) override;
    // Sets a dialog's bounds to its image's size at the display scale, centred
    // across; `top` -1 centres it down as well.
    void PlaceDialog(Widget* dialog, Image* image, int top);

    // The load screen's pictures (backdrop, empty bar, full bar). The first load
    // reads them on its thread before its group (after the first start's logos),
    // within the start's pictures' total (StartPictureTotals), the load screen
    // drawing its colour and a plain bar until then; they are kept for the run,
    // and no later load reads them again or counts them in its total.
    static const std::vector<std::string>& LoadScreenPictureNames();
    // Whether the load screen may take its pictures now (those the loading
    // thread read are handed to the image cache here, kept to the end); false
    // while the loading thread still reads them.
    bool TakeLoadScreenPictures();
    // The picture of the n-th name, once taken; null when it gave none.
    Image* LoadScreenPicture(size_t n) const { return n < kLoadScreenPictures ? loadScreenImages[n] : nullptr; }

    LevelBoardView* GetBoard() { return board; }
    CUserProfileManager* GetUserProfiles() override { return profiles.get(); }
    CGameTexts* GetGameTexts() { return gameTexts.get(); }
    LoadScreenView* GetLoadScreen() { return loadScreen; }
    int GetScreenState() const { return screenState; }
    const std::string& GetCurrentGroup() const { return currentGroup; }
    int GetCurrentMusic() const { return currentMusic; }
    ImageCache& Images() { return imageCache; }
    // The load screen's bar: the loading thread counts its work here (see
    // LoadProgress for which thread may call what). Every picture decoded on the
    // loading thread reports how far it has come into the current step.
    LoadProgress& LoadingProgress() { return loadProgress; }

    // EffectsHost, UserProfileOwner and SoundPlayerServices.
    CParticleManager* GetBoardParticleManager() override;
    void PlaySound(const std::string& id, int cooldown) override;
    Image* DuplicateImage(Image* image) override;
    void MirrorImage(Image* image) override;
    void GetMousePosition(int& mouseX, int& mouseY) override;
    const KindFileStore* GetPreparedKinds() override { return &levelKinds; }
    double GetMusicVolume() override { return VelaAppBase::GetMusicVolume(); }
    double GetSfxVolume() override { return VelaAppBase::GetSfxVolume(); }
    void SetMusicVolume(double volume) override { VelaAppBase::SetMusicVolume(volume); }
    void SetSfxVolume(double volume) override { VelaAppBase::SetSfxVolume(volume); }
    int GetSoundNumber(const std::string& id) override;
    void PlaySample(int soundNumber) override { VelaAppBase::PlaySample(soundNumber); }

    // BoardAppServices (those not above).
    SoundInstance* CreateSoundInstance(const std::string& id) override;
    bool IsAppActive() override { return active && !minimized; }
    CBaseBoard* GetCurrentBoard() override { return board ? board->AsBaseBoard() : nullptr; }
    // Also marks the tutorial as seen in the profile at its first update of play.
    void AddLevelPlayTime(float seconds) override;
    int GetWindowWidth() override { return width; }
    int GetWindowHeight() override { return height; }
    Widget* MakeStartComics(const std::string& levelPath, const std::u16string& comicsName) override;
    void DrawDialogTransitions(Graphics& g) override;
    bool BoardDialogOpen() override;
    Widget* ShowStatsDialog(CBaseBoard* board) override;
    HelpDialogView* MakeHelpDialog(Image* image, const std::u16string& text) override;
    float GetComboThreshold(int index) override;
    void ShowCustomCursor(Image* image) override;
    void AddBoardDialog(int id, Dialog* dialog) override;
    void RemoveBoard(CBaseBoard* board) override;
    void ShowError(const std::string& text) override { VelaAppBase::ShowError(text); }
    bool TakeRecordedCount(int& count) override;
    void RecordCount(int count) override;

    // Fields the boards read and write directly.
    Image* oxygenImage = nullptr; // null when "images/hud/oxygen" does not load
    float playTime = 0;

    // When set, the destructor notes each of its steps here, in order.
    std::vector<std::string>* shutdownLog = nullptr;

protected:
    // Notes in the debug output when the first frame with the main menu on screen
    // was presented, counted from the application's construction.
    bool DrawFrame() override;

private:
    // On the loading thread, at the first menu load: the win pictures' list and
    // the pictures it names, the combo pictures, the pointer and the oxygen bar.
    void ReadStartPictures(const std::function<bool()>& stopping);
    // On the main thread once that load is done: they go to their places.
    void TakeStartPictures();
    // A picture read as the image cache keeps it; null when it cannot be read.
    MemoryImage* LoadCachePicture(const std::string& path, bool scanAlpha);
    // On the loading thread: one of the pictures a load shows before its group
    // (StartPictures.h), read within their total as a step of the bar; null
    // when it gives none, refused by its own name past the total (`without`
    // says what goes on).
    std::unique_ptr<Image> ReadPictureAhead(
        StartPictureTotals& totals, const std::string& name, const std::string& without);
    // On the loading thread, after the group's resources: the music tracks to
    // open and, for a level, its board kind and pictures.
    void PrepareAfterResources();
    // On the loading thread, for the menu group: the particle folder, and the
    // menus' files and the pictures they name.
    void PrepareMenus(const std::function<bool()>& stopping);
    // Its part for the menus' files and the pictures they name.
    void ReadMenuFiles(const std::function<bool()>& stopping);
    // On the main thread once the loading thread is done: what PrepareMenus read
    // goes to the caches and the menus.
    void TakeMenuWork();
    // On the main thread once the loading thread is done: the opened tracks go
    // to the music player and, when `pictures`, the level's pictures to the image
    // cache (else they are deleted).
    void TakePreparedWork(bool pictures);
    // Ends a load that a new switch overtakes: false when that load failed and
    // the application is shutting down instead.
    bool DropPendingLoad();
    // A screen or board that another replaces and that has not left by itself
    // leaves now and goes to the deferred delete, rather than staying undeleted.
    void SendOffScreen(Widget* screen);
    // Removes a screen or board still on screen at exit and deletes it.
    void DeleteWidget(Widget* widget);
    void NoteShutdownStep(const char* step);

    std::unique_ptr<GameScreenFactory> factory;
    uint32_t startTime = 0;
    int screenState = STATE_NOTHING_SHOWN;
    // Cleared when the board leaves the screen (it then waits for its deferred
    // delete), so nothing reaches a board on its way out.
    LevelBoardView* board = nullptr;
    // The board was made when its group finished loading and waits for the load
    // screen's hand-over; it has never been on screen.
    bool boardAwaitsHandOver = false;
    Widget* mainMenuScreen = nullptr;
    Widget* selectLevelScreen = nullptr;
    Widget* competitionScreen = nullptr;
    LoadScreenView* loadScreen = nullptr;
    std::unique_ptr<CGameTexts> gameTexts;
    std::string currentGroup;
    std::unique_ptr<CUserProfileManager> profiles;
    int currentMusic = MUSIC_NONE;
    ImageCache imageCache;
    std::vector<std::unique_ptr<MemoryImage>> generatedImages;
    std::string levelPath;
    std::string unplayedTutorial; // the tutorial's path from its start until it has played an update
    std::string parentLevelName;
    bool openFlag = false;
    // The "Menu" group's manager while another group is current.
    std::unique_ptr<ResourceManager> keptMenuManager;
    ParticleDefinitionCache particleDefinitions;
    bool particlesTaken = false; // the preload's definitions were handed over (main thread)
    // The menus' files and the pictures they name, read by the first menu load;
    // the pictures stay held here for the run, so that a menu made again (after
    // a level, without a load) reads none.
    std::unique_ptr<MenuFiles> menuFiles;
    std::unique_ptr<HeldImages> menuPictures;
    std::u16string carryOverText;
    float carryOverTime = 0;
    float carryOverScore = 0;
    bool closeRequested = false;
    bool profilesUnsavedNotice = false;
    std::u16string profilesUnsavedText;
    bool menuFrameNoted = false;
    // Set by the loading thread when a resource failed to load; the main thread
    // then reports it and shuts down.
    std::atomic<bool> loadFailed { false };
    // Set by the loading thread when the group's manifest cannot be read, and
    // once it has read it and counted the bar's steps (a demo's updates wait
    // for that).
    std::atomic<bool> manifestFailed { false };
    std::atomic<bool> groupCounted { false };

    // Given to the loading thread at its start and left alone by the main
    // thread until it is done: the level to prepare (empty for none) and the
    // tracks to open.
    std::string preparedLevelPath;
    std::vector<int> musicToOpen;
    std::vector<std::string> loadScreenPicturesToRead;
    // The loading thread reads the load screen's pictures (main thread), and has
    // read them (set by the loading thread).
    bool loadScreenPicturesPending = false;
    std::atomic<bool> loadScreenPicturesRead { false };
    std::vector<std::pair<std::string, std::unique_ptr<Image>>> loadScreenPictures;
    // Taken once a run (main thread): no load reads them after.
    static constexpr size_t kLoadScreenPictures = 3;
    bool loadScreenPicturesTaken = false;
    Image* loadScreenImages[kLoadScreenPictures] = {};
    // Filled by the loading thread, taken by TakePreparedWork.
    std::vector<std::pair<std::string, std::unique_ptr<Image>>> preparedPictures;
    std::vector<std::pair<int, OpenedMusic>> openedMusic;
    // For the menu group's load (set on the main thread before it begins): read
    // the particle folder, and the menus' files and pictures.
    bool particlesToRead = false;
    std::unique_ptr<MenuFiles> menuFilesToRead;
    ParticleDefinitionCache preparedParticles;
    std::vector<std::pair<std::string, std::unique_ptr<Image>>> preparedMenuPictures;
    std::vector<std::pair<std::string, std::unique_ptr<Image>>> preparedOncePictures;
    // The first menu load reads those pictures first (set on the main thread
    // before it begins; not for a demo, whose frames must not follow the loading
    // thread's pace), their places in preparedOncePictures made then: the
    // loading thread fills each and then counts it ready; the main thread takes
    // those counted (oncePicturesTaken of them so far).
    bool oncePicturesEarly = false;
    std::atomic<size_t> oncePicturesReady { 0 };
    size_t oncePicturesTaken = 0;
    LogoProgress logoProgress;
    // The images made from the game group's pictures, released from the image
    // cache when that group goes (main thread).
    std::vector<std::string> groupMadeImages;
    bool logoFrameNoted = false;
    // Set by the loading thread when PrepareMenus read the particle folder, and
    // the menus' files and pictures, to their end.
    bool particlesRead = false;
    bool menuFilesRead = false;
    // The start's own pictures and the win pictures' list, read with the first
    // menu load (ReadStartPictures).
    bool startPicturesToRead = false;
    bool startPicturesRead = false;
    std::optional<float> preparedThresholds[3];
    std::vector<WinImageEntry> preparedWinImages;
    std::vector<std::pair<std::string, std::unique_ptr<Image>>> preparedStartPictures;
    std::unique_ptr<MemoryImage> preparedOxygen;
    BoardKind preparedBoardKind = BOARD_MATCH_THREE;
    KindFileStore preparedKinds;
    // The data files of the loading level (LevelDataFiles.h); installed on the
    // main thread when the load is taken over, until the game's group is left.
    PreparedFiles preparedDataFiles;
    // The kind files of the last load's level and the levels it continues into
    // (main thread).
    KindFileStore levelKinds;
    // The bar's steps of the work after the resources (PreparedWorkSteps): the
    // level's pictures, the level's data and kind files, and the first menu
    // load's particle files, menus' files and pictures.
    int levelPictureSteps = 0;
    int levelFileSteps = 0;
    int menuWorkSteps = 0;
    // Sets them for the load begun, its group having `resources` resources;
    // their sum.
    int PreparedWorkSteps(int resources);
    LoadProgress loadProgress { loadingStepsDone, loadingStepsTotal };
    // What the running load has spent of what one load may (the loading
    // thread's, counted from its start).
    LoadTotals loadTotals;
    // The level whose board kind the last load found (main thread).
    std::string boardKindPath;
    BoardKind boardKind = BOARD_MATCH_THREE;
    // Tracks whose opening apart gave nothing: not opened again on the main thread.
    std::vector<int> musicUnopenable;
};
