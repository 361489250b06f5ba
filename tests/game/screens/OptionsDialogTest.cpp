// The options dialog driven through the main menu on the built data set: the
// sliders change the volumes at once and the profile keeps them when the dialog
// closes, the full-screen box switches the window mode on closing, Escape keeps
// every change, and the tips choice is stored.
#include "tests/game/screens/MenuDataFixture.h"

#include "framework/audio/AudiereMusicInterface.h"
#include "framework/audio/DSoundManager.h"
#include "framework/core/VelaAppBase.h"
#include "framework/display/D3DTester.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/SettingsStore.h"
#include "framework/platform/headless/HeadlessDisplay.h"
#include "framework/widgets/Checkbox.h"
#include "game/app/UserProfile.h"
#include "game/screens/GameButton.h"
#include "game/screens/OptionsDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class OptionsDialogTest : public gametest::MenuDataTest {
protected:
    COptionsDialog* Options() { return dynamic_cast<COptionsDialog*>(app->GetDialog(DIALOG_OPTIONS)); }

    COptionsDialog* OpenOptions()
    {
        app->widgetManager->OnMouseMove(0, 0); // the pointer comes from elsewhere
        Click(Menu()->GetButton(CMainMenuScreen::OPTIONS_BUTTON));
        EXPECT_TRUE(RunUntil([&] { return Options() && Options()->IsShown(); }));
        return Options();
    }

    // Drags a slider's thumb from its place to `fraction` of the track.
    void DragThumb(Slider* slider, double fraction)
    {
        int thumbWidth = slider->thumbImage->GetWidth();
        int fromX = slider->x + static_cast<int>((slider->width - thumbWidth) * slider->value) + thumbWidth / 2;
        int toX = slider->x + static_cast<int>((slider->width - thumbWidth) * fraction) + thumbWidth / 2;
        int py = slider->y + slider->height / 2;
        app->widgetManager->OnMouseMove(fromX, py);
        app->widgetManager->OnMouseDown(fromX, py, CLICK_LEFT);
        for (int step = 1; step <= 4; ++step)
            app->widgetManager->OnMouseDrag(fromX + (toX - fromX) * step / 4, py);
    }

    void Release(Slider* slider)
    {
        int py = slider->y + slider->height / 2;
        app->widgetManager->OnMouseUp(app->widgetManager->lastMouseX, py, CLICK_LEFT);
    }
};

TEST_F(OptionsDialogTest, SlidersAreHeardAtOnceAndStoredInTheProfileOnOk)
{
    StartOnMenu(u"Tester");
    RunUpdates(2);
    double storedMusic = ProfileFile()->GetCurrentUser()->musicVolume;
    COptionsDialog* options = OpenOptions();
    ASSERT_TRUE(options);
    EXPECT_NEAR(options->GetMusicSlider()->value, app->GetMusicVolume(), 1e-9);
    // A profile without a tips flag gets "tips on" as soon as the dialog opens.
    EXPECT_EQ(ProfileFile()->GetFlag("disable_tips"), 0);
    EXPECT_TRUE(options->GetTipsBox()->IsChecked());

    DragThumb(options->GetSoundSlider(), 0.25);
    EXPECT_NEAR(app->GetSfxVolume(), 0.25, 0.02); // heard while dragging
    Release(options->GetSoundSlider());
    DragThumb(options->GetMusicSlider(), 0.5);
    Release(options->GetMusicSlider());
    EXPECT_NEAR(app->GetMusicVolume(), 0.5, 0.02);
    // The profile keeps its copy until the dialog closes.
    EXPECT_DOUBLE_EQ(ProfileFile()->GetCurrentUser()->musicVolume, storedMusic);

    Click(options->GetTipsBox());
    EXPECT_FALSE(options->GetTipsBox()->IsChecked());
    Click(options->GetOkButton());
    ASSERT_TRUE(RunUntil([&] { return !Options(); }));
    auto stored = ProfileFile();
    EXPECT_NEAR(stored->GetCurrentUser()->musicVolume, app->GetMusicVolume(), 1e-6);
    EXPECT_NEAR(stored->GetCurrentUser()->soundVolume, app->GetSfxVolume(), 1e-6);
    EXPECT_NEAR(stored->GetCurrentUser()->soundVolume, 0.25, 0.02);
    EXPECT_EQ(stored->GetFlag("disable_tips"), 1);
}

