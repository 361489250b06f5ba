// The screen flow: the screen state, the "Menu" and "Game" resource groups
// switched behind the load screen with the loading done on the loading thread,
// the screens shown when a group is ready, and the opening of levels.
#include "game/app/GameApp.h"

#include "framework/audio/MusicInterface.h"
#include "framework/core/Common.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/FreeMemory.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/Threads.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameLog.h"
#include "game/app/LevelPictures.h"
#include "game/app/StartPictures.h"
#include "game/app/XmlTree.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

namespace {

constexpr const char* kMenuGroup = "Menu";
constexpr const char* kGameGroup = "Game";

std::string ManifestOfGroup(const std::string& group)
{
    if (group == kMenuGroup)
        return "data/resourcemanifest/menu.xml";
    if (group == kGameGroup)
        return "data/resourcemanifest/game.xml";
    return std::string();
}

// The menu's pictures wait in the kept manager while a level plays: each that
// has its pixels in memory too gives up its display surface (as large again),
// which is made anew from those pixels when the picture next shows. A picture
// whose surface holds its only copy keeps it.
void DropDisplaySurfaces(ResourceManager& manager)
{
    const int count = manager.CountGroupImages("");
    for (int n = 0; n < count; ++n) {
        auto* picture = dynamic_cast<DDImage*>(manager.GetImageByIndex(n).GetImage());
        if (picture && picture->HasSurface() && !picture->surfaceGiven && (picture->pixels || picture->colorTable))
            picture->DeleteSurface();
    }
}

} // namespace

BoardKind GetLevelBoardKind(const std::string& levelPath)
{
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(levelPath));
    if (!root)
        return BOARD_MATCH_THREE;
    if (root->FindChild("PuzzleConfig"))
        return BOARD_PUZZLE;
    if (root->FindChild("PairsConfig"))
        return BOARD_PAIRS;
    return BOARD_MATCH_THREE;
}

int LevelNumberOfPath(const std::string& levelPath)
{
    std::string number = levelPath;
    size_t underscore = number.rfind('_');
    if (underscore != std::string::npos)
        number.erase(0, underscore + 1);
    // Only a path with an extension loses it; one without keeps every character.
    size_t dot = number.rfind('.');
    if (dot != std::string::npos)
        number.erase(dot);
    return std::atoi(number.c_str());
}

void GameApp::GoToMainMenu()
{
    screenState = STATE_MAIN_MENU_REQUESTED;
    SwitchResourceGroup(kMenuGroup);
}

void GameApp::GoToSelectLevel()
{
    screenState = STATE_SELECT_LEVEL_REQUESTED;
    SwitchResourceGroup(kMenuGroup);
}

void GameApp::GoToCompetitions()
{
    screenState = STATE_COMPETITIONS_REQUESTED;
    SwitchResourceGroup(kMenuGroup);
}

void GameApp::StartLevel(const std::string& path, bool open)
{
    SendOffScreen(selectLevelScreen);
    selectLevelScreen = nullptr;
    SendOffScreen(competitionScreen);
    competitionScreen = nullptr;
    screenState = STATE_LEVEL;
    levelPath = path;
    openFlag = open;
    parentLevelName.clear();
    SwitchResourceGroup(kGameGroup);
}

void GameApp::StartTutorial(const std::string& path)
{
    unplayedTutorial = path;
    StartLevel(path, false);
}

void GameApp::AddLevelPlayTime(float seconds)
{
    playTime += seconds;
    if (!unplayedTutorial.empty() && levelPath == unplayedTutorial) {
        unplayedTutorial.clear();
        if (profiles)
            profiles->SetFlag("tutorial", 1);
    }
}

void GameApp::StartLevelWithComics(const std::string& path, bool open, const std::string& parentName)
{
    screenState = STATE_LEVEL;
    levelPath = path;
    openFlag = open;
    parentLevelName = parentName;
    SwitchResourceGroup(kGameGroup);
}

