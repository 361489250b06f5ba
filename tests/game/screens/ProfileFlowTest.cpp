// The profile dialogs driven as a player drives them, on the built data set:
// the first start asks for a name with no way out, a second profile is created
// and then chosen in the user manager, the active profile is deleted, and the
// profile file on disk follows every step.
#include "tests/game/screens/MenuDataFixture.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "framework/widgets/EditWidget.h"
#include "framework/widgets/ListWidget.h"
#include "game/screens/GameButton.h"
#include "game/screens/ProfileDialogs.h"

namespace {

class ProfileFlowTest : public gametest::MenuDataTest {
public:
    CCreateUserDialog* CreateDialog() { return dynamic_cast<CCreateUserDialog*>(app->GetDialog(DIALOG_CREATE_USER)); }
    CDeleteUserDialog* DeleteDialog() { return dynamic_cast<CDeleteUserDialog*>(app->GetDialog(DIALOG_DELETE_USER)); }
    CUserManagerDialog* UserManager() { return dynamic_cast<CUserManagerDialog*>(app->GetDialog(DIALOG_USER_MANAGER)); }

    // Waits for a dialog to finish appearing.
    template <typename Dialog> Dialog* WaitShown(Dialog* (ProfileFlowTest::*find)())
    {
        EXPECT_TRUE(RunUntil([&] { return (this->*find)() && (this->*find)()->IsShown(); }));
        return (this->*find)();
    }

    void ClickListLine(int index)
    {
        ListWidget* list = UserManager()->GetList();
        int row = list->font->GetHeight();
        int py = list->y + row * index + row / 2;
        app->widgetManager->OnMouseMove(list->x + list->width / 2, py);
        ClickAt(list->x + list->width / 2, py);
    }

    std::vector<std::u16string> StoredNames()
    {
        auto stored = ProfileFile();
        std::vector<std::u16string> names;
        for (int i = 0; i < stored->GetUserCount(); ++i)
            names.push_back(stored->GetUserAt(i).name);
        return names;
    }
};

TEST_F(ProfileFlowTest, FirstStartCreatesAProfileThenASecondIsChosenAndTheActiveOneDeleted)
{
    StartOnMenu();
    // First start: no profile, the create dialog opens by itself and cannot be cancelled.
    CCreateUserDialog* create = WaitShown(&ProfileFlowTest::CreateDialog);
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->GetCancelButton()->disabled);
    EXPECT_FALSE(create->GetOkButton()->disabled); // the default name is free
    EXPECT_EQ(create->GetName(), app->GetGameText(1097));
    EXPECT_TRUE(app->widgetManager->focusWidget == create->GetNameField());
    EXPECT_FALSE(std::filesystem::exists(CUserProfileManager::GetFilePath()));

    // The default name is selected: typing replaces it; Enter is OK.
    Type(u"Ann");
    RunUpdates(1);
    EXPECT_EQ(create->GetName(), u"Ann");
    PressKey(13);
    EXPECT_TRUE(create->IsClosing());
    ASSERT_TRUE(RunUntil([&] { return !CreateDialog(); }));
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Ann");
    EXPECT_EQ(StoredNames(), std::vector<std::u16string> { u"Ann" });
    EXPECT_EQ(ProfileFile()->GetActiveUserName(), u"Ann");
    RunUpdates(5);
    EXPECT_FALSE(CreateDialog()); // a profile exists: not asked again

