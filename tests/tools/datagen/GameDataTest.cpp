// The built data set as the game reads it: run in the game folder with main.pak
// published, every record of both resource manifests names a file that loads
// (pictures decode, bitmap fonts load through ImageFont with every character,
// sounds are PCM WAV files), ids are unique, the ids the screens use are
// declared, and the texts, XML trees, particle files, music and link file exist.
#include "framework/core/PakInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/AudioStream.h"
#include "framework/platform/FileOpener.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/ResourceTestSupport.h"
#include "game/app/GameTexts.h"
#include "game/app/XmlTree.h"
#include "tools/datagen/BitmapFonts.h"
#include "tools/datagen/Sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Record {
    std::string kind; // "Image", "Sound" or "Font"
    std::string id;
    std::string path; // with the path prefix
    int line = 0;
};

// The records of a manifest with the prefixes applied as the resource manager
// applies them (ids are written out in the game's manifests).
std::vector<Record> ReadManifest(const std::string& file, std::string& group)
{
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(file));
    std::vector<Record> records;
    if (!root)
        return records;
    EXPECT_EQ(root->GetName(), "ResourceManifest");
    for (unsigned i = 0; i < root->GetChildCount(); ++i) {
        CXmlTreeNode* resources = root->GetChild(static_cast<int>(i));
        EXPECT_EQ(resources->GetName(), "Resources");
        if (CXmlTreeAttribute* id = resources->FindAttribute("id"))
            group = id->value;
        std::string prefix;
        for (unsigned j = 0; j < resources->GetChildCount(); ++j) {
            CXmlTreeNode* item = resources->GetChild(static_cast<int>(j));
            CXmlTreeAttribute* path = item->FindAttribute("path");
            if (item->GetName() == "SetDefaults") {
                if (path)
                    prefix = path->value + "/";
                continue;
            }
            CXmlTreeAttribute* id = item->FindAttribute("id");
            EXPECT_TRUE(path && id) << file << ": a record without path or id";
            if (path && id)
                records.push_back({ item->GetName(), id->value, prefix + path->value, 0 });
        }
    }
    return records;
}

class GameDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        previousFolder = fs::current_path();
        fs::current_path(REEFCAST_GAME_FOLDER);
        pak = new PakInterface();
        ASSERT_TRUE(pak->LoadPakFile("main.pak"));
    }

    static void TearDownTestSuite()
    {
        delete pak;
        pak = nullptr;
        fs::current_path(previousFolder);
    }

    static inline PakInterface* pak = nullptr;
    static inline fs::path previousFolder;
};