bool GameApp::DropPendingLoad()
{
    if (loadingStarted && !loadingHandled) {
        // The managers are about to change: the loading thread finishes with the
        // current one first, and its end is taken up here instead of at the next
        // update, where it would make a board for a level nobody asks for now.
        WaitForLoadingThread();
        loadingHandled = true;
        yieldToLoader = false;
        DemoLoadingEndTakenUp();
        // The opened music is kept; the pictures were for a level nobody asks
        // for now.
        TakePreparedWork(false);
        if (loadFailed.load(std::memory_order_acquire)) {
            ShowResourceError(manifestFailed.load(std::memory_order_acquire));
            RequestShutdownAfterError();
            return false;
        }
    }
    if (boardAwaitsHandOver) {
        boardAwaitsHandOver = false;
        DeleteWidget(board);
        board = nullptr;
    }
    // A load screen left up would hand over again at every update.
    if (loadScreen) {
        loadScreen->Dismiss();
        loadScreen = nullptr;
    }
    return true;
}

void GameApp::SwitchResourceGroup(const std::string& group)
{
    // Nothing on screen asks for a switch while a group loads; one that comes all
    // the same overtakes that load.
    if (!DropPendingLoad())
        return;
    // The pictures read for the level before go, taken or not, unless a level
    // continues into another without a load: those of the level it continues
    // into were read with it, and so were its kind files. A level started in
    // the game's group that no load read ahead for (none of the game's screens
    // starts one so: a level continues only into the level it names) has a
    // load of its own: this thread reads none of its files.
    const bool readAhead = group != kGameGroup || screenState != STATE_LEVEL || levelKinds.HoldsLevel(levelPath);
    if (group != kGameGroup || currentGroup != kGameGroup || !readAhead) {
        // The board of a level played before leaves for its deferred delete;
        // the load makes the next.
        if (currentGroup == kGameGroup && group == kGameGroup) {
            SendOffScreen(board);
            board = nullptr;
        }
        imageCache.DropReadyImages();
        boardKindPath.clear();
        levelKinds.Clear();
        InstallPreparedFiles(nullptr);
    }
    // The images made from the game group's pictures go with them.
    if (currentGroup == kGameGroup && group != kGameGroup) {
        for (const std::string& path : groupMadeImages)
            imageCache.ReleaseImage(path);
        groupMadeImages.clear();
    }
    if (currentGroup == kMenuGroup && resourceManager) {
        keptMenuManager = std::move(resourceManager);
        if (group != kMenuGroup)
            DropDisplaySurfaces(*keptMenuManager);
    }
    if (group == kMenuGroup && keptMenuManager) {
        // The game group's manager goes; the menu's comes back as it was.
        resourceManager = std::move(keptMenuManager);
        currentGroup = kMenuGroup;
    }
    if (group == currentGroup && readAhead) {
        ShowRequestedScreen(true);
        return;
    }

    // The load screen's own pictures are read on the loading thread, before the
    // group (after the first start's logos; this thread reads no picture), by
    // the first load only: they are kept for the run.
    loadScreenPicturesToRead.clear();
    for (const std::string& name : LoadScreenPictureNames())
        if (factory && !loadScreenPicturesTaken && !imageCache.Holds(name))
            loadScreenPicturesToRead.push_back(name);
    loadScreenPicturesPending = !loadScreenPicturesToRead.empty();
    loadScreenPicturesRead.store(false, std::memory_order_release);
    if (factory) {
        loadScreen = factory->MakeLoadScreen(this);
        loadScreen->SetBounds(0, 0, width, height);
        widgetManager->AddChild(loadScreen);
        widgetManager->SetFocus(loadScreen);
    }
    // The very first load uses the empty manager the application was made with.
    if (!currentGroup.empty() || !resourceManager)
        resourceManager = std::make_unique<ResourceManager>(GetResourceServices());
    currentGroup = group;
    // The group's manifest is read on the loading thread, as it begins, after
    // the load screen's pictures.
    manifestFailed.store(false, std::memory_order_release);
    groupCounted.store(false, std::memory_order_release);
    loadingStarted = false;
    loadingDone = false;
    loadingHandled = false;
    loadFailed.store(false, std::memory_order_release);
    // What the screens after the load need and a data file can make long to
    // read is read on the loading thread too: the music they play (each track
    // once a run) and, for a level, its pictures and board kind.
    musicToOpen.clear();
    if (musicInterface) {
        const std::vector<int> tracks = group == kGameGroup ? std::vector<int> { MUSIC_LEVEL, MUSIC_COMPETITION }
                                                            : std::vector<int> { MUSIC_MENU };
        for (int track : tracks)
            if (!musicInterface->IsMusicLoaded(track)
                && std::find(musicUnopenable.begin(), musicUnopenable.end(), track) == musicUnopenable.end())
                musicToOpen.push_back(track);
    }
    preparedLevelPath = group == kGameGroup && screenState == STATE_LEVEL ? levelPath : std::string();
    // The first menu load reads the particle folder and what the menus show from
    // files, so that neither the start nor a menu reads them on this thread.
    particlesToRead = group == kMenuGroup && !particlesTaken;
    particlesRead = false;
    menuFilesToRead = group == kMenuGroup && !menuFiles && factory ? factory->MakeMenuFiles() : nullptr;
    menuFilesRead = false;
    oncePicturesEarly = menuFilesToRead && !recording && !playing;
    // Each place is the loading thread's until the count of those read passes
    // it: the first logo is taken while the second is still being read.
    preparedOncePictures.clear();
    if (oncePicturesEarly)
        for (const std::string& name : menuFilesToRead->OncePictureNames())
            preparedOncePictures.emplace_back(name, nullptr);
    oncePicturesTaken = 0;
    oncePicturesReady.store(0, std::memory_order_release);
    startPicturesRead = false;
    // The bar's steps: the logos and the load screen's pictures and the tracks;
    // the loading thread adds the resources and the work after them
    // (PreparedWorkSteps) once it has read the manifest.
    levelPictureSteps = levelFileSteps = menuWorkSteps = 0;
    loadProgress.Start(static_cast<int>(preparedOncePictures.size() + loadScreenPicturesToRead.size())
        + static_cast<int>(musicToOpen.size()));
    StartLoadingThread();
    // A demo's frames must be the same at every playback whatever the loading
    // thread's pace: its load screen shows from its first frame with its
    // pictures and with the bar's every step known, so the updates wait here
    // until the loading thread has read those pictures and counted the group.
    if (recording || playing) {
        while (!groupCounted.load(std::memory_order_acquire) && !loadingDone) {
            RunHandedOverCall();
            platform::SleepRealMilliseconds(1);
        }
        TakeLoadScreenPictures();
    }
}