    // A second profile from the user manager; this time Cancel is offered.
    OpenUserManager();
    EXPECT_EQ(UserManager()->GetList()->lines, std::vector<std::u16string> { u"Ann" });
    Click(UserManager()->GetButton(CUserManagerDialog::CREATE_BUTTON));
    create = WaitShown(&ProfileFlowTest::CreateDialog);
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->GetCancelButton()->disabled);
    Type(u"Ann");
    RunUpdates(1);
    EXPECT_TRUE(create->IsNameTaken());
    EXPECT_TRUE(create->GetOkButton()->disabled);
    PressKey(13); // a taken name: Enter does nothing
    EXPECT_FALSE(create->IsClosing());
    PressKey(8);
    PressKey(8);
    PressKey(8);
    Type(u"Bob");
    RunUpdates(1);
    EXPECT_FALSE(create->IsNameTaken());
    Click(create->GetOkButton());
    ASSERT_TRUE(RunUntil([&] { return !CreateDialog(); }));
    ASSERT_TRUE(UserManager()); // stays open beneath
    EXPECT_EQ(UserManager()->GetList()->lines, (std::vector<std::u16string> { u"Ann", u"Bob" }));
    EXPECT_EQ(UserManager()->GetList()->selection, 1);
    EXPECT_EQ(StoredNames(), (std::vector<std::u16string> { u"Ann", u"Bob" }));
    EXPECT_EQ(ProfileFile()->GetActiveUserName(), u"Bob");

    // Choosing Ann in the list and pressing Select makes her active at once.
    RunUpdates(2);
    ClickListLine(0);
    EXPECT_EQ(UserManager()->GetList()->selection, 0);
    Click(UserManager()->GetButton(CUserManagerDialog::SELECT_BUTTON));
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Ann");
    EXPECT_EQ(ProfileFile()->GetActiveUserName(), u"Ann");
    ASSERT_TRUE(RunUntil([&] { return !UserManager(); }));

    // Deleting the active profile: the first remaining one becomes active.
    OpenUserManager();
    EXPECT_EQ(UserManager()->GetList()->selection, 0);
    Click(UserManager()->GetButton(CUserManagerDialog::DELETE_BUTTON));
    CDeleteUserDialog* question = WaitShown(&ProfileFlowTest::DeleteDialog);
    ASSERT_TRUE(question);
    EXPECT_NE(question->GetQuestion().find(u"Ann"), std::u16string::npos);
    EXPECT_EQ(StoredNames().size(), 2u); // nothing changes before OK
    Click(question->GetOkButton());
    ASSERT_TRUE(RunUntil([&] { return !DeleteDialog(); }));
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Bob");
    EXPECT_EQ(StoredNames(), std::vector<std::u16string> { u"Bob" });
    EXPECT_EQ(ProfileFile()->GetActiveUserName(), u"Bob");
    EXPECT_EQ(UserManager()->GetList()->lines, std::vector<std::u16string> { u"Bob" });
    EXPECT_EQ(UserManager()->GetList()->selection, 0);

    // Deleting the last profile asks for a new one at once, with no way out.
    Click(UserManager()->GetButton(CUserManagerDialog::DELETE_BUTTON));
    question = WaitShown(&ProfileFlowTest::DeleteDialog);
    ASSERT_TRUE(question);
    Click(question->GetOkButton());
    ASSERT_TRUE(RunUntil([&] { return !DeleteDialog(); }));
    EXPECT_TRUE(StoredNames().empty());
    create = WaitShown(&ProfileFlowTest::CreateDialog);
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->GetCancelButton()->disabled);
}

// The sounds asked for, by id; nothing is played.
class SoundRecorder : public SoundPlayerServices {
public:
    int GetSoundNumber(const std::string& id) override
    {
        ids.push_back(id);
        return -1;
    }
    void PlaySample(int) override { }
    std::vector<std::string> ids;
};

