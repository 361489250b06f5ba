// Every word the game writes over a picture reads at a contrast of 4.5 to 1 or
// more with what is drawn behind its letters: the panel texts of every level of
// the data set (score, air, goal counts, clocks), the credits' lines as they rise
// over the menu's sea floor, the level map's texts and every dialog over its
// frame. Each moment is painted by the game's own frame loop twice, with its
// texts and without, and every text is measured against the picture without
// texts (see TextContrast.h); the credits' lines and the legal line by their
// letters alone. Planted faults, a dark label on the panel and the credits'
// last lines on the bare sand, show the measure failing.
#include "tests/game/screens/RepaintFixture.h"
#include "tests/game/screens/TextContrast.h"

#include <gtest/gtest-spi.h>

#include "framework/core/Common.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/HelpDialogView.h"
#include "game/levels/PuzzleBoard.h"
#include "game/screens/CreditsScroller.h"
#include "game/screens/GameDialog.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/SelectLevelScreen.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using textcontrast::kLeastContrast;
using textcontrast::Reading;
using textcontrast::TextDraw;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The game with watched fonts; while `withholdFish` is set it has no pictures
// for the fish the credits swim.
class ContrastGame : public textcontrast::FontWatchingGame<GameApp> {
public:
    using FontWatchingGame::FontWatchingGame;
    Image* GetResourceImage(const std::string& id) override
    {
        if (withholdFish && (id == "IMAGE_CELL_RAK" || id == "IMAGE_CELL_YELLOW_TANG" || id == "IMAGE_CELL_YELLOW"))
            return nullptr;
        return FontWatchingGame::GetResourceImage(id);
    }

    bool withholdFish = false;
};

// One moment of the screen: with its texts, without them, and the texts drawn.
struct Moment {
    std::vector<uint32_t> shown;
    std::vector<uint32_t> behind;
    std::vector<TextDraw> draws;
};

// The first draw of the text at the moment, or null.
const TextDraw* FindDraw(const Moment& moment, const std::u16string& text)
{
    auto found = std::find_if(
        moment.draws.begin(), moment.draws.end(), [&](const TextDraw& draw) { return draw.text == text; });
    return found == moment.draws.end() ? nullptr : &*found;
}