// A slider draws its track only up to its value; the dialog's picture holds
// each slider's whole length: a groove around the track from its start to its
// end, above, through and below it.
TEST_F(OptionsDialogTest, ThePictureShowsEachSlidersWholeLength)
{
    StartOnMenu(u"Tester");
    COptionsDialog* options = OpenOptions();
    ASSERT_TRUE(options);
    ASSERT_EQ(gScreenScale, 1.0f);
    Image* picture = app->GetResourceImage("IMAGE_SETTINGS_BACK");
    ASSERT_TRUE(picture);
    const int w = picture->GetWidth();
    MemoryImage back(app.get());
    back.SetSize(w, picture->GetHeight());
    {
        Graphics g(&back);
        g.DrawImage(picture, 0, 0);
    }
    const uint32_t* pixels = back.GetPixels();
    const auto differs = [](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift : { 0, 8, 16 })
            most = std::max(
                most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
        return most > 24;
    };
    for (CMySlider* slider : { options->GetMusicSlider(), options->GetSoundSlider() }) {
        ASSERT_TRUE(slider->trackImage);
        const int trackHeight = slider->trackImage->GetHeight();
        const int left = slider->x - options->x, right = left + slider->trackImage->GetWidth();
        const int top = slider->y - options->y + (slider->height - trackHeight) / 2;
        for (int row : { top - 1, top + trackHeight / 2, top + trackHeight }) {
            SCOPED_TRACE(row);
            // The dialog's body on the same row, left of the groove.
            const uint32_t body = pixels[row * w + left - 12];
            int marked = 0;
            for (int column = left; column < right; ++column)
                marked += differs(pixels[row * w + column], body);
            EXPECT_EQ(marked, right - left);
        }
    }
}

// A player's profile on a machine without the game's settings (a new machine,
// a new account): the player's own volumes are heard from the start, the
// sliders show them, and closing the dialog and leaving the game store them
// again, in the profile and in the settings.
TEST_F(OptionsDialogTest, APlayersVolumesSurviveAMissingSettingsFile)
{
    const struct {
        double music, sound;
    } cases[] = { { 0.8, 0.8 }, { 0.3, 0.6 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.music);
        StartOnMenu(u"Tester");
        app->GetUserProfiles()->SetMusicVolume(c.music);
        app->GetUserProfiles()->SetSoundVolume(c.sound);
        const std::string settings = platform::DefaultSettingsPath(app->companyName, app->productName);
        const std::string key = "SOFTWARE\\" + app->registryKey;
        app.reset();
        ASSERT_TRUE(std::filesystem::remove(settings));

        StartOnMenu();
        ASSERT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Tester");
        EXPECT_DOUBLE_EQ(app->GetMusicVolume(), c.music);
        EXPECT_DOUBLE_EQ(app->GetSfxVolume(), c.sound);
        // What the player hears.
        ASSERT_FALSE(app->IsMuted());
        auto* sound = dynamic_cast<DSoundManager*>(app->soundManager.get());
        auto* music = dynamic_cast<AudiereMusicInterface*>(app->musicInterface.get());
        ASSERT_TRUE(sound && music);
        EXPECT_DOUBLE_EQ(sound->GetEffectsVolume(), c.sound);
        EXPECT_FLOAT_EQ(static_cast<float>(music->GetMasterMusicVolume()), static_cast<float>(c.music));

        COptionsDialog* options = OpenOptions();
        ASSERT_TRUE(options);
        EXPECT_DOUBLE_EQ(options->GetMusicSlider()->value, c.music);
        EXPECT_DOUBLE_EQ(options->GetSoundSlider()->value, c.sound);
        Click(options->GetOkButton());
        ASSERT_TRUE(RunUntil([&] { return !Options(); }));
        EXPECT_DOUBLE_EQ(ProfileFile()->GetCurrentUser()->musicVolume, c.music);
        EXPECT_DOUBLE_EQ(ProfileFile()->GetCurrentUser()->soundVolume, c.sound);

        app.reset(); // the settings are written at the end
        std::ifstream file(settings, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        platform::SettingsTree tree;
        tree.Parse(text);
        platform::SettingsTree::Key* values = tree.Find(key);
        ASSERT_TRUE(values);
        for (const auto& [name, volume] :
            { std::pair { "musicvolume", c.music }, std::pair { "sfxvolume", c.sound } }) {
            ASSERT_TRUE(values->values.count(name)) << name;
            const platform::SettingValue& value = values->values[name].second;
            ASSERT_EQ(value.data.size(), 4u);
            EXPECT_EQ(value.data[0], static_cast<uint8_t>(volume * 100)) << name;
        }
        std::filesystem::remove(CUserProfileManager::GetFilePath());
    }
}

// A profile file without players (the last one deleted) on a machine without
// the settings: the player created next starts with a new player's volumes,
// not silence.
TEST_F(OptionsDialogTest, APlayerCreatedWithoutSettingsIsHeard)
{
    StartOnMenu(u"Tester");
    app->GetUserProfiles()->DeleteUser(u"Tester");
    const std::string settings = platform::DefaultSettingsPath(app->companyName, app->productName);
    app.reset();
    ASSERT_TRUE(std::filesystem::remove(settings));
    ASSERT_TRUE(std::filesystem::exists(CUserProfileManager::GetFilePath()));

    StartOnMenu();
    EXPECT_EQ(app->GetUserProfiles()->GetUserCount(), 0);
    app->GetUserProfiles()->AddUser(u"Next");
    EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 0.8);
    EXPECT_DOUBLE_EQ(app->GetSfxVolume(), 0.8);
    EXPECT_DOUBLE_EQ(ProfileFile()->GetCurrentUser()->musicVolume, 0.8);
    EXPECT_DOUBLE_EQ(ProfileFile()->GetCurrentUser()->soundVolume, 0.8);
}

