// The board base class: construction from the level file, the tick, the
// background and overlay paint, the slide offset, shot charges and the level
// timer.
#include "game/board/BaseBoard.h"

#include "framework/core/Common.h"
#include "framework/core/RandomGenerator.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Refusals.h"
#include "game/app/BoardAppServices.h"
#include "game/app/Drift.h"
#include "game/app/FadeOverlay.h"
#include "game/app/ImageCache.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/SwimmingSprite.h"
#include "game/app/TipBox.h"
#include "game/app/UserProfileManager.h"
#include "game/app/XmlTree.h"
#include "game/board/Cell.h"
#include "game/board/CellManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Runs the state that boards share around their cell grid. The constructor checks the level file,
// reads its settings and makes the fish; a fault found there is only stored, and the first active
// tick reports it and takes the board off the screen. Otherwise the ticks advance the fish,
// effects, helps and play time, and painting draws from the same state. slideOffset links the two:
// 0 has the field in place and 1024 has it away, and its value decides which pictures and tips
// show and how the fish are updated.
constexpr int kFishCount = 10;

// Gives null for a null node as well as for a missing attribute, so one test covers both.
const CXmlTreeAttribute* Attribute(const CXmlTreeNode* node, const char* name)
{
    return node ? node->FindAttribute(name) : nullptr;
}

// A missing attribute leaves the value untouched, which keeps the member's default. Text that is
// not a number reads as 0, because atof reports no error.
void ReadFloat(const CXmlTreeNode* node, const char* name, float& value)
{
    if (const CXmlTreeAttribute* attribute = Attribute(node, name))
        value = static_cast<float>(std::atof(attribute->value.c_str()));
}

// dynamic_cast gives null both for another kind of font and for a null font, so neither is scaled
// and no separate test is needed.
void ScaleFont(Font* font)
{
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
}

} // namespace

// Gives the reason to refuse the file, or an empty text when there is none. The file is read
// twice, by XMLParser and by the tree's loader, because the two may count differently. Depth and
// attributes end the first walk at once, while its element total is judged only after the loader
// has had its say.
std::string LevelFileFault(const std::string& path)
{
    XMLParser parser;
    // A file that cannot be opened is each kind's own affair (the match-three
    // board refuses it, the others play on their defaults).
    if (!parser.OpenDocument(path))
        return parser.ErrorMessage().rfind(u"File too large", 0) == 0
            ? FormatText("the file is larger than %d MB.", static_cast<int>(XMLParser::kMaxDocumentBytes >> 20))
            : std::string();
    const std::string tooManyElements
        = FormatText("the file has more than %d elements.", static_cast<int>(kMaxXmlTreeElements));
    const std::string tooManyAttributes
        = FormatText("the file has an element of more than %d attributes.", static_cast<int>(kMaxXmlTreeAttributes));
    // One walk of the whole file: its depth, its elements and their attributes are
    // counted as the items come, so that no item costs more than its own characters.
    XMLNode node;
    int depth = 0;
    size_t elements = 0;
    while (parser.ReadNextItem(node)) {
        if (node.kind == XMLNodeKind::StartTag) {
            ++elements;
            // The depth is raised before the test, so the root is level 1 and a file of exactly
            // kMaxLevelFileDepth levels passes.
            if (++depth > kMaxLevelFileDepth)
                return FormatText("the file is nested too deep (more than %d levels).", kMaxLevelFileDepth);
            if (node.attributeOrder.size() > kMaxXmlTreeAttributes)
                return tooManyAttributes;
        } else if (node.kind == XMLNodeKind::EndTag) {
            --depth;
        }
    }
    // The tree's readers read the file in their own grammar: a file past the
    // tree's bounds is refused whole too, rather than read by the other readers
    // alone.
    XmlTreeReading reading;
    // Only the reading is wanted; the unique_ptr owns the tree and deletes it on whichever return
    // follows.
    const std::unique_ptr<CXmlTreeNode> tree(LoadXmlTree(path, &reading));
    if (reading.refusal == XmlTreeRefusal::TooManyElements)
        return tooManyElements;
    if (reading.refusal == XmlTreeRefusal::TooManyAttributes)
        return tooManyAttributes;
    // A syntax error ends each reader where it stands, as the kinds decide.
    if (parser.Failed())
        return {};
    // Reached only when the walk ended without a syntax error, so a broken file is not called
    // empty.
    if (elements == 0)
        return "the file is empty.";
    if (elements > kMaxXmlTreeElements)
        return tooManyElements;
    return {};
}