bool ReadThroughPak(const std::string& path, std::vector<uint8_t>& bytes)
{
    PakFileHandle* file = PakFileOpen(path, "rb", platform::files::kPakArchive);
    if (!file)
        return false;
    uint8_t buffer[4096];
    size_t got;
    while ((got = PakFileRead(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    PakFileClose(file);
    return true;
}

bool IsPcmWav(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF"
        || std::string(bytes.begin() + 8, bytes.begin() + 16) != "WAVEfmt ")
        return false;
    const int format = bytes[20] | bytes[21] << 8;
    const int bits = bytes[34] | bytes[35] << 8;
    const uint32_t dataSize = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<uint32_t>(bytes[43]) << 24;
    return format == 1 && bits == 16 && dataSize > 0 && dataSize <= bytes.size() - 44;
}

TEST_F(GameDataTest, EveryManifestRecordLoadsAndEveryIdIsUnique)
{
    for (const char* manifest : { "data/resourcemanifest/menu.xml", "data/resourcemanifest/game.xml" }) {
        SCOPED_TRACE(manifest);
        std::string group;
        const std::vector<Record> records = ReadManifest(manifest, group);
        ASSERT_FALSE(records.empty());
        std::set<std::string> ids;
        for (const Record& record : records) {
            SCOPED_TRACE(record.id);
            EXPECT_TRUE(ids.insert(record.id).second) << "declared twice";
            if (record.kind == "Image") {
                std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(record.path, true));
                ASSERT_TRUE(picture) << record.path;
                EXPECT_GT(picture->GetWidth(), 0);
            } else if (record.kind == "Sound") {
                std::vector<uint8_t> bytes;
                ASSERT_TRUE(ReadThroughPak(record.path + ".wav", bytes)) << record.path;
                EXPECT_TRUE(IsPcmWav(bytes)) << record.path;
            } else {
                ASSERT_EQ(record.kind, "Font");
                ImageFont font(static_cast<GraphicsApp*>(nullptr), record.path);
                EXPECT_GT(font.MeasureString(u"Reefcast"), 0) << record.path << " did not load";
                EXPECT_GT(font.GetHeight(), 0);
            }
        }
    }
}

TEST_F(GameDataTest, TheResourceManagerLoadsBothGroups)
{
    // Parsed and loaded by the framework's own resource manager, as the game's
    // loading thread does: every record loads and is found by its id.
    for (const auto& [group, manifest] : std::map<std::string, std::string> {
             { "Menu", "data/resourcemanifest/menu.xml" }, { "Game", "data/resourcemanifest/game.xml" } }) {
        SCOPED_TRACE(manifest);
        restest::FakeServices services;
        ResourceManager manager(&services);
        ASSERT_TRUE(manager.ParseManifestFile(manifest)) << manager.GetErrorText();
        ASSERT_TRUE(manager.LoadGroup(group)) << manager.GetErrorText();
        EXPECT_FALSE(manager.HadError()) << manager.GetErrorText();
        std::string declaredGroup;
        for (const Record& record : ReadManifest(manifest, declaredGroup)) {
            if (record.kind == "Image")
                EXPECT_TRUE(manager.GetImage(record.id).GetImage()) << record.id;
            else if (record.kind == "Font")
                EXPECT_TRUE(manager.GetFont(record.id)) << record.id;
            else
                EXPECT_GE(manager.GetSound(record.id), 0) << record.id;
        }
        // The fish swim with their cel animation.
        Image* fish = manager.GetImage("IMAGE_CELL_YELLOW_TANG").GetImage();
        ASSERT_TRUE(fish);
        EXPECT_EQ(fish->GetCelWidth() * 4, fish->GetWidth());
    }
}

TEST_F(GameDataTest, TheScreensFindTheIdsTheyUse)
{
    // The ids the menu screens, the load screen, the dialogs and the game's
    // services fetch from each group.
    const std::vector<std::string> both = { "IMAGE_EXIT_DIALOG", "IMAGE_DIALOG_BUTTON_OK",
        "IMAGE_DIALOG_BUTTON_OK_OVER", "IMAGE_DIALOG_BUTTON_OK_CLICKED", "IMAGE_DIALOG_BUTTON_OK_DISABLED",
        "IMAGE_DIALOG_BUTTON_CANCEL", "IMAGE_DIALOG_BUTTON_CANCEL_OVER", "IMAGE_DIALOG_BUTTON_CANCEL_CLICKED",
        "IMAGE_DIALOG_BUTTON_CANCEL_DISABLED", "IMAGE_TIPS_BACK_LEFT", "IMAGE_TIPS_BACK_CENTER",
        "IMAGE_TIPS_BACK_RIGHT", "IMAGE_BUBBLE", "IMAGE_CELL_RAK", "IMAGE_CELL_YELLOW_TANG", "IMAGE_CELL_YELLOW",
        "FONT_TEXT_DIALOGS", "FONT_TEXT_HINTS", "SOUND_BUTTON_CLICK", "SOUND_OVER_BUTTON", "IMAGE_BACK_TO_MENU_BUTTON",
        "IMAGE_BACK_TO_MENU_BUTTON_OVER", "IMAGE_BACK_TO_MENU_BUTTON_CLICKED" };
    std::map<std::string, std::vector<std::string>> required = {
        { "Menu",
            { "IMAGE_MAINMENU_BUTTON", "IMAGE_MAINMENU_BUTTON_OVER", "IMAGE_MAINMENU_BUTTON_CLICKED",
                "IMAGE_CREATE_USER", "IMAGE_PROFILES", "IMAGE_SETTINGS_BACK", "IMAGE_PROFILES_BUTTON",
                "IMAGE_PROFILES_BUTTON_OVER", "IMAGE_PROFILES_BUTTON_CLICKED", "IMAGE_PROFILES_SELECTION_LINE",
                "IMAGE_SLIDER", "IMAGE_SLIDER_THUMB", "IMAGE_SLIDER_THUMB_PROFILES", "IMAGE_CHECK_BOX_ON",
                "IMAGE_CHECK_BOX_OFF", "FONT_TEXT_MAIN_MENU", "FONT_TEXT_MAIN_MENU_SMALL", "FONT_TEXT_COPYRIGHT" } },
        { "Game",
            { "IMAGE_LOSE_DIALOG", "IMAGE_STATSSCREEN", "IMAGE_TRAILS", "FONT_TEXT_HUD", "FONT_TEXT_STATS",
                "FONT_TEXT_STATS_HEADER", "SOUND_LEVEL_WIN", "SOUND_LEVEL_LOSE", "SOUND_SELECTION", "SOUND_MOVE",
                // The board's cell overlays and the sounds of its cells.
                "IMAGE_CELL_LOCK", "IMAGE_CELL_SVITOC", "IMAGE_CELL_SELECTION", "IMAGE_CELL_SELECTION_2", "SOUND_BIRTH",
                "SOUND_BREAK_LOCK", "SOUND_KILL_ANY", "SOUND_KILL_FOUR", "SOUND_KILL_FIVE", "SOUND_KILL_SIX",
                "SOUND_KILL_NEED", "SOUND_KILL_OXYGEN", "SOUND_SCAT_SELECTED" } },
    };
    const std::map<std::string, std::string> manifests
        = { { "Menu", "data/resourcemanifest/menu.xml" }, { "Game", "data/resourcemanifest/game.xml" } };
    for (auto& [group, ids] : required) {
        std::string declaredGroup;
        std::set<std::string> declared;
        for (const Record& record : ReadManifest(manifests.at(group), declaredGroup))
            declared.insert(record.id);
        EXPECT_EQ(declaredGroup, group);
        ids.insert(ids.end(), both.begin(), both.end());
        for (const std::string& id : ids)
            EXPECT_TRUE(declared.count(id)) << group << " lacks " << id;
    }
}

TEST_F(GameDataTest, EveryCellKindHasItsPicture)
{
    // A kind's picture is found by the name inside its file (the locked kinds
    // name their plain kind), so a kind file without a picture shows nothing.
    std::string group;
    std::set<std::string> declared;
    for (const Record& record : ReadManifest("data/resourcemanifest/game.xml", group))
        if (record.kind == "Image")
            declared.insert(record.id);
    int kinds = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("data/cells")) {
        if (entry.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(entry.path().string()));
        ASSERT_TRUE(root);
        CXmlTreeAttribute* name = root->FindAttribute("name");
        ASSERT_TRUE(name);
        std::string id = "IMAGE_CELL_" + name->value;
        std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_TRUE(declared.count(id)) << id << " is not declared";
        ++kinds;
    }
    EXPECT_GE(kinds, 13);
}

