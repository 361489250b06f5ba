// The game application on the headless platform: the window size chosen for the
// desktop, start-up without the link file, the win-image file, level paths and
// board kinds, music switching, the screen flow through the resource groups
// with stand-in screens, the close request and the order of shutdown.
#include "GameAppFixture.h"

#include "framework/audio/MusicInterface.h"
#include "framework/display/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/headless/HeadlessDisplay.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/UserProfileManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

namespace {

using gametest::GameAppTest;

// Stand-ins for the screens, boards and dialogs, which live above the
// application: each records that it was made and does what the flow needs.
// How many of each stand-in are alive: what the flow leaves undeleted shows here.
struct Alive {
    static inline int loadScreens = 0;
    static inline int boards = 0;
    static inline int screens = 0;
};

class FakeLoadScreen : public LoadScreenView {
public:
    explicit FakeLoadScreen(GameApp* app)
        : app(app)
    {
        ++Alive::loadScreens;
    }
    ~FakeLoadScreen() override { --Alive::loadScreens; }
    void SetLoaded() override { loaded = true; }
    void Dismiss() override
    {
        manager->RemoveChild(this);
        app->DeferWidgetDelete(this);
    }
    // Hands over at the first update after the loading ended.
    void Tick() override
    {
        if (loaded && !handedOver && !holdHandOver) {
            handedOver = true;
            app->OnGroupLoaded();
        }
    }
    GameApp* app;
    bool loaded = false;
    bool handedOver = false;
    // Keeps the loaded group waiting for its hand-over.
    static inline bool holdHandOver = false;
};

class FakeBoard : public LevelBoardView {
public:
    FakeBoard(BoardKind kind, std::string path)
        : kind(kind)
        , path(std::move(path))
    {
        ++Alive::boards;
    }
    ~FakeBoard() override { --Alive::boards; }
    const std::string& GetLevelPath() const override { return path; }
    void EnableParentLevelResult() override { parentResult = true; }
    void SetParentLevelName(const std::string& name) override { parentName = name; }
    void SetCarriedResult(float time, float score, const std::u16string& text) override
    {
        carriedTime = time;
        carriedScore = score;
        carriedText = text;
    }
    BoardKind kind;
    std::string path;
    bool parentResult = false;
    std::string parentName;
    float carriedTime = 0, carriedScore = 0;
    std::u16string carriedText;
};

class FakeScreen : public Widget {
public:
    explicit FakeScreen(std::string name)
        : name(std::move(name))
    {
        ++Alive::screens;
    }
    ~FakeScreen() override { --Alive::screens; }
    std::string name;
};

class FakeDialog : public Dialog {
public:
    explicit FakeDialog(int id)
        : Dialog(nullptr, nullptr, id, true, u"", u"", u"", -1)
    {
    }
};

class FakeScreens : public GameScreenFactory {
public:
    Widget* MakeMainMenu(GameApp*) override { return Made(new FakeScreen("main menu")); }
    Widget* MakeSelectLevel(GameApp*) override { return Made(new FakeScreen("select level")); }
    Widget* MakeCompetition(GameApp*) override { return Made(new FakeScreen("competition")); }
    LoadScreenView* MakeLoadScreen(GameApp* app) override
    {
        made.push_back("load screen");
        return new FakeLoadScreen(app);
    }
    LevelBoardView* MakeBoard(GameApp*, BoardKind kind, const std::string& path) override
    {
        made.push_back("board " + path);
        return new FakeBoard(kind, path);
    }
    Dialog* MakeCloseAppDialog(GameApp*) override { return new FakeDialog(DIALOG_CLOSE_APP); }
    Dialog* MakeCreateUserDialog(GameApp*, Image*) override { return new FakeDialog(DIALOG_CREATE_USER); }
    Dialog* MakeDeleteUserDialog(GameApp*, const std::u16string&, Image*) override
    {
        return new FakeDialog(DIALOG_DELETE_USER);
    }
    Widget* Made(FakeScreen* screen)
    {
        made.push_back(screen->name);
        return screen;
    }
    std::vector<std::string> made;
};

// Runs the main loop step by step until the condition holds; false when the
// game shut down or a hang's deadline passed (the loading thread runs at the
// machine's pace).
bool StepUntil(GameApp& app, const std::function<bool()>& done)
{
    return gametest::StepGameUntil(app, done);
}

FakeScreen* ScreenOnTop(GameApp& app)
{
    for (auto it = app.widgetManager->Children().rbegin(); it != app.widgetManager->Children().rend(); ++it)
        if (auto* screen = dynamic_cast<FakeScreen*>(*it))
            return screen;
    return nullptr;
}

bool ShowsScreen(GameApp& app, const std::string& name)
{
    FakeScreen* screen = ScreenOnTop(app);
    return screen && screen->name == name && !app.GetLoadScreen();
}

// A screen or board leaves as the real ones do: off the screen, then deleted
// after the update.
void Leave(GameApp& app, Widget* widget)
{
    app.widgetManager->RemoveChild(widget);
    app.DeferWidgetDelete(widget);
}

// Start-up's first load ends on the main menu; the tests go on from there.
bool ReachMainMenu(GameApp& app)
{
    return StepUntil(app, [&] { return ShowsScreen(app, "main menu"); });
}

// The application started and stepped to its main menu.
bool StartUpToMainMenu(GameApp& app)
{
    app.StartUp();
    return ReachMainMenu(app);
}

// The screen on top leaves, as a click on a level does, and the level starts.
void LeaveForLevel(GameApp& app, const std::string& path, bool open)
{
    Leave(app, ScreenOnTop(app));
    app.StartLevel(path, open);
}

// A few steps of the main loop, then the deletes deferred by the test's own
// calls, which come from outside any step.
void Settle(GameApp& app)
{
    for (int i = 0; i < 4; ++i)
        app.StepStateMachine(nullptr);
    app.ProcessDeferredDeletes();
}

int LoadScreensOnScreen(GameApp& app)
{
    int count = 0;
    for (Widget* child : app.widgetManager->Children())
        count += dynamic_cast<FakeLoadScreen*>(child) != nullptr;
    return count;
}

TEST(WindowSize, ChosenByTheDesktop)
{
    struct Case {
        int desktopWidth, desktopHeight, width, height;
    };
    for (Case c : std::vector<Case> { { 1920, 1080, 1024, 768 }, { 1280, 1024, 1024, 768 }, { 1024, 768, 1024, 768 },
             { 1000, 700, 800, 600 }, { 1024, 600, 800, 600 }, { 800, 480, 640, 480 }, { 700, 500, 640, 480 },
             { 600, 400, 320, 240 }, { 300, 200, 320, 240 } }) {
        WindowSize size = ChooseWindowSize(c.desktopWidth, c.desktopHeight, 1024, 768);
        EXPECT_EQ(size.width, c.width) << c.desktopWidth << " x " << c.desktopHeight;
        EXPECT_EQ(size.height, c.height) << c.desktopWidth << " x " << c.desktopHeight;
    }
}

TEST_F(GameAppTest, StartUpSizesTheWindowAndTheDisplayScaleByTheDesktop)
{
    WriteStartData();
    struct Case {
        int desktopWidth, desktopHeight, width, height;
        float scale;
    };
    for (Case c : std::vector<Case> { { 1920, 1080, 1024, 768, 1.0f }, { 1000, 700, 800, 600, 0.78125f },
             { 700, 500, 640, 480, 0.625f }, { 300, 200, 320, 240, 0.3125f } }) {
        gScreenScale = 1.0f;
        Windows().SetDesktopSize(c.desktopWidth, c.desktopHeight);
        auto app = MakeApp();
        app->StartUp();
        EXPECT_EQ(app->width, c.width) << c.desktopWidth;
        EXPECT_EQ(app->height, c.height) << c.desktopWidth;
        EXPECT_FLOAT_EQ(gScreenScale, c.scale) << c.desktopWidth;
        app->RequestShutdown();
    }
}

TEST_F(GameAppTest, WithoutTheLinkFileTheErrorShowsOnceAndNoWindowIsMade)
{
    WriteStartData();
    platform::DeleteFile(folder / "play.url");
    auto app = MakeApp();
    app->StartUp();
    app->RunApplication();
    ASSERT_EQ(Boxes().ShownBoxes().size(), 1u);
    EXPECT_EQ(Boxes().ShownBoxes()[0].text, u"Some files are corrupt. The game may not run. Please reinstall the game");
    EXPECT_EQ(app->mainWindow, platform::kNoWindow);
    EXPECT_TRUE(app->shutDown);
    EXPECT_EQ(app->exitStatus, 1);
    app.reset();
    EXPECT_TRUE(headless->HeadlessLauncher().Opened().empty());
}

TEST_F(GameAppTest, StartsFromAnyWorkingFolder)
{
    WriteStartData();
    TempFolder elsewhere; // a launcher's folder, or the repository's root
    ASSERT_TRUE(platform::SetCurrentFolder(elsewhere.Path()));
    auto app = MakeApp();
    app->StartUp();
    EXPECT_TRUE(Boxes().ShownBoxes().empty());
    EXPECT_FALSE(app->shutDown);
    EXPECT_NE(app->mainWindow, platform::kNoWindow);
    EXPECT_EQ(app->exitStatus, 0);
    app->RequestShutdown();
}

TEST_F(GameAppTest, WinImageFileGivesThresholdsAndBannerImagesInOrder)
{
    WriteStartData();
    folder.Write("data/win_images.xml",
        "<win cool_1=\"1.5\" cool_3=\"7.25\">\n"
        "  <image name=\"images/win/great\" width=\"210\"/>\n"
        "  <image name=\"images/win/super\" width=\"180.5\" extra=\"x\"><nested/></image>\n"
        "</win>\n");
    WritePicture("images/win/great.png", 8, 8, 0xFFFFFF00);
    auto app = MakeApp();
    app->StartUp();
    // Read with the first menu load, on the loading thread.
    EXPECT_TRUE(gWinImages.empty());
    ASSERT_TRUE(gametest::StepUntilByProgress(
        *app, [&] { return app->loadingHandled.load(); }, 1000));
    EXPECT_FLOAT_EQ(gCoolThresholds[0], 1.5f);
    EXPECT_FLOAT_EQ(gCoolThresholds[1], 3.5f); // not in the file
    EXPECT_FLOAT_EQ(gCoolThresholds[2], 7.25f);
    ASSERT_EQ(gWinImages.size(), 2u);
    EXPECT_EQ(gWinImages[0].path, "images/win/great");
    EXPECT_FLOAT_EQ(gWinImages[0].width, 210.0f);
    EXPECT_EQ(gWinImages[1].path, "images/win/super");
    EXPECT_FLOAT_EQ(gWinImages[1].width, 180.5f);
    // The picture that loads is cached already; the missing one is not, and
    // the application keeps running without it.
    EXPECT_EQ(app->Images().GetCount() >= 1, true);
    EXPECT_NE(app->GetCachedImage("images/win/great"), nullptr);
    EXPECT_EQ(app->GetCachedImage("images/win/super"), nullptr);
    app->RequestShutdown();
}

// Pictures of the image cache keep their colours in 3-D: 32-bit textures even
// where the picture is opaque, which a display image of its own would draw from
// a 5-6-5 texture.
TEST_F(GameAppTest, CachedPicturesDrawFrom32BitTexturesIn3D)
{
    WriteStartData();
    constexpr uint32_t kColor = 0xFF3A6B9C;
    WritePicture("images/win/great.png", 8, 8, kColor);
    WritePicture("images/win/super.png", 8, 8, kColor);
    folder.Write(
        "data/win_images.xml", "<win><image name=\"images/win/great\"/><image name=\"images/win/super\"/></win>");
    headless->HeadlessDisplay().SetOffers3DDevice(true);
    auto app = MakeApp();
    app->StartUp();
    ASSERT_TRUE(app->Is3DAccelerated());
    // Read by the first menu load, on the loading thread, as the cache keeps them.
    ASSERT_TRUE(gametest::StepUntilByProgress(
        *app, [&] { return app->loadingHandled.load(); }, 1000));
    Image* got = app->GetCachedImage("images/win/great");
    ASSERT_TRUE(app->LoadImageIntoCache("images/win/super"));
    Image* loaded = app->GetCachedImage("images/win/super");
    std::unique_ptr<MemoryImage> own(app->LoadDisplayImage("images/win/great", true));
    struct Case {
        const char* name;
        Image* image;
        int32_t format;
    } cases[] = {
        { "GetCachedImage", got, TEXFMT_A8R8G8B8 },
        { "LoadImageIntoCache", loaded, TEXFMT_A8R8G8B8 },
        { "own display image", own.get(), TEXFMT_R5G6B5 },
    };
    for (const Case& c : cases) {
        auto* image = dynamic_cast<MemoryImage*>(c.image);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_FALSE(image->paletteWish) << c.name;
        {
            Graphics g(app->ddInterface->GetScreenImage());
            g.DrawImage(image, 0, 0);
        }
        app->ddInterface->d3dInterface->EndDraw();
        auto* textures = static_cast<TextureData*>(image->textureData);
        ASSERT_NE(textures, nullptr) << c.name;
        EXPECT_EQ(textures->format, c.format) << c.name;
        // 32 bits show the colour as it is; 5-6-5 only its top bits.
        platform::SurfaceDescription locked;
        platform::DisplaySurface& drawn = *app->ddInterface->drawSurface;
        ASSERT_EQ(drawn.Lock(platform::LOCK_WAIT, locked), platform::DD_OK);
        uint32_t shown = 0;
        std::memcpy(&shown, static_cast<const uint8_t*>(locked.pixels) + 4 * locked.pitch + 4 * 4, 4);
        drawn.Unlock();
        shown |= 0xFF000000u;
        if (c.format == TEXFMT_A8R8G8B8)
            EXPECT_EQ(shown, kColor) << c.name;
        else
            EXPECT_NE(shown, kColor) << c.name;
        EXPECT_EQ(ToTexelR5G6B5(shown), ToTexelR5G6B5(kColor)) << c.name;
    }
    own.reset();
    app->RequestShutdown();
}

TEST_F(GameAppTest, MissingOrBrokenWinImageFileKeepsTheDefaults)
{
    WriteStartData();
    for (const char* contents : { "", "<win cool_1=\"9\"><image name=\"a\"" }) {
        gWinImages.clear();
        if (*contents)
            folder.Write("data/win_images.xml", contents);
        auto app = MakeApp();
        app->StartUp();
        ASSERT_TRUE(gametest::StepUntilByProgress(
            *app, [&] { return app->loadingHandled.load(); }, 1000));
        EXPECT_FLOAT_EQ(gCoolThresholds[0], 2.0f);
        EXPECT_FLOAT_EQ(gCoolThresholds[1], 3.5f);
        EXPECT_FLOAT_EQ(gCoolThresholds[2], 5.0f);
        EXPECT_TRUE(gWinImages.empty());
        app->RequestShutdown();
    }
}

TEST_F(GameAppTest, MissingOxygenAndPointerPicturesLeaveEmptyEntries)
{
    WriteStartData();
    auto app = MakeApp();
    app->StartUp();
    ASSERT_TRUE(gametest::StepUntilByProgress(
        *app, [&] { return app->loadingHandled.load(); }, 1000));
    EXPECT_EQ(app->oxygenImage, nullptr);
    EXPECT_EQ(app->customCursorImages[CURSOR_POINTER], nullptr);
    EXPECT_TRUE(app->customCursorsEnabled);
    app->RequestShutdown();
}

TEST(LevelNumber, IsTheNumberAfterTheLastUnderscore)
{
    struct Case {
        const char* path;
        int number;
    };
    for (Case c : std::vector<Case> { { "data/configs/level_1.xml", 1 }, { "data/configs/level_12.xml", 12 },
             { "data\\configs\\level_7.xml", 7 }, { "data/configs/level_12", 12 }, // no extension: nothing cut
             { "data/configs/level.xml", 0 }, { "data/configs/level_x.xml", 0 }, { "level_3.old.xml", 3 }, { "", 0 } })
        EXPECT_EQ(LevelNumberOfPath(c.path), c.number) << c.path;
}

TEST_F(GameAppTest, PreviousLevelPathIsTheLevelNumberedOneBelowWhenItExists)
{
    WriteStartData();
    folder.Write("data/configs/level_0.xml", "<Level/>");
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));
    LeaveForLevel(*app, "data/configs/level_1.xml", true);
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
    EXPECT_EQ(app->GetPreviousLevelPath(), "data/configs/level_0.xml");

    // Continuing into level 5: level 4 does not exist.
    Leave(*app, app->GetBoard());
    app->StartLevelWithComics("data/configs/level_5.xml", false, "data/configs/level_1.xml");
    EXPECT_EQ(app->GetPreviousLevelPath(), "");
    app->RequestShutdown();
}

