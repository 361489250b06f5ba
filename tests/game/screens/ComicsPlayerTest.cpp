// The comics player on a small level file: what it reads (and the elements it
// ignores), typing, hurrying, the wait carried between phrases, gifts handed over
// to the comics, particles set off once, the closing help opened once, and skip.
#include "DialogTestSupport.h"
#include "tests/support/CannotRunHere.h"

#include "game/app/UserProfileManager.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/HelpDialog.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using dialogtest::DialogTest;

const char kComicsLevel[] = R"(<?xml version="1.0"?>
<Root_Element>
  <StartComics help_text="900" help_text_pos="100">
    <BackgroundObject name="images/comics/reef" pos="0 0" name_change="images/comics/reef" change_after_phrase="1"/>
    <BackgroundObject name="images/comics/crab" pos="100 500" posToMove="600 500" moveSpeed="200"/>
    <BackgroundObject name="images/comics/crab" pos=" 5 5"/>
    <Phrase text="901" draw_pos="100 120 400" afterPhraseWait="1.0">
      <BackgroundObject name="images/comics/crab" gift="1" pos="300 300" posToMove="700 200" moveSpeed="300"/>
      <BackgroundObject name="images/comics/crab" pos="50 50" posToMove="50 50">
        <Particles name="particles/none.psi" sound="SOUND_GIFT" pos="50 50"/>
      </BackgroundObject>
    </Phrase>
    <Phrase text="902" draw_pos="100 120"/>
    <Phrase text="-1"/>
    <BackgroundObject name="images/comics/crab">
      <Particles name="particles/none.psi" sound="SOUND_IGNORED"/>
    </BackgroundObject>
  </StartComics>
  <EndComics>
    <Phrase text="903"/>
  </EndComics>
  <Phrase text="999"/>
</Root_Element>
)";

class ComicsPlayerTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        app->GetGameTexts()->LoadFromBytes(
            "\xEF\xBB\xBF"
            "900 Collect the pearls!\n901 Hello reef\n902 A second phrase\n903 The end\n");
        WritePicture("images/comics/reef.png", 64, 48, 0xFF3080C0);
        WritePicture("images/comics/crab.png", 32, 32, 0xFFD05030);
        folder.Write("data/configs/comics.xml", kComicsLevel);
    }

    // Updates until the player finishes, at most that many.
    static int RunUntilDone(CComicsPlayer& player, int limit)
    {
        for (int i = 1; i <= limit; ++i)
            if (player.Update())
                return i;
        return -1;
    }
};

TEST_F(ComicsPlayerTest, ReadsTheNamedComicsOnly)
{
    app->ReadLevelAhead("data/configs/comics.xml"); // as the level's load reads it
    CComicsPlayer player(app.get(), "data/configs/comics.xml", u"StartComics");
    ASSERT_EQ(player.GetPhraseCount(), 3);
    const auto& phrases = player.GetPhrases();
    EXPECT_EQ(phrases[0].text, u"Hello reef");
    EXPECT_EQ(phrases[0].x, 100);
    EXPECT_EQ(phrases[0].y, 120);
    EXPECT_EQ(phrases[0].wrapWidth, 400);
    EXPECT_EQ(phrases[0].afterPhraseWait, 1.0f);
    EXPECT_EQ(phrases[1].wrapWidth, 0); // two numbers are no position
    EXPECT_EQ(phrases[1].afterPhraseWait, -1.0f);
    EXPECT_EQ(phrases[2].text, u" ");
    ASSERT_EQ(phrases[0].objects.size(), 2u);
    EXPECT_TRUE(phrases[0].objects[0].gift);
    EXPECT_EQ(phrases[0].objects[1].particles.size(), 1u);
    // Comics-level objects, the one after the phrases included; its particles
    // lie on a path that holds none.
    ASSERT_EQ(player.GetObjects().size(), 4u);
    EXPECT_NE(player.GetObjects()[0].image, nullptr);
    EXPECT_EQ(player.GetObjects()[0].changeAfterPhrase, 1);
    EXPECT_EQ(player.GetObjects()[2].x, 0.0f); // a leading blank spoils the pair
    EXPECT_EQ(player.GetHelpText(), u"Collect the pearls!");

    CComicsPlayer end(app.get(), "data/configs/comics.xml", u"EndComics");
    EXPECT_EQ(end.GetPhraseCount(), 1);
    CComicsPlayer missing(app.get(), "data/configs/none.xml", u"StartComics");
    EXPECT_EQ(missing.GetPhraseCount(), 0);
    EXPECT_TRUE(missing.Update());
}

