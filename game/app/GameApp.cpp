// The game application's construction, start-up, per-update work, close request
// and destruction.
#include "game/app/GameApp.h"

#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Clock.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Dialogs.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Messages.h"
#include "framework/platform/Platform.h"
#include "framework/platform/Refusals.h"
#include "framework/rasterizer/TriangleFillerTable.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameLog.h"
#include "game/app/GameTexts.h"
#include "game/app/LevelPictures.h"
#include "game/app/ScreenScale.h"
#include "game/app/XmlTree.h"
#include "game/app/XmlTreeRefusal.h"

#include <algorithm>
#include <cstdlib>
#include <string>

float gCoolThresholds[3] = { 2.0f, 3.5f, 5.0f };
std::vector<WinImageEntry> gWinImages;

namespace {

constexpr const char* kLinkFile = "play.url";
constexpr const char* kPointerCursor = "images/cursors/pointer.png";
// Told once when the profile file is not saved: it cannot be written (the
// folder), it cannot be read (the file, the system's words), it is damaged and
// every name for a copy is taken (the file, the folder).
constexpr int kProfilesUnwritableText = 1095;
constexpr int kProfilesUnreadableText = 1096;
constexpr int kProfilesNoPlaceAsideText = 1086;

// Puts the values in for the text's "%s" marks in turn; a "%" elsewhere in a
// translated text is shown as it stands.
std::u16string FillMarks(std::u16string text, const std::vector<std::u16string>& values)
{
    size_t from = 0;
    for (const std::u16string& value : values) {
        const size_t at = text.find(u"%s", from);
        if (at == std::u16string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

float ReadDecimal(const std::string& text)
{
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

} // namespace

WindowSize ChooseWindowSize(int desktopWidth, int desktopHeight, int requestedWidth, int requestedHeight)
{
    WindowSize size { requestedWidth, requestedHeight };
    auto tooLarge = [&] { return desktopWidth < size.width || desktopHeight < size.height; };
    if (tooLarge())
        size = { 800, 600 };
    if (tooLarge())
        size = { 640, 480 };
    if (tooLarge())
        size = { 320, 240 };
    return size;
}

GameApp::GameApp(std::unique_ptr<GameScreenFactory> screenFactory)
    : factory(std::move(screenFactory))
    , imageCache([](const std::string& path) { GameLog("File not found: " + path); })
{
    GameLog("Game start constructor");
    // The game starts the loading thread itself, once per resource group.
    autoStartLoading = false;
    productName = "Lagoon_pet_store";
    companyName = "Cobaltwhisk";
    productVersion = "1.0";
    title.clear();
    registryKey = "Cobaltwhisk\\Reefcast";
    width = static_cast<int>(1024 * gScreenScale);
    height = static_cast<int>(768 * gScreenScale);
    colorDepth = 32;
    // Until the settings or the active player's profile give them, the volumes
    // are a new player's: a start without a settings file (a new machine, a
    // new account) must not hand silence to the player created next.
    musicVolume = 0.8;
    sfxVolume = 0.8;
    autoEnable3D = true;
    test3D = true;
    windowed = false;

    startTime = platform::GetClock().Milliseconds();
    gameTexts = std::make_unique<CGameTexts>();
    InitTriangleFillerTable();
    GameLog("Game end constructor");
}

MemoryImage* GameApp::LoadCachePicture(const std::string& path, bool scanAlpha)
{
    MemoryImage* image = LoadDisplayImage(path, scanAlpha);
    // Cached pictures keep their colours: never a 256-colour palette, and 32-bit
    // ARGB textures when drawn in 3-D.
    if (image) {
        image->paletteWish = false;
        image->textureFlags |= TEXFLAG_NO_R5G6B5;
    }
    return image;
}

bool GameApp::CheckRequiredFiles()
{
    // Looked for in the program's folder (or its archive), wherever the game was
    // started from. Start-up has not begun a demo yet: the file itself is asked.
    if (PakFileHandle* link = PakFileOpen(kLinkFile, "rb", platform::files::kLinkFile)) {
        PakFileClose(link);
        return true;
    }
    platform::TellRefusedForReason(kLinkFile, "the file is missing or cannot be read; the game does not start");
    ShowError("Some files are corrupt. The game may not run. Please reinstall the game");
    RequestShutdownAfterError();
    return false;
}

void GameApp::OnBeforeDisplay()
{
    // The game's words, its title among them, are read before the window is
    // made (the archive is open by now): no data file is read on this thread
    // once the window exists but the player's own.
    gameTexts->Load([this] { return LongWorkShouldStop(); });
    title = GetGameText(-1);
}

void GameApp::StartUp()
{
    platform::WindowSystem& windows = platform::GetWindowSystem();
    WindowSize size = ChooseWindowSize(
        windows.GetSystemMetric(platform::SM_CXSCREEN), windows.GetSystemMetric(platform::SM_CYSCREEN), width, height);
    width = size.width;
    height = size.height;
    gScreenScale = static_cast<float>(width) / 1024.0f;

    profiles = std::make_unique<CUserProfileManager>(this);
    GameLog("Game start init");
    VelaAppBase::StartUp();
    if (shutDown)
        return;

    // Without a profile file the volumes become 0.8; with one, the active
    // player's volumes replace those of the settings.
    profiles->Load();

    // The particle folder is read by the first menu load, on the loading thread.
    CSoundPlayer::Instance()->SetApp(this);
    if (CUserProfile* user = profiles->GetCurrentUser())
        GameLog(FormatText("Score: %d", static_cast<int>(user->score)));

    // The oxygen bar, the game's own pointer, the win pictures' list and the
    // pictures it names and the combo pictures are read by the first menu load,
    // on the loading thread: the first frame needs none of them. Until then the
    // system pointer shows; a pointer picture that does not load leaves it so.
    customCursorsEnabled = true;
    startPicturesToRead = true;

    VelaAppBase::SetMusicVolume(musicVolume);
    VelaAppBase::SetSfxVolume(sfxVolume);

    GoToMainMenu();
    GameLog("Game end init");
}

void GameApp::ReadStartPictures(const std::function<bool()>& stopping)
{
    const char* const path = "data/win_images.xml";
    // Its items and their memory count in the load's total, as its pictures do.
    XmlTreeReading reading;
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTreeWithin(loadTotals, path, reading,
        "a won level shows no win pictures and the combo words keep their usual thresholds"));
    if (!root) {
        TellXmlTreeRefused(path, reading, "the win pictures' list",
            "a won level shows no win pictures and the combo words keep their usual thresholds");
    } else {
        const char* names[3] = { "cool_1", "cool_2", "cool_3" };
        for (int i = 0; i < 3; ++i)
            if (CXmlTreeAttribute* attribute = root->FindAttribute(names[i]))
                preparedThresholds[i] = ReadDecimal(attribute->value);
        for (unsigned i = 0; i < root->GetChildCount(); ++i) {
            if (preparedWinImages.size() == kMostWinImages) {
                platform::TellRefused(path,
                    "the win pictures' list names more than " + std::to_string(kMostWinImages)
                        + " pictures; those past them are not read and not shown");
                break;
            }
            CXmlTreeNode* child = root->GetChild(static_cast<int>(i));
            WinImageEntry entry;
            if (CXmlTreeAttribute* name = child->FindAttribute("name"))
                entry.path = name->value;
            // An entry without a width takes no room of its own in the banner's row.
            if (CXmlTreeAttribute* widthAttribute = child->FindAttribute("width"))
                entry.width = ReadDecimal(widthAttribute->value);
            preparedWinImages.push_back(entry);
        }
    }
    std::vector<std::string> pictures { kPointerCursor };
    for (const WinImageEntry& entry : preparedWinImages)
        if (!entry.path.empty())
            pictures.push_back(entry.path);
    for (const char* combo : { "images/particles/cool_1", "images/particles/cool_2", "images/particles/cool_3" })
        pictures.emplace_back(combo);
    // A piece of the bar each, the oxygen bar's last; past the load's total
    // each is refused by name.
    loadProgress.Split(1, static_cast<int>(pictures.size()) + 1);
    for (const std::string& name : pictures) {
        if (stopping())
            return;
        if (std::none_of(preparedStartPictures.begin(), preparedStartPictures.end(),
                [&](const auto& done) { return done.first == name; })) {
            std::unique_ptr<Image> picture(
                PictureFileThere(name) && loadTotals.Admit(name) ? LoadCachePicture(name, false) : nullptr);
            preparedStartPictures.emplace_back(name, std::move(picture));
        }
        loadProgress.StepDone();
    }
    if (stopping())
        return;
    preparedOxygen.reset(LoadDisplayImage("images/hud/oxygen", true));
    loadProgress.EndSplit();
    startPicturesRead = !stopping();
}

void GameApp::TakeStartPictures()
{
    if (startPicturesRead) {
        startPicturesToRead = false;
        for (int i = 0; i < 3; ++i)
            if (preparedThresholds[i])
                gCoolThresholds[i] = *preparedThresholds[i];
        gWinImages.insert(gWinImages.end(), preparedWinImages.begin(), preparedWinImages.end());
        // Each goes to the cache as a picture read here would, kept to the end; a
        // name that gave none is not read again.
        for (auto& [name, picture] : preparedStartPictures) {
            imageCache.AddReadyImage(name, std::move(picture));
            GetCachedImage(name);
        }
        // A pointer chosen since (a board's own) stays.
        if (!customCursorImages[CURSOR_POINTER])
            customCursorImages[CURSOR_POINTER]
                = imageCache.Holds(kPointerCursor) ? GetCachedImage(kPointerCursor) : nullptr;
        delete oxygenImage;
        oxygenImage = preparedOxygen.release();
    }
    startPicturesRead = false;
    preparedWinImages.clear();
    preparedStartPictures.clear();
    preparedOxygen.reset();
    for (auto& threshold : preparedThresholds)
        threshold.reset();
}

bool GameApp::DrawFrame()
{
    const bool presented = VelaAppBase::DrawFrame();
    if (presented && !logoFrameNoted && logoProgress.begun) {
        logoFrameNoted = true;
        platform::DebugOutput(FormatText("First logo frame presented %d ms after start\r\n",
            static_cast<int>(platform::GetClock().Milliseconds() - startTime)));
    }
    if (presented && !menuFrameNoted && mainMenuScreen && !loadScreen) {
        menuFrameNoted = true;
        platform::DebugOutput(FormatText("First main menu frame presented %d ms after start\r\n",
            static_cast<int>(platform::GetClock().Milliseconds() - startTime)));
    }
    return presented;
}

void GameApp::UpdateOneFrame()
{
    if (profilesUnsavedNotice) {
        profilesUnsavedNotice = false;
        ShowMessageBoxWide(profilesUnsavedText, GetGameText(-1), platform::MB_OK | platform::MB_ICONWARNING);
    }
    VelaAppBase::UpdateOneFrame();
    CSoundPlayer::Instance()->Update();
    CFadeOverlay* veil = CFadeOverlay::Instance();
    const int veilShown = veil->GetWrittenAlpha();
    veil->Update();
    // The screens and boards stand still while the window is inactive, but the
    // veil fades on: what lies under it is painted again with it, or the window
    // would show the fade stopped and then jump when the focus comes back.
    if (veil->GetWrittenAlpha() != veilShown && !active && !minimized && widgetManager)
        widgetManager->InvalidateTree();
    if (!closeRequested)
        return;
    closeRequested = false;
    Image* image = GetResourceImage("IMAGE_EXIT_DIALOG");
    // Until the first menu load has read it, the system pointer shows.
    SetCustomCursorImage(CURSOR_POINTER, GetMadeImage(kPointerCursor));
    ChangeCursor(CURSOR_POINTER);
    if (!factory)
        return;
    Dialog* dialog = factory->MakeCloseAppDialog(this);
    PlaceDialog(dialog, image, -1);
    AddDialog(DIALOG_CLOSE_APP, dialog);
    widgetManager->SetFocus(dialog);
}

void GameApp::ProfilesCannotBeSaved(SaveFault fault, const std::string& detail)
{
    profilesUnsavedText = ProfilesUnsavedText(fault, detail);
    profilesUnsavedNotice = true;
    // On standard error too, by the profile file, in the box's words; one that
    // cannot be read was named so by its reader.
    if (fault != SaveFault::kCannotRead)
        platform::TellRefusedForReason(
            CUserProfileManager::GetFilePath(), platform::OnOneLine(WideToNarrow(profilesUnsavedText)));
}

std::u16string GameApp::ProfilesUnsavedText(SaveFault fault, const std::string& detail)
{
    // The profile file lives in the application-data folder, not in the game's.
    const std::u16string file = NarrowToWide(CUserProfileManager::GetFilePath());
    const std::u16string folder = NarrowToWide(RemoveTrailingSlash(GetAppDataFolder()));
    switch (fault) {
    case SaveFault::kCannotRead:
        return FillMarks(GetGameText(kProfilesUnreadableText), { file, NarrowToWide(detail) });
    case SaveFault::kNoPlaceAside:
        return FillMarks(GetGameText(kProfilesNoPlaceAsideText), { file, NarrowToWide(detail), folder });
    case SaveFault::kCannotWrite:
        break;
    }
    return FillMarks(GetGameText(kProfilesUnwritableText), { folder });
}

bool GameApp::TakeRecordedCount(int& count)
{
    // After the player closed a playback the stream is no longer read.
    if (!playing || closedByUser)
        return false;
    int32_t recorded = 0;
    DemoSyncInt(recorded);
    count = recorded;
    return true;
}

void GameApp::RecordCount(int count)
{
    if (!recording)
        return;
    int32_t value = count;
    DemoSyncInt(value);
}

bool GameApp::CanCloseNow()
{
    if (GetDialog(DIALOG_CLOSE_APP))
        return false;
    if (!board)
        return true;
    if (widgetManager->HasChild(board)) {
        // The question opens at the next update, never inside the window's
        // message handling.
        closeRequested = true;
        return false;
    }
    return true;
}

void GameApp::SwitchScreenMode(bool wantWindowed, bool want3D, bool force)
{
    VelaAppBase::SwitchScreenMode(wantWindowed, want3D, force);
    if (auto* follower = dynamic_cast<FullScreenFollower*>(GetDialog(DIALOG_OPTIONS)))
        follower->SyncFullScreenCheckbox();
}

void GameApp::DeleteWidget(Widget* widget)
{
    if (!widget)
        return;
    widgetManager->RemoveChild(widget);
    delete widget;
}

void GameApp::NoteShutdownStep(const char* step)
{
    if (shutdownLog)
        shutdownLog->push_back(step);
}

GameApp::~GameApp()
{
    GameLog("Game end");
    // The level's data files were installed for this thread by this game.
    InstallPreparedFiles(nullptr);
    // The link file goes to the shell first, before anything is freed.
    if (IsFileAvailable(kLinkFile)) {
        LaunchBrowser(kLinkFile, false);
        NoteShutdownStep("link file opened");
    }
    // The loading thread may still use the current manager.
    WaitForLoadingThread();
    // What it read for a level nobody will play goes while the display is here.
    preparedPictures.clear();
    loadScreenPictures.clear();
    openedMusic.clear();

    particleDefinitions.Clear();
    preparedParticles.Clear();
    NoteShutdownStep("particle definitions freed");

    keptMenuManager.reset();
    NoteShutdownStep("kept menu resources freed");

    // A screen or board off the screen has gone to the deferred delete, which
    // may have deleted it already while its field still names it: only those
    // still up are deleted here, and the board made for a load that never
    // handed over.
    if (board && !boardAwaitsHandOver && !widgetManager->HasChild(board))
        board = nullptr;
    for (Widget** screen : { &mainMenuScreen, &competitionScreen, &selectLevelScreen })
        if (*screen && !widgetManager->HasChild(*screen))
            *screen = nullptr;
    if (loadScreen && !widgetManager->HasChild(loadScreen))
        loadScreen = nullptr;
    // Those waiting for their deferred delete go now, while the image cache their
    // held pictures go back to is still here (the base would delete them after it).
    stepDepth = 0;
    ProcessDeferredDeletes();
    DeleteWidget(board);
    board = nullptr;
    DeleteWidget(mainMenuScreen);
    mainMenuScreen = nullptr;
    DeleteWidget(loadScreen);
    loadScreen = nullptr;
    DeleteWidget(competitionScreen);
    competitionScreen = nullptr;
    DeleteWidget(selectLevelScreen);
    selectLevelScreen = nullptr;
    NoteShutdownStep("screens and board deleted");

    // The cursor table points into the image cache.
    for (Image*& cursor : customCursorImages)
        cursor = nullptr;
    preparedMenuPictures.clear();
    preparedOncePictures.clear();
    preparedStartPictures.clear();
    preparedOxygen.reset();
    menuPictures.reset();
    menuFiles.reset();
    menuFilesToRead.reset();
    imageCache.Clear();
    generatedImages.clear();
    delete oxygenImage;
    oxygenImage = nullptr;
    NoteShutdownStep("images deleted");

    gameTexts.reset();
    NoteShutdownStep("game texts deleted");
    CFadeOverlay::DestroyInstance();
    NoteShutdownStep("fade overlay destroyed");

    uint32_t runSeconds = (platform::GetClock().Milliseconds() - startTime) / 1000;
    GameLog(FormatText("Play time %d:%02d, run time %d:%02d", static_cast<int>(playTime) / 60,
        static_cast<int>(playTime) % 60, static_cast<int>(runSeconds / 60), static_cast<int>(runSeconds % 60)));
    if (profiles)
        if (CUserProfile* user = profiles->GetCurrentUser())
            GameLog(FormatText("Score: %d", static_cast<int>(user->score)));

    profiles.reset();
    NoteShutdownStep("profiles deleted");
    delete CLogFile::gInstance;
    CLogFile::gInstance = nullptr;
    CSoundPlayer::DestroyInstance();
    NoteShutdownStep("sound player destroyed");
}
