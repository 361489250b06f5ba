// The help dialog's text on the built data set: every help the game can open,
// in the frame it opens it in, keeps its lines clear of the tips box and above
// the OK button.
#include "DialogTestSupport.h"

#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Files.h"
#include "framework/widgets/Checkbox.h"
#include "game/app/XmlTree.h"
#include "game/screens/GameButton.h"
#include "game/screens/MainMenuScreen.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using dialogtest::FakeBoard;
using dialogtest::TestApp;

// One help as the game opens it: its text, its picture (the base of the corner
// pictures when anchored) and whether it waits for a click on a cell.
struct HelpCase {
    int text = 0;
    std::string image;
    bool anchored = false;
    bool cellClick = false;
    std::string where;
};

class HelpDialogLayoutTest : public dialogtest::BuiltDataDialogTest {
protected:
    static std::string Attribute(const CXmlTreeNode* node, const char* name)
    {
        const CXmlTreeAttribute* attribute = node->FindAttribute(name);
        return attribute ? attribute->value : std::string();
    }

    // The timed and per-cell helps of a level file, its find text and the
    // helps its comics close with.
    void AddLevelHelps(const std::string& path, std::vector<HelpCase>& cases)
    {
        std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(path));
        ASSERT_TRUE(root) << path;
        if (const std::string find = Attribute(root.get(), "find_image_text_id"); !find.empty())
            cases.push_back({ std::atoi(find.c_str()), "images/help/help_big", false, false, path + " find text" });
        for (unsigned i = 0; i < root->GetChildCount(); ++i) {
            const CXmlTreeNode* child = root->GetChild(static_cast<int>(i));
            const std::string help = Attribute(child, "help_text");
            if (!help.empty())
                cases.push_back(
                    { std::atoi(help.c_str()), "images/help/Help_big", false, false, path + " comics help" });
            if (child->GetName() != "HelpDialogs")
                continue;
            for (unsigned j = 0; j < child->GetChildCount(); ++j) {
                const CXmlTreeNode* entry = child->GetChild(static_cast<int>(j));
                const bool anchored = entry->FindAttribute("linkTo") || entry->FindAttribute("cellName");
                cases.push_back({ std::atoi(Attribute(entry, "text").c_str()), Attribute(entry, "image"), anchored,
                    false, path + " help" });
            }
        }
    }

    std::vector<HelpCase> EveryHelp()
    {
        std::vector<HelpCase> cases = {
            { 3, "images/help/help", true, false, "tutorial air help" },
            { 19, "images/help/help_no_button", true, true, "tutorial first cell" },
            { 20, "images/help/help_no_button", true, true, "tutorial second cell" },
            { 25, "images/help/Help_big", false, false, "races announcement" },
        };
        for (const auto& entry : std::filesystem::recursive_directory_iterator("data/configs"))
            if (entry.path().extension() == ".xml")
                AddLevelHelps(std::filesystem::relative(entry.path()).generic_string(), cases);
        std::unique_ptr<CXmlTreeNode> cellHelps(LoadXmlTree("data/cellHelp.xml"));
        if (cellHelps)
            for (unsigned i = 0; i < cellHelps->GetChildCount(); ++i) {
                const CXmlTreeNode* entry = cellHelps->GetChild(static_cast<int>(i));
                cases.push_back({ std::atoi(Attribute(entry, "text").c_str()), Attribute(entry, "image"), true, false,
                    "cell help of " + Attribute(entry, "cellName") });
            }
        return cases;
    }

    // The dialog as the board opens it; anchored ones take the corner picture of
    // the quadrant of the point.
    CHelpDialog* Open(const HelpCase& help, float pointX, float pointY, bool drawPopIn = true)
    {
        // Its pictures read ahead, as the level's load reads them.
        std::vector<std::string> pictures { help.image };
        for (const char* quadrant : { "LEFT_UP", "LEFT_DOWN", "RIGHT_UP", "RIGHT_DOWN" })
            if (help.anchored && !app->Images().Holds(help.image + "_" + quadrant))
                pictures.push_back(help.image + "_" + quadrant);
        if (app->Images().Holds(help.image))
            pictures.erase(pictures.begin());
        gametest::ReadPicturesAhead(*app, pictures);
        Image* picture = help.anchored ? nullptr : app->GetCachedImage(help.image);
        auto* dialog = new CHelpDialog(app.get(), picture, app->GetGameText(help.text));
        dialog->SetBounds(0, 0, picture ? picture->GetWidth() : 300, picture ? picture->GetHeight() : 130);
        app->AddDialog(DIALOG_HELP, dialog);
        if (help.anchored) {
            dialog->SetImageBase(help.image);
            dialog->PlaceAtPoint(pointX, pointY);
            dialog->SetBounds(dialog->x, dialog->y, dialog->width, dialog->height);
        }
        if (help.cellClick)
            dialog->WaitForCellClick();
        if (drawPopIn) {
            Graphics g(&screen);
            dialog->DrawTransition(g); // lays the text out
        }
        return dialog;
    }

    // Paints the dialog as it stands once its pop-in is over into `picture`,
    // sized to it.
    static void PaintSettled(CHelpDialog* dialog, MemoryImage& picture)
    {
        picture.SetSize(dialog->width, dialog->height);
        Graphics g(&picture);
        for (int i = 0; i < 60; ++i)
            dialog->Tick();
        dialog->Paint(&g);
    }

    // The dialog as it stands once its pop-in is over, in its own pixels.
    static std::vector<uint32_t> Shown(CHelpDialog* dialog)
    {
        MemoryImage picture;
        PaintSettled(dialog, picture);
        return std::vector<uint32_t>(picture.GetPixels(), picture.GetPixels() + dialog->width * dialog->height);
    }

    void Save(CHelpDialog* dialog, const std::string& name)
    {
        const char* folderName = std::getenv("REEFCAST_LOOK_FOLDER");
        if (!folderName)
            return;
        MemoryImage picture;
        PaintSettled(dialog, picture);
        Graphics g(&picture);
        for (Widget* control :
            { static_cast<Widget*>(dialog->GetOkButton()), static_cast<Widget*>(dialog->GetCheckbox()) }) {
            Graphics c(g);
            c.Translate(control->x - dialog->x, control->y - dialog->y);
            control->Paint(&c);
        }
        ImageLib::Image file;
        ASSERT_TRUE(file.Allocate(static_cast<size_t>(dialog->width), static_cast<size_t>(dialog->height)));
        std::copy(picture.GetPixels(), picture.GetPixels() + dialog->width * dialog->height, file.GetBits());
        EXPECT_TRUE(ImageLib::WritePNGImage(std::string(folderName) + "/" + name + ".png", file));
    }
};

