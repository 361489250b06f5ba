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
#include "game/screens/BoardDialogs.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr float kWinBannerTime = 8.5f;
constexpr float kFindImageTime = 3.0f;
constexpr float kNameChangeTime = 5.0f;

const std::u16string* FindAttribute(const XMLNode& node, const char16_t* name)
{
    auto found = node.attributes.find(name);
    return found == node.attributes.end() ? nullptr : &found->second;
}

bool ReadFloat(const XMLNode& node, const char16_t* name, float& value)
{
    const std::u16string* text = FindAttribute(node, name);
    if (text)
        value = static_cast<float>(std::strtod(WideToNarrow(*text).c_str(), nullptr));
    return text != nullptr;
}

bool ReadInt(const XMLNode& node, const char16_t* name, int& value)
{
    const std::u16string* text = FindAttribute(node, name);
    if (text)
        value = static_cast<int>(std::strtol(WideToNarrow(*text).c_str(), nullptr, 10));
    return text != nullptr;
}

// "x y" with exactly two words; anything else keeps the values.
void ReadPair(const XMLNode& node, const char16_t* name, float& x, float& y)
{
    const std::u16string* text = FindAttribute(node, name);
    if (!text)
        return;
    std::vector<std::string> words;
    std::string word;
    for (char c : WideToNarrow(*text) + " ") {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (words.size() != 2)
        return;
    x = static_cast<float>(std::strtod(words[0].c_str(), nullptr));
    y = static_cast<float>(std::strtod(words[1].c_str(), nullptr));
}

void ScaleFont(Font* font)
{
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
}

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

    void ShowFindHelp(const std::u16string& text) override
    {
        Image* image = app->GetCachedImage("images/help/help_big");
        HelpDialogView* help = app->MakeHelpDialog(image, text);
        if (!help)
            return;
        help->SetPictures({});
        Dialog* dialog = help->AsDialog();
        const int w = image ? static_cast<int>(static_cast<float>(image->GetWidth()) * gScreenScale) : 0;
        const int h = image ? static_cast<int>(static_cast<float>(image->GetHeight()) * gScreenScale) : 0;
        dialog->SetBounds(app->width / 2 - w / 2, app->height / 2, w, h);
        app->AddDialog(DIALOG_HELP, dialog);
    }

    void StartIncludedLevel(const std::string& path, const std::string& parentName) override
    {
        app->StartLevelWithComics(path, false, parentName);
    }

    Image* GetOxygenImage() override { return app->oxygenImage; }
    void WarmUpImages(Graphics* g) override { app->WarmUpImages(g); }
    std::unique_ptr<PairComics> MakeEndComics(const std::string&) override { return nullptr; }

private:
    GameApp* app;
};

} // namespace

CPairBoard::CPairBoard(GameApp* app, const std::string& levelPath)
    : CPairBoard(app, std::make_unique<GamePairBoardHost>(app), levelPath)
{
}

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
    this->host->SwitchMusic(MUSIC_LEVEL);
}

CPairBoard::~CPairBoard()
{
    winBanner.reset();
    labels.reset();
    cards.reset();
}

void CPairBoard::ReadLevel()
{
    XMLParser parser;
    if (!parser.OpenDocument(GetLevelPath()))
        return;
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag)
            continue;
        if (node.value == u"Root_Element") {
            if (const std::u16string* path = FindAttribute(node, u"find_image")) {
                findImage = app->GetCachedImage(WideToNarrow(*path));
                int textId = 0;
                if (ReadInt(node, u"find_image_text_id", textId)) {
                    findText = app->GetGameText(textId);
                    CUserProfileManager* profiles = app->GetUserProfiles();
                    if (profiles && profiles->GetFlag("disable_tips") == 1)
                        findText.clear();
                }
            }
            ReadInt(node, u"max_oxygen", oxygenLimit);
            ReadFloat(node, u"dec_oxygen_speed", oxygenSpeed);
            ReadFloat(node, u"gold_time", goldTime);
            ReadFloat(node, u"silver_time", silverTime);
            if (const std::u16string* path = FindAttribute(node, u"include_level"))
                includeLevel = WideToNarrow(*path);
        } else if (node.section == u"Root_Element/BackgroundObjects" && node.value == u"BackgroundObject") {
            BackgroundObject object;
            if (const std::u16string* name = FindAttribute(node, u"name"))
                object.image = app->GetCachedImage(WideToNarrow(*name));
            ReadPair(node, u"pos", object.x, object.y);
            int afterFish = 0;
            ReadInt(node, u"afterFish", afterFish);
            object.afterFish = afterFish != 0;
            if (const std::u16string* change = FindAttribute(node, u"name_change")) {
                object.changeImage = app->GetCachedImage(WideToNarrow(*change));
                pictureChange = true;
            }
            backgroundObjects.push_back(object);
        }
    }
}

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
    backButton->SetVisible(!comics && !GetComicsPlayer());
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
        eyeButton->SetVisible(slideOffset == 0);
}