CBaseBoard::CBaseBoard(BoardAppServices* app, const std::string& levelPath)
    : app(app)
    , levelPath(levelPath)
{
    // The fault is kept for Tick, which hands it to RefuseLevel. Construction goes on meanwhile,
    // so the steps below must also work with a file that gave no tree.
    if (std::string fault = LevelFileFault(levelPath); !fault.empty())
        levelFileFault = "The level " + levelPath + " cannot be loaded: " + fault;
    // Must come before MakeFish, which uses fishSettings and the scale ranges read here.
    ReadBoardSettings();
    hintFont = app->GetResourceFont("FONT_TEXT_HINTS");
    hudFont = app->GetResourceFont("FONT_TEXT_HUD");
    ScaleFont(hintFont);
    ScaleFont(hudFont);

    std::u16string comicsName = u"StartComics";
    const std::string previous = app->GetPreviousLevelPath();
    CUserProfileManager* profiles = app->GetUserProfiles();
    // The rank of the previous level, not of this one, picks the comic; with no previous level the
    // usual one stays.
    if (!previous.empty() && profiles && profiles->GetLevelRank(previous) == u"not_win")
        comicsName = u"StartComicsLoseCompetition";
    comicsPlayer.reset(app->MakeStartComics(levelPath, comicsName));

    MakeFish();
    // Tick and PaintOverlay use the manager without a null test, so it has to exist before either
    // runs.
    particleManager = std::make_unique<CParticleManager>(60.0f);
    // Without profiles the flag cannot be asked, and the helps are read.
    if (!profiles || profiles->GetFlag("disable_tips") != 1)
        ReadCellHelps();
}

CBaseBoard::~CBaseBoard()
{
    delete skipButton;
    // The images are released while the sprites still exist; the sprites themselves go with the
    // fish member after this body.
    for (auto& sprite : fish)
        sprite->FreeImage();
}

// Each missing piece ends the reading and leaves the members after it at their defaults. A wait
// time already read is kept even when there are no fish settings.
void CBaseBoard::ReadBoardSettings()
{
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(levelPath));
    if (!root)
        return;
    ReadFloat(root.get(), "dynamic_help_wait", dynamicHelpWait);
    const CXmlTreeNode* objects = root->FindChild("BackgroundObjects");
    const CXmlTreeNode* settings = objects ? objects->FindChild("FishSettings") : nullptr;
    if (!settings)
        return;
    // Set once the element is found, even if it lacks some attributes; MakeFish then uses the
    // default for each of those.
    fishSettings = true;
    ReadFloat(settings, "small_fish_start", smallFishStart);
    ReadFloat(settings, "small_fish_end", smallFishEnd);
    ReadFloat(settings, "big_fish_start", bigFishStart);
    ReadFloat(settings, "big_fish_end", bigFishEnd);
}

void CBaseBoard::MakeFish()
{
    for (int i = 0; i < kFishCount; ++i) {
        const uint32_t draw = RandomBelow(100);
        // With draws spread evenly over 0 to 99, the three pictures come up at 30, 30 and 40
        // percent: 29 gives the first, 30 to 59 the second, and 60 the third.
        const char* id = draw < 30 ? "IMAGE_CELL_RAK" : draw < 60 ? "IMAGE_CELL_YELLOW_TANG" : "IMAGE_CELL_YELLOW";
        auto sprite = std::make_unique<CSwimmingSprite>(*app, app->GetResourceImage(id));
        if (fishSettings) {
            // Even indexes take the small range and odd ones the big range, so ten fish split five
            // and five.
            if (i % 2 == 0)
                sprite->SetScaleRange(smallFishStart, smallFishEnd, true);
            else
                sprite->SetScaleRange(bigFishStart, bigFishEnd, false);
        }
        fish.push_back(std::move(sprite));
    }
}

