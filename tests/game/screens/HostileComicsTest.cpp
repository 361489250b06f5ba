// Hostile comics files in the game's folder: elements nested as deep as a file
// under the size limit holds (300 000) in a level's comics, read by the streaming
// reader, which keeps no stack of its own, and in a page of the picture comics,
// read through the XML tree, which refuses documents of more element tags than it
// can nest; and a million deep, which no reader takes for its size. Each is read
// in one pass or refused, and plays to its end; nothing hangs or overflows the
// stack.
#include "DialogTestSupport.h"

#include "game/screens/ComicsPlayer.h"
#include "game/screens/StartComicsPager.h"

#include <filesystem>
#include <string>

namespace {

using dialogtest::DialogTest;
namespace fs = std::filesystem;

// "<e>" nested this deep nearly fills a file of the largest size the readers take.
constexpr int kDepth = 300000;

std::string Repeated(const std::string& text, int count)
{
    std::string all;
    all.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

class HostileComicsTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        app->GetGameTexts()->LoadFromBytes("\xEF\xBB\xBF"
                                           "901 Hello reef\n950 Long ago\n");
        WritePicture("images/comics/crab.png", 32, 32, 0xFFD05030);
    }

    // Updates until the comics end, at most that many; -1 when they never do.
    template <typename Comics> static int RunUntilDone(Comics& comics, int limit)
    {
        for (int i = 1; i <= limit; ++i)
            if (comics.Update())
                return i;
        return -1;
    }
};

TEST_F(HostileComicsTest, DeepNestingInALevelsComicsIsReadInOnePass)
{
    const std::string phrase = "<Root_Element><StartComics><Phrase text=\"901\">";
    const struct {
        const char* name;
        std::string level;
        int phrases;
        size_t phraseObjects;
    } cases[] = {
        // Below an object of the phrase: only the object itself is the phrase's.
        { "below a phrase's object",
            phrase + "<BackgroundObject name=\"images/comics/crab\">" + Repeated("<e>", kDepth), 1, 1 },
        // Closed again, a phrase after the nest is still read.
        { "closed before a second phrase",
            phrase + Repeated("<e>", kDepth / 3) + Repeated("</e>", kDepth / 3)
                + "</Phrase><Phrase text=\"901\"/></StartComics></Root_Element>",
            2, 0 },
        // Around the comics: they are never at their place and the player is empty.
        { "around the comics", Repeated("<e>", kDepth) + "<Root_Element><StartComics><Phrase text=\"901\"/>", 0, 0 },
        // A million deep, the file is larger than any data file and refused unread.
        { "a million deep", phrase + Repeated("<e>", 1000000), 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("data/configs/deep.xml", c.level);
        CComicsPlayer player(app.get(), "data/configs/deep.xml", u"StartComics");
        ASSERT_EQ(player.GetPhraseCount(), c.phrases);
        if (c.phrases > 0) {
            EXPECT_EQ(player.GetPhrases()[0].text, u"Hello reef");
            EXPECT_EQ(player.GetPhrases()[0].objects.size(), c.phraseObjects);
        }
        EXPECT_GT(RunUntilDone(player, 100000), 0);
    }
}

TEST_F(HostileComicsTest, APictureComicsPageNestedDeeperThanTheTreeTakesIsRefused)
{
    folder.Write("data/story/deep.xml",
        "<Page><image image=\"images/comics/crab\"><text text=\"950\"/></image>" + Repeated("<i>", kDepth));
    ASSERT_LT(fs::file_size(folder / "data/story/deep.xml"), static_cast<uintmax_t>(1 << 20)); // refused for its depth
    CStartComicsPager pager(app.get(), "data/story/deep.xml");
    EXPECT_TRUE(pager.GetItems().empty());
    EXPECT_GT(RunUntilDone(pager, 100000), 0);
}

} // namespace