// A level's story holds its pictures while it plays; they leave memory with it,
// so that the stories of a whole campaign do not fill the picture budget.
TEST_F(ComicsPlayerTest, ThePicturesLeaveMemoryWithTheStory)
{
    app->ReadLevelAhead("data/configs/comics.xml"); // as the level's load reads it
    {
        CComicsPlayer player(app.get(), "data/configs/comics.xml", u"StartComics");
        EXPECT_TRUE(app->Images().Holds("images/comics/reef"));
        EXPECT_TRUE(app->Images().Holds("images/comics/crab"));
    }
    EXPECT_FALSE(app->Images().Holds("images/comics/reef"));
    EXPECT_FALSE(app->Images().Holds("images/comics/crab"));
}

TEST_F(ComicsPlayerTest, TypesAtFifteenCharactersASecondAndAClickHurries)
{
    MakeBoard();
    CComicsPlayer player(app.get(), "data/configs/comics.xml", u"StartComics");
    // "Hello reef" has 10 characters: complete once the timer passes 10 / 15 s.
    for (int i = 0; i < 66; ++i)
        EXPECT_FALSE(player.Update());
    EXPECT_FALSE(player.IsTyped());
    player.Update();
    EXPECT_TRUE(player.IsTyped());
    EXPECT_EQ(player.GetWait(), 1.0f);
    player.HurryPhrase(); // ends the wait
    player.Update();
    EXPECT_EQ(player.GetPhraseIndex(), 1u);
    EXPECT_FALSE(player.IsTyped());
    player.HurryPhrase(); // completes the typing
    player.Update();
    EXPECT_TRUE(player.IsTyped());
    EXPECT_EQ(player.GetWait(), 1.0f); // carried from the phrase that gave one
}

TEST_F(ComicsPlayerTest, GiftsJoinTheComicsAndParticlesStartOnce)
{
    MakeBoard();
    CComicsPlayer player(app.get(), "data/configs/comics.xml", u"StartComics");
    player.Update();
    // The gift left its phrase for the comics, and no other phrase object moved
    // in that update.
    EXPECT_EQ(player.GetObjects().size(), 5u);
    EXPECT_TRUE(player.GetObjects().back().gift);
    ASSERT_EQ(player.GetPhrases()[0].objects.size(), 1u);
    EXPECT_EQ(player.GetPhrases()[0].objects[0].particles.size(), 1u);
    // The object whose target is its position arrives next and sets off its
    // particles with their sound.
    player.Update();
    EXPECT_TRUE(player.GetPhrases()[0].objects[0].particles.empty());
    EXPECT_EQ(app->CountSound("SOUND_GIFT"), 1);
    for (int i = 0; i < 50; ++i)
        player.Update();
    EXPECT_EQ(app->CountSound("SOUND_GIFT"), 1);
    EXPECT_EQ(app->CountSound("SOUND_IGNORED"), 0);
    // The gift flies from rest towards its target.
    const ComicsObject& gift = player.GetObjects().back();
    EXPECT_GT(gift.x, 300.0f);
    EXPECT_LT(gift.y, 300.0f);
}