TEST_F(OptionsDialogTest, PressOnTheTrackMovesTheValueAndReportsItOnRelease)
{
    StartOnMenu(u"Tester");
    COptionsDialog* options = OpenOptions();
    ASSERT_TRUE(options);
    CMySlider* music = options->GetMusicSlider();
    double before = app->GetMusicVolume();
    // A press away from the thumb, at a tenth of the track.
    int px = music->x + music->width / 10;
    int py = music->y + music->height / 2;
    if (before < 0.3)
        px = music->x + music->width * 9 / 10;
    app->widgetManager->OnMouseMove(px, py);
    app->widgetManager->OnMouseDown(px, py, CLICK_LEFT);
    EXPECT_NE(music->value, before);
    EXPECT_DOUBLE_EQ(app->GetMusicVolume(), before); // not told before the release
    app->widgetManager->OnMouseUp(px, py, CLICK_LEFT);
    EXPECT_DOUBLE_EQ(app->GetMusicVolume(), music->value);
}

TEST_F(OptionsDialogTest, FullScreenToggleSwitchesTheWindowModeWhenTheDialogCloses)
{
    StartOnMenu(u"Tester");
    const bool startWindowed = app->windowed;
    COptionsDialog* options = OpenOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->IsFullScreenChecked(), !startWindowed);
    Click(options->GetFullScreenBox());
    EXPECT_EQ(options->IsFullScreenChecked(), startWindowed);
    EXPECT_EQ(app->windowed, startWindowed); // only on closing
    PressKey(27); // Escape keeps the change
    EXPECT_TRUE(options->IsClosing());
    ASSERT_TRUE(RunUntil([&] { return !Options(); }));
    EXPECT_EQ(app->windowed, !startWindowed);
    // The new window takes the focus through the window system's messages.
    ASSERT_TRUE(StepUntil([&] { return app->active; }, 10000));
    // The pointer now passes through the full-screen display's mapping: the
    // menu's button is pressed directly, and keys close the dialog.
    Menu()->OnButtonClick(CMainMenuScreen::OPTIONS_BUTTON);

    // The box follows the mode when it is switched from the keyboard.
    ASSERT_TRUE(RunUntil([&] { return Options() && Options()->IsShown(); }));
    options = Options();
    EXPECT_EQ(options->IsFullScreenChecked(), startWindowed);
    app->SwitchScreenMode(startWindowed, true, false);
    EXPECT_EQ(options->IsFullScreenChecked(), !startWindowed);
    PressKey(27);
    ASSERT_TRUE(RunUntil([&] { return !Options(); }));
    EXPECT_EQ(app->windowed, startWindowed);
}