void CPairBoard::RemoveFromScreen()
{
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

void CPairBoard::Tick()
{
    CBaseBoard::Tick();
    if (IsRefused())
        return;
    if (!cards->GetError().empty()) {
        RefuseLevel(cards->GetError());
        return;
    }
    if (!app->IsAppActive() || host->HasDialog(DIALOG_CLOSE_APP))
        return;

    if (!comics) {
        if (state == PAIRS_LOOKING || state == PAIRS_NAME_CHANGE) {
            slideDirection = 1;
            slideOffset += 5;
            if (eyeButton)
                eyeButton->SetVisible(false);
        } else {
            slideDirection = -1;
            slideOffset -= 5;
        }
        slideOffset = std::clamp(slideOffset, 0.0f, 1024.0f);
    }
    PlaceButtons();

    if (slideOffset == 1024 && !comics) {
        blinkLevel += static_cast<float>(blinkDirection);
        if (blinkLevel >= 455 && blinkDirection == 1)
            blinkDirection = -1;
        else if (blinkLevel <= -200 && blinkDirection == -1)
            blinkDirection = 1;
    } else {
        blinkLevel -= 1;
    }
    UpdateEyeHover();

    if (winBanner)
        winBanner->Update();
    if (state == PAIRS_WON) {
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
    if (IsPaused() || state == PAIRS_LOOKING)
        return;

    if (comics) {
        if (eyeButton)
            eyeButton->SetVisible(false);
        if (comics->Update()) {
            CFadeOverlay::Instance()->Restart();
            if (eyeButton)
                eyeButton->SetVisible(true);
            if (backButton)
                backButton->SetVisible(true);
            comics.reset();
            if (state == PAIRS_END_COMICS)
                AdvanceLevelEnd();
        }
        return;
    }

    cards->Update();
    labels->Update();
    CheckLevelEnd();
    if (state == PAIRS_PLAYING) {
        levelTime += 0.01f;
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
    menuTipAlpha = std::clamp(menuTipAlpha + (over ? 4.5f : -4.5f), 0.0f, 255.0f);
}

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
    oxygen = std::min(oxygen, limit);
    // Compared in tenths so that exactly 30 percent counts as enough.
    if (oxygen * 10 >= limit * 3)
        oxygenBarShown = true;
    else if (tickCount % 30 == 0)
        oxygenBarShown = !oxygenBarShown;
}

void CPairBoard::OnCardCollected(CPairCard* card)
{
    const auto [centreX, centreY] = card->GetCenter();
    if (Image* face = card->GetFaceImage())
        AddDyingCell(face, centreX, centreY, card->GetFaceSourceRect(tickCount));
    const CachedParticleDefinition& effect = app->GetParticleDefinition("particles/pair_collect.psi");
    const ParticleEffectHandle spawned = GetParticleManager()->SpawnEffect(
        effect.definition, app->GetCachedImage("images/particles/pair_collect"), centreX, centreY);
    GetParticleManager()->SetBlend(spawned, effect.blend);
    const PairCardConfig& config = card->GetConfig();
    const float limit = static_cast<float>(oxygenLimit);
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

std::u16string CPairBoard::GetMedalText() const
{
    if (levelTime < goldTime)
        return u"gold";
    if (levelTime < silverTime)
        return u"silver";
    return u"none";
}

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

void CPairBoard::LogLevelEnd(const char* what)
{
    const int minutes = static_cast<int>(levelTime / 60);
    const int seconds = static_cast<int>(levelTime) - minutes * 60;
    GameLog(std::string(what) + GetLevelPath() + " end."
        + FormatText(" time = %d:%.2d, scores = %d ", minutes, seconds, score));
}

void CPairBoard::AdvanceLevelEnd()
{
    GetParticleManager()->KillAll();
    winBanner.reset();

    if (state == PAIRS_FIND_IMAGE && !findText.empty()) {
        host->ShowFindHelp(findText);
        findText.clear();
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
        host->StartIncludedLevel(includeLevel, HasParentResult() ? GetParentLevelName() : GetLevelPath());
        RemoveFromScreen();
        LogLevelEnd("Level ");
    }
}

void CPairBoard::Paint(Graphics* g)
{
    QueueOverlay(0);
    if (firstPaint) {
        host->WarmUpImages(g);
        firstPaint = false;
    }
    if (comics) {
        comics->Draw(g);
        if (winBanner)
            winBanner->Draw(*g);
        return;
    }
    const float s = gScreenScale;
    CBaseBoard::Paint(g);
    const auto [offsetX, offsetY]
        = GetSlideOffset(static_cast<float>(cards->GetOriginX()), static_cast<float>(cards->GetOriginY()));
    cards->Draw(g, offsetX, offsetY, tickCount);

    const Color saved = g->GetColor();
    const float limit = static_cast<float>(std::max(1, oxygenLimit));
    Image* bar = host->GetOxygenImage();
    if (bar && oxygen > 0 && oxygenBarShown) {
        const int fill = static_cast<int>(static_cast<float>(bar->GetWidth()) * std::min(oxygen, limit) / limit);
        g->DrawImagePartScaled(bar,
            Rect(static_cast<int>((36 - slideOffset) * s), static_cast<int>(484 * s),
                static_cast<int>(static_cast<float>(fill) * s),
                static_cast<int>(static_cast<float>(bar->GetHeight()) * s)),
            Rect(0, 0, fill, bar->GetHeight()));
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
        g->SetColor(Color(0, 23, 165));
        g->DrawText(app->GetGameText(1070), static_cast<int>((40 - slideOffset) * s), static_cast<int>(420 * s));
        g->DrawText(app->GetGameText(1071), static_cast<int>((40 - slideOffset) * s), static_cast<int>(465 * s));
        g->SetColor(Color(234, 226, 15));
    }
    DrawLevelTimer(g, true);
    labels->Draw(*g);
    if (dialogFont)
        g->SetFont(dialogFont);

    if (slideOffset != 0 && eyeButton) {
        if (Image* eye = app->GetResourceImage(slideDirection == 1 ? "IMAGE_AYE_OVER" : "IMAGE_AYE"))
            g->DrawImageScaled(eye, static_cast<int>(static_cast<float>(eyeButton->x) - slideOffset * s), eyeButton->y,
                static_cast<int>(static_cast<float>(eye->GetWidth()) * s),
                static_cast<int>(static_cast<float>(eye->GetHeight()) * s));
    }
    if (state == PAIRS_FIND_IMAGE && findImage) {
        const float k = std::clamp(findTimer / 3 + 0.3f, 0.0f, 1.0f);
        const float w = k * static_cast<float>(findImage->GetWidth());
        const float h = k * static_cast<float>(findImage->GetHeight());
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
    if (comics) {
        comics->HurryPhrase();
        return;
    }
    switch (state) {
    case PAIRS_PLAYING:
        if (slideOffset == 0 && !IsPaused())
            cards->HandleClick(static_cast<float>(x) / gScreenScale, static_cast<float>(y) / gScreenScale, clickCode);
        break;
    case PAIRS_LOOKING:
        state = PAIRS_PLAYING;
        break;
    case PAIRS_NAME_CHANGE:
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
    if (key == 27 && !IsPaused())
        ShowExitDialog();
}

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
    cards.reset();
    cards = std::make_unique<CPairManager>(app, GetLevelPath(), this);
    score = 0;
    levelTime = 0;
    state = PAIRS_PLAYING;
    // The oxygen earned in the lost attempt does not carry into the new one.
    pendingOxygen = 0;
}