int GameApp::PreparedWorkSteps(int resources)
{
    // The work after the resources takes as much of the bar as they do (its
    // reading can be as long), the level's files a quarter of that.
    const int share = std::max(resources, 1);
    levelPictureSteps = preparedLevelPath.empty() ? 0 : share;
    levelFileSteps = preparedLevelPath.empty() ? 0 : std::max(resources / 4, 1);
    menuWorkSteps
        = menuFilesToRead || particlesToRead || (startPicturesToRead && currentGroup == kMenuGroup) ? share : 0;
    return levelPictureSteps + levelFileSteps + menuWorkSteps;
}

const std::vector<std::string>& GameApp::LoadScreenPictureNames()
{
    static const std::vector<std::string> names { "images/menu/loadscreenBackground", "images/menu/loadProgres",
        "images/menu/loadProgresFull" };
    return names;
}

bool GameApp::TakeLoadScreenPictures()
{
    if (loadScreenPicturesPending) {
        if (!loadScreenPicturesRead.load(std::memory_order_acquire))
            return false;
        loadScreenPicturesPending = false;
        for (auto& [name, picture] : loadScreenPictures)
            if (picture)
                imageCache.AddReadyImage(name, std::move(picture));
        loadScreenPictures.clear();
    }
    if (!loadScreenPicturesTaken) {
        // Kept to the end: the next loads show them without reading them again.
        // A name that gave no picture is not asked for (nor read again).
        loadScreenPicturesTaken = true;
        const std::vector<std::string>& names = LoadScreenPictureNames();
        for (size_t n = 0; n < kLoadScreenPictures && n < names.size(); ++n)
            if (imageCache.Holds(names[n]) || imageCache.HoldsReady(names[n]))
                loadScreenImages[n] = imageCache.GetCachedImage(names[n]);
    }
    return true;
}