// The checks come before anything moves, and each one ends the tick. RefuseLevel sets refused, so
// later ticks stop at the first test. A board with no cell manager passes both grid checks.
void CBaseBoard::Tick()
{
    // The board stands still while the window is inactive or minimised.
    if (!app->IsAppActive() || refused)
        return;
    if (!levelFileFault.empty()) {
        RefuseLevel(levelFileFault);
        // Nothing of the board is touched after a refusal, which has already taken it off the
        // screen and gone to the level selection.
        return;
    }
    // A grid of a refused kind, or whose kinds could not make a first move, is
    // not played.
    if (CCellManager* cells = GetCellManager(); cells && !cells->GetKindFault().empty()) {
        // Passing true skips RefuseLevel's call to TellRefusedForReason; the debug output and the
        // error shown to the player still come.
        RefuseLevel("The level " + levelPath + " cannot be loaded: " + cells->GetKindFault(), true);
        return;
    }
    if (CCellManager* cells = GetCellManager(); cells && !cells->IsPlayable()) {
        RefuseLevel("This level cannot be played: its cells can never make a move.");
        return;
    }
    Widget::Tick();
    Invalidate();
    UpdateBubbles();
    UpdatePictureChange();
    if (fishMoving)
        UpdateFish();
    UpdateCollectFlights();
    UpdateDyingCells();
    particleManager->Update(0.01f);
    UpdateHelps();
    // Time is counted as a fixed 0.01 a tick, not read from a clock, so ticks skipped while the
    // window is inactive add nothing.
    app->AddLevelPlayTime(0.01f);
}

void CBaseBoard::UpdateFish()
{
    for (auto& sprite : fish) {
        // Restart leaves the offset at 1024 with direction -1, so the fish keep the step of 1
        // until the offset drops below 1024. There is no lower limit: at 0 the larger step still
        // applies while the direction stays -1.
        if (slideOffset < 1024 && slideDirection == -1)
            sprite->Update(10, false);
        else
            sprite->Update(1, true);
    }
}

// The flags choose which objects a call draws. A blurred pass takes those with a blurred copy
// whose afterFish matches afterFishPass; the other pass takes those without a copy and ignores
// afterFishPass. PaintLayers relies on this split to visit each object's pictures in just one of
// its three passes.
void CBaseBoard::DrawBackgroundPass(Graphics* g, bool blurredPass, bool afterFishPass, bool withChange)
{
    const float s = gScreenScale;
    // Positions and picture sizes are in the 1024 by 768 layout and become pixels here: at scale
    // 1.5 an x of 100 lands on 150.
    const auto stretch = [&](Image* image, float x, float y) {
        g->DrawImageScaled(image, static_cast<int>(x * s), static_cast<int>(y * s),
            static_cast<int>(static_cast<float>(image->GetWidth()) * s),
            static_cast<int>(static_cast<float>(image->GetHeight()) * s));
    };
    // Tinting is turned off again because the plain pictures go through the same stretch. The
    // colour stays changed, which is why the pass restores the saved one at its end.
    const auto tinted = [&](Image* image, float alpha, float x, float y) {
        g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(alpha)));
        stretch(image, x, y);
        g->SetTintImages(false);
    };
    // The picture change shows while the field is away.
    const bool changing = pictureChangeRunning && slideOffset == 1024;
    const Color saved = g->GetColor();
    for (auto& object : backgroundObjects) {
        if (!object.image)
            continue;
        if (!blurredPass) {
            if (object.blurredImage)
                continue;
            if (changing && object.changeImage) {
                // A picture that changes is shown in its place while it does,
                // though it slid away with the field.
                stretch(object.image, object.x, object.y);
                tinted(object.changeImage, object.changeAlpha, object.x, object.y);
                continue;
            }
            const auto [ox, oy] = GetSlideOffset(object.x, object.y);
            stretch(object.image, object.x + ox, object.y + oy);
            continue;
        }
        // afterFish is a byte, so it is reduced to true or false before the comparison; any
        // nonzero value counts as after the fish.
        if (!object.blurredImage || (object.afterFish != 0) != afterFishPass)
            continue;
        if (afterFishPass && slideOffset == 0)
            continue;
        // The sharp picture shows through the blurred one as the field slides away.
        uint8_t blend = object.blendAlpha;
        if (slideOffset != 0) {
            stretch(object.image, object.x, object.y);
            // Replaces the object's own alpha during the slide: an offset of 256 gives 191, 512
            // gives 127 and 1024 gives 0, where the copy is not drawn at all. The offset must stay
            // within 0 to 1024 for the result to fit the byte.
            blend = static_cast<uint8_t>(255.0f - 255.0f * slideOffset / 1024.0f);
        }
        if (slideOffset != 1024)
            tinted(object.blurredImage, blend, object.x, object.y);
        if (withChange && object.changeImage && changing)
            tinted(object.changeImage, object.changeAlpha, object.x, object.y);
    }
    g->SetColor(saved);
}