TEST_F(GameDataTest, EveryFontHoldsEveryCharacterOfTheSet)
{
    for (const datagen::FontRecipe& recipe : datagen::GameFonts()) {
        SCOPED_TRACE(recipe.stem);
        ImageFont font(static_cast<GraphicsApp*>(nullptr), "fonts/" + recipe.stem + ".txt");
        EXPECT_EQ(font.GetDefaultPointSize(), recipe.pixelSize);
        for (char16_t c : datagen::FontCharacters())
            EXPECT_GT(font.MeasureChar(c), 0) << "character " << static_cast<int>(c);
        // The halo lies beneath the letters: a font with one draws two glyph
        // images per character.
        std::vector<Rect> glyphs;
        MemoryImage target(nullptr);
        target.SetSize(64, 64);
        Graphics g(&target);
        font.DrawGlyphs(&g, 0, 30, u"A", Color::White, Rect(0, 0, 64, 64), &glyphs, nullptr);
        EXPECT_EQ(glyphs.size(), recipe.haloRadius > 0 ? 2u : 1u);
    }
}

TEST_F(GameDataTest, TheTextsTheScreensShowAreThere)
{
    CGameTexts texts;
    texts.Load();
    EXPECT_EQ(texts.GetText(-1), u"Reefcast");
    for (int id : { 1000, 1001, 1003, 1041, 1080, 1004, 1005, 1006, 1405, 1020, 1021, 1022, 1024, 1025, 1180, 1030,
             1031, 1032, 1033, 1050, 1051, 1052, 1053, 1110, 1111, 1130, 1090, 1091, 1092, 1093, 1094, 1097, 1098, 1099,
             1140, 1150, 1151, 1160, 1161 })
        EXPECT_FALSE(texts.GetText(id).empty()) << "text " << id;
    // The profile-name default fits the name field's eight characters.
    EXPECT_LE(texts.GetText(1097).size(), 8u);
}