std::unique_ptr<Image> GameApp::ReadPictureAhead(
    StartPictureTotals& totals, const std::string& name, const std::string& without)
{
    std::unique_ptr<Image> picture;
    // A name no picture file answers to is noted without a read.
    if (PictureFileThere(name) && totals.BeginPicture(name, PictureFileBytes(name), without)) {
        ImageLib::ScopedDecodeLimits startTotal(
            [&totals](uint64_t width, uint64_t height) { return totals.AdmitPixels(width, height); }, nullptr);
        picture.reset(LoadCachePicture(name, true));
    }
    totals.EndPicture();
    loadProgress.StepDone();
    return picture;
}

void GameApp::LoadingThreadProc()
{
    // Every picture decoded on this thread moves the bar through its step, and a
    // picture file the load names more than once is decoded once.
    ImageLib::ScopedDecodeLimits progressReports(
        nullptr, nullptr, [this](double fraction) { loadProgress.StepFraction(fraction); });
    ImageLib::ScopedPictureReuse reuse;
    // What the load screen shows before the group, within a total of its own:
    // the first start's logos, the first of them first (it shows as soon as it
    // is read, while the rest is), then the load screen's pictures, which it
    // draws without until then.
    StartPictureTotals totals;
    for (size_t n = 0; n < preparedOncePictures.size(); ++n) {
        if (shutDown.load(std::memory_order_acquire))
            return;
        const std::string& name = preparedOncePictures[n].first;
        preparedOncePictures[n].second = ReadPictureAhead(totals, name, "the start goes on without it");
        oncePicturesReady.store(n + 1, std::memory_order_release);
    }
    for (const std::string& name : loadScreenPicturesToRead) {
        if (shutDown.load(std::memory_order_acquire))
            return;
        loadScreenPictures.emplace_back(
            name, ReadPictureAhead(totals, name, "the load screen shows its bar without it"));
    }
    loadScreenPicturesRead.store(true, std::memory_order_release);
    // The load's own total counts from here: what the start's pictures spent
    // was within their own.
    loadTotals.Begin();
    if (!resourceManager->ParseManifestFile(ManifestOfGroup(currentGroup))) {
        manifestFailed.store(true, std::memory_order_release);
        loadFailed.store(true, std::memory_order_release);
        return;
    }
    // The resources, and the work after them, which takes as much of the bar
    // (its reading can be as long).
    const int resources = resourceManager->CountGroupResources(currentGroup);
    loadProgress.AddSteps(resources + PreparedWorkSteps(resources));
    groupCounted.store(true, std::memory_order_release);
    // The load screen repaints itself every update, so this thread touches no
    // widget: it only counts. The group's pictures spend a share of the load's
    // total of their own: the one whose decode passes it stops there and is
    // named, those after it are refused unread, each left out of the group
    // (ResourceManager::LoadImageResource), and what follows keeps the rest.
    {
        LoadTotalStop groupStop(loadTotals);
        loadTotals.BeginGroupShare();
        resourceManager->BeginLoadingGroup(currentGroup);
        while (resourceManager->LoadNextResource()) {
            loadProgress.StepDone();
            if (shutDown.load(std::memory_order_acquire))
                return;
        }
        loadTotals.EndGroupShare();
    }
    // The popup and the shutdown follow on the main thread.
    if (resourceManager->HadError()) {
        loadFailed.store(true, std::memory_order_release);
        return;
    }
    PrepareAfterResources();
}