// Each check box's label stands level with its box: the rows of its dark
// letters (a descender aside) centre on the box's middle.
TEST_F(OptionsDialogTest, EachCheckBoxLabelStandsLevelWithItsBox)
{
    StartOnMenu(u"Tester");
    RunUpdates(2);
    COptionsDialog* options = OpenOptions();
    ASSERT_TRUE(options);
    RunUpdates(100);
    ASSERT_TRUE(PresentWholeFrame());
    const platform::HeadlessFrame& frame = headless->HeadlessDisplay().LastFrame();
    for (Checkbox* box : { static_cast<Checkbox*>(options->GetFullScreenBox()), options->GetTipsBox() }) {
        // The rows beside the box with dark letters, in runs apart by blank
        // rows; the label is the run nearest the box (the other label lies
        // above or below it).
        std::vector<std::pair<int, int>> runs;
        for (int y = std::max(0, box->y - box->height); y < std::min(frame.height, box->y + 2 * box->height); ++y) {
            bool dark = false;
            for (int x = box->x + box->width + 4; x < std::min(frame.width, box->x + box->width + 120) && !dark; ++x) {
                const uint32_t pixel = frame.Argb(x, y);
                dark = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 150;
            }
            if (!dark)
                continue;
            if (!runs.empty() && y - runs.back().second <= 3)
                runs.back().second = y;
            else
                runs.push_back({ y, y });
        }
        ASSERT_FALSE(runs.empty()) << "no label beside the box at " << box->x << "," << box->y;
        const double middle = box->y + box->height / 2.0;
        const auto label = *std::min_element(runs.begin(), runs.end(), [&](const auto& a, const auto& b) {
            return std::abs((a.first + a.second) / 2.0 - middle) < std::abs((b.first + b.second) / 2.0 - middle);
        });
        EXPECT_NEAR((label.first + label.second) / 2.0, middle, 4.0)
            << "letters from row " << label.first << " to " << label.second << ", box from " << box->y << " to "
            << box->y + box->height;
    }
}

// Where full screen cannot be had (a desktop no larger than the game), the box
// is hidden and a note says so in its row: centred in the dialog, as far from
// its left rim as from its right.
TEST_F(OptionsDialogTest, TheNoteThatFullScreenIsNotAvailableIsCentred)
{
    StartOnMenu(u"Tester");
    RunUpdates(2);
    app->fullScreenForced = true;
    COptionsDialog* options = OpenOptions();
    ASSERT_TRUE(options);
    RunUpdates(100);
    ASSERT_TRUE(PresentWholeFrame());
    EXPECT_FALSE(options->GetFullScreenBox()->visible);
    const platform::HeadlessFrame& frame = headless->HeadlessDisplay().LastFrame();
    const Checkbox* box = options->GetFullScreenBox();
    // The dark letters in the box's row, inside the dialog's rim.
    int left = frame.width;
    int right = -1;
    const int rim = 12;
    for (int y = std::max(0, box->y); y < std::min(frame.height, box->y + box->height); ++y)
        for (int x = std::max(0, options->x + rim); x < std::min(frame.width, options->x + options->width - rim); ++x) {
            const uint32_t pixel = frame.Argb(x, y);
            if (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 150) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(right, left) << "no note in the row from " << box->y << " to " << box->y + box->height;
    const int leftMargin = left - options->x;
    const int rightMargin = options->x + options->width - 1 - right;
    EXPECT_NEAR(leftMargin, rightMargin, 4)
        << "the note's letters run from " << left << " to " << right << " in the dialog from " << options->x << " to "
        << options->x + options->width;
    EXPECT_GT(std::min(leftMargin, rightMargin), 30);
}

} // namespace

// A plain OK keeps the drawing the hardware test chose: a refused 3-D stays off
// (no display rebuild, no exit question about switched-on acceleration), and an
// accepted one stays on.
TEST_F(OptionsDialogTest, OkKeepsTheDrawingTheHardwareTestChose)
{
    for (bool offered : { false, true }) {
        SCOPED_TRACE(offered ? "3-D offered" : "3-D refused");
        headless->HeadlessDisplay().SetOffers3DDevice(offered);
        StartOnMenu(u"Tester");
        ASSERT_TRUE(app->ddInterface->tester);
        const bool chosen = app->Is3DAccelerated();
        EXPECT_EQ(chosen, offered);
        const bool windowed = app->windowed;
        COptionsDialog* options = OpenOptions();
        ASSERT_TRUE(options);
        Click(options->GetOkButton());
        ASSERT_TRUE(RunUntil([&] { return !Options(); }));
        EXPECT_EQ(app->Is3DAccelerated(), chosen);
        EXPECT_EQ(app->windowed, windowed);
        EXPECT_FALSE(app->hwAccelChangedThisRun);
        app.reset();
    }
}
