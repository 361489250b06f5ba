// The pairs board: construction from the level file, the tick with its oxygen and
// level end, the end sequence, drawing and input.
#include "game/levels/PairBoard.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/widgets/ButtonWidget.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/BoardAppServices.h"
#include "game/app/FadeOverlay.h"
#include "game/app/GameApp.h"
#include "game/app/GameLog.h"
#include "game/app/LabelManager.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/UserProfile.h"
#include "game/app/UserProfileManager.h"
#include "game/app/WinBanner.h"
#include "game/board/HelpDialogView.h"
#include "game/board/ReturnHint.h"
#include "game/levels/LevelFile.h"
#include "game/screens/BoardDialogs.h"
#include "game/screens/ComicsPlayer.h"

#include <algorithm>
#include <optional>
#include <typeinfo>

namespace {

// In seconds, like the two times below. Tick adds 0.01 to endTimer on each 10 ms tick that counts,
// so 8.5 is passed after about 850 ticks.
constexpr float kWinBannerTime = 8.5f;
constexpr float kFindImageTime = 3.0f;
constexpr float kNameChangeTime = 5.0f;

// Only an ImageFont takes the screen scale. The cast gives null for a null font or one of another
// kind, and such a font is left as it is, so callers need no check of their own.
void ScaleFont(Font* font)
{
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
}

// The level's comics player as the board drives it.
class GameComics : public PairComics {
public:
    explicit GameComics(std::unique_ptr<CComicsPlayer> player)
        : player(std::move(player))
    {
    }
    bool Update() override { return player->Update(); }
    void Draw(Graphics* g) override { player->Draw(g); }
    void HurryPhrase() override { player->HurryPhrase(); }

private:
    std::unique_ptr<CComicsPlayer> player;
};

// The game's side of the board: the application's dialogs, music and levels.
class GamePairBoardHost : public PairBoardHost {
public:
    explicit GamePairBoardHost(GameApp* app)
        : app(app)
    {
    }

    void SwitchMusic(int track) override { app->SwitchMusic(track); }
    bool HasDialog(int id) override { return app->GetDialog(id) != nullptr; }

    void ShowExitDialog() override
    {
        auto* dialog = new CExitDialog(app);
        app->PlaceDialog(dialog, app->GetResourceImage("IMAGE_EXIT_DIALOG"), -1);
        app->AddDialog(DIALOG_EXIT, dialog);
        app->widgetManager->SetFocus(dialog);
    }

    void ShowLoseDialog() override
    {
        auto* dialog = new CLoseDialog(app);
        app->PlaceDialog(dialog, app->GetResourceImage("IMAGE_LOSE_DIALOG"), -1);
        app->AddDialog(DIALOG_LOSE, dialog);
        app->widgetManager->SetFocus(dialog);
    }

    void ShowFindHelp(CPairBoard& board, const std::u16string& text) override
    {
        // Its top edge at the middle of the board; the dialog pauses the board.
        Image* image = app->GetCachedImage("images/help/help_big");
        HelpDialogView* view = board.ShowHelpDialog(image, text, {});
        // Without a view there is nothing to place, and without the picture there is no size to
        // give it, so the dialog keeps the bounds it already has.
        if (!view || !image)
            return;
        // The picture's size is scaled to screen pixels first, since the board's width and height
        // are in pixels too. A picture 400 wide at scale 1.5 gives w = 600, and on a board 1536
        // wide its left edge is 768 - 300 = 468.
        const int w = static_cast<int>(static_cast<float>(image->GetWidth()) * gScreenScale);
        const int h = static_cast<int>(static_cast<float>(image->GetHeight()) * gScreenScale);
        view->AsDialog()->SetBounds(board.width / 2 - w / 2, board.height / 2, w, h);
    }

    void StartIncludedLevel(const std::string& path, const std::string& parentName) override
    {
        app->StartLevelWithComics(path, false, parentName);
    }

    Image* GetOxygenImage() override { return app->oxygenImage; }
    void WarmUpImages(Graphics* g) override { app->WarmUpImages(g); }
    std::unique_ptr<PairComics> MakeEndComics(const std::string& levelPath) override
    {
        // The player has to be built before its phrases can be counted. With none it is dropped
        // and null goes back, which tells AdvanceLevelEnd to try the find picture or the change of
        // pictures instead.
        auto player = std::make_unique<CComicsPlayer>(app, levelPath, u"EndComics");
        if (player->GetPhraseCount() <= 0)
            return nullptr;
        return std::make_unique<GameComics>(std::move(player));
    }

private:
    GameApp* app;
};

} // namespace

CPairBoard::CPairBoard(GameApp* app, const std::string& levelPath)
    : CPairBoard(app, std::make_unique<GamePairBoardHost>(app), levelPath)
{
}