void GameApp::PrepareAfterResources()
{
    auto stopping = [this] { return shutDown.load(std::memory_order_acquire) || LongWorkShouldStop(); };
    // What follows the group's resources goes on without what its load has no
    // room for: a decode that passes the load's total stops there.
    LoadTotalStop totalStop(loadTotals);
    struct NoteSpent {
        const LoadTotals& totals;
        ~NoteSpent() { GameLog("Load spent " + totals.SpentText()); }
    } noteSpent { loadTotals };
    for (int track : musicToOpen) {
        if (stopping())
            return;
        openedMusic.emplace_back(track, musicInterface->OpenMusicApart(GetMusicTrackPath(track)));
        loadProgress.StepDone();
    }
    PrepareMenus(stopping);
    if (preparedLevelPath.empty())
        return;
    // The level's data files first: the walks for its kinds and pictures below
    // read them from the store, and the board reads them from it on the main
    // thread.
    preparedDataFiles.Clear();
    loadProgress.Split(levelFileSteps, 2);
    if (!PrepareLevelDataFiles(preparedDataFiles, preparedLevelPath, PreviousLevelPathOf, stopping))
        return;
    // Within their own bounds (PreparedFiles), and within the data files' share
    // of the total, which the pictures spend none of.
    loadTotals.CountFile(preparedDataFiles.BytesHeld());
    loadProgress.StepDone();
    struct Installed {
        std::shared_ptr<const PreparedFiles> before;
        ~Installed() { InstallPreparedFiles(std::move(before)); }
    } installed { InstallPreparedFiles(std::shared_ptr<const PreparedFiles>(&preparedDataFiles, [](auto*) {})) };
    preparedBoardKind = GetLevelBoardKind(preparedLevelPath);
    // The kind files before the pictures: the board cannot be made without them.
    if (!preparedKinds.PrepareLevel(preparedLevelPath, stopping, &loadTotals, &loadProgress, 1))
        return;
    loadProgress.EndSplit();
    const LevelPictureNames listed = ListLevelPictureNames(preparedLevelPath, stopping);
    LoadTotals& totals = loadTotals;
    // Each name takes the bar's share of its files' length (a piece of 64 KB or
    // part of one, at least): a long file's decode moves the bar through most
    // of it.
    std::vector<uint64_t> bytes;
    int allPieces = 0;
    const auto piecesOf
        = [](uint64_t length) { return static_cast<int>(std::min<uint64_t>(length >> 16, 1 << 16)) + 1; };
    for (const std::string& name : listed.names) {
        if (stopping())
            return;
        bytes.push_back(PictureFileBytes(name));
        allPieces += piecesOf(bytes.back());
    }
    loadProgress.Split(levelPictureSteps, allPieces);
    for (size_t n = 0; n < listed.names.size(); ++n) {
        if (stopping())
            return;
        const std::string& name = listed.names[n];
        loadProgress.BeginStep(piecesOf(bytes[n]));
        // A name no picture file answers to is noted without a read: the
        // board asking for it then finds nothing, as the reader would. Past the
        // load's totals a picture is refused by name, and the level plays
        // without it.
        std::unique_ptr<Image> picture(bytes[n] > 0 && totals.Admit(name) ? LoadCachePicture(name, true) : nullptr);
        preparedPictures.emplace_back(name, std::move(picture));
        loadProgress.StepDone();
    }
    loadProgress.EndSplit();
    for (const std::string& name : listed.pastBound) {
        if (stopping())
            return;
        if (PictureFileThere(name))
            platform::TellRefused(name,
                "past the " + std::to_string(kMostLevelPictureNames)
                    + " pictures a level's load reads; the object shows without it");
        preparedPictures.emplace_back(name, nullptr);
    }
}