TEST_F(GameAppTest, BoardKindFollowsTheLevelFilesConfigElements)
{
    folder.Write("pairs.xml", "<Level><PairsConfig/></Level>");
    folder.Write("puzzle.xml", "<Level><PuzzleConfig/></Level>");
    folder.Write("both.xml", "<Level><PairsConfig/><PuzzleConfig/></Level>");
    folder.Write("plain.xml", "<Level><CellManagerSettings/></Level>");
    folder.Write("nested.xml", "<Level><Other><PuzzleConfig/></Other></Level>");
    folder.Write("broken.xml", "<Level><PairsConfig>");
    struct Case {
        const char* path;
        BoardKind kind;
    };
    for (Case c : std::vector<Case> { { "pairs.xml", BOARD_PAIRS }, { "puzzle.xml", BOARD_PUZZLE },
             { "both.xml", BOARD_PUZZLE }, { "plain.xml", BOARD_MATCH_THREE }, { "nested.xml", BOARD_MATCH_THREE },
             { "broken.xml", BOARD_MATCH_THREE }, { "missing.xml", BOARD_MATCH_THREE } })
        EXPECT_EQ(GetLevelBoardKind(c.path), c.kind) << c.path;
}

// Records the music interface's calls.
class RecordingMusic : public MusicInterface {
public:
    bool LoadMusic(int track, const std::string& path) override
    {
        calls.push_back("load " + std::to_string(track) + " " + path);
        loaded.insert(track);
        return true;
    }
    bool IsMusicLoaded(int track) override { return loaded.count(track) != 0; }
    void FadeInMusic(int track, int offset, double speed, bool loop) override
    {
        calls.push_back("in " + std::to_string(track) + " " + std::to_string(offset) + " " + std::to_string(speed)
            + (loop ? " loop" : ""));
    }
    void FadeOutMusic(int track, bool stop, double speed) override
    {
        calls.push_back("out " + std::to_string(track) + (stop ? " stop " : " ") + std::to_string(speed));
    }
    std::vector<std::string> calls;
    std::set<int> loaded;
};