TEST_F(GameDataTest, TheXmlTreesNamePicturesThatLoad)
{
    std::unique_ptr<CXmlTreeNode> win(LoadXmlTree("data/win_images.xml"));
    ASSERT_TRUE(win);
    for (const char* threshold : { "cool_1", "cool_2", "cool_3" })
        EXPECT_TRUE(win->FindAttribute(threshold)) << threshold;
    // The banner plays its sound once four images have flown in.
    EXPECT_GE(win->GetChildCount(), 4u);
    std::vector<std::string> pictures;
    for (unsigned i = 0; i < win->GetChildCount(); ++i) {
        CXmlTreeNode* entry = win->GetChild(static_cast<int>(i));
        ASSERT_TRUE(entry->FindAttribute("name") && entry->FindAttribute("width"));
        pictures.push_back(entry->FindAttribute("name")->value);
    }
    std::unique_ptr<CXmlTreeNode> menu(LoadXmlTree("data/mainMenu.xml"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->FindAttribute("text_color"));
    CXmlTreeNode* objects = menu->FindChild("BackgroundObjects");
    ASSERT_TRUE(objects);
    for (unsigned i = 0; i < objects->GetChildCount(); ++i) {
        CXmlTreeNode* object = objects->GetChild(static_cast<int>(i));
        ASSERT_TRUE(object->FindAttribute("name") && object->FindAttribute("pos"));
        pictures.push_back(object->FindAttribute("name")->value);
    }
    // The pictures the application, the main menu and the load screen take from
    // the image cache by path.
    for (const char* path : { "images/hud/oxygen", "images/cursors/pointer.png", "images/cursors/ai_turn.png",
             "images/particles/cool_1", "images/particles/cool_2", "images/particles/cool_3", "images/menu/podloshka",
             "images/menu/profiles_button", "images/menu/profiles_button_over", "images/menu/profiles_button_clicked",
             "images/logos/logo1", "images/logos/logo2", "images/menu/loadscreenBackground", "images/menu/loadProgres",
             "images/menu/loadProgresFull" })
        pictures.push_back(path);
    for (const std::string& path : pictures) {
        std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true));
        EXPECT_TRUE(picture) << path;
    }
    // The menu's kelp is a JPEG with a "_" alpha companion: merged, its corner is
    // clear water and its stems are solid.
    std::unique_ptr<ImageLib::Image> kelp(ImageLib::GetImage("images/menu/kelp", true));
    ASSERT_TRUE(kelp);
    const uint32_t* bits = kelp->GetBits();
    EXPECT_EQ(bits[0] >> 24, 0u);
    int solid = 0;
    for (int i = 0; i < kelp->GetWidth() * kelp->GetHeight(); ++i)
        solid += (bits[i] >> 24) == 255;
    EXPECT_GT(solid, 1000);
}