TEST_F(ProfileFlowTest, EscapeClosesTheUserManagerSilentlyShowingTheListAsLeft)
{
    StartOnMenu(u"Ann");
    app->GetUserProfiles()->AddUser(u"Bob"); // Bob is the active profile now
    // Its appearing is drawn (from a rendering of the dialog as it opened).
    app->widgetManager->OnMouseMove(170, 40);
    RunUpdates(1);
    ClickAt(170, 40);
    ASSERT_TRUE(RunUntil([&] { return UserManager() != nullptr; }));
    CUserManagerDialog* manager = UserManager();
    MemoryImage screen;
    screen.SetSize(1024, 768);
    Graphics g(&screen);
    manager->DrawTransition(g);
    ASSERT_TRUE(manager->GetCache());
    ASSERT_TRUE(RunUntil([&] { return manager->IsShown(); }));
    EXPECT_EQ(manager->GetList()->selection, 1);
    const auto pixels = [](MemoryImage* image) {
        return std::vector<uint32_t>(image->GetPixels(), image->GetPixels() + image->GetWidth() * image->GetHeight());
    };
    const std::vector<uint32_t> asAppeared = pixels(manager->GetCache());

    // Ann is chosen in the list, then Escape comes through the window.
    RunUpdates(2);
    ClickListLine(0);
    ASSERT_EQ(manager->GetList()->selection, 0);
    SoundRecorder sounds;
    CSoundPlayer::Instance()->SetApp(&sounds);
    for (uint32_t message : { platform::WM_KEYDOWN, platform::WM_KEYUP })
        headless->HeadlessWindows().PushMessage(platform::MessageRecord { app->mainWindow, message, 27, 0 });
    for (int i = 0; i < 4 && !manager->IsClosing(); ++i)
        app->StepStateMachine(nullptr);
    CSoundPlayer::Instance()->SetApp(app.get());
    ASSERT_TRUE(manager->IsClosing());
    EXPECT_EQ(manager->GetChosen(), CGameDialog::kCancelId);
    EXPECT_TRUE(std::find(sounds.ids.begin(), sounds.ids.end(), "SOUND_BUTTON_CLICK") == sounds.ids.end());
    // The closing animation is drawn from a new rendering: Ann's line is marked.
    ASSERT_TRUE(manager->GetCache());
    EXPECT_NE(pixels(manager->GetCache()), asAppeared);

    // Closing as Cancel does: no profile is chosen.
    ASSERT_TRUE(RunUntil([&] { return !UserManager(); }));
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Bob");
}

TEST_F(ProfileFlowTest, NameFieldKeepsEightCharactersAndRefusesWhatTheProfileFileCannotKeep)
{
    StartOnMenu();
    CCreateUserDialog* create = WaitShown(&ProfileFlowTest::CreateDialog);
    ASSERT_TRUE(create);
    EditWidget* field = create->GetNameField();
    Type(u"Abcdefghij");
    EXPECT_EQ(create->GetName(), u"Abcdefgh");

    // A pasted text with a tab, a line feed or a backslash never enters the name.
    field->SetText(u"", false);
    create->AcceptText(field->id, u"");
    EXPECT_TRUE(create->GetOkButton()->disabled);
    for (const std::u16string& bad :
        std::vector<std::u16string> { u"a\tb", u"a\nb", u"a\\b", u"a\rb", std::u16string(u"a\0b", 3), u"a\x7f" }) {
        EXPECT_FALSE(create->AcceptText(field->id, bad));
        EXPECT_FALSE(create->AcceptChar(field->id, bad[1]));
    }
    // Blanks alone make no name.
    EXPECT_TRUE(create->AcceptText(field->id, u"   "));
    EXPECT_TRUE(create->GetOkButton()->disabled);
    EXPECT_TRUE(create->AcceptText(field->id, u" Zoe"));
    EXPECT_FALSE(create->GetOkButton()->disabled);

    // Blanks typed before a name are not taken: its eight characters go to
    // the name that is kept.
    field->SetText(u"", false);
    Type(u"  Sea Horse ");
    RunUpdates(1);
    EXPECT_EQ(create->GetName(), u"Sea Hors");
    Click(create->GetOkButton());
    ASSERT_TRUE(RunUntil([&] { return !CreateDialog(); }));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string> { u"Sea Hors" });
}

