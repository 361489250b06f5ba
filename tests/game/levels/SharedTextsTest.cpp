// A level's help dialogs and the match-three HUD with one game text as large as
// the texts file may make it: the helps refer to the table's text, however many
// name it, and drawing the HUD copies none of its texts.
#include "LevelTestSupport.h"
#include "support/PeakHeap.h"

#include "framework/core/XMLParser.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/GameApp.h"
#include "game/app/GameTexts.h"
#include "game/levels/LevelFile.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/StartComicsPager.h"
#include "tests/support/CannotRunHere.h"

#include <filesystem>
#include <iostream>

namespace {

using leveltest::LevelTest;

class SharedTextsTest : public LevelTest {
protected:
    // Text 1070 of `units` characters, and 501 as the level set has it.
    void LoadLargeText(size_t units)
    {
        app->GetGameTexts()->LoadFromBytes("\xEF\xBB\xBF"
                                           "501 Help one\n1070 "
            + std::string(units, 'w') + "\n");
        ASSERT_EQ(app->GetGameText(1070).size(), units);
    }
};

// The sections of a level file as the boards read them.
void ReadSections(LevelFileSections& sections, const std::string& path)
{
    XMLParser parser;
    ASSERT_TRUE(parser.OpenDocument(path));
    XMLNode node;
    while (parser.ReadNextItem(node))
        sections.TakeItem(node);
}

TEST_F(SharedTextsTest, HelpDialogsOfALevelHoldTheGameTextOnce)
{
    if (!testsupport::PeakHeapMeasured())
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    LoadLargeText(15 << 20);
    const std::u16string& text = app->GetGameText(1070);
    size_t plainPeak = 0;
    // Counts that rise: a copy a dialog fails at the first.
    for (const int dialogs : { 0, 1, 20, 999 }) {
        SCOPED_TRACE(std::to_string(dialogs) + " dialogs of each kind");
        std::string level = "<Root_Element><HelpDialogs>";
        for (int i = 0; i < dialogs; ++i)
            level += "<Dialog text=\"1070\" start_time=\"" + std::to_string(i) + "\"/>";
        level += "</HelpDialogs><DynamicHelpDialogs>";
        for (int i = 0; i < dialogs; ++i)
            level += "<Dialog text=\"1070\" cellName=\"k" + std::to_string(i) + "\"/>";
        level += "</DynamicHelpDialogs></Root_Element>";
        const std::string path = folder.Write("data/configs/helps.xml", level);
        const size_t fileBytes = static_cast<size_t>(std::filesystem::file_size(path));
        std::unique_ptr<LevelFileSections> sections;
        const size_t peak = testsupport::PeakHeapBytesOf([&] {
            sections = std::make_unique<LevelFileSections>(*app);
            ReadSections(*sections, path);
        });
        ASSERT_EQ(sections->helps.size(), static_cast<size_t>(dialogs));
        ASSERT_EQ(sections->cellHelps.size(), static_cast<size_t>(dialogs));
        if (dialogs > 0) {
            EXPECT_EQ(&sections->helps.back().text.Get(), &text);
            EXPECT_EQ(&sections->cellHelps.back().text.Get(), &text);
        } else {
            plainPeak = peak;
        }
        std::cout << dialogs << " dialogs of each kind: peak " << peak << " bytes, file " << fileBytes << " bytes\n";
        ASSERT_LE(peak, plainPeak + 16 * fileBytes);
    }
}

// The phrases of a level's comics and the captions of a picture comics page,
// each naming the one large text.
TEST_F(SharedTextsTest, ComicsHoldTheGameTextOnce)
{
    if (!testsupport::PeakHeapMeasured())
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    LoadLargeText(15 << 20);
    const std::u16string& text = app->GetGameText(1070);
    size_t plainPhrasesPeak = 0;
    size_t plainCaptionsPeak = 0;
    for (const int count : { 0, 1, 20, 1990 }) {
        SCOPED_TRACE(std::to_string(count) + " phrases and captions");
        std::string level = "<Root_Element><StartComics help_text=\"1070\">";
        for (int i = 0; i < count; ++i)
            level += "<Phrase text=\"1070\"/>";
        const std::string levelPath = folder.Write("data/configs/comics.xml", level + "</StartComics></Root_Element>");
        std::string page = "<Page><image>";
        for (int i = 0; i < count; ++i)
            page += "<text text=\"1070\" pos=\"1 2\"/>";
        const std::string pagePath = folder.Write("data/story/page.xml", page + "</image></Page>");
        const size_t levelBytes = static_cast<size_t>(std::filesystem::file_size(levelPath));
        const size_t pageBytes = static_cast<size_t>(std::filesystem::file_size(pagePath));

        std::unique_ptr<CComicsPlayer> player;
        const size_t phrasesPeak = testsupport::PeakHeapBytesOf(
            [&] { player = std::make_unique<CComicsPlayer>(app.get(), levelPath, u"StartComics"); });
        ASSERT_EQ(player->GetPhraseCount(), count);
        EXPECT_EQ(&player->GetHelpText(), &text);
        std::unique_ptr<CStartComicsPager> pager;
        const size_t captionsPeak
            = testsupport::PeakHeapBytesOf([&] { pager = std::make_unique<CStartComicsPager>(app.get(), pagePath); });
        // An item with neither a picture nor a caption is left out.
        ASSERT_EQ(pager->GetItems().size(), count > 0 ? 1u : 0u);
        if (count > 0) {
            ASSERT_EQ(pager->GetItems()[0].texts.size(), static_cast<size_t>(count));
            EXPECT_EQ(&player->GetPhrases().back().text.Get(), &text);
            EXPECT_EQ(&pager->GetItems()[0].texts.back().text.Get(), &text);
        } else {
            plainPhrasesPeak = phrasesPeak;
            plainCaptionsPeak = captionsPeak;
        }
        std::cout << count << " phrases: peak " << phrasesPeak << " bytes, file " << levelBytes << " bytes; " << count
                  << " captions: peak " << captionsPeak << " bytes, file " << pageBytes << " bytes\n";
        ASSERT_LE(phrasesPeak, plainPhrasesPeak + 16 * levelBytes);
        ASSERT_LE(captionsPeak, plainCaptionsPeak + 16 * pageBytes);
    }
}

// A per-cell help names a kind: one of a longer name than any kind's is dropped
// with its pictures, and the next help keeps its own.
TEST_F(SharedTextsTest, ALevelsCellHelpOfALongerNameThanAnyKindsIsDropped)
{
    const std::string longName(kMaxCellKindNameLength + 1, 'c');
    auto board = Board("<Root_Element><DynamicHelpDialogs><Dialog text=\"501\" cellName=\"" + longName
        + "\"><BackgroundObject pos=\"1 1\"/></Dialog><Dialog text=\"501\" cellName=\""
        + std::string(kMaxCellKindNameLength, 'c')
        + "\"><BackgroundObject pos=\"2 2\"/></Dialog><Dialog text=\"501\" cellName=\"" + longName
        + "\"><BackgroundObject pos=\"3 3\"/></Dialog></DynamicHelpDialogs></Root_Element>");
    const auto& cellHelps = board->dynamicHelps;
    ASSERT_EQ(cellHelps.size(), 1u);
    EXPECT_EQ(cellHelps[0].cellName.size(), kMaxCellKindNameLength);
    EXPECT_EQ(cellHelps[0].text, u"Help one");
    ASSERT_EQ(cellHelps[0].pictures.size(), 1u);
    EXPECT_FLOAT_EQ(cellHelps[0].pictures[0].x, 2);
}

// The HUD draws its two labels, texts 1070 and 1071, every frame: frames drawn
// with a label of two megabytes hold no copy of it.
TEST_F(SharedTextsTest, DrawingTheHudCopiesNoneOfItsTexts)
{
    if (!testsupport::PeakHeapMeasured())
        REEFCAST_CANNOT_RUN_HERE("the peak heap is measured in the sanitized builds only");
    LoadLargeText(1 << 20);
    auto board = Board(R"(<Root_Element><CellManagerSettings x_cells_count="4" y_cells_count="4"/></Root_Element>)");
    MemoryImage screen;
    screen.SetSize(1024, 768);
    Graphics g(&screen);
    board->Paint(&g); // the first paint warms the pictures up
    const size_t peak = testsupport::PeakHeapBytesOf([&] {
        for (int frame = 0; frame < 10; ++frame)
            board->Paint(&g);
    });
    const size_t labelBytes = app->GetGameText(1070).size() * sizeof(char16_t);
    std::cout << "10 frames: peak " << peak << " bytes, the label " << labelBytes << " bytes\n";
    EXPECT_LT(peak, labelBytes / 8);
}

} // namespace