// The order of the steps matters: ReadLevel sets oxygenLimit, which then fills the starting
// oxygen, and it adds the level's timed helps, so ClearHelps for the "disable_tips" flag must come
// after it. The cards get this board as their collector and report collected cards to
// OnCardCollected.
CPairBoard::CPairBoard(BoardAppServices* app, std::unique_ptr<PairBoardHost> host, const std::string& levelPath)
    : CBaseBoard(app, levelPath)
    , host(std::move(host))
{
    wantsFocus = true;
    ReadLevel();
    dialogFont = app->GetResourceFont("FONT_TEXT_DIALOGS");
    ScaleFont(dialogFont);
    oxygen = static_cast<float>(oxygenLimit);
    labels = std::make_unique<CLabelManager>();
    cards = std::make_unique<CPairManager>(app, levelPath, this);
    CUserProfileManager* profiles = app->GetUserProfiles();
    if (profiles && profiles->GetFlag("disable_tips") == 1)
        ClearHelps();
    // The parameter of the same name was moved from in the initialiser list and is null by now, so
    // the member must be named through this.
    this->host->SwitchMusic(MUSIC_LEVEL);
}

// The cards hold on to the board as their collector, so they are dropped here, while the board's
// own members still stand.
CPairBoard::~CPairBoard()
{
    winBanner.reset();
    labels.reset();
    cards.reset();
}

// Walks the file once and acts on start tags only. A value the file leaves out keeps the member's
// default, and a file that can't be opened leaves all of them at their defaults.
void CPairBoard::ReadLevel()
{
    // A file past the level bounds is refused whole: none of its pictures is read.
    if (!GetLevelFileFault().empty())
        return;
    XMLParser parser;
    if (!parser.OpenDocument(GetLevelPath()))
        return;
    // The help dialogs and blurred background copies need the game itself.
    GameApp* game = dynamic_cast<GameApp*>(app);
    std::optional<LevelFileSections> sections;
    // Stays empty when the app is some other implementation of the board services. Pictures then
    // come straight from the image cache, and the help dialog sections are skipped.
    if (game)
        sections.emplace(*game, backdropImages);
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag)
            continue;
        const std::u16string& section = node.section;
        const std::u16string& name = node.value;
        if (name == u"Root_Element") {
            std::string path;
            // The find text is read only along with a picture. A level without find_image has no
            // find step at its end, so its text would have no place to show.
            if (ReadLevelText(node, "find_image", path)) {
                findImage = sections ? sections->TakePicture(path) : app->GetCachedImage(path);
                ReadFindText(*app, node, findText);
            }
            if (ReadLevelInt(node, "max_oxygen", oxygenLimit))
                oxygenLimit = std::max(oxygenLimit, 1); // the bar and the gains divide by it
            ReadLevelFloat(node, "dec_oxygen_speed", oxygenSpeed);
            ReadLevelFloat(node, "gold_time", goldTime);
            ReadLevelFloat(node, "silver_time", silverTime);
            ReadLevelText(node, "include_level", includeLevel);
            ReadLevelInt(node, "shoot_swaps", playerFullCharge);
            ReadLevelIntAsFloat(node, "max_shoot_swaps", playerChargeLimit);
        } else if (section == u"Root_Element/BackgroundObjects" && name == u"BackgroundObject") {
            BackgroundObjectRecord record;
            if (sections) {
                record = sections->ReadBackgroundObject(node);
            } else {
                std::string path;
                if (ReadLevelText(node, "name", path))
                    record.picture = app->GetCachedImage(path);
                ReadLevelPair(node, "pos", record.x, record.y, false);
                bool afterFish = false;
                ReadLevelFlag(node, "afterFish", afterFish);
                record.afterFish = afterFish ? 1 : 0;
            }
            std::string change;
            // One object with a second picture is enough to set pictureChange for the whole board,
            // and AdvanceLevelEnd then plays the change after a win.
            if (ReadLevelText(node, "name_change", change)) {
                record.secondPicture = sections ? sections->TakePicture(change) : app->GetCachedImage(change);
                pictureChange = true;
            }
            backgroundObjects.push_back(MakeBoardObject(record));
        } else if (sections
            && (section == u"Root_Element/HelpDialogs" || section == u"Root_Element/HelpDialogs/Dialog")) {
            sections->TakeItem(node);
        }
    }
    // Help items come from two nested sections, node by node, so the list is complete only once
    // the whole file has been read. The entries are moved out because sections ends with this
    // method.
    if (sections)
        for (HelpDialogEntry& help : sections->helps)
            timedHelps.push_back(std::move(help));
}