TEST_F(GameAppTest, MusicFadesTheNewTrackInAndTheOldOneOut)
{
    auto app = MakeApp();
    auto* music = new RecordingMusic;
    app->musicInterface.reset(music); // the application deletes it
    app->SwitchMusic(MUSIC_MENU);
    app->SwitchMusic(MUSIC_MENU);
    app->SwitchMusic(MUSIC_COMPETITION);
    app->SwitchMusic(MUSIC_MENU);
    EXPECT_EQ(music->calls,
        (std::vector<std::string> { "load 0 music/menu_music.ogg", "in 0 0 0.004000 loop", "load 2 music/contests.ogg",
            "in 2 0 0.004000 loop", "out 0 stop 0.008000", "in 0 0 0.004000 loop", "out 2 stop 0.008000" }));
    EXPECT_EQ(app->GetCurrentMusic(), MUSIC_MENU);
    EXPECT_EQ(GameApp::GetMusicTrackPath(1), "music/level_music.ogg");
    EXPECT_EQ(GameApp::GetMusicTrackPath(7), "music/menu_music.ogg");
}

TEST_F(GameAppTest, FlowLoadsTheMenuOnceAndEachLevelBehindTheLoadScreen)
{
    WriteStartData();
    folder.Write("data/configs/level_3.xml", "<Level><PairsConfig/></Level>");
    auto screens = std::make_unique<FakeScreens>();
    FakeScreens* made = screens.get();
    auto app = MakeApp(std::move(screens));
    app->StartUp();
    EXPECT_EQ(app->GetScreenState(), STATE_MAIN_MENU_REQUESTED);
    EXPECT_EQ(app->GetCurrentGroup(), "Menu");
    ASSERT_NE(app->GetLoadScreen(), nullptr);
    ASSERT_TRUE(ReachMainMenu(*app));
    EXPECT_EQ(app->GetScreenState(), STATE_MAIN_MENU_SHOWN);
    EXPECT_DOUBLE_EQ(app->GetLoadingProgress(), 1.0);
    ResourceManager* menuResources = app->resourceManager.get();
    Image* button = app->GetResourceImage("IMAGE_MAINMENU_BUTTON");
    ASSERT_NE(button, nullptr);

    // The main menu's play button opens the level selection at once.
    Leave(*app, ScreenOnTop(*app));
    app->ShowSelectLevelScreen();
    EXPECT_TRUE(ShowsScreen(*app, "select level"));
    EXPECT_EQ(app->GetScreenState(), STATE_MAIN_MENU_SHOWN);

    // A level: the game group loads behind the load screen; the board is made
    // when the loading thread is done.
    LeaveForLevel(*app, "data/configs/level_3.xml", true);
    EXPECT_EQ(app->GetCurrentGroup(), "Game");
    EXPECT_NE(app->resourceManager.get(), menuResources);
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
    auto* board = dynamic_cast<FakeBoard*>(app->GetBoard());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->kind, BOARD_PAIRS);
    EXPECT_FALSE(board->parentResult);
    EXPECT_TRUE(app->widgetManager->HasChild(board));

    // Back to the level selection: no load, and the menu's resources are the
    // same objects as before.
    Leave(*app, board);
    app->GoToSelectLevel();
    EXPECT_EQ(app->resourceManager.get(), menuResources);
    EXPECT_EQ(app->GetResourceImage("IMAGE_MAINMENU_BUTTON"), button);
    EXPECT_EQ(app->GetLoadScreen(), nullptr);
    EXPECT_EQ(app->GetBoard(), nullptr);
    EXPECT_TRUE(ShowsScreen(*app, "select level"));

    EXPECT_EQ(made->made,
        (std::vector<std::string> { "load screen", "main menu", "select level", "load screen",
            "board data/configs/level_3.xml", "select level" }));
    app->RequestShutdown();
}