TEST_F(HelpDialogLayoutTest, EveryHelpOfTheDataSetKeepsItsTextClearOfTheTipsBoxAndTheOkButton)
{
    const std::vector<HelpCase> cases = EveryHelp();
    ASSERT_GT(cases.size(), 10u);
    // A point in each quadrant: an anchored help takes that quadrant's picture.
    const float points[4][2] = { { 100, 100 }, { 100, 700 }, { 900, 100 }, { 900, 700 } };
    for (const HelpCase& help : cases) {
        for (int quadrant = 0; quadrant < (help.anchored ? 4 : 1); ++quadrant) {
            SCOPED_TRACE(help.where + ", text " + std::to_string(help.text) + ", quadrant " + std::to_string(quadrant));
            CHelpDialog* dialog = Open(help, points[quadrant][0], points[quadrant][1]);
            const std::vector<Rect> lines = dialog->GetTextLineBoxes();
            ASSERT_FALSE(lines.empty());
            const Rect tips = dialog->GetCheckboxBox();
            ASSERT_FALSE(tips.IsEmpty());
            for (const Rect& line : lines) {
                EXPECT_TRUE(line.Intersect(tips).IsEmpty())
                    << "line at " << line.x << "," << line.y << " " << line.width << "x" << line.height
                    << ", tips box at " << tips.x << "," << tips.y;
                EXPECT_LE(line.x + line.width, dialog->width);
            }
            const Rect& last = lines.back();
            if (help.cellClick) {
                EXPECT_LE(last.y + last.height, dialog->height);
            } else {
                const int okTop = dialog->GetOkButton()->y - dialog->y;
                EXPECT_LE(last.y + last.height, okTop) << "last line at " << last.y << ", OK at " << okTop;
            }
            Save(dialog, "help_" + std::to_string(help.text) + "_" + std::to_string(quadrant));
            app->KillDialog(DIALOG_HELP);
            app->ProcessDeferredDeletes();
        }
    }
}

// A busy machine may skip every frame of a help's pop-in: the dialog then shows
// its text where the cached rendering of the pop-in would have put it.
TEST_F(HelpDialogLayoutTest, AHelpWhosePopInWasNeverDrawnShowsItsTextAsOneThatWas)
{
    const HelpCase cases[] = {
        { 2600, "images/help/Help_big", false, false, "three lines centred on a large help" },
        { 2403, "images/help/help_big", false, false, "four lines below the tips box" },
        { 2300, "images/help/help", false, false, "a small help" },
        { 3, "images/help/help", true, false, "a help at a point" },
        { 19, "images/help/help_no_button", true, true, "a help that waits for a cell" },
    };
    for (const HelpCase& help : cases) {
        SCOPED_TRACE(help.where);
        const std::vector<uint32_t> drawn = Shown(Open(help, 100, 700));
        app->KillDialog(DIALOG_HELP);
        app->ProcessDeferredDeletes();
        CHelpDialog* skipped = Open(help, 100, 700, false);
        const std::vector<uint32_t> shown = Shown(skipped);
        ASSERT_EQ(shown.size(), drawn.size());
        EXPECT_TRUE(shown == drawn);
        const Rect tips = skipped->GetCheckboxBox();
        for (const Rect& line : skipped->GetTextLineBoxes())
            EXPECT_TRUE(line.Intersect(tips).IsEmpty()) << "line at " << line.x << "," << line.y;
        app->KillDialog(DIALOG_HELP);
        app->ProcessDeferredDeletes();
    }
}

// A help's text is wrapped and justified to its box; a break of the text's own
// inside a sentence would leave a short line in the middle of it. Its own breaks
// fall where a sentence or a clause ends.
TEST_F(HelpDialogLayoutTest, EveryHelpBreaksItsOwnLinesOnlyBetweenSentences)
{
    const std::vector<HelpCase> cases = EveryHelp();
    ASSERT_GT(cases.size(), 10u);
    for (const HelpCase& help : cases) {
        const std::u16string text = app->GetGameText(help.text);
        for (size_t at = text.find(u'\n'); at != std::u16string::npos; at = text.find(u'\n', at + 1)) {
            size_t end = at;
            while (end > 0 && text[end - 1] == u' ')
                --end;
            const char16_t last = end > 0 ? text[end - 1] : u'.';
            EXPECT_TRUE(std::u16string_view(u".!?:").find(last) != std::u16string_view::npos)
                << help.where << ", text " << help.text << ": a break after \""
                << WideToNarrow(text.substr(end > 12 ? end - 12 : 0, end > 12 ? 12 : end)) << "\"";
        }
    }
}

} // namespace