// Builds both buttons anew and adds them to the manager itself, beside the board and not under it.
// They therefore don't leave with the board: OnDetachedFromManager and RemoveFromScreen each take
// them out by hand. The board keeps ownership through its unique_ptr members, and the manager gets
// plain pointers.
void CPairBoard::OnAttachedToManager(WidgetManager* newManager)
{
    CBaseBoard::OnAttachedToManager(newManager);
    const float s = gScreenScale;
    eyeButton = std::make_unique<ButtonWidget>(kEyeButtonId, this);
    eyeButton->SetFont(dialogFont);
    eyeButton->normalImage = app->GetResourceImage("IMAGE_AYE");
    eyeButton->overImage = app->GetResourceImage("IMAGE_AYE_OVER");
    if (Image* image = eyeButton->normalImage)
        eyeButton->SetBounds(static_cast<int>(165 * s), static_cast<int>(50 * s),
            static_cast<int>(static_cast<float>(image->GetWidth()) * s),
            static_cast<int>(static_cast<float>(image->GetHeight()) * s));
    eyeButton->SetVisible(false);
    newManager->AddChild(eyeButton.get());

    backButton = std::make_unique<ButtonWidget>(kBackButtonId, this);
    Font* menuFont = app->GetResourceFont("FONT_TEXT_MAIN_MENU_SMALL");
    ScaleFont(menuFont);
    backButton->SetFont(menuFont);
    backButton->label = app->GetGameText(1041);
    backButton->normalImage = app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON");
    backButton->overImage = app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_OVER");
    backButton->downImage = app->GetResourceImage("IMAGE_BACK_TO_MENU_BUTTON_CLICKED");
    backButton->SetColor(0, Color(0, 0, 0));
    backButton->SetColor(1, Color(0, 50, 255));
    PlaceButtons();
    // Hidden while the start comics plays; FinishComics shows it again.
    backButton->SetVisible(!IsComicsPlaying());
    newManager->AddChild(backButton.get());
}

void CPairBoard::OnDetachedFromManager(WidgetManager* oldManager)
{
    CBaseBoard::OnDetachedFromManager(oldManager);
    if (eyeButton)
        oldManager->RemoveChild(eyeButton.get());
    if (backButton)
        oldManager->RemoveChild(backButton.get());
}

// Puts the back button in the top right corner and moves it up by the slide, so it leaves over the
// top edge while the board goes sideways. At scale 1 a picture 120 wide stands at x = 904, and a
// slideOffset of 200 puts it at y = -200. The eye stays in place and is only shown or hidden.
void CPairBoard::PlaceButtons()
{
    const float s = gScreenScale;
    if (backButton && backButton->normalImage) {
        const Image* image = backButton->normalImage;
        backButton->SetBounds(static_cast<int>((1024.0f - static_cast<float>(image->GetWidth())) * s),
            static_cast<int>(-slideOffset * s), static_cast<int>(static_cast<float>(image->GetWidth()) * s),
            static_cast<int>(static_cast<float>(image->GetHeight()) * s));
    }
    if (eyeButton)
        eyeButton->SetVisible(EyeOffered());
}

bool CPairBoard::EyeOffered() const
{
    return slideOffset == 0 && state == PAIRS_PLAYING && !IsComicsPlaying();
}

void CPairBoard::RemoveFromScreen()
{
    // The buttons go first, while manager is still at hand to remove them; the base call after
    // this takes the board itself away.
    if (manager) {
        if (eyeButton)
            manager->RemoveChild(eyeButton.get());
        if (backButton)
            manager->RemoveChild(backButton.get());
    }
    CBaseBoard::RemoveFromScreen();
}

void CPairBoard::OnStatsClosed()
{
    RemoveFromScreen();
    app->GoToSelectLevel();
}