// The colour the screen shows at a point once the picture is drawn at the
// screen's top left corner.
uint32_t ShownAfterDrawing(GameApp& app, Image* picture, int x, int y)
{
    {
        Graphics g(app.ddInterface->GetScreenImage());
        g.DrawImage(picture, 0, 0);
    }
    platform::SurfaceDescription locked;
    platform::DisplaySurface& drawn = *app.ddInterface->drawSurface;
    EXPECT_EQ(drawn.Lock(platform::LOCK_WAIT, locked), platform::DD_OK);
    uint32_t shown = 0;
    std::memcpy(&shown, static_cast<const uint8_t*>(locked.pixels) + y * locked.pitch + 4 * x, 4);
    drawn.Unlock();
    return shown & 0xFFFFFFu;
}

// The menu's pictures wait in memory while a level plays: their display
// surfaces (as large again) go when the level's group is asked for, and are
// made again, showing the same, when a menu screen draws them.
TEST_F(GameAppTest, TheMenusPicturesGiveUpTheirDisplaySurfacesWhileALevelPlays)
{
    WriteStartData();
    folder.Write("data/configs/level_3.xml", "<Level><PairsConfig/></Level>");
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));
    auto* button = dynamic_cast<DDImage*>(app->GetResourceImage("IMAGE_MAINMENU_BUTTON"));
    ASSERT_NE(button, nullptr);
    // A stretched or rotated draw makes the surface; the test makes it itself.
    ASSERT_TRUE(button->GenerateSurface());
    const uint32_t before = ShownAfterDrawing(*app, button, 20, 20);
    const std::vector<uint32_t> pixels(button->GetPixels(), button->GetPixels() + 200 * 60);

    LeaveForLevel(*app, "data/configs/level_3.xml", true);
    EXPECT_FALSE(button->HasSurface());
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
    EXPECT_FALSE(button->HasSurface());

    Leave(*app, app->GetBoard());
    app->GoToSelectLevel();
    ASSERT_EQ(app->GetResourceImage("IMAGE_MAINMENU_BUTTON"), button);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), button->GetPixels()));
    ASSERT_TRUE(button->GenerateSurface());
    EXPECT_EQ(ShownAfterDrawing(*app, button, 20, 20), before);
    // Back on the menu's side no surface is dropped.
    Leave(*app, ScreenOnTop(*app));
    app->GoToMainMenu();
    EXPECT_TRUE(button->HasSurface());
    app->RequestShutdown();
}