TEST_F(ProfileFlowTest, SpacesAreTypedAndANameReadsAsNoOtherOnce)
{
    StartOnMenu();
    CCreateUserDialog* create = WaitShown(&ProfileFlowTest::CreateDialog);
    ASSERT_TRUE(create);
    // Typed over the selected default name, as the player types it.
    Type(u"A B");
    RunUpdates(1);
    EXPECT_EQ(create->GetName(), u"A B");
    EXPECT_FALSE(create->GetOkButton()->disabled);
    PressKey(13);
    ASSERT_TRUE(RunUntil([&] { return !CreateDialog(); }));
    EXPECT_EQ(StoredNames(), std::vector<std::u16string> { u"A B" });

    OpenUserManager();
    Click(UserManager()->GetButton(CUserManagerDialog::CREATE_BUTTON));
    create = WaitShown(&ProfileFlowTest::CreateDialog);
    ASSERT_TRUE(create);
    EditWidget* field = create->GetNameField();
    struct Case {
        std::u16string typed, kept;
        bool taken;
    };
    // Blanks at either end make no other name (those before it are not even
    // taken); inner ones do.
    for (const Case& c : std::vector<Case> { { u"A B ", u"A B ", true }, { u"  A B", u"A B", true },
             { u" A B  ", u"A B  ", true }, { u"A  B", u"A  B", false }, { u"AB", u"AB", false } }) {
        field->SetText(u"", false);
        Type(c.typed);
        RunUpdates(1);
        EXPECT_EQ(create->GetName(), c.kept);
        EXPECT_EQ(create->IsNameTaken(), c.taken) << "'" << std::string(c.typed.begin(), c.typed.end()) << "'";
        EXPECT_EQ(create->GetOkButton()->disabled, c.taken);
    }
    // A blank that is not a space, pasted, is left out the same way.
    EXPECT_TRUE(create->AcceptText(field->id, u"\u00a0A B"));
    EXPECT_TRUE(create->IsNameTaken());
    // The name kept is the one read: without its blanks at the ends.
    field->SetText(u"", false);
    Type(u" Cy ");
    RunUpdates(1);
    Click(create->GetOkButton());
    ASSERT_TRUE(RunUntil([&] { return !CreateDialog(); }));
    EXPECT_EQ(StoredNames(), (std::vector<std::u16string> { u"A B", u"Cy" }));
    EXPECT_EQ(app->GetUserProfiles()->GetActiveUserName(), u"Cy");
}

TEST(ProfileNameRuleTest, SettledNamesTable)
{
    struct Case {
        std::u16string typed, settled;
    };
    for (const Case& c : std::vector<Case> { { u"Ann", u"Ann" }, { u" A B ", u"A B" }, { u"A  B", u"A  B" },
             { u"\u3000Ann\u00a0", u"Ann" }, { u"   ", u"" }, { u"", u"" } })
        EXPECT_EQ(SettledProfileName(c.typed), c.settled);
}

TEST(ProfileNameRuleTest, ValidNamesTable)
{
    struct Case {
        std::u16string name;
        bool valid;
    };
    std::vector<Case> cases { { u"Ann", true }, { u"ann", true }, { u" Ann ", true }, { u"", false }, { u"  ", false },
        { u"\u3000", false }, { u"A\tB", false }, { u"A\nB", false }, { u"A\\B", false }, { u"A\u0085", false },
        { u"Zoë", true }, { u"A_b", true } };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(IsValidProfileName(cases[i].name), cases[i].valid) << "case " << i;
}

TEST(DeleteQuestionTest, TheNameReplacesTheOnePlaceholderAsPlainText)
{
    struct Case {
        std::u16string format, name, expected;
    };
    for (const Case& c : std::vector<Case> {
             { u"\"%s\" will be gone.", u"Ann", u"\"Ann\" will be gone." },
             { u"Delete %ls?", u"Bob", u"Delete Bob?" },
             { u"100% sure? %s goes.", u"Ann", u"100% sure? Ann goes." },
             { u"%d %s", u"Ann", u"%d Ann" },
             { u"%s", u"50%s", u"50%s" },
             { u"No placeholder", u"Ann", u"No placeholder" },
         })
        EXPECT_EQ(CDeleteUserDialog::FillQuestion(c.format, c.name), c.expected);
}

} // namespace