// The order carries the logic. Refusal comes first, then the slide and the end timers, then the
// pause, the comics and last the play itself. After each AdvanceLevelEnd the tick returns at once,
// because that call may have changed the state or taken the board off the screen.
void CPairBoard::Tick()
{
    CBaseBoard::Tick();
    if (IsRefused())
        return;
    // Asked on each tick and not just once after construction, so the cards that Restart builds
    // are covered as well.
    if (!cards->GetError().empty()) {
        RefuseLevel(cards->GetError(), true); // named by the cards' reader
        return;
    }
    // With the application inactive or its closing dialog open, everything below stands still: the
    // slide, the end timers, the comics, the level time and the oxygen.
    if (!app->IsAppActive() || host->HasDialog(DIALOG_CLOSE_APP))
        return;

    // During a comics the offset is left alone, so the slide goes on only after it. The two states
    // that show the background push the board away, and every other state brings it back.
    if (!IsComicsPlaying()) {
        if (state == PAIRS_LOOKING || state == PAIRS_NAME_CHANGE) {
            slideDirection = 1;
            slideOffset += 5;
            if (eyeButton)
                eyeButton->SetVisible(false);
        } else {
            slideDirection = -1;
            slideOffset -= 5;
        }
        // The clamp makes the ends exact, and the tests for 0 and 1024 elsewhere rely on it. Going
        // out, 1020 steps to 1025 and is cut to 1024; coming back, 1024 falls by fives to 4 and
        // then from -1 is cut to 0. A full slide takes 205 ticks, about two seconds.
        slideOffset = std::clamp(slideOffset, 0.0f, 1024.0f);
    }
    // Called after the slide step, so the buttons follow this tick's offset and not the last
    // one's.
    PlaceButtons();

    StepReturnHintBlink(blinkLevel, blinkDirection, slideOffset == 1024 && !IsComicsPlaying());
    UpdateEyeHover();

    if (winBanner)
        winBanner->Update();
    if (state == PAIRS_WON) {
        // The time stands still while the statistics dialog is open, so the level does not move on
        // behind it.
        if (!host->HasDialog(DIALOG_STATS))
            endTimer += 0.01f;
        if (endTimer > kWinBannerTime) {
            AdvanceLevelEnd();
            return;
        }
    }
    // The find picture waits while its help dialog is open.
    if (state == PAIRS_FIND_IMAGE && !IsPaused() && !host->HasDialog(DIALOG_HELP)) {
        if (!host->HasDialog(DIALOG_STATS))
            findTimer += 0.01f;
        if (findTimer > kFindImageTime) {
            AdvanceLevelEnd();
            return;
        }
    }
    if (state == PAIRS_NAME_CHANGE && pictureChangeTimer > kNameChangeTime) {
        AdvanceLevelEnd();
        return;
    }
    // Looking at the background costs nothing: the cards, the labels, the level time and the
    // oxygen all wait until the state is back to playing.
    if (IsPaused() || state == PAIRS_LOOKING)
        return;

    // Stands after the pause check, so a paused board holds its comics too. It returns even on the
    // tick that ends the comics, so the cards start on a later one.
    if (IsComicsPlaying()) {
        if (eyeButton)
            eyeButton->SetVisible(false);
        if (UpdateComics())
            FinishComics();
        return;
    }

    // The cards and labels go on updating after a win, while the time and oxygen below need the
    // playing state. The end is checked before UpdateOxygen runs, so oxygen that reaches 0 in this
    // tick loses the level at the next check.
    cards->Update();
    labels->Update();
    CheckLevelEnd();
    if (state == PAIRS_PLAYING) {
        levelTime += 0.01f;
        // The medals cross-fade by 1 a tick, so a full change of 255 takes about 2.5 seconds. With
        // gold_time 60 and silver_time 120, gold fades and silver rises between 60 and 120
        // seconds, and past 120 both fade out.
        if (goldTime < levelTime && levelTime < silverTime) {
            silverAlpha = std::clamp(silverAlpha + 1, 0.0f, 255.0f);
            goldAlpha = std::clamp(goldAlpha - 1, 0.0f, 255.0f);
        } else if (levelTime > silverTime) {
            silverAlpha = std::clamp(silverAlpha - 1, 0.0f, 255.0f);
            goldAlpha = std::clamp(goldAlpha - 1, 0.0f, 255.0f);
        }
        UpdateOxygen();
    }
}

CComicsPlayer* CPairBoard::GetStartComics() const
{
    auto* widget = dynamic_cast<CComicsPlayerWidget*>(GetComicsPlayer());
    return widget ? widget->GetPlayer() : nullptr;
}

bool CPairBoard::UpdateComics()
{
    if (comics)
        return comics->Update();
    // Anything in the start comics' place that is no comics player has nothing to play.
    CComicsPlayer* start = GetStartComics();
    return !start || start->Update();
}

void CPairBoard::DrawComics(Graphics* g)
{
    if (comics)
        comics->Draw(g);
    else if (CComicsPlayer* start = GetStartComics())
        start->Draw(g);
}

void CPairBoard::HurryComics()
{
    if (comics)
        comics->HurryPhrase();
    else if (CComicsPlayer* start = GetStartComics())
        start->HurryPhrase();
}

void CPairBoard::FinishComics()
{
    CFadeOverlay::Instance()->Restart();
    // The eye shows only on a board in place; after the start comics the board
    // has yet to slide in, and the tick shows the eye once it is there.
    if (backButton)
        backButton->SetVisible(true);
    // Both comics must be gone before EyeOffered is asked below, since it answers no for as long
    // as IsComicsPlaying is true.
    comics.reset();
    SetComicsPlayer(nullptr);
    if (eyeButton)
        eyeButton->SetVisible(EyeOffered());
    // Only the end comics leads on from here. The state is no longer PAIRS_WON, so AdvanceLevelEnd
    // passes over the find picture and the change of pictures and leaves the level.
    if (state == PAIRS_END_COMICS)
        AdvanceLevelEnd();
}