// Levels 1 to 3, each continuing into the next: read ahead with the first
// one's load, they open without one of their own.
void WriteContinuingLevels(const TempFolder& folder)
{
    folder.Write("data/configs/level_1.xml", "<Root_Element include_level=\"data/configs/level_2.xml\"/>");
    folder.Write("data/configs/level_2.xml", "<Root_Element include_level=\"data/configs/level_3.xml\"/>");
    folder.Write("data/configs/level_3.xml", "<Root_Element/>");
}

TEST_F(GameAppTest, ContinuedLevelOpensAtOnceWithTheCarriedResult)
{
    WriteStartData();
    WriteContinuingLevels(folder);
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));
    LeaveForLevel(*app, "data/configs/level_1.xml", true);
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
    LevelBoardView* first = app->GetBoard();

    app->SetNextBoardCarryOver(12.5f, 300.0f, u"gold");
    Leave(*app, first);
    app->StartLevelWithComics("data/configs/level_2.xml", false, "data/configs/level_1.xml");
    auto* next = dynamic_cast<FakeBoard*>(app->GetBoard());
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_EQ(app->GetLoadScreen(), nullptr);
    EXPECT_EQ(next->carriedText, u"gold");
    EXPECT_FLOAT_EQ(next->carriedTime, 12.5f);
    EXPECT_FLOAT_EQ(next->carriedScore, 300.0f);
    EXPECT_TRUE(next->parentResult);
    EXPECT_EQ(next->parentName, "data/configs/level_1.xml");

    // The carried text is handed over once.
    Leave(*app, next);
    app->StartLevelWithComics("data/configs/level_3.xml", false, "data/configs/level_1.xml");
    EXPECT_TRUE(dynamic_cast<FakeBoard*>(app->GetBoard())->carriedText.empty());
    app->RequestShutdown();
}