// The main menu's decorations end in clear water wherever they end on the
// screen (1024 x 768): a picture whose pixels run up to an edge that lies inside
// the screen shows as a straight cut there.
TEST_F(GameDataTest, TheMenuDecorationsEndInClearWaterOrAtTheScreensEdge)
{
    std::unique_ptr<CXmlTreeNode> menu(LoadXmlTree("data/mainMenu.xml"));
    ASSERT_TRUE(menu);
    CXmlTreeNode* objects = menu->FindChild("BackgroundObjects");
    ASSERT_TRUE(objects);
    for (unsigned i = 0; i < objects->GetChildCount(); ++i) {
        CXmlTreeNode* object = objects->GetChild(static_cast<int>(i));
        const std::string path = object->FindAttribute("name")->value;
        SCOPED_TRACE(path);
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(object->FindAttribute("pos")->value.c_str(), "%d %d", &x, &y), 2);
        std::unique_ptr<ImageLib::Image> picture(ImageLib::GetImage(path, true));
        ASSERT_TRUE(picture);
        const int w = picture->GetWidth(), h = picture->GetHeight();
        const uint32_t* bits = picture->GetBits();
        // The most opaque pixel of a column or a row of the picture.
        const auto column = [&](int c) {
            uint32_t most = 0;
            for (int r = 0; r < h; ++r)
                most = std::max(most, bits[r * w + c] >> 24);
            return most;
        };
        const auto row = [&](int r) {
            uint32_t most = 0;
            for (int c = 0; c < w; ++c)
                most = std::max(most, bits[r * w + c] >> 24);
            return most;
        };
        constexpr uint32_t kFaint = 8;
        if (x > 0) {
            EXPECT_LE(column(0), kFaint) << "the left edge";
        }
        if (x + w < 1024) {
            EXPECT_LE(column(w - 1), kFaint) << "the right edge, " << 1024 - (x + w) << " px short of the screen's";
        }
        if (y > 0) {
            EXPECT_LE(row(0), kFaint) << "the top edge";
        }
        if (y + h < 768) {
            EXPECT_LE(row(h - 1), kFaint) << "the bottom edge, " << 768 - (y + h) << " px short of the screen's";
        }
    }
}

TEST_F(GameDataTest, FilesReadFromDiskLieInTheGameFolder)
{
    // The link file opened at exit, the music played from disk and the particle
    // files found by a folder search are beside the program, not only in the pak.
    std::ifstream link("play.url");
    std::string contents((std::istreambuf_iterator<char>(link)), std::istreambuf_iterator<char>());
    EXPECT_NE(contents.find("[InternetShortcut]"), std::string::npos);
    EXPECT_NE(contents.find("URL=https://"), std::string::npos);
    for (const char* track : { "music/menu_music.ogg", "music/level_music.ogg", "music/contests.ogg" }) {
        std::ifstream in(track, std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        EXPECT_EQ(std::string(magic, 4), "OggS") << track;
    }
    for (const char* effect : { "bubble", "trail", "scat", "four", "five", "six", "complete_collect", "pair_collect",
             "cool_1", "cool_2", "cool_3" })
        EXPECT_TRUE(fs::exists(fs::path("particles") / (std::string(effect) + ".psi"))) << effect;
}

TEST_F(GameDataTest, MusicLoopsJoinWithoutAClick)
{
    // Each track decodes with the game's own decoder to the whole loop, and its
    // last frame leads into its first no more steeply than 99 in 100 steps
    // between neighbouring frames inside the loop (a loop cut off mid-sound jumps
    // by thousands).
    const std::map<std::string, double> seconds
        = { { "music/menu_music.ogg", 24.0 }, { "music/level_music.ogg", 19.2 }, { "music/contests.ogg", 16.0 } };
    for (const auto& [track, length] : seconds) {
        SCOPED_TRACE(track);
        std::unique_ptr<platform::StreamDecoder> decoder = platform::OpenOggFileDecoder(track);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->Channels(), 2);
        EXPECT_EQ(decoder->SampleRate(), static_cast<uint32_t>(datagen::kMusicRate));
        std::vector<int16_t> samples;
        int16_t buffer[4096 * 2];
        long got;
        while ((got = decoder->Read(buffer, 4096)) > 0)
            samples.insert(samples.end(), buffer, buffer + got * 2);
        ASSERT_EQ(got, 0);
        const size_t frames = samples.size() / 2;
        EXPECT_NEAR(static_cast<double>(frames), length * datagen::kMusicRate, datagen::kMusicRate * 0.01);
        std::vector<int> steps;
        for (size_t i = 2; i < samples.size(); ++i)
            steps.push_back(std::abs(samples[i] - samples[i - 2]));
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
        const int usualStep = steps[steps.size() * 99 / 100];
        for (int channel = 0; channel < 2; ++channel) {
            const int join = std::abs(samples[channel] - samples[samples.size() - 2 + channel]);
            EXPECT_LE(join, usualStep) << "channel " << channel;
        }
    }
}

} // namespace