void CPairBoard::UpdateEyeHover()
{
    bool over = false;
    Image* eye = app->GetResourceImage("IMAGE_AYE");
    if (!IsPaused() && state == PAIRS_PLAYING && slideOffset == 0 && eyeButton && eye) {
        int mouseX = 0;
        int mouseY = 0;
        app->GetMousePosition(mouseX, mouseY);
        over = mouseX >= eyeButton->x && mouseX <= eyeButton->x + eye->GetWidth() && mouseY >= eyeButton->y
            && mouseY <= eyeButton->y + eye->GetHeight();
    }
    // At 4.5 a tick the tip takes 57 ticks, a little over half a second, to show or fade fully. A
    // pause or a slide leaves over false, so the tip fades out then as well.
    menuTipAlpha = std::clamp(menuTipAlpha + (over ? 4.5f : -4.5f), 0.0f, 255.0f);
}

// The speed is in units a second: at 1.0 a tick takes 0.01, and 100 ticks make a second. Earned
// oxygen flows in at 0.1 a tick, and the last remainder goes in whole: a pending 0.25 arrives as
// 0.1, 0.1 and 0.05. Under 30 percent the bar switches between shown and hidden whenever tickCount
// is a multiple of 30, about every 0.3 seconds.
void CPairBoard::UpdateOxygen()
{
    oxygen -= oxygenSpeed / 100;
    if (pendingOxygen > 0) {
        if (pendingOxygen - 0.1f > 0) {
            oxygen += 0.1f;
            pendingOxygen -= 0.1f;
        } else {
            oxygen += pendingOxygen;
            pendingOxygen = 0;
        }
    }
    const float limit = static_cast<float>(oxygenLimit);
    // The counter never reads below 0 (the next update loses the level).
    oxygen = std::clamp(oxygen, 0.0f, limit);
    // Compared in tenths so that exactly 30 percent counts as enough.
    if (oxygen * 10 >= limit * 3)
        oxygenBarShown = true;
    else if (tickCount % 30 == 0)
        oxygenBarShown = !oxygenBarShown;
}

void CPairBoard::OnCardCollected(CPairCard* card)
{
    const auto [centreX, centreY] = card->GetCenter();
    // The dying cell takes over the face at the frame showing now, so the picture does not jump as
    // the card goes. A card without a face leaves none.
    if (Image* face = card->GetFaceImage())
        AddDyingCell(face, centreX, centreY, card->GetFaceSourceRect(tickCount));
    const CachedParticleDefinition& effect = app->GetParticleDefinition("particles/pair_collect.psi");
    const ParticleEffectHandle spawned = GetParticleManager()->SpawnEffect(
        effect.definition, app->GetCachedImage("images/particles/pair_collect"), centreX, centreY);
    GetParticleManager()->SetBlend(spawned, effect.blend);
    const PairCardConfig& config = card->GetConfig();
    const float limit = static_cast<float>(oxygenLimit);
    // The card's oxygen is a percentage of the limit: 10 with a limit of 200 earns 20 units. It
    // goes to pendingOxygen, which UpdateOxygen pours in bit by bit. The sum is capped at the
    // limit, so with 190 in the tank only 10 of those 20 stay pending.
    if (config.oxygen > 0) {
        pendingOxygen += config.oxygen * limit / 100;
        if (oxygen + pendingOxygen > limit)
            pendingOxygen = limit - oxygen;
    }
    if (config.score > 0)
        score += config.score;
}

bool CPairBoard::NoPairsLeft() const
{
    return cards->NoPairsLeft();
}

// The bounds are strict, so a time equal to a bound gets the lower medal. With bounds of 60 and
// 120, 59.9 is gold, 60 is silver and 120 is none. CheckLevelEnd stores these words in the profile
// as the level's result.
std::u16string CPairBoard::GetMedalText() const
{
    if (levelTime < goldTime)
        return u"gold";
    if (levelTime < silverTime)
        return u"silver";
    return u"none";
}

// The pairs are checked before the oxygen, so a board cleared as the oxygen reaches 0 counts as
// won. Both outcomes change the state, and the test at the top then keeps the score and the result
// from being entered twice.
void CPairBoard::CheckLevelEnd()
{
    if (state != PAIRS_PLAYING)
        return;
    if (NoPairsLeft()) {
        winBanner = std::make_unique<CWinBanner>(*app, gWinImages);
        state = PAIRS_WON;
        CUserProfileManager* profiles = app->GetUserProfiles();
        if (CUserProfile* user = profiles ? profiles->GetCurrentUser() : nullptr)
            user->score += score;
        // A level that leads on to an included one records nothing yet. The last level of the
        // chain records under its parent's name, and a text carried over from before takes
        // precedence over its own medal.
        if (includeLevel.empty() && profiles) {
            if (HasParentResult())
                profiles->RecordLevelResult(
                    GetParentLevelName(), GetCarriedText().empty() ? GetMedalText() : GetCarriedText());
            else
                profiles->RecordLevelResult(GetLevelPath(), GetMedalText());
        }
    } else if (oxygen <= 0) {
        state = PAIRS_LOST;
        ShowLoseDialog();
    }
}