TEST_F(GameAppTest, LevelsStartedWithoutAParentRecordUnderTheirOwnPath)
{
    // A competition never records under a parent; the tutorial, started by
    // the level map without one, records under its own path.
    for (const char* path : { "data\\configs\\competition\\3.xml", "data\\configs\\level_0.xml" }) {
        SCOPED_TRACE(path);
        WriteStartData();
        auto app = MakeApp(std::make_unique<FakeScreens>());
        ASSERT_TRUE(StartUpToMainMenu(*app));
        LeaveForLevel(*app, path, false);
        ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
        EXPECT_FALSE(dynamic_cast<FakeBoard*>(app->GetBoard())->parentResult);
        app->RequestShutdown();
    }
}

TEST_F(GameAppTest, ClosingTheWindowOnABoardAsksOnceAtTheNextUpdate)
{
    WriteStartData();
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));
    EXPECT_TRUE(app->CanCloseNow()); // no board

    LeaveForLevel(*app, "data/configs/level_1.xml", true);
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
    EXPECT_FALSE(app->CanCloseNow());
    EXPECT_EQ(app->GetDialog(DIALOG_CLOSE_APP), nullptr); // not from inside the message
    app->UpdateOneFrame();
    Dialog* dialog = app->GetDialog(DIALOG_CLOSE_APP);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(app->widgetManager->focusWidget, dialog);
    EXPECT_FALSE(app->CanCloseNow());
    app->UpdateOneFrame();
    EXPECT_EQ(app->GetDialog(DIALOG_CLOSE_APP), dialog); // asked once

    // A board that has already left the screen does not hold the window.
    app->KillDialog(DIALOG_CLOSE_APP);
    Leave(*app, app->GetBoard());
    EXPECT_TRUE(app->CanCloseNow());
    app->RequestShutdown();
}

// A profile file that cannot be written is told to the player once, on screen,
// at the update after the save that failed.
TEST_F(GameAppTest, ProgressThatCannotBeSavedIsToldOnceAtTheNextUpdate)
{
    WriteStartData();
    folder.Write("data/gametexts.txt", "\xEF\xBB\xBF-1 Reefcast\n1095 Progress cannot be saved in %s.\n");
    std::vector<std::string> said;
    platform::RefusalCapture capture([&](std::string_view line) { said.emplace_back(line); });
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));
    // A folder stands where the file would go: every save fails.
    ASSERT_TRUE(std::filesystem::create_directories(CUserProfileManager::GetFilePath() + "/in the way"));
    const size_t before = Boxes().ShownBoxes().size();
    app->GetUserProfiles()->AddUser(u"Ann");
    EXPECT_EQ(Boxes().ShownBoxes().size(), before); // not from inside the save
    app->UpdateOneFrame();
    ASSERT_EQ(Boxes().ShownBoxes().size(), before + 1);
    // The folder named is the one the profile file is in, not the game's.
    EXPECT_EQ(Boxes().ShownBoxes().back().text,
        u"Progress cannot be saved in " + NarrowToWide(RemoveTrailingSlash(GetAppDataFolder())) + u".");
    EXPECT_EQ(Boxes().ShownBoxes().back().caption, u"Reefcast");
    app->GetUserProfiles()->SetFlag("tutorial", 1);
    app->GetUserProfiles()->RecordLevelResult("data/configs/level_1.xml", u"gold");
    app->UpdateOneFrame();
    app->UpdateOneFrame();
    EXPECT_EQ(Boxes().ShownBoxes().size(), before + 1);
    app->RequestShutdown();
    // On standard error too, once, by the file, in the box's words.
    EXPECT_EQ(said,
        std::vector<std::string> { "reefcast: " + CUserProfileManager::GetFilePath() + ": Progress cannot be saved in "
            + RemoveTrailingSlash(GetAppDataFolder()) + ".\n" });
}

