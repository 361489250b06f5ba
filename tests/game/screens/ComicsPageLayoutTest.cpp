// Every picture-story page of the data set laid out by the game's own pager, as a
// player reads it once all its pictures are in: each caption lies inside the
// screen, under no other picture of its page and centred on its own picture, and
// its letters stand out from what the page draws behind them (the black page and
// the pictures) by a contrast of at least 4.5 to 1 between relative luminances.
// Planted pages with a dark caption on the black page, a caption off the screen
// and one under the next picture show each check failing.
#include "DialogTestSupport.h"
#include "TextContrast.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/XmlTree.h"
#include "game/screens/StartComicsPager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
using textcontrast::Contrast;
using textcontrast::kLeastContrast;
// How far a caption's middle may lie from its picture's middle, in pixels.
constexpr int kCentreSlack = 2;

struct Box {
    int left, top, right, bottom; // right and bottom exclusive

    bool Meets(const Box& other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

std::string Describe(const Box& box)
{
    std::ostringstream text;
    text << "(" << box.left << ", " << box.top << ") to (" << box.right << ", " << box.bottom << ")";
    return text.str();
}

enum class Fault { OffScreen, UnderPicture, OffCentre, LowContrast, NoLetters };

struct CaptionFault {
    Fault fault;
    std::string what;
};

class ComicsPageLayoutTest : public dialogtest::BuiltDataDialogTest {
protected:
    // The place of an item's picture on the screen, as the pager draws it.
    static std::optional<Box> PictureBox(const StartComicsItem& item)
    {
        if (!item.image)
            return std::nullopt;
        const int sx = std::max(item.sourceX, 0), sy = std::max(item.sourceY, 0);
        const int sw = std::min(item.sourceX + item.sourceWidth, item.image->GetWidth()) - sx;
        const int sh = std::min(item.sourceY + item.sourceHeight, item.image->GetHeight()) - sy;
        if (sw <= 0 || sh <= 0)
            return std::nullopt;
        const int x = static_cast<int>(item.x) + sx - item.sourceX, y = static_cast<int>(item.y) + sy - item.sourceY;
        return Box { x, y, x + sw, y + sh };
    }

    // The page with every item at full opacity, drawn by the pager: with its
    // captions, or only what lies behind them.
    void DrawPage(CStartComicsPager& pager, const std::vector<StartComicsItem>& items, MemoryImage& image)
    {
        image.SetSize(kWidth, kHeight);
        Graphics g(&image);
        g.SetColor(Color(0, 0, 0));
        g.FillRect(0, 0, kWidth, kHeight);
        for (const StartComicsItem& item : items)
            pager.DrawItem(&g, item);
    }

    // One caption drawn alone on a plain page of the colour.
    void DrawCaption(CStartComicsPager& pager, const StartComicsText& caption, uint32_t colour, MemoryImage& image)
    {
        image.SetSize(kWidth, kHeight);
        Graphics g(&image);
        g.SetColor(Color(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>(colour & 0xFF)));
        g.FillRect(0, 0, kWidth, kHeight);
        StartComicsItem alone;
        alone.alpha = 255;
        alone.texts.push_back(caption);
        pager.DrawItem(&g, alone);
    }

    // The page's pictures read ahead, as the load of a level that opens with
    // the page reads them (the game's cache gives only what a load read).
    void ReadPageAhead(const std::string& page)
    {
        const std::string level = folder.Write(
            "pages/opening_" + std::to_string(++pageLevels) + ".xml", "<Root_Element game_comics=\"" + page + "\"/>");
        app->ReadLevelAhead(level);
    }
    int pageLevels = 0;

    std::vector<CaptionFault> CheckPage(const std::string& page)
    {
        std::vector<CaptionFault> faults;
        ReadPageAhead(page);
        CStartComicsPager pager(app.get(), page);
        Font* font = app->GetResourceFont("FONT_TEXT_START_COMICS");
        EXPECT_NE(font, nullptr);
        if (!font)
            return faults;
        std::vector<StartComicsItem> items = pager.GetItems();
        for (StartComicsItem& item : items)
            item.alpha = 255;
        std::vector<StartComicsItem> pictures = items;
        for (StartComicsItem& item : pictures)
            item.texts.clear();
        MemoryImage behind, onWhite, onBlack;
        DrawPage(pager, pictures, behind);
        const uint32_t* back = behind.GetPixels();

        for (size_t i = 0; i < items.size(); ++i) {
            const std::optional<Box> own = PictureBox(items[i]);
            for (size_t k = 0; k < items[i].texts.size(); ++k) {
                const StartComicsText& caption = items[i].texts[k];
                std::ostringstream name;
                name << page << ", picture " << i + 1 << ", caption " << k + 1 << " \"" << WideToNarrow(caption.text)
                     << "\"";
                const int x = static_cast<int>(caption.x), baseline = static_cast<int>(caption.y);
                const Box box { x, baseline - font->GetAscent(), x + font->MeasureString(caption.text),
                    baseline + font->GetDescent() };
                if (box.left < 0 || box.top < 0 || box.right > kWidth || box.bottom > kHeight)
                    faults.push_back({ Fault::OffScreen, name.str() + " reaches off the screen: " + Describe(box) });
                for (size_t j = 0; j < items.size(); ++j) {
                    const std::optional<Box> other = PictureBox(items[j]);
                    if (j != i && other && other->Meets(box))
                        faults.push_back({ Fault::UnderPicture,
                            name.str() + " at " + Describe(box) + " meets picture " + std::to_string(j + 1) + " at "
                                + Describe(*other) });
                }
                if (own && std::abs((box.left + box.right) - (own->left + own->right)) > 2 * kCentreSlack)
                    faults.push_back({ Fault::OffCentre,
                        name.str() + " at " + Describe(box) + " is not centred on its picture at " + Describe(*own) });

                // The letters are the pixels the caption covers whole: the same
                // on a white and on a black page (its soft rim is not).
                DrawCaption(pager, caption, 0xFFFFFF, onWhite);
                DrawCaption(pager, caption, 0x000000, onBlack);
                const uint32_t* white = onWhite.GetPixels();
                const uint32_t* black = onBlack.GetPixels();
                int letters = 0;
                double least = 21;
                int atX = 0, atY = 0;
                for (int p = 0; p < kWidth * kHeight; ++p) {
                    if ((white[p] & 0xFFFFFF) != (black[p] & 0xFFFFFF))
                        continue;
                    ++letters;
                    const double contrast = Contrast(white[p], back[p]);
                    if (contrast < least) {
                        least = contrast;
                        atX = p % kWidth;
                        atY = p / kWidth;
                    }
                }
                if (letters == 0) {
                    faults.push_back({ Fault::NoLetters, name.str() + " draws no letters on the screen" });
                } else if (least < kLeastContrast) {
                    std::ostringstream text;
                    text << name.str() << " has a contrast of " << least << " to 1 with the page at (" << atX << ", "
                         << atY << ")";
                    faults.push_back({ Fault::LowContrast, text.str() });
                }
            }
        }
        return faults;
    }

    // The whole page, written as a picture into the folder named by
    // REEFCAST_LOOK_FOLDER when that is set (for looking at it by eye).
    void SaveLook(const std::string& page)
    {
        const char* folderName = std::getenv("REEFCAST_LOOK_FOLDER");
        if (!folderName)
            return;
        ReadPageAhead(page);
        CStartComicsPager pager(app.get(), page);
        std::vector<StartComicsItem> items = pager.GetItems();
        for (StartComicsItem& item : items)
            item.alpha = 255;
        MemoryImage image;
        DrawPage(pager, items, image);
        ImageLib::Image picture;
        ASSERT_TRUE(picture.Allocate(kWidth, kHeight));
        std::copy(image.GetPixels(), image.GetPixels() + kWidth * kHeight, picture.GetBits());
        EXPECT_TRUE(ImageLib::WritePNGImage(
            std::string(folderName) + "/page_" + fs::path(page).stem().string() + ".png", picture));
    }

    static std::set<Fault> Kinds(const std::vector<CaptionFault>& faults)
    {
        std::set<Fault> kinds;
        for (const CaptionFault& fault : faults)
            kinds.insert(fault.fault);
        return kinds;
    }

    // The pages of the data set: every file of the comics folder, every page a
    // level file opens, and every page those name as the next one.
    static std::vector<std::string> DataSetPages()
    {
        std::deque<std::string> queue;
        const fs::path source(REEFCAST_SOURCE_FOLDER);
        for (const fs::directory_entry& entry : fs::directory_iterator(source / "data/comics"))
            if (entry.path().extension() == ".xml")
                queue.push_back("data/comics/" + entry.path().filename().string());
        for (const char* levels : { "data/configs", "data/configs/competition" }) {
            for (const fs::directory_entry& entry : fs::directory_iterator(source / levels)) {
                if (entry.path().extension() != ".xml")
                    continue;
                std::unique_ptr<CXmlTreeNode> root(
                    LoadXmlTree(std::string(levels) + "/" + entry.path().filename().string()));
                if (!root)
                    continue;
                for (const char* comics : { "game_comics", "game_comics_end" })
                    if (const CXmlTreeAttribute* attribute = root->FindAttribute(comics))
                        queue.push_back(attribute->value);
            }
        }
        std::set<std::string> seen;
        std::vector<std::string> pages;
        while (!queue.empty()) {
            const std::string page = queue.front();
            queue.pop_front();
            if (!seen.insert(page).second)
                continue;
            pages.push_back(page);
            std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(page));
            if (root)
                if (const CXmlTreeAttribute* next = root->FindAttribute("next"))
                    queue.push_back(next->value);
        }
        std::sort(pages.begin(), pages.end());
        return pages;
    }
};

TEST(ComicsContrastTest, LuminanceContrastOfKnownColourPairs)
{
    const struct {
        uint32_t a, b;
        double contrast;
    } cases[] = {
        { 0xFFFFFF, 0x000000, 21.0 },
        { 0x000000, 0xFFFFFF, 21.0 },
        { 0x777777, 0xFFFFFF, 4.48 }, // just too faint for text
        { 0x767676, 0xFFFFFF, 4.54 }, // just enough
        { 0x0B2438, 0x000000, 1.32 }, // dark navy on black
        { 0x336699, 0x336699, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Contrast(c.a, c.b), c.contrast, 0.01) << std::hex << c.a << " on " << c.b;
}

TEST_F(ComicsPageLayoutTest, EveryCaptionOfEveryPageIsInsideClearCentredAndReadable)
{
    const std::vector<std::string> pages = DataSetPages();
    for (const char* page :
        { "data/comics/start_1.xml", "data/comics/start_2.xml", "data/comics/end_1.xml", "data/comics/end_2.xml" })
        EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end()) << page;
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        ReadPageAhead(page);
        CStartComicsPager pager(app.get(), page);
        ASSERT_FALSE(pager.GetItems().empty());
        size_t captions = 0;
        for (const StartComicsItem& item : pager.GetItems()) {
            EXPECT_NE(item.image, nullptr);
            captions += item.texts.size();
        }
        EXPECT_GT(captions, 0u);
        for (const CaptionFault& fault : CheckPage(page))
            ADD_FAILURE() << fault.what;
        SaveLook(page);
    }
}