void GameApp::PrepareMenus(const std::function<bool()>& stopping)
{
    if (!menuWorkSteps)
        return;
    // The bar's share in three: the start's pictures, the particle files, the
    // menus' files and pictures; each picture a piece of its own. The start's
    // pictures and the menus' files each split their step themselves, and end
    // it with the split.
    loadProgress.Split(menuWorkSteps, 3);
    if (startPicturesToRead && currentGroup == kMenuGroup)
        ReadStartPictures(stopping);
    else
        loadProgress.StepDone();
    if (particlesToRead) {
        preparedParticles.Preload("particles", stopping);
        particlesRead = !stopping();
    }
    loadProgress.StepDone();
    if (menuFilesToRead)
        ReadMenuFiles(stopping);
    loadProgress.EndSplit();
}

void GameApp::ReadMenuFiles(const std::function<bool()>& stopping)
{
    menuFilesToRead->Read(stopping, loadTotals);
    const std::vector<std::string>& kept = menuFilesToRead->KeptPictureNames();
    const std::vector<std::string>& once = menuFilesToRead->OncePictureNames();
    loadProgress.Split(1, static_cast<int>(kept.size() + (oncePicturesEarly ? 0 : once.size())) + 1);
    loadProgress.StepDone();
    // Each picture once, however often the files name it; past the load's total
    // each is refused by name, and the menus show without it.
    std::vector<std::string> done;
    auto readAll = [&](const std::vector<std::string>& names, auto& into) {
        for (const std::string& name : names) {
            if (stopping())
                return false;
            if (std::find(done.begin(), done.end(), name) == done.end()) {
                done.push_back(name);
                std::unique_ptr<Image> picture(
                    PictureFileThere(name) && loadTotals.Admit(name) ? LoadCachePicture(name, true) : nullptr);
                into.emplace_back(name, std::move(picture));
            }
            loadProgress.StepDone();
        }
        return true;
    };
    menuFilesRead = readAll(kept, preparedMenuPictures) && (oncePicturesEarly || readAll(once, preparedOncePictures));
    loadProgress.EndSplit();
}

int GameApp::TakeFirstMenuPictures()
{
    if (!oncePicturesEarly)
        return -1;
    const size_t ready = std::min(oncePicturesReady.load(std::memory_order_acquire), preparedOncePictures.size());
    for (; oncePicturesTaken < ready; ++oncePicturesTaken) {
        auto& [name, picture] = preparedOncePictures[oncePicturesTaken];
        imageCache.AddReadyImage(name, std::move(picture));
    }
    return static_cast<int>(oncePicturesTaken);
}

int GameApp::FirstMenuPictureCount() const
{
    return oncePicturesEarly ? static_cast<int>(preparedOncePictures.size()) : -1;
}

void GameApp::TakeMenuWork()
{
    // Read early, they were handed over as they came; those of a load that
    // ended before them are not taken.
    if (oncePicturesEarly) {
        TakeFirstMenuPictures();
        preparedOncePictures.clear();
    }
    oncePicturesEarly = false;
    TakeStartPictures();
    if (particlesRead) {
        particleDefinitions = std::move(preparedParticles);
        particlesTaken = true;
    }
    preparedParticles.Clear();
    particlesRead = false;
    if (menuFilesRead) {
        if (!menuPictures)
            menuPictures = std::make_unique<HeldImages>(imageCache);
        for (auto& [name, picture] : preparedMenuPictures) {
            // A name that gave no picture shows as missing on the menus.
            if (!picture)
                continue;
            if (menuPictures->Put(picture.get(), name))
                picture.release();
            else
                menuPictures->Hold(name); // cached before: that one is held
        }
        for (auto& [name, picture] : preparedOncePictures)
            imageCache.AddReadyImage(name, std::move(picture));
        menuFiles = std::move(menuFilesToRead);
    }
    menuFilesRead = false;
    menuFilesToRead.reset();
    preparedMenuPictures.clear();
    preparedOncePictures.clear();
}