// A profile file that is there and cannot be read, or that is damaged with every
// name for a copy taken, is told at the first update of the run, naming the file
// and what is wrong (or the folder to clean up).
TEST_F(GameAppTest, AProfileFileLeftUnwrittenIsToldAtTheStart)
{
    WriteStartData();
    folder.Write("data/gametexts.txt",
        "\xEF\xBB\xBF-1 Reefcast\n1086 %s (%s): remove old copies from %s.\n1096 %s cannot be read: %s.\n");
    // Where the start-up places the application-data folder.
    const std::string folderPath = platform::UserDataFolder() + "/Cobaltwhisk/Lagoon_pet_store";
    const std::string file = folderPath + "/data.dat";
    const std::u16string appData = NarrowToWide(folderPath);
    for (bool unreadable : { true, false }) {
        SCOPED_TRACE(unreadable ? "unreadable" : "no place for a copy");
        std::filesystem::remove_all(folderPath);
        if (unreadable) {
            ASSERT_TRUE(std::filesystem::create_directories(file));
        } else {
            ASSERT_TRUE(std::filesystem::create_directories(folderPath));
            for (const char* aside : { ".bad", ".bad2", ".bad3", ".bad4", ".bad5", ".bad6", ".bad7", ".bad8", ".bad9" })
                std::ofstream(file + aside) << "an older copy";
            std::ofstream(file) << "not a profile file";
        }
        std::vector<std::string> said;
        platform::RefusalCapture capture([&](std::string_view line) {
            if (line.rfind("reefcast: " + file + ":", 0) == 0)
                said.emplace_back(line);
        });
        auto app = MakeApp(std::make_unique<FakeScreens>());
        ASSERT_TRUE(StartUpToMainMenu(*app));
        ASSERT_EQ(CUserProfileManager::GetFilePath(), file);
        // On standard error once, by the file: an unreadable one by its reader,
        // one that cannot be copied aside in the box's words.
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
        EXPECT_EQ(said[0],
            "reefcast: " + file + ": "
                + (unreadable ? "the profile file cannot be read (it is not a file); it is not written over, and the "
                                "game starts without its players"
                              : file
                            + " (it holds lines that could not be read; it ends before its list of players): remove "
                              "old "
                              "copies from "
                            + folderPath + ".")
                + "\n");
        size_t told = 0;
        for (const auto& box : Boxes().ShownBoxes())
            told += box.text
                == (unreadable ? NarrowToWide(file) + u" cannot be read: it is not a file."
                               : NarrowToWide(file)
                            + u" (it holds lines that could not be read; it ends before its list of players): remove "
                              u"old copies from "
                            + appData + u".");
        EXPECT_EQ(told, 1u);
        app->RequestShutdown();
    }
}

TEST_F(GameAppTest, ALevelAskedForWhileTheMenuLoadsTakesTheLoadOver)
{
    WriteStartData();
    folder.Write("data/configs/level_3.xml", "<Level><PairsConfig/></Level>");
    auto app = MakeApp(std::make_unique<FakeScreens>());
    app->StartUp(); // the menu group is loading
    ASSERT_NE(app->GetLoadScreen(), nullptr);
    app->StartLevel("data/configs/level_3.xml", true);
    EXPECT_EQ(LoadScreensOnScreen(*app), 1);
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
    Settle(*app);
    EXPECT_EQ(LoadScreensOnScreen(*app), 0);
    EXPECT_EQ(Alive::loadScreens, 0);
    EXPECT_NE(app->GetResourceImage("IMAGE_EXIT_DIALOG"), nullptr);

    // The menu group had loaded whole before it was kept aside.
    Leave(*app, app->GetBoard());
    app->GoToSelectLevel();
    EXPECT_TRUE(ShowsScreen(*app, "select level"));
    EXPECT_NE(app->GetResourceImage("IMAGE_MAINMENU_BUTTON"), nullptr);
    app->RequestShutdown();
    app.reset();
    EXPECT_EQ(Alive::loadScreens + Alive::boards + Alive::screens, 0);
}