void CBaseBoard::UpdatePictureChange()
{
    if (!pictureChangeRunning || slideOffset != 1024)
        return;
    for (auto& object : backgroundObjects) {
        if (!object.image || !object.changeImage)
            continue;
        // From 0 the second picture needs 255 ticks to cover the first. From then on each fully
        // shown picture adds 0.01 a tick to the one shared timer, so two of them advance it by
        // 0.02.
        object.changeAlpha = std::clamp(object.changeAlpha + 1.0f, 0.0f, 255.0f);
        if (object.changeAlpha >= 255)
            pictureChangeTimer += 0.01f;
    }
}

// The order is the depth, back to front: blurred pictures, one layer of fish, the blurred pictures
// marked as after the fish, the other layer, and last the pictures with no blurred copy.
void CBaseBoard::PaintLayers(Graphics* g)
{
    DrawBackgroundPass(g, true, false, true);
    DrawFish(g, true);
    DrawBackgroundPass(g, true, true, false);
    DrawFish(g, false);
    DrawBackgroundPass(g, false, false, false);
}

void CBaseBoard::Paint(Graphics* g)
{
    QueueOverlay(0);
    // The pictures that slide with the field leave the screen open behind them:
    // it is black there, not what an earlier frame left.
    if (slideOffset != 0) {
        const Color saved = g->GetColor();
        g->SetColor(Color(0, 0, 0));
        g->FillRect(0, 0, width, height);
        g->SetColor(saved);
    }
    PaintLayers(g);
}

void CBaseBoard::DrawFish(Graphics* g, bool layer)
{
    for (auto& sprite : fish)
        if (sprite->GetLayer() == layer && sprite->IsSwimming())
            sprite->Draw(*g);
}

void CBaseBoard::PaintOverlay(Graphics* g)
{
    DrawCollectFlights(g);
    particleManager->Render(*g);
    app->DrawDialogTransitions(*g);
    DrawTips(g);
    // Drawn last so that the fade also covers the flights, particles, dialogs and tips.
    CFadeOverlay::Instance()->Draw(g);
}