TEST_F(ComicsPlayerTest, EndOpensTheHelpOnceThenFinishes)
{
    auto* fake = MakeBoard();
    CComicsPlayer player(app.get(), "data/configs/comics.xml", u"StartComics");
    int updates = 0;
    while (!app->GetDialog(DIALOG_HELP) && updates < 5000) {
        EXPECT_FALSE(player.Update());
        ++updates;
    }
    ASSERT_NE(app->GetDialog(DIALOG_HELP), nullptr);
    EXPECT_EQ(app->GetDialog(DIALOG_HELP)->y, 100); // the help's own top
    EXPECT_EQ(fake->calls, std::vector<std::string> { "pause" });
    EXPECT_TRUE(player.Update());
    EXPECT_TRUE(player.Update());
    EXPECT_EQ(app->GetDialogCount(), 1);
}

TEST_F(ComicsPlayerTest, NoHelpWhenTipsAreOffOrTheComicsIsSkipped)
{
    MakeBoard();
    {
        CComicsPlayer player(app.get(), "data/configs/comics.xml", u"StartComics");
        player.Update();
        player.Skip();
        EXPECT_TRUE(player.Update());
    }
    app->GetUserProfiles()->AddUser(u"Tester");
    app->GetUserProfiles()->SetFlag("disable_tips", 1);
    CComicsPlayer player(app.get(), "data/configs/comics.xml", u"StartComics");
    EXPECT_GT(RunUntilDone(player, 5000), 0);
    EXPECT_EQ(app->GetDialog(DIALOG_HELP), nullptr);
}

} // namespace

namespace {

// The first level's end comics as the build's data set has it, played with a
// player's clicks.
TEST_F(ComicsPlayerTest, FirstLevelEndComicsOfTheDataSetPlaysWithClicks)
{
    const std::filesystem::path game(REEFCAST_GAME_FOLDER);
    if (!std::filesystem::exists(game / "data/configs/level_1.xml") || !std::filesystem::exists(game / "main.pak"))
        REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
    std::filesystem::create_directories(folder / "data/configs");
    std::filesystem::copy_file(game / "data/configs/level_1.xml", folder / "data/configs/level_1.xml",
        std::filesystem::copy_options::overwrite_existing);
    std::ifstream texts(game / "data/gametexts.txt", std::ios::binary);
    app->GetGameTexts()->LoadFromBytes(
        std::string(std::istreambuf_iterator<char>(texts), std::istreambuf_iterator<char>()));
    auto* fake = MakeBoard();

    CComicsPlayer player(app.get(), "data/configs/level_1.xml", u"EndComics");
    ASSERT_GE(player.GetPhraseCount(), 2);
    for (const ComicsPhrase& phrase : player.GetPhrases())
        EXPECT_FALSE(phrase.text.empty());
    const size_t comicsObjects = player.GetObjects().size();

    // The first phrase types for a while; a click completes it, a second one
    // ends its wait.
    for (int i = 0; i < 30; ++i)
        EXPECT_FALSE(player.Update());
    EXPECT_FALSE(player.IsTyped());
    player.HurryPhrase();
    player.Update();
    EXPECT_TRUE(player.IsTyped());
    // Let the crab arrive before moving on.
    for (int i = 0; i < 300 && player.GetPhraseIndex() == 0; ++i)
        player.Update();
    EXPECT_EQ(app->CountSound("SOUND_BIRTH"), 1);
    player.HurryPhrase();
    player.Update();
    ASSERT_EQ(player.GetPhraseIndex(), 1u);

    // The second phrase hands its gift over to the comics at once.
    player.Update();
    ASSERT_EQ(player.GetObjects().size(), comicsObjects + 1);
    EXPECT_TRUE(player.GetObjects().back().gift);

    // Click through the rest; the help opens once, at the end.
    int updates = 0;
    bool finished = false;
    while (!finished && updates < 2000) {
        if (updates % 10 == 0)
            player.HurryPhrase();
        finished = player.Update();
        ++updates;
        if (!finished && app->GetDialog(DIALOG_HELP)) {
            EXPECT_TRUE(player.Update());
            finished = true;
        }
    }
    EXPECT_TRUE(finished);
    ASSERT_NE(app->GetDialog(DIALOG_HELP), nullptr);
    EXPECT_EQ(app->GetDialogCount(), 1);
    EXPECT_EQ(fake->calls, std::vector<std::string> { "pause" });
}

} // namespace