// A levelTime of 125.7 gives 2 minutes and 125 - 120 = 5 seconds, logged as 2:05; the seconds are
// padded to two digits.
void CPairBoard::LogLevelEnd(const char* what)
{
    const int minutes = static_cast<int>(levelTime / 60);
    const int seconds = static_cast<int>(levelTime) - minutes * 60;
    GameLog(std::string(what) + GetLevelPath() + " end."
        + FormatText(" time = %d:%.2d, scores = %d ", minutes, seconds, score));
}

// Takes one step of the way out per call, whether a timer in Tick or a press calls it. Each step
// that has something to show sets its state and returns; when nothing is left, the last part
// leaves the level. Particles and the win banner are dropped at every step.
void CPairBoard::AdvanceLevelEnd()
{
    GetParticleManager()->KillAll();
    winBanner.reset();

    if (state == PAIRS_FIND_IMAGE && !findText.empty()) {
        host->ShowFindHelp(*this, findText);
        // The empty text marks the help as shown, so the next call goes on to leave the level. It
        // is cleared only after the host has used it.
        findText.clear();
        // Set exactly to the limit, which is not yet past it. Once the help dialog is closed and
        // the board runs again, the next 0.01 takes the timer over and the level ends without a
        // second wait.
        findTimer = kFindImageTime;
        return;
    }
    if (state == PAIRS_WON) {
        comics = host->MakeEndComics(GetLevelPath());
        if (comics) {
            CFadeOverlay::Instance()->Restart();
            if (eyeButton)
                eyeButton->SetVisible(false);
            state = PAIRS_END_COMICS;
            return;
        }
        if (findImage) {
            state = PAIRS_FIND_IMAGE;
            return;
        }
        if (pictureChange) {
            state = PAIRS_NAME_CHANGE;
            pictureChangeRunning = true;
            return;
        }
    }
    if (includeLevel.empty()) {
        RemoveFromScreen();
        app->GoToSelectLevel();
    } else {
        // The first level's name passes down the chain: A hands its own path to B, and B, having a
        // parent, hands A's name on to C.
        host->StartIncludedLevel(includeLevel, HasParentResult() ? GetParentLevelName() : GetLevelPath());
        // LogLevelEnd still reads the level's time, score and path after this call, so the board
        // must outlive its removal from the screen.
        RemoveFromScreen();
        LogLevelEnd("Level ");
    }
}

void CPairBoard::Paint(Graphics* g)
{
    RememberPaint();
    QueueOverlay(0);
    // The images are warmed up here because this needs a Graphics, which the board first has when
    // it is painted. The flag keeps it to one time.
    if (firstPaint) {
        host->WarmUpImages(g);
        firstPaint = false;
    }
    // A comics takes the place of the whole picture: neither the background, the cards nor the
    // counters are drawn under it.
    if (IsComicsPlaying()) {
        DrawComics(g);
        if (winBanner)
            winBanner->Draw(*g);
        return;
    }
    const float s = gScreenScale;
    CBaseBoard::Paint(g);
    DrawDyingCells(g);
    const auto [offsetX, offsetY]
        = GetSlideOffset(static_cast<float>(cards->GetOriginX()), static_cast<float>(cards->GetOriginY()));
    cards->Draw(g, offsetX, offsetY, tickCount);

    const Color saved = g->GetColor();
    const float limit = static_cast<float>(std::max(1, oxygenLimit));
    Image* bar = host->GetOxygenImage();
    if (bar && oxygen > 0 && oxygenBarShown) {
        // The fill is counted in the picture's own pixels and used for both source and target, so
        // the bar is cut off at the right and not squeezed. A bar 200 wide at 75 of 100 oxygen
        // fills 150, drawn 225 wide at scale 1.5.
        const int fill = static_cast<int>(static_cast<float>(bar->GetWidth()) * std::min(oxygen, limit) / limit);
        const Rect area(static_cast<int>((36 - slideOffset) * s), static_cast<int>(484 * s),
            static_cast<int>(static_cast<float>(fill) * s), static_cast<int>(static_cast<float>(bar->GetHeight()) * s));
        g->DrawImagePartScaled(bar, area, Rect(0, 0, fill, bar->GetHeight()));
        DrawBubbles(g, area.x, area.y, area);
    }
    if (Font* font = GetHudFont()) {
        g->SetFont(font);
        const auto centred = [&](const std::u16string& text, float x, float y) {
            g->DrawText(text, static_cast<int>(x * s) - font->MeasureString(text) / 2, static_cast<int>(y * s));
        };
        g->SetColor(Color(234, 226, 15));
        centred(NarrowToWide(FormatText("%d/%d", static_cast<int>(oxygen), oxygenLimit)), 150 - slideOffset, 465);
        CUserProfileManager* profiles = app->GetUserProfiles();
        const CUserProfile* user = profiles ? profiles->GetCurrentUser() : nullptr;
        centred(NarrowToWide(FormatText("%d", (user ? user->score : 0) + score)), 150 - slideOffset, 422);
        g->SetColor(kHudLabelColor);
        g->DrawText(fittedLines.Shown(font, app->GetGameText(1070)), static_cast<int>((40 - slideOffset) * s),
            static_cast<int>(420 * s));
        g->DrawText(fittedLines.Shown(font, app->GetGameText(1071)), static_cast<int>((40 - slideOffset) * s),
            static_cast<int>(465 * s));
        g->SetColor(Color(234, 226, 15));
    }
    DrawLevelTimer(g, true);
    labels->Draw(*g);
    if (dialogFont)
        g->SetFont(dialogFont);

    // The eye button is hidden as soon as the board leaves its place, so its picture is drawn by
    // hand and travels left with the slide. The direction picks the picture: the highlighted one
    // on the way out, the plain one on the way back.
    if (slideOffset != 0 && eyeButton) {
        if (Image* eye = app->GetResourceImage(slideDirection == 1 ? "IMAGE_AYE_OVER" : "IMAGE_AYE"))
            g->DrawImageScaled(eye, static_cast<int>(static_cast<float>(eyeButton->x) - slideOffset * s), eyeButton->y,
                static_cast<int>(static_cast<float>(eye->GetWidth()) * s),
                static_cast<int>(static_cast<float>(eye->GetHeight()) * s));
    }
    if (state == PAIRS_FIND_IMAGE && findImage) {
        // The picture grows around the design point (512, 200) from 0.3 of its size to full size
        // at 2.1 seconds, and is opaque after 1 second. At 0.6 seconds k is 0.5, so a picture 400
        // wide is drawn 200 wide from x = 412.
        const float k = std::clamp(findTimer / 3 + 0.3f, 0.0f, 1.0f);
        const float w = k * static_cast<float>(findImage->GetWidth());
        const float h = k * static_cast<float>(findImage->GetHeight());
        // The alpha of the colour reaches the image only while tinting is on. It goes off again
        // right after, so later images keep their own colours.
        g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(std::clamp(findTimer * 255, 0.0f, 255.0f))));
        g->DrawImageScaled(findImage, static_cast<int>((512 - w / 2) * s), static_cast<int>((200 - h / 2) * s),
            static_cast<int>(w * s), static_cast<int>(h * s));
        g->SetTintImages(false);
    }
    g->SetColor(saved);
    if (winBanner)
        winBanner->Draw(*g);
}