bool Blank(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

// Writes the picture into the folder named by REEFCAST_LOOK_FOLDER when that is
// set (for looking at it by eye).
void SaveLook(const std::string& name, const std::vector<uint32_t>& pixels)
{
    const char* folderName = std::getenv("REEFCAST_LOOK_FOLDER");
    if (!folderName)
        return;
    ImageLib::Image picture;
    ASSERT_TRUE(picture.Allocate(kWidth, kHeight));
    std::copy(pixels.begin(), pixels.end(), picture.GetBits());
    for (uint32_t* p = picture.GetBits(); p != picture.GetBits() + kWidth * kHeight; ++p)
        *p |= 0xFF000000;
    EXPECT_TRUE(ImageLib::WritePNGImage(std::string(folderName) + "/contrast_" + name + ".png", picture));
}

class ScreenTextContrastTest : public gametest::FrameRepaintTest {
protected:
    std::unique_ptr<GameApp> MakeGame() override { return MakeApp<ContrastGame>(std::make_unique<GameScreenSet>()); }

    ContrastGame& Game() { return static_cast<ContrastGame&>(*app); }

    textcontrast::TextWatch& Watch() { return Game().watch; }

    // The moment painted whole by the frame loop, without and with its texts.
    Moment Paint()
    {
        Moment moment;
        Watch().muted = true;
        moment.behind = WholeFrame();
        Watch().muted = false;
        Watch().draws.clear();
        moment.shown = WholeFrame();
        EXPECT_EQ(moment.shown.size(), size_t(kWidth) * kHeight);
        EXPECT_EQ(moment.behind.size(), moment.shown.size());
        // Only the texts drawn onto the screen itself; a picture made for later
        // (a dialog's rendering for its animation) is not what the player sees.
        for (const TextDraw& draw : Watch().draws)
            if (draw.target && draw.target->GetWidth() == kWidth && draw.target->GetHeight() == kHeight
                && draw.color.alpha > 0 && !Blank(draw.text))
                moment.draws.push_back(draw);
        return moment;
    }

    static std::vector<Reading> Measure(const Moment& moment)
    {
        std::vector<Reading> readings;
        if (moment.shown.size() != size_t(kWidth) * kHeight || moment.behind.size() != moment.shown.size())
            return readings;
        for (const TextDraw& draw : moment.draws)
            readings.push_back(textcontrast::Measure(draw, moment.behind.data(), kWidth, kHeight, moment.shown.data()));
        return readings;
    }

    // Each text drawn onto the screen is seen and reads well enough; the texts
    // named must be among them. A text whose letters are not found where it was
    // drawn (moved under something drawn later, or cut by its clip or the
    // screen's edge) fails: it is not read at all. Only a text drawn again over
    // itself (a field's selected letters) is seen in its later drawing, and
    // texts outside `mustSee` lie beneath a dialog's dimming veil: they are
    // measured on their own screen.
    static void ExpectReadable(const std::vector<Reading>& readings, const std::vector<std::u16string>& named = {},
        const textcontrast::Box& mustSee = { 0, 0, kWidth, kHeight })
    {
        const auto overlap = [](const textcontrast::Box& a, const textcontrast::Box& b) {
            return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        };
        for (const Reading& reading : readings) {
            if (reading.letters == 0) {
                const bool redrawn = std::any_of(readings.begin(), readings.end(), [&](const Reading& other) {
                    return other.letters > 0 && other.text == reading.text
                        && (overlap(other.box, reading.box) || reading.box.right <= reading.box.left);
                });
                const bool inside = reading.box.left >= mustSee.left && reading.box.top >= mustSee.top
                    && reading.box.right <= mustSee.right && reading.box.bottom <= mustSee.bottom;
                if (!redrawn && inside)
                    ADD_FAILURE() << textcontrast::Describe(reading) << " was drawn, but none of its letters is seen";
            } else if (reading.least < kLeastContrast) {
                ADD_FAILURE() << textcontrast::Describe(reading) << " reads at " << reading.least << " to 1 at ("
                              << reading.atX << ", " << reading.atY << ")";
            }
        }
        for (const std::u16string& text : named) {
            const bool seen = std::any_of(readings.begin(), readings.end(),
                [&](const Reading& reading) { return reading.text == text && reading.letters > 0; });
            EXPECT_TRUE(seen) << "\"" << WideToNarrow(text) << "\" is not on the screen";
        }
    }

    // The level files of the data set, races included.
    static std::vector<std::string> Levels()
    {
        std::vector<std::string> paths;
        const std::filesystem::path source(REEFCAST_SOURCE_FOLDER);
        for (const char* folder : { "data/configs", "data/configs/competition" })
            for (const auto& entry : std::filesystem::directory_iterator(source / folder))
                if (entry.path().extension() == ".xml")
                    paths.push_back(std::string(folder) + "/" + entry.path().filename().string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    // Runs updates until the dialog has fully appeared.
    CGameDialog* WaitShown(int id)
    {
        CGameDialog* shown = nullptr;
        RunUntil([&] {
            shown = dynamic_cast<CGameDialog*>(app->GetDialog(id));
            return shown && shown->IsShown();
        });
        EXPECT_TRUE(shown && shown->IsShown()) << "dialog " << id;
        RunUpdates(5);
        return shown;
    }

    // Measures the dialog once it has appeared and run `updates` more, then
    // takes it away. The texts named must be among those it shows.
    void CheckDialog(int id, const std::string& name, int updates = 0, const std::vector<std::u16string>& named = {})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WaitShown(id));
        RunUpdates(updates);
        const Moment moment = Paint();
        const std::vector<Reading> readings = Measure(moment);
        // Its own texts are among those measured.
        Dialog* dialog = app->GetDialog(id);
        const bool ownText = std::any_of(readings.begin(), readings.end(), [&](const Reading& reading) {
            return reading.letters > 0 && reading.box.left >= dialog->x - 12 && reading.box.top >= dialog->y - 12
                && reading.box.right <= dialog->x + dialog->width + 12
                && reading.box.bottom <= dialog->y + dialog->height + 12;
        });
        EXPECT_TRUE(ownText) << name << " shows no text of its own";
        ExpectReadable(readings, named,
            { dialog->x - 12, dialog->y - 12, dialog->x + dialog->width + 12, dialog->y + dialog->height + 12 });
        SaveLook("dialog_" + name, moment.shown);
        app->KillDialog(id);
        RunUpdates(2);
    }

    // The credits over the menu's decoration, without the fish that cross them.
    std::unique_ptr<CCreditsScroller> MakeCredits()
    {
        Game().withholdFish = true;
        auto credits = std::make_unique<CCreditsScroller>(app.get());
        Game().withholdFish = false;
        EXPECT_EQ(credits->GetFishCount(), 0u);
        return credits;
    }

    // The fonts' copies without their rims, for each font measured so; they are
    // let go before the game that made their pictures.
    using BareFonts = std::map<ImageFont*, std::unique_ptr<ImageFont>>;

    // The moment with every text read by its letters alone, without the rim
    // its font lays round them.
    static Moment LettersAlone(Moment moment, BareFonts& bareFonts)
    {
        for (TextDraw& draw : moment.draws) {
            std::unique_ptr<ImageFont>& bare = bareFonts[draw.font];
            if (!bare)
                bare = textcontrast::WithoutRim(*draw.font);
            draw.font = bare.get();
        }
        return moment;
    }

    // The credits drawn on a screen of their own, without and with their lines.
    Moment PaintCredits(CCreditsScroller& credits)
    {
        Moment moment;
        MemoryImage screen;
        screen.SetSize(kWidth, kHeight);
        for (bool withTexts : { false, true }) {
            Watch().muted = !withTexts;
            Watch().draws.clear();
            std::fill(screen.GetPixels(), screen.GetPixels() + kWidth * kHeight, 0xFF000000);
            screen.NoteBitsChanged();
            Graphics g(&screen);
            credits.Draw(&g);
            const uint32_t* pixels = screen.GetPixels();
            (withTexts ? moment.shown : moment.behind).assign(pixels, pixels + kWidth * kHeight);
        }
        Watch().muted = false;
        for (const TextDraw& draw : Watch().draws)
            if (!Blank(draw.text))
                moment.draws.push_back(draw);
        return moment;
    }
};

TEST(TextContrastTest, LuminanceContrastOfKnownColourPairs)
{
    const struct {
        uint32_t a, b;
        double contrast;
    } cases[] = {
        { 0xFFFFFF, 0x000000, 21.0 }, { 0x113997, 0x37838F, 2.3 }, // dark blue on the sea-green panel
        { 0xFFFFFF, 0xDCC8A0, 1.6 }, // white on pale sand
        { 0xEAE20F, 0x000000, 15.4 }, // yellow on black
    };
    for (const auto& c : cases)
        EXPECT_NEAR(textcontrast::Contrast(c.a, c.b), c.contrast, 0.05) << std::hex << c.a << " on " << c.b;
}

// The measure on plain backdrops: the letters alone are compared with what lies
// behind them, a rim under them counts as behind them, and letters something
// covers later are not counted.
TEST_F(ScreenTextContrastTest, TheMeasureCreditsRimsAndSkipsCoveredLetters)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMenu(u"Marina"));
    auto* rimmed = dynamic_cast<ImageFont*>(app->GetResourceFont("FONT_TEXT_MAIN_MENU"));
    ASSERT_TRUE(rimmed);
    std::unique_ptr<ImageFont> bare = textcontrast::WithoutRim(*rimmed);
    ASSERT_LT(bare->activeLayers.size(), rimmed->activeLayers.size()) << "the menu font has a rim";

    const std::vector<uint32_t> pale(size_t(kWidth) * kHeight, 0xFFDCC8A0);
    const std::vector<uint32_t> dark(size_t(kWidth) * kHeight, 0xFF102030);
    TextDraw draw;
    draw.text = u"Reef";
    draw.x = 200;
    draw.y = 300;
    draw.clip = Rect(0, 0, kWidth, kHeight);
    const struct {
        const char* what;
        ImageFont* font;
        Color colour;
        const std::vector<uint32_t>* behind;
        bool readable;
    } cases[] = {
        { "white on sand", bare.get(), Color(255, 255, 255), &pale, false },
        { "white on the dark", bare.get(), Color(255, 255, 255), &dark, true },
        { "navy on sand", bare.get(), Color(10, 30, 60), &pale, true },
        { "navy on the dark", bare.get(), Color(10, 30, 60), &dark, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        draw.font = c.font;
        draw.color = c.colour;
        const Reading reading = textcontrast::Measure(draw, c.behind->data(), kWidth, kHeight);
        EXPECT_GT(reading.letters, 50);
        EXPECT_EQ(reading.least >= kLeastContrast, c.readable) << reading.least;
    }
    // The same words with their rim: the rim lies between letters and picture.
    draw.font = rimmed;
    draw.color = Color(10, 30, 60);
    const Reading onRim = textcontrast::Measure(draw, pale.data(), kWidth, kHeight);
    draw.font = bare.get();
    const Reading alone = textcontrast::Measure(draw, pale.data(), kWidth, kHeight);
    EXPECT_EQ(onRim.letters, alone.letters);
    EXPECT_GT(onRim.least, alone.least) << "the menu's light rim is behind the dark letters";

    // Letters under a picture drawn after them are not seen, so not measured.
    std::vector<uint32_t> shown = pale;
    const Reading seen = textcontrast::Measure(draw, pale.data(), kWidth, kHeight, shown.data());
    EXPECT_EQ(seen.letters, 0) << "the shown frame has no letters in it";
}