void GameApp::TakePreparedWork(bool pictures)
{
    TakeLoadScreenPictures();
    TakeMenuWork();
    for (auto& [track, opened] : openedMusic) {
        if (!opened.tried || !musicInterface)
            continue;
        if (!opened.stream)
            musicUnopenable.push_back(track);
        else if (!musicInterface->IsMusicLoaded(track))
            musicInterface->LoadOpenedMusic(track, std::move(opened));
    }
    openedMusic.clear();
    if (pictures && !preparedLevelPath.empty()) {
        boardKindPath = preparedLevelPath;
        boardKind = preparedBoardKind;
        for (auto& [name, picture] : preparedPictures)
            imageCache.AddReadyImage(name, std::move(picture), ImageCache::ReadyFor::kTheLoad);
        levelKinds = std::move(preparedKinds);
        // From now on this thread reads the level's data files from what the
        // load read, and no other.
        InstallPreparedFiles(std::make_shared<const PreparedFiles>(std::move(preparedDataFiles)), true);
    }
    preparedPictures.clear();
    preparedKinds.Clear();
    preparedDataFiles.Clear();
}

void GameApp::ReadLevelAhead(const std::string& path)
{
    // A load under way ends first, taken up as the update would.
    if (loadingStarted && !loadingHandled) {
        WaitForLoadingThread();
        loadingHandled = true;
        yieldToLoader = false;
        LoadingThreadCompleted();
    }
    // Then as a load of the game's group ends, without its resources: what
    // the level's load reads is read on a thread of its own, and taken over
    // here.
    imageCache.DropReadyImages();
    preparedLevelPath = path;
    musicToOpen.clear();
    particlesToRead = false;
    menuFilesToRead.reset();
    const bool startPictures = std::exchange(startPicturesToRead, false);
    levelPictureSteps = 0;
    loadProgress.Start(0);
    // A load of its own, on a thread of its own: its total counts from its
    // beginning there.
    std::thread reader = platform::StartThread([this] {
        loadTotals.Begin();
        PrepareAfterResources();
    });
    reader.join();
    TakePreparedWork(true);
    startPicturesToRead = startPictures;
    preparedLevelPath.clear();
}

void GameApp::LoadingThreadCompleted()
{
    if (loadFailed.load(std::memory_order_acquire)) {
        // A manifest that cannot be read ends the run at once, as it always has.
        if (manifestFailed.load(std::memory_order_acquire)) {
            loadScreenPicturesPending = false;
            ShowResourceError(true);
            return;
        }
        ShowResourceError(false);
        RequestShutdownAfterError();
        return;
    }
    if (shutdownRequestedElsewhere.load(std::memory_order_acquire))
        return;
    TakePreparedWork(true);
    if (currentGroup == kGameGroup) {
        CreateBoard();
        boardAwaitsHandOver = board != nullptr;
    }
    if (loadScreen)
        loadScreen->SetLoaded();
}

void GameApp::ShowRequestedScreen(bool levelMusic)
{
    switch (screenState) {
    case STATE_MAIN_MENU_REQUESTED:
        SwitchMusic(MUSIC_MENU);
        ShowMainMenuScreen();
        break;
    case STATE_SELECT_LEVEL_REQUESTED:
        SwitchMusic(MUSIC_MENU);
        ShowSelectLevelScreen();
        break;
    case STATE_COMPETITIONS_REQUESTED:
        SwitchMusic(MUSIC_MENU);
        ShowCompetitionScreen();
        break;
    case STATE_LEVEL:
        if (levelMusic)
            SwitchMusic(MUSIC_LEVEL);
        OpenLevel(levelPath, openFlag);
        break;
    default:
        break;
    }
}

void GameApp::OnGroupLoaded()
{
    // After a load the board's constructor has chosen its music. The load screen
    // is taken first: a screen that switches again at once makes its own.
    LoadScreenView* handingOver = loadScreen;
    loadScreen = nullptr;
    ShowRequestedScreen(false);
    if (handingOver)
        handingOver->Dismiss();
    // What the load freed (the previous group, decoding scratch) goes back to
    // the system rather than waiting in the allocator.
    platform::ReturnFreeMemory();
}