void CBaseBoard::DrawTips(Graphics* g)
{
    if (!hintFont)
        return;
    const float s = gScreenScale;
    const TipBoxImages pieces { app->GetResourceImage(kTipBoxLeftImageId), app->GetResourceImage(kTipBoxCenterImageId),
        app->GetResourceImage(kTipBoxRightImageId) };
    const Color saved = g->GetColor();
    g->SetFont(hintFont);
    // The panel's place is in layout units but the text's is in pixels, so the measured width is
    // divided by the scale only for the panel. At scale 2 a text 200 pixels wide puts the first
    // tip's panel at 930 - 100 = 830 and its text at 1872 - 200 = 1672 pixels, 836 in the layout,
    // just inside the panel's left edge.
    const auto tip = [&](int textId, float alpha, int panelExtra, float panelX, float panelY, float textX, float textY,
                         bool textFromWidth) {
        const std::u16string& text = app->GetGameText(textId);
        const int w = hintFont->MeasureString(text);
        g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(alpha)));
        DrawTipBox(g, pieces, w + panelExtra, textFromWidth ? panelX - static_cast<float>(w) / s : panelX, panelY);
        g->SetTintImages(false);
        g->SetColor(Color(0, 0, 0, static_cast<int>(alpha)));
        g->DrawText(
            text, static_cast<int>(textFromWidth ? textX - static_cast<float>(w) : textX), static_cast<int>(textY));
    };
    if (skipTipAlpha > 0)
        tip(1172, skipTipAlpha, 12, 930, 20, 936 * s, 35 * s, true);
    if (menuTipAlpha > 0)
        tip(1170, menuTipAlpha, 10, 210, 50, 219 * s, 65 * s, false);
    if (slideOffset == 1024 && !pictureChangeRunning) {
        const std::u16string& text = app->GetGameText(1171);
        const int w = hintFont->MeasureString(text);
        // Clamped because the level may lie outside the range that a colour's alpha can hold.
        const float alpha = std::clamp(blinkLevel, 0.0f, 255.0f);
        const float c = static_cast<float>(width / 2 - w / 2);
        g->SetTintImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(alpha)));
        // c is in pixels, so it is divided by the scale to place the panel in layout units.
        if (s != 1)
            DrawTipBox(g, pieces, w + 24, c / s, 740);
        else
            DrawTipBox(g, pieces, w + 14, c, 740);
        g->SetTintImages(false);
        g->SetColor(Color(0, 0, 0, static_cast<int>(alpha)));
        g->DrawText(text, static_cast<int>(10 * s + c), static_cast<int>(755 * s));
    }
    g->SetColor(saved);
}

void CBaseBoard::SetBounds(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    Widget::SetBounds(newX, newY, newWidth, newHeight);
    CFadeOverlay::Instance()->Restart();
}

// Sends a point off the screen by one side. gx is the distance from the left edge in the left half
// and a negative distance from the right edge in the right half; gy does the same for top and
// bottom. With offset d, (100, 300) goes left, (400, 100) up and (400, 700) down. (900, 20) goes
// right although the top is nearer, because a negative gx is tested before gy.
std::pair<float, float> CBaseBoard::GetSlideOffset(float pointX, float pointY) const
{
    const float d = slideOffset;
    const float w = 1024;
    const float h = 768;
    const int gx = static_cast<int>(pointX <= w / 2 ? pointX : pointX - w);
    const int gy = static_cast<int>(pointY <= h / 2 ? pointY : pointY - h);
    if (std::abs(gy) > std::abs(gx))
        return gx > 0 ? std::pair { -d, 0.0f } : std::pair { d, 0.0f };
    if (gx < 0)
        return { d, 0.0f };
    return gy <= 0 ? std::pair { 0.0f, d } : std::pair { 0.0f, -d };
}

void CBaseBoard::PlayOverButtonSound(int)
{
    app->PlaySound("SOUND_OVER_BUTTON", 0);
}

bool CBaseBoard::KillCell(CCell*, bool)
{
    return false;
}

void CBaseBoard::Restart()
{
    // Also resets the cells' idle time, through SetPaused.
    SetPaused(false);
    slideDirection = -1;
    oxygen = static_cast<float>(oxygenLimit);
    endTimer = 0;
    playerCharge = 0;
    slideOffset = 1024;
    slideSpeed = 0;
    // DrawLevelTimer skips a medal whose alpha is 0, so only the gold one shows at first.
    goldAlpha = 255;
    silverAlpha = 0;
    CFadeOverlay::Instance()->Restart();
}

void CBaseBoard::RemoveFromScreen()
{
    app->RemoveBoard(this);
}

void CBaseBoard::RefuseLevel(const std::string& text, bool told)
{
    if (refused)
        return;
    // Set before the calls below, so that a call coming back here does nothing and Tick keeps the
    // board still.
    refused = true;
    platform::DebugOutput(text + "\r\n");
    if (!told)
        platform::TellRefusedForReason(levelPath, text);
    app->ShowError(text);
    // Off the screen first: the level selection takes the application's board
    // away, after which the board could no longer leave.
    RemoveFromScreen();
    app->GoToSelectLevel();
}