// The panels of every level of the data set, as the field has slid in.
TEST_F(ScreenTextContrastTest, EveryLevelsPanelTextsRead)
{
    int withLabels = 0;
    ASSERT_NO_FATAL_FAILURE(StartOnMenu(u"Marina"));
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    Menu()->RemoveFromScreen();
    for (const std::string& path : Levels()) {
        SCOPED_TRACE(path);
        ASSERT_NO_FATAL_FAILURE(MoveInPlace(path.c_str()));
        RunUpdates(120); // the clock has run a while; tips and hints have faded
        const Moment moment = Paint();
        const std::vector<Reading> readings = Measure(moment);
        EXPECT_FALSE(readings.empty());
        std::vector<std::u16string> named;
        if (GetLevelBoardKind(path) != BOARD_PUZZLE) {
            named = { app->GetGameText(1070), app->GetGameText(1071) };
            ++withLabels;
        }
        ExpectReadable(readings, named);
        SaveLook("level_" + std::filesystem::path(path).stem().string()
                + (path.find("competition") != std::string::npos ? "_race" : ""),
            moment.shown);
    }
    EXPECT_GT(withLabels, 20);
}

// A dark label on the goal panel, as the panel was once drawn, fails.
TEST_F(ScreenTextContrastTest, APlantedDarkLabelOnThePanelFails)
{
    ASSERT_NO_FATAL_FAILURE(StartInPlace("data/configs/level_1.xml"));
    const Moment moment = Paint();
    const std::u16string label = app->GetGameText(1070);
    const TextDraw* found = FindDraw(moment, label);
    ASSERT_NE(found, nullptr);
    TextDraw dark = *found;
    ASSERT_GE(textcontrast::Measure(dark, moment.behind.data(), kWidth, kHeight).least, kLeastContrast);
    dark.color = Color(17, 57, 151);
    const Reading reading = textcontrast::Measure(dark, moment.behind.data(), kWidth, kHeight);
    EXPECT_GT(reading.letters, 20);
    EXPECT_LT(reading.least, kLeastContrast);
}