namespace {

void PutOnScreen(WidgetManager* manager, Widget* screen, int width, int height)
{
    screen->SetBounds(0, 0, width, height);
    manager->AddChild(screen);
    manager->SetFocus(screen);
}

} // namespace

void GameApp::SendOffScreen(Widget* screen)
{
    if (!screen || !widgetManager->HasChild(screen))
        return;
    widgetManager->RemoveChild(screen);
    DeferWidgetDelete(screen);
}

void GameApp::ShowMainMenuScreen()
{
    screenState = STATE_MAIN_MENU_SHOWN;
    SendOffScreen(board);
    board = nullptr;
    SendOffScreen(selectLevelScreen);
    selectLevelScreen = nullptr;
    SendOffScreen(competitionScreen);
    competitionScreen = nullptr;
    mainMenuScreen = factory ? factory->MakeMainMenu(this) : nullptr;
    if (mainMenuScreen)
        PutOnScreen(widgetManager.get(), mainMenuScreen, width, height);
}

void GameApp::ShowSelectLevelScreen()
{
    SendOffScreen(mainMenuScreen);
    mainMenuScreen = nullptr;
    SendOffScreen(board);
    board = nullptr;
    selectLevelScreen = factory ? factory->MakeSelectLevel(this) : nullptr;
    if (selectLevelScreen)
        PutOnScreen(widgetManager.get(), selectLevelScreen, width, height);
}

void GameApp::ShowCompetitionScreen()
{
    SendOffScreen(mainMenuScreen);
    mainMenuScreen = nullptr;
    SendOffScreen(board);
    board = nullptr;
    competitionScreen = factory ? factory->MakeCompetition(this) : nullptr;
    if (competitionScreen)
        PutOnScreen(widgetManager.get(), competitionScreen, width, height);
}

void GameApp::OpenLevel(const std::string& path, bool open)
{
    // Only the board made for this level when its group loaded is taken as it
    // is; one still on screen (a board may start the next level before it
    // leaves) makes way for a new one.
    if (!board || !boardAwaitsHandOver || board->GetLevelPath() != path) {
        SendOffScreen(board);
        CreateBoard();
    }
    boardAwaitsHandOver = false;
    SendOffScreen(mainMenuScreen);
    mainMenuScreen = nullptr;
    SendOffScreen(selectLevelScreen);
    selectLevelScreen = nullptr;
    if (!board)
        return;
    board->SetBounds(0, 0, width, height);
    // A level started without the open flag and without a level before it (the
    // tutorial from the level map) has no parent: its result is its own, and an
    // empty name would record it where no level could find it.
    if (!open && path.find("competition") == std::string::npos && !parentLevelName.empty()) {
        board->EnableParentLevelResult();
        board->SetParentLevelName(parentLevelName);
    }
    widgetManager->AddChild(board);
    widgetManager->SetFocus(board);
}

void GameApp::CreateBoard()
{
    if (!factory)
        return;
    // A level no load read ahead for (none of the game's flows makes one) reads
    // no data file here: its files are refused by name.
    if (!InstalledPreparedFiles())
        InstallPreparedFiles(std::make_shared<const PreparedFiles>(), true);
    // The load of the level found its kind on the loading thread.
    const BoardKind kind = boardKindPath == levelPath ? boardKind : GetLevelBoardKind(levelPath);
    board = factory->MakeBoard(this, kind, levelPath);
    if (board && !carryOverText.empty()) {
        board->SetCarriedResult(carryOverTime, carryOverScore, carryOverText);
        carryOverText.clear();
    }
}

std::string GameApp::GetPreviousLevelPath()
{
    std::string path = PreviousLevelPathOf(levelPath);
    return IsFileAvailable(path) ? path : std::string();
}

std::string PreviousLevelPathOf(const std::string& levelPath)
{
    return FormatText("data/configs/level_%i.xml", LevelNumberOfPath(levelPath) - 1);
}

void GameApp::SetNextBoardCarryOver(float time, float score, const std::u16string& text)
{
    carryOverTime = time;
    carryOverScore = score;
    carryOverText = text;
}