void CPairBoard::OnMouseDown(int32_t x, int32_t y, int clickCode)
{
    // A press changes the picture at once (a card turned, a phrase typed
    // through): the next frame paints the board, an update first or not.
    Invalidate();
    if (IsComicsPlaying()) {
        HurryComics();
        return;
    }
    switch (state) {
    case PAIRS_PLAYING:
        // Out of air, no card turns: the next update loses the level.
        if (slideOffset == 0 && !IsPaused() && oxygen > 0)
            cards->HandleClick(static_cast<float>(x) / gScreenScale, static_cast<float>(y) / gScreenScale, clickCode);
        break;
    // A press anywhere ends the look. The state changes at once, but cards take clicks only after
    // Tick has slid the board back to 0.
    case PAIRS_LOOKING:
        state = PAIRS_PLAYING;
        break;
    case PAIRS_NAME_CHANGE:
        // Presses are ignored until the change has started to run, so the press that brought it up
        // can't also skip it.
        if (pictureChangeTimer > 0)
            AdvanceLevelEnd();
        break;
    case PAIRS_WON:
    case PAIRS_FIND_IMAGE:
        AdvanceLevelEnd();
        break;
    default:
        break;
    }
}

void CPairBoard::OnKeyDown(uint32_t key)
{
    // 27 is the Escape key. The pause test keeps a second exit dialog from opening over a dialog
    // that already holds the board.
    if (key == 27 && !IsPaused())
        ShowExitDialog();
}

// The eye works only during play. It just sets the state: Tick does the sliding, and a press on
// the board ends the look in OnMouseDown.
void CPairBoard::OnButtonClick(int id)
{
    app->PlaySound("SOUND_BUTTON_CLICK", 0);
    if (id == kEyeButtonId && state == PAIRS_PLAYING) {
        state = PAIRS_LOOKING;
        lookUsed = true;
    } else if (id == kBackButtonId) {
        ShowExitDialog();
    }
}

void CPairBoard::ShowExitDialog()
{
    // Pausing first stops the cards, the level time and the oxygen while the dialog is open.
    // Nothing in this method lifts the pause again.
    SetPaused(true);
    host->ShowExitDialog();
}

void CPairBoard::ShowLoseDialog()
{
    SetPaused(true);
    LogLevelEnd("Level lose ");
    host->ShowLoseDialog();
}