// Every line of the credits, sampled as it rises and while it rests, read by
// its letters alone, as the legal line is: the rim round them is no help over
// the pale sand.
TEST_F(ScreenTextContrastTest, EveryCreditsLineReadsAsItRises)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMenu(u"Marina"));
    std::unique_ptr<CCreditsScroller> credits = MakeCredits();
    ASSERT_GT(credits->GetLines().size(), 3u);
    BareFonts bare;
    // The worst moment of each line.
    std::map<std::u16string, Reading> worst;
    int moments = 0;
    bool finished = false;
    for (int update = 0; !finished && update < 20000; ++update) {
        finished = credits->Update();
        if (update % 24 != 0 && !finished)
            continue;
        const Moment moment = LettersAlone(PaintCredits(*credits), bare);
        ++moments;
        for (const Reading& reading : Measure(moment)) {
            if (reading.letters == 0)
                continue;
            auto [at, added] = worst.emplace(reading.text, reading);
            if (!added && reading.least < at->second.least)
                at->second = reading;
        }
        if (finished)
            SaveLook("credits_end", moment.shown);
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(moments, 100);
    std::vector<Reading> readings;
    for (const auto& [text, reading] : worst)
        readings.push_back(reading);
    std::vector<std::u16string> lines;
    for (const std::u16string& line : credits->GetLines())
        if (!Blank(line))
            lines.push_back(line);
    ExpectReadable(readings, lines);
}