// Each check finds the fault it exists for, on pictures of the data set.
TEST_F(ComicsPageLayoutTest, PlantedFaultsAreFound)
{
    const struct {
        const char* name;
        const char* items;
        Fault fault;
    } plants[] = {
        // The caption below its picture, on the black page.
        { "dark", R"(<image image="images/comics/start/boat" pos="282 120" image_rect="0 0 460 330">
                        <text text="2620" pos="340 490"/></image>)",
            Fault::LowContrast },
        // Running off the right edge of the screen.
        { "off_screen", R"(<image image="images/comics/start/boat" pos="282 120" image_rect="0 0 460 330">
                              <text text="2620" pos="900 422"/></image>)",
            Fault::OffScreen },
        // Below the first picture, where the second one is drawn.
        { "under", R"(<image image="images/comics/start/boat" pos="40 120" image_rect="0 0 460 330">
                         <text text="2620" pos="62 482"/></image>
                       <image image="images/comics/start/chest" pos="300 318" image_rect="0 0 460 330"/>)",
            Fault::UnderPicture },
        // Inside its picture's band, but against its left end.
        { "aside", R"(<image image="images/comics/start/boat" pos="282 120" image_rect="0 0 460 330">
                         <text text="2620" pos="300 422"/></image>)",
            Fault::OffCentre },
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.name);
        const std::string page = folder.Write(
            std::string("pages/") + plant.name + ".xml", std::string("<StartComics>") + plant.items + "</StartComics>");
        const std::set<Fault> found = Kinds(CheckPage(page));
        EXPECT_TRUE(found.count(plant.fault));
    }
    // The caption centred in its picture's band passes every check.
    Font* font = app->GetResourceFont("FONT_TEXT_START_COMICS");
    ASSERT_NE(font, nullptr);
    const int x = 282 + (460 - font->MeasureString(app->GetGameText(2620))) / 2;
    const std::string good = folder.Write("pages/good.xml",
        R"(<StartComics><image image="images/comics/start/boat" pos="282 120" image_rect="0 0 460 330">)"
            + std::string("<text text=\"2620\" pos=\"") + std::to_string(x) + R"( 422"/></image></StartComics>)");
    for (const CaptionFault& fault : CheckPage(good))
        ADD_FAILURE() << fault.what;
}

} // namespace