void CPairBoard::Restart()
{
    CBaseBoard::Restart();
    // The old cards are gone before the new ones are read from the level file, so two sets never
    // report to this board at once.
    cards.reset();
    cards = std::make_unique<CPairManager>(app, GetLevelPath(), this);
    score = 0;
    levelTime = 0;
    state = PAIRS_PLAYING;
    // The oxygen earned in the lost attempt does not carry into the new one.
    pendingOxygen = 0;
}

// Describes in pieces what Paint draws, with the values each piece depends on and the area it
// covers. A change to what Paint shows in play needs the same change here. False means the picture
// can't be told this way.
bool CPairBoard::DescribePaint(PaintedPieces& pieces)
{
    // A derived board may paint more than is described here, so only an exact CPairBoard goes on.
    if (typeid(*this) != typeid(CPairBoard))
        return false;
    // Only the cards in play are told in pieces.
    if (state != PAIRS_PLAYING || firstPaint || comics || winBanner || !cards || !DescribeBase(pieces))
        return false;
    pieces.AddWhole(oxygenLimit);
    pieces.AddWhole(cards.get());
    pieces.AddWhole(slideDirection);
    const float s = gScreenScale;
    const auto [offsetX, offsetY]
        = GetSlideOffset(static_cast<float>(cards->GetOriginX()), static_cast<float>(cards->GetOriginY()));
    for (int column = 0; column < cards->GetWidth(); ++column)
        for (int row = 0; row < cards->GetHeight(); ++row) {
            const CPairCard* card = cards->GetCell(column, row);
            if (!card)
                continue;
            pieces.Begin(PieceId(PIECE_CARD, card));
            const float px = card->GetX() + offsetX;
            const float py = card->GetY() + offsetY;
            for (float value : { px, py, card->GetCover() })
                pieces.Value(value);
            pieces.Value(card->GetSize());
            Image* face = card->GetFaceImage();
            pieces.Value(face);
            // The frame matters only when the face shows and the picture has more than one cel.
            // Leaving it out otherwise keeps a covered card's values the same while tickCount
            // runs.
            if (face && card->GetCover() < 255 && (face->celColumns > 1 || face->celRows > 1)) {
                const Rect source = card->GetFaceSourceRect(tickCount);
                for (int value : { source.x, source.y, source.width, source.height })
                    pieces.Value(value);
            }
            const float size = static_cast<float>(card->GetSize());
            // Position and size are each cut down to whole pixels, which can lose part of one at
            // the far edges. The extra 1 and the margin of 2 make up for it.
            pieces.Cover(GrownArea(WidgetRect { static_cast<int>(px * s), static_cast<int>(py * s),
                                       static_cast<int>(size * s) + 1, static_cast<int>(size * s) + 1 },
                2));
        }

    const float limit = static_cast<float>(std::max(1, oxygenLimit));
    Image* bar = host->GetOxygenImage();
    pieces.Begin(PieceId(PIECE_OXYGEN_BAR, 0));
    const bool barShown = bar && oxygen > 0 && oxygenBarShown;
    // A hidden bar still gets its piece, with the value 0, so that its blinking shows up as a
    // changed value.
    pieces.Value(barShown ? 1 : 0);
    if (barShown) {
        const int fill = static_cast<int>(static_cast<float>(bar->GetWidth()) * std::min(oxygen, limit) / limit);
        pieces.Value(fill);
        // Covers the full width of the bar and not just the fill, so the strip that empties as the
        // oxygen falls lies within the area.
        const Rect area(static_cast<int>(36 * s), static_cast<int>(484 * s),
            static_cast<int>(static_cast<float>(bar->GetWidth()) * s),
            static_cast<int>(static_cast<float>(bar->GetHeight()) * s));
        pieces.Cover(GrownArea(area, 2));
        DescribeBubbles(
            pieces, static_cast<int>((36 - slideOffset) * s), area.y, static_cast<int>(static_cast<float>(fill) * s));
    }
    pieces.Begin(PieceId(PIECE_HUD_NUMBERS, 0));
    if (Font* font = GetHudFont()) {
        CUserProfileManager* profiles = app->GetUserProfiles();
        const CUserProfile* user = profiles ? profiles->GetCurrentUser() : nullptr;
        for (const auto& [text, y] :
            { std::pair { NarrowToWide(FormatText("%d/%d", static_cast<int>(oxygen), oxygenLimit)), 465.0f },
                std::pair { NarrowToWide(FormatText("%d", (user ? user->score : 0) + score)), 422.0f } }) {
            for (char16_t c : text)
                pieces.Value(c);
            // No character has the value -1, so it marks the end of one text and keeps its digits
            // apart from the next.
            pieces.Value(-1);
            pieces.Cover(TextArea(
                font, text, static_cast<int>(150 * s) - font->MeasureString(text) / 2, static_cast<int>(y * s)));
        }
    }
    DescribeLevelTimer(pieces, true);
    if (labels)
        DescribeLabels(pieces, *labels);
    return true;
}