// The credits at rest as they once were drawn, straight on the menu's sea
// floor: their last lines lie on the pale sand, where white letters do not
// read. The same letters on what the credits draw behind them do.
TEST_F(ScreenTextContrastTest, TheCreditsLastLinesOnTheBareSandFail)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMenu(u"Marina"));
    std::unique_ptr<CCreditsScroller> credits = MakeCredits();
    while (!credits->Update()) { }
    BareFonts bare;
    Moment moment = LettersAlone(PaintCredits(*credits), bare);
    // The menu's decoration alone, as the credits lay it (without fish).
    {
        HeldImages held(app->Images());
        const std::vector<MenuBackgroundObject> floor
            = LoadMenuBackground(app.get(), "data/mainMenu.xml", false, &held);
        ASSERT_FALSE(floor.empty());
        MemoryImage screen;
        screen.SetSize(kWidth, kHeight);
        std::fill(screen.GetPixels(), screen.GetPixels() + kWidth * kHeight, 0xFF000000);
        screen.NoteBitsChanged();
        Graphics g(&screen);
        DrawMenuBackground(&g, floor, false);
        DrawMenuBackground(&g, floor, true);
        moment.shown.assign(screen.GetPixels(), screen.GetPixels() + kWidth * kHeight);
    }
    // The last two lines with words.
    std::vector<std::u16string> lastLines;
    for (const std::u16string& line : credits->GetLines())
        if (!Blank(line))
            lastLines.push_back(line);
    ASSERT_GE(lastLines.size(), 2u);
    lastLines.erase(lastLines.begin(), lastLines.end() - 2);
    for (const std::u16string& text : lastLines) {
        SCOPED_TRACE(WideToNarrow(text));
        const TextDraw* line = FindDraw(moment, text);
        ASSERT_NE(line, nullptr);
        const Reading onPlaque = textcontrast::Measure(*line, moment.behind.data(), kWidth, kHeight);
        EXPECT_GT(onPlaque.letters, 20);
        EXPECT_GE(onPlaque.least, kLeastContrast);
        const Reading onSand = textcontrast::Measure(*line, moment.shown.data(), kWidth, kHeight);
        EXPECT_GT(onSand.letters, 20);
        EXPECT_LT(onSand.least, kLeastContrast) << "the floor behind " << textcontrast::Describe(onSand);
    }
}