// A run longer than 3 adds one charge whatever its length: 4 and 6 count the same, and 3 adds
// nothing. The sum is then cut to the limit.
void CBaseBoard::AddPlayerShotCharge(int runLength)
{
    if (runLength > 3)
        playerCharge += 1;
    playerCharge = std::min(playerCharge, playerChargeLimit);
}

void CBaseBoard::AddAiShotCharge(int runLength)
{
    if (runLength > 3)
        opponentCharge += 1;
    opponentCharge = std::min(opponentCharge, opponentChargeLimit);
}

// Tested from the largest share down, so the first match is the strongest shot the charge reaches.
// With a full charge of 8, a charge of 8 gives the bomb, 6 the line, 4 the big shot, 2 the simple
// one, and less gives none.
int CBaseBoard::GetAiShotKind() const
{
    const float f = static_cast<float>(opponentFullCharge);
    const float c = opponentCharge;
    if (f <= c)
        return SHOT_BOMB;
    if (c >= 3 * f * 0.25f)
        return SHOT_LINE;
    if (c >= 2 * f * 0.25f)
        return SHOT_BIG;
    if (c >= f * 0.25f)
        return SHOT_SIMPLE;
    return SHOT_NONE;
}

void CBaseBoard::SetCarriedResult(float time, float carriedScoreValue, const std::u16string& text)
{
    carriedTime = time;
    carriedScore = carriedScoreValue;
    carriedText = text;
}

Widget* CBaseBoard::ShowStatsDialog()
{
    return app->ShowStatsDialog(this);
}

void CBaseBoard::DrawLevelTimer(Graphics* g, bool medals)
{
    if (!hudFont)
        return;
    const float s = gScreenScale;
    const auto clock = LevelClockText;
    const Color saved = g->GetColor();
    g->SetFont(hudFont);
    const std::u16string time = clock(levelTime);
    const int halfWidth = hudFont->MeasureString(time) / 2;
    // The half width is already in pixels, so it is taken off after scaling; this centres the time
    // on x 115, which moves left with the slide.
    g->DrawText(time, static_cast<int>((115 - slideOffset) * s) - halfWidth, static_cast<int>(266 * s));
    if (medals) {
        g->SetTintImages(true);
        const auto medal = [&](const char* imageId, float alpha, float seconds) {
            if (alpha <= 0)
                return;
            // Only the picture depends on this test; the medal's time is drawn even when the
            // picture is missing.
            if (Image* image = app->GetResourceImage(imageId)) {
                g->SetColor(Color(255, 255, 255, static_cast<int>(alpha)));
                g->DrawImageScaled(image, static_cast<int>((135 - slideOffset) * s), static_cast<int>(160 * s),
                    static_cast<int>(static_cast<float>(image->GetWidth()) * s),
                    static_cast<int>(static_cast<float>(image->GetHeight()) * s));
            }
            g->SetColor(Color(234, 226, 15, static_cast<int>(alpha)));
            g->DrawText(clock(seconds), static_cast<int>((143 - slideOffset) * s), static_cast<int>(162 * s));
        };
        medal("IMAGE_GOLD_TIME", goldAlpha, goldTime);
        // Both medals share one place and are told apart by their alpha; while both are visible,
        // silver lies over gold.
        medal("IMAGE_SILVER_TIME", silverAlpha, silverTime);
        g->SetTintImages(false);
    }
    g->SetColor(saved);
}

std::u16string LevelClockText(float seconds)
{
    const int minutes = static_cast<int>(seconds / 60);
    // Fractions are cut, not rounded, and seconds are padded to two digits: 125.7 gives 2 minutes
    // and 5.7 seconds, shown as "2:05".
    return NarrowToWide(FormatText("%d:%.2d", minutes, static_cast<int>(seconds - 60.0f * minutes)));
}

void CBaseBoard::SetPaused(bool pause)
{
    paused = pause;
    // The idle time is reset on pausing and on resuming alike; a board without a cell manager only
    // keeps the flag.
    if (CCellManager* cells = GetCellManager())
        cells->ResetIdleTime(false);
}