TEST_F(GameAppTest, ASwitchWhileALevelLoadsOvertakesThatLoad)
{
    struct Case {
        const char* name;
        bool holdHandOver; // the group has loaded and its board waits
        std::function<void(GameApp&)> overtake;
        std::string boardPath; // empty: the level selection shows
    };
    const Case cases[] = {
        { "the level selection while the level loads", false, [](GameApp& app) { app.GoToSelectLevel(); }, "" },
        { "the level selection while the level waits for its hand-over", true,
            [](GameApp& app) { app.GoToSelectLevel(); }, "" },
        { "another level while the level loads", false,
            [](GameApp& app) {
                app.StartLevelWithComics("data/configs/level_2.xml", false, "data/configs/level_1.xml");
            },
            "data/configs/level_2.xml" },
        { "another level while the level waits for its hand-over", true,
            [](GameApp& app) {
                app.StartLevelWithComics("data/configs/level_2.xml", false, "data/configs/level_1.xml");
            },
            "data/configs/level_2.xml" },
    };
    // A failed case leaves no hand-over held for the tests after it.
    struct Release {
        ~Release() { FakeLoadScreen::holdHandOver = false; }
    } release;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WriteStartData();
        WriteContinuingLevels(folder);
        auto app = MakeApp(std::make_unique<FakeScreens>());
        ASSERT_TRUE(StartUpToMainMenu(*app));
        ResourceManager* menuResources = app->resourceManager.get();
        Leave(*app, ScreenOnTop(*app));
        FakeLoadScreen::holdHandOver = test.holdHandOver;
        app->StartLevel("data/configs/level_1.xml", true);
        if (test.holdHandOver) {
            ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() != nullptr; }));
        }
        test.overtake(*app);
        FakeLoadScreen::holdHandOver = false;
        // The loading thread is done before any manager changes; a level the
        // overtaken load did not hand over has a load of its own.
        const bool ownLoad = !test.holdHandOver && !test.boardPath.empty();
        EXPECT_TRUE(app->loadingDone || ownLoad);
        if (ownLoad) {
            ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
        }
        Settle(*app);
        EXPECT_EQ(LoadScreensOnScreen(*app), 0);
        EXPECT_EQ(Alive::loadScreens, 0);
        if (test.boardPath.empty()) {
            EXPECT_TRUE(ShowsScreen(*app, "select level"));
            EXPECT_EQ(app->resourceManager.get(), menuResources);
            EXPECT_EQ(Alive::boards, 0);
        } else {
            ASSERT_NE(app->GetBoard(), nullptr);
            EXPECT_EQ(app->GetBoard()->GetLevelPath(), test.boardPath);
            EXPECT_TRUE(app->widgetManager->HasChild(app->GetBoard()));
            EXPECT_EQ(Alive::boards, 1);
        }
        app->RequestShutdown();
        app.reset();
        EXPECT_EQ(Alive::loadScreens + Alive::boards + Alive::screens, 0);
    }
}

TEST_F(GameAppTest, ABoardThatLeftIsForgottenAndItsLevelStartsAfresh)
{
    WriteStartData();
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));
    LeaveForLevel(*app, "data/configs/level_1.xml", true);
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));

    // The board leaves and is deleted after the update; nothing reaches it then.
    LevelBoardView* first = app->GetBoard();
    app->RemoveBoard(first->AsBaseBoard());
    EXPECT_EQ(app->GetBoard(), nullptr);
    EXPECT_EQ(app->GetCurrentBoard(), nullptr);
    Settle(*app);
    EXPECT_EQ(Alive::boards, 0);

    // A level that continues into itself gets a board of its own.
    app->StartLevelWithComics("data/configs/level_1.xml", false, "data/configs/level_1.xml");
    ASSERT_NE(app->GetBoard(), nullptr);
    EXPECT_TRUE(app->widgetManager->HasChild(app->GetBoard()));
    Settle(*app);
    EXPECT_EQ(Alive::boards, 1);
    app->RequestShutdown();
}

TEST_F(GameAppTest, AScreenOrBoardStillUpWhenAnotherReplacesItIsDeleted)
{
    WriteStartData();
    WriteContinuingLevels(folder);
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));

    // A level ending to the selection while the main menu is still up.
    app->GoToSelectLevel();
    EXPECT_TRUE(ShowsScreen(*app, "select level"));
    Settle(*app);
    EXPECT_EQ(Alive::screens, 1);

    LeaveForLevel(*app, "data/configs/level_1.xml", true);
    ASSERT_TRUE(StepUntil(*app, [&] { return app->GetBoard() && !app->GetLoadScreen(); }));
    // A board that starts the level it continues into before it leaves.
    LevelBoardView* first = app->GetBoard();
    app->StartLevelWithComics("data/configs/level_2.xml", false, "data/configs/level_1.xml");
    EXPECT_FALSE(app->widgetManager->HasChild(first));
    Settle(*app);
    EXPECT_EQ(Alive::boards, 1);
    app->RequestShutdown();
    app.reset();
    EXPECT_EQ(Alive::loadScreens + Alive::boards + Alive::screens, 0);
}

TEST_F(GameAppTest, AScreenThatLeftAndWasDeletedIsNotDeletedAgainAtExit)
{
    WriteStartData();
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));
    // The main menu leaves and is deleted before any other screen is made.
    Leave(*app, ScreenOnTop(*app));
    Settle(*app);
    EXPECT_EQ(Alive::screens, 0);
    app->RequestShutdown();
    app.reset();
    EXPECT_EQ(Alive::loadScreens + Alive::boards + Alive::screens, 0);
}

TEST_F(GameAppTest, ShutdownOpensTheLinkFileFirstThenFreesInOrder)
{
    WriteStartData();
    auto app = MakeApp(std::make_unique<FakeScreens>());
    ASSERT_TRUE(StartUpToMainMenu(*app));
    app->RequestShutdown();
    std::vector<std::string> log;
    app->shutdownLog = &log;
    app.reset();
    EXPECT_EQ(log,
        (std::vector<std::string> { "link file opened", "particle definitions freed", "kept menu resources freed",
            "screens and board deleted", "images deleted", "game texts deleted", "fade overlay destroyed",
            "profiles deleted", "sound player destroyed" }));
    EXPECT_EQ(headless->HeadlessLauncher().Opened(), (std::vector<std::string> { "play.url" }));
}

} // namespace