// The main menu at rest, every text of it seen: the greeting and its line
// below, the buttons' labels and the legal line, the last read without any rim.
TEST_F(ScreenTextContrastTest, TheMenusTextsRead)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMenu(u"Marina"));
    ASSERT_TRUE(RunUntil([&] { return Menu()->GetFadeAlpha() <= 0; }));
    app->widgetManager->OnMouseMove(500, 600); // away from the buttons and the plaque
    RunUpdates(10);
    const Moment moment = Paint();
    const std::vector<Reading> readings = Measure(moment);
    EXPECT_GE(readings.size(), 7u);
    ExpectReadable(readings,
        { app->GetGameText(1006), app->GetGameText(1405), Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON)->label,
            Menu()->GetButton(CMainMenuScreen::EXIT_BUTTON)->label });
    // The legal line lies on a pale plaque, where a rim round its letters reads
    // as a smudge: its letters alone must read against the plaque.
    const std::u16string legal = app->GetGameText(1405);
    const TextDraw* line = FindDraw(moment, legal);
    ASSERT_NE(line, nullptr);
    std::unique_ptr<ImageFont> letters = textcontrast::WithoutRim(*line->font);
    TextDraw alone = *line;
    alone.font = letters.get();
    const Reading reading = textcontrast::Measure(alone, moment.behind.data(), kWidth, kHeight);
    EXPECT_GT(reading.letters, 50);
    EXPECT_GE(reading.least, kLeastContrast)
        << textcontrast::Describe(reading) << " without a rim, worst at (" << reading.atX << ", " << reading.atY << ")";
    SaveLook("menu", moment.shown);
}

// The competition screen once it has faded in: the Back button's label (the
// plaques' numbers are in their pictures, measured with the data set's words).
TEST_F(ScreenTextContrastTest, TheCompetitionScreensTextsRead)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMenu(u"Marina"));
    Menu()->RemoveFromScreen();
    app->ShowCompetitionScreen();
    app->ProcessDeferredDeletes();
    app->widgetManager->OnMouseMove(500, 700);
    RunUpdates(300);
    const Moment moment = Paint();
    ExpectReadable(Measure(moment), { app->GetGameText(1041) });
    SaveLook("competitions", moment.shown);
}

// A text moved under a picture drawn after it, or cut away by its clip, is not
// read: the check fails on it rather than passing it by.
TEST_F(ScreenTextContrastTest, APlantedTextThatIsNotSeenFails)
{
    ASSERT_NO_FATAL_FAILURE(StartInPlace("data/configs/level_1.xml"));
    const Moment moment = Paint();
    const std::u16string label = app->GetGameText(1070);
    const TextDraw* found = FindDraw(moment, label);
    ASSERT_NE(found, nullptr);
    const struct {
        const char* what;
        std::function<void(TextDraw&)> plant;
    } cases[] = {
        { "moved under the field", [](TextDraw& draw) { draw.x = 400, draw.y = 400; } },
        { "cut by its clip", [](TextDraw& draw) { draw.clip = Rect(0, 0, 1, 1); } },
        { "beyond the screen's edge", [](TextDraw& draw) { draw.x = 2000; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Moment planted = moment;
        TextDraw moved = *found;
        c.plant(moved);
        planted.draws.assign(1, moved);
        const std::vector<Reading> readings = Measure(planted);
        ASSERT_EQ(readings.size(), 1u);
        EXPECT_EQ(readings[0].letters, 0);
        EXPECT_NONFATAL_FAILURE(ExpectReadable(readings), "none of its letters is seen");
    }
}

// The level map, with the hint by its Next button shown.
TEST_F(ScreenTextContrastTest, TheLevelMapsTextsRead)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMenu(u"Marina"));
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    app->GetUserProfiles()->SetFlag("tutorial", 1); // seen: the map does not send the player into it
    Click(Menu()->GetButton(CMainMenuScreen::PLAY_BUTTON));
    const auto map = [&]() -> CSelectLevelScreen* {
        for (Widget* widget : app->widgetManager->Children())
            if (auto* screen = dynamic_cast<CSelectLevelScreen*>(widget))
                return screen;
        return nullptr;
    };
    ASSERT_TRUE(StepUntil([&] { return map() && !app->GetLoadScreen(); }, 100000));
    RunUpdates(300);
    ASSERT_TRUE(map());
    Widget* next = map()->GetNextButton();
    ASSERT_TRUE(next);
    app->widgetManager->OnMouseMove(next->x + next->width / 2, next->y + next->height / 2);
    RunUpdates(120);
    const Moment moment = Paint();
    ExpectReadable(Measure(moment), { app->GetGameText(1190) });
    SaveLook("map", moment.shown);
}

// Every dialog of the game over its frame picture: those of the menu, then
// those of a level.
TEST_F(ScreenTextContrastTest, EveryDialogsTextsRead)
{
    ASSERT_NO_FATAL_FAILURE(StartOnMenu(u"Marina"));
    Click(Menu()->GetButton(CMainMenuScreen::OPTIONS_BUTTON));
    CheckDialog(DIALOG_OPTIONS, "options");
    // Where full screen cannot be had, a note stands in the box's row.
    app->fullScreenForced = true;
    Click(Menu()->GetButton(CMainMenuScreen::OPTIONS_BUTTON));
    CheckDialog(DIALOG_OPTIONS, "options_no_full_screen", 0, { app->GetGameText(1025) });
    app->fullScreenForced = false;
    ASSERT_NO_FATAL_FAILURE(OpenUserManager());
    CheckDialog(DIALOG_USER_MANAGER, "profiles");
    app->ShowCreateUserDialog();
    CheckDialog(DIALOG_CREATE_USER, "new_profile");
    app->ShowDeleteUserDialog(u"Marina");
    CheckDialog(DIALOG_DELETE_USER, "delete_profile");

    app.reset();
    ASSERT_NO_FATAL_FAILURE(StartInPlace("data/configs/level_1.xml"));
    auto* board = dynamic_cast<CSimpleBoard*>(Board());
    ASSERT_TRUE(board);
    board->ShowExitDialog();
    CheckDialog(DIALOG_EXIT, "exit");
    board->ShowLoseDialog();
    CheckDialog(DIALOG_LOSE, "lose");
    board->ShowNoTurnsDialog();
    CheckDialog(DIALOG_NO_TURNS, "no_turns");
    board->ShowStatsDialog();
    // Once its rows have counted up.
    CheckDialog(DIALOG_STATS, "stats", 800, { app->GetGameText(1010), app->GetGameText(1011) });
    ASSERT_FALSE(app->CanCloseNow());
    CheckDialog(DIALOG_CLOSE_APP, "close_app");
    // The help as the level shows it: anchored with its corner pictures, and
    // plain in the middle.
    for (bool anchored : { true, false }) {
        HelpDialogView* help
            = board->ShowHelpDialog(app->GetCachedImage("images/help/help"), app->GetGameText(2302), {});
        ASSERT_TRUE(help);
        if (anchored) {
            help->SetImageBase("images/help/help");
            help->PlaceAtPoint(140, 495);
        }
        CheckDialog(DIALOG_HELP, anchored ? "help_anchored" : "help");
    }
}

} // namespace
