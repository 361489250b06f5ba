// The comics player: reading the comics element of a level file, stepping the
// phrases and their pictures, and drawing the typed text.
#include "game/screens/ComicsPlayer.h"
#include "game/app/ImageCache.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/AffineTransform.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/TextWrap.h"
#include "framework/platform/Termination.h"
#include "framework/widgets/WidgetManager.h"
#include "game/app/GameApp.h"
#include "game/app/GameMath.h"
#include "game/app/ParticleDefinition.h"
#include "game/app/ParticleManager.h"
#include "game/app/ScreenScale.h"
#include "game/app/SoundPlayer.h"
#include "game/app/TextLayout.h"
#include "game/board/BaseBoard.h"
#include "game/screens/HelpDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Plays a scripted sequence of phrases: Load turns the XML into phrases with their own objects,
// plus objects that belong to the whole comics, and Update advances all of it by one fixed step
// per call. phraseIndex, phraseTimer and typed form the shared state: Update changes them,
// HurryPhrase pushes the timer, and Draw reads them to decide how much text and which pictures to
// show. Positions stay in design units until they are drawn, while text pens are kept in scaled
// pixels. The widget at the end drives the player from its ticks and hides itself once Update
// returns true.
const std::u16string* Find(const XMLNode& node, const char16_t* name)
{
    auto it = node.attributes.find(name);
    return it == node.attributes.end() ? nullptr : &it->second;
}

// Numbers are read from the start of the text; text that is no number gives 0.
int ToInt(const std::u16string& text)
{
    return static_cast<int>(std::strtol(WideToNarrow(text).c_str(), nullptr, 10));
}

float ToFloat(const std::u16string& text)
{
    return static_cast<float>(std::strtod(WideToNarrow(text).c_str(), nullptr));
}

// A value of exactly two words; anything else leaves the pair as it was.
bool ReadPair(const XMLNode& node, const char16_t* name, float& a, float& b)
{
    const std::u16string* value = Find(node, name);
    if (!value)
        return false;
    std::vector<std::u16string> words;
    SplitWords(*value, words, 3); // a third tells the value is no pair
    if (words.size() != 2)
        return false;
    // The outputs are written only after both words are known to be there, so a value of the wrong
    // length cannot change half of the pair.
    a = ToFloat(words[0]);
    b = ToFloat(words[1]);
    return true;
}

// Serves both the comics' own objects and those of a phrase; comicsLevel decides whether
// change_after_phrase is read. A missing attribute leaves the object's default.
void ReadObject(HeldImages& pictures, const XMLNode& node, ComicsObject& object, bool comicsLevel)
{
    if (const std::u16string* name = Find(node, u"name"))
        object.image = pictures.Hold(WideToNarrow(*name));
    if (const std::u16string* gift = Find(node, u"gift"))
        object.gift = ToInt(*gift) != 0;
    if (const std::u16string* change = Find(node, u"name_change"))
        object.changeImage = pictures.Hold(WideToNarrow(*change));
    if (ReadPair(node, u"pos", object.x, object.y)) {
        // The start is kept apart from the moving position, because the flight's progress and a
        // gift's size are measured from it.
        object.startX = object.x;
        object.startY = object.y;
    }
    ReadPair(node, u"posToMove", object.targetX, object.targetY);
    if (comicsLevel)
        if (const std::u16string* after = Find(node, u"change_after_phrase"))
            object.changeAfterPhrase = ToInt(*after);
    if (const std::u16string* speed = Find(node, u"moveSpeed"))
        object.moveSpeed = ToFloat(*speed);
}

float Length(float dx, float dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

int MeasureOne(Font* font, char16_t ch)
{
    return font->MeasureString(std::u16string(1, ch));
}

// The width of the blank at index and the word after it, each unit a pixel at
// least; no more than `most` units are looked at, past which the width is at
// least their count.
int NextWordWidth(Font* font, std::u16string_view text, size_t index, size_t most)
{
    // The answer is 0 unless the index is on a blank with more text after it, so callers can add
    // it to a line's width without a test.
    if (!font || index + 1 >= text.size() || text[index] != u' ')
        return 0;
    std::u16string word(1, u' ');
    for (size_t end = index + 1; end < text.size() && text[end] != u' ' && text[end] != u'\n' && word.size() < most;
         ++end)
        word += text[end];
    // The word includes its leading blank: for "a bc" at index 1 it is three units, and the result
    // is at least 3 even if the font measures less.
    return std::max(font->MeasureString(word), static_cast<int>(word.size()));
}

} // namespace

CComicsPlayer::CComicsPlayer(GameApp* app, const std::string& levelPath, const std::u16string& comicsName)
    : app(app)
    , pictures(std::make_unique<HeldImages>(app->Images()))
    , levelPath(levelPath)
    , comicsName(comicsName)
{
    font = app->GetResourceFont("FONT_TEXT_COMICS");
    if (auto* imageFont = dynamic_cast<ImageFont*>(font))
        imageFont->SetScale(gScreenScale);
    // Load holds pictures through the pictures member, which therefore has to exist by now.
    Load();
}

// Defined here, where HeldImages is a complete type, as unique_ptr needs for deleting it.
CComicsPlayer::~CComicsPlayer() = default;

void CComicsPlayer::Load()
{
    XMLParser parser;
    // A file that does not open leaves no phrases; Update then reports the end at once and Draw
    // paints nothing.
    if (!parser.OpenDocument(levelPath))
        return;
    // An element is recognised by the path of its parents. For a comics named Intro, particles are
    // looked for under Root_Element/Intro/Phrase/BackgroundObject.
    const std::u16string comicsPath = u"Root_Element/" + comicsName;
    const std::u16string phrasePath = comicsPath + u"/Phrase";
    const std::u16string objectPath = phrasePath + u"/BackgroundObject";
    XMLNode node;
    while (parser.ReadNextItem(node)) {
        if (node.kind != XMLNodeKind::StartTag)
            continue;
        const std::u16string& section = node.section;
        const std::u16string& element = node.value;
        if (section == u"Root_Element" && element == comicsName) {
            if (const std::u16string* help = Find(node, u"help_text"))
                helpText = app->GetGameText(ToInt(*help));
            // The presence of the attribute is enough; its value is not read.
            if (Find(node, u"help_text_win_competition"))
                winCompetitionHelp = true;
            if (const std::u16string* top = Find(node, u"help_text_pos"))
                helpTop = ToInt(*top);
        } else if (section == comicsPath && element == u"Phrase") {
            ComicsPhrase phrase;
            if (const std::u16string* text = Find(node, u"text")) {
                int number = ToInt(*text);
                static const std::u16string kBlank = u" ";
                // The number -1 stands for a phrase without words. It becomes one blank, so the
                // phrase still goes through typing and waiting and can show its objects.
                phrase.text = number == -1 ? kBlank : app->GetGameText(number);
            }
            if (const std::u16string* pos = Find(node, u"draw_pos")) {
                std::vector<std::u16string> words;
                // Up to four words are split off so that a value with too many is noticed; the
                // position is taken only from exactly three.
                SplitWords(*pos, words, 4);
                if (words.size() == 3) {
                    phrase.x = ToInt(words[0]);
                    phrase.y = ToInt(words[1]);
                    phrase.wrapWidth = ToInt(words[2]);
                }
            }
            if (const std::u16string* after = Find(node, u"afterPhraseWait"))
                phrase.afterPhraseWait = ToFloat(*after);
            // The phrase is stored at its start tag, so that the objects nested in it, which come
            // later in the file, find it as the last one.
            phrases.push_back(std::move(phrase));
        } else if (section == comicsPath && element == u"BackgroundObject") {
            ComicsObject object;
            ReadObject(*pictures, node, object, true);
            objects.push_back(std::move(object));
        } else if (section == phrasePath && element == u"BackgroundObject") {
            // An object before any phrase has no phrase to belong to.
            if (phrases.empty())
                continue;
            ComicsObject object;
            ReadObject(*pictures, node, object, false);
            phrases.back().objects.push_back(std::move(object));
        } else if (section == objectPath && element == u"Particles") {
            // Particles belong to the last object of the last phrase, and without one there is
            // nothing to attach them to.
            if (phrases.empty() || phrases.back().objects.empty())
                continue;
            ComicsParticles particles;
            if (const std::u16string* name = Find(node, u"name"))
                particles.name = WideToNarrow(*name);
            if (const std::u16string* sound = Find(node, u"sound"))
                particles.sound = WideToNarrow(*sound);
            ReadPair(node, u"pos", particles.x, particles.y);
            phrases.back().objects.back().particles.push_back(std::move(particles));
        }
    }
}

void CComicsPlayer::HurryPhrase()
{
    // The large value ends whichever stage is running at the next Update. During typing it
    // completes the text and the timer restarts, so the wait still follows; during the wait it
    // goes on to the next phrase. It also exceeds the 2.0 limit in StepComicsObjects, so a picture
    // due to change in this phrase starts its fade.
    phraseTimer = 1000000.0f;
}

bool CComicsPlayer::Update()
{
    // This test must come before the steps below, which index phrases by phraseIndex.
    if (phraseIndex >= phrases.size() || skipped)
        return true;
    StepPhraseObjects();
    StepComicsObjects();

    ComicsPhrase& phrase = phrases[phraseIndex];
    if (typed == 0) {
        // A negative wait in the phrase keeps the one used before it.
        if (phrase.afterPhraseWait >= 0)
            wait = phrase.afterPhraseWait;
        phraseTimer += 0.01f;
        // Fifteen characters appear per 1.0 of the timer, which is 100 calls: a phrase of 30
        // characters needs the timer to pass 2.0. An empty phrase is complete at the first call.
        if (phraseTimer * 15 > static_cast<float>(phrase.text.size())) {
            typed = 1;
            phraseTimer = 0;
        }
    }
    // Not an else: the call that completes the typing also makes the first step of the wait.
    if (typed == 1) {
        phraseTimer += 0.01f;
        if (phraseTimer > wait) {
            ++phraseIndex;
            phraseTimer = 0;
            typed = 0;
            // End may open a help and return false. The index is then already past the last
            // phrase, so the following Update reports the end.
            if (phraseIndex >= phrases.size())
                return End();
        }
    }
    return false;
}

void CComicsPlayer::StepPhraseObjects()
{
    auto& phraseObjects = phrases[phraseIndex].objects;
    for (size_t i = 0; i < phraseObjects.size(); ++i) {
        ComicsObject& object = phraseObjects[i];
        if (!object.HasTarget())
            continue;
        if (object.gift) {
            // A gift joins the comics' own objects to make its flight there.
            objects.push_back(object);
            // The object was copied into the comics' list first, since erasing ends the reference
            // to it. The erase also shifts the later objects, so the loop stops here and they move
            // on at the next call.
            phraseObjects.erase(phraseObjects.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        float dx = object.targetX - object.x;
        float dy = object.targetY - object.y;
        float distance = Length(dx, dy);
        auto direction = NormalizeVector({ dx, dy });
        // A moveSpeed of 200 moves the object 2 design units per call.
        float step = object.moveSpeed / 100.0f;
        // A step longer than the remaining way lands exactly on the target instead of passing it.
        // The target is then cleared, so the arrival and its particles happen once.
        if (step > distance) {
            object.x = object.targetX;
            object.y = object.targetY;
            object.targetX = object.targetY = -1.0f;
            StartParticles(object);
        } else {
            object.x += direction[0] * step;
            object.y += direction[1] * step;
        }
    }
}

void CComicsPlayer::StartParticles(ComicsObject& object)
{
    CBaseBoard* board = app->GetCurrentBoard();
    for (const ComicsParticles& particles : object.particles) {
        const CachedParticleDefinition& entry = app->GetParticleDefinition(particles.name);
        // The effect needs a board with a particle manager, but the sound below plays without one.
        if (board && board->GetParticleManager()) {
            CParticleManager* manager = board->GetParticleManager();
            ParticleEffectHandle handle = manager->SpawnEffect(
                entry.definition, app->GetCachedImage("images/particles/win_competition"), particles.x, particles.y);
            if (!handle.IsNull())
                manager->SetBlend(handle, entry.blend);
        }
        if (!particles.sound.empty())
            CSoundPlayer::Instance()->Play(particles.sound, 0);
    }
    // Emptying the list makes the particles and sounds a single event for this object.
    object.particles.clear();
}

void CComicsPlayer::StepComicsObjects()
{
    const int index = static_cast<int>(phraseIndex);
    for (ComicsObject& object : objects) {
        // An object starts to fade once its phrase is past, or during that phrase when the timer
        // exceeds 2.0. The alpha test keeps a started fade going when the timer restarts at the
        // change from typing to waiting.
        bool fading = object.changeAfterPhrase < index
            || (object.changeAfterPhrase == index && (phraseTimer > 2.0f || object.alpha != 255.0f));
        bool movingGift = object.gift && object.HasTarget();
        // A full fade takes about 100 calls, as 100 times 2.55 is 255. A gift waits until it has
        // landed, and an object with no second picture keeps its alpha.
        if (fading && !movingGift && object.changeImage)
            object.alpha = Clamp(object.alpha - 2.55f, 0, 255);
        if (!object.HasTarget())
            continue;
        float dx = object.targetX - object.x;
        float dy = object.targetY - object.y;
        float distance = Length(dx, dy);
        float total = Length(object.startX - object.targetX, object.startY - object.targetY);
        // Progress is the share of the way already covered: on a flight of 100 units with 25 left
        // it is 0.75. It selects the speed: toward 1.0 in the first part, down toward 0.1 around
        // the middle, and up toward 2.0 from 0.6 on.
        float progress = 1.0f - distance / total;
        if (progress < 0.4f)
            object.speedFactor = Approach(object.speedFactor, 1.0f, 0.003f);
        else if (progress > 0.4f && progress < 0.6f)
            object.speedFactor = Approach(object.speedFactor, 0.1f, 0.008f);
        else if (progress >= 0.6f)
            object.speedFactor = Approach(object.speedFactor, 2.0f, 0.008f);
        // The factor scales the plain step: moveSpeed 200 with a factor of 0.5 gives 1 unit per
        // call.
        float step = object.speedFactor * object.moveSpeed / 100.0f;
        if (step > distance) {
            object.x = object.targetX;
            object.y = object.targetY;
            object.targetX = object.targetY = -1.0f;
        } else {
            auto direction = NormalizeVector({ dx, dy });
            object.x += direction[0] * step;
            object.y += direction[1] * step;
        }
    }
}

bool CComicsPlayer::End()
{
    CUserProfileManager* profiles = app->GetUserProfiles();
    // With tips turned off the help text is dropped, and the comics ends as if it had none.
    if (profiles && profiles->GetFlag("disable_tips") == 1)
        helpText = TextRef();
    if (helpText.empty())
        return true;
    // The board opens it as it opens its own helps (paused, pointer cursor,
    // centred); without a board there is no one to resume, and no help.
    CBaseBoard* board = app->GetCurrentBoard();
    HelpDialogView* view
        = board ? board->ShowHelpDialog(app->GetCachedImage("images/help/Help_big"), helpText, {}) : nullptr;
    if (auto* dialog = view ? dynamic_cast<CHelpDialog*>(view->AsDialog()) : nullptr) {
        // A top of -1 leaves the dialog where the board placed it.
        if (helpTop != -1)
            dialog->SetTop(helpTop);
        if (winCompetitionHelp)
            dialog->SetTextFont(app->GetResourceFont("FONT_TEXT_MAIN_MENU"));
    }
    // Clearing the text keeps a second call from opening the help again; it would return true
    // instead.
    helpText = TextRef();
    return false;
}

int CComicsPlayer::MeasureNextWord(const std::u16string& text, size_t index) const
{
    return NextWordWidth(font, text, index, textwrap::LineCharacterBound(textwrap::kWidestScreen));
}

// Returns one pen position per character, in pixels relative to the phrase's corner. The whole
// phrase is laid out at once, so words do not jump to another line while the text is being typed.
// The result may be shorter than the text, and users have to check its size.
std::vector<CComicsPlayer::Pen> CComicsPlayer::LayOutPhrase(const ComicsPhrase& phrase) const
{
    std::vector<Pen> placed;
    if (!font)
        return placed;
    const std::u16string_view text = phrase.text.Get();
    const float wrap = static_cast<float>(phrase.wrapWidth) * gScreenScale;
    // A line holds no more characters than a screen's width shows, and the
    // phrase no more lines than a screen's height.
    const int shownWidth = static_cast<int>(std::clamp(wrap, 0.0f, static_cast<float>(textwrap::kWidestScreen)));
    const size_t lineMost = textwrap::LineCharacterBound(shownWidth);
    const int spacing = font->GetLineSpacing();
    const int linesShown = textwrap::LinesShown(textwrap::kTallestScreen, spacing);
    int ox = 0, oy = 0, lines = 1;
    int64_t counted = 0; // the line's width, each character a pixel at least
    size_t onLine = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        // A long text looks for a termination request every 4096 characters, and what has been
        // placed up to then is returned.
        if (k % 4096 == 0 && platform::TerminationRequested())
            break;
        placed.push_back({ ox, oy });
        const char16_t ch = text[k];
        const int w = MeasureOne(font, ch);
        ox += w;
        counted += std::max(w, 1);
        ++onLine;
        // The next word is measured only as far as the rest of the line reaches.
        const size_t wordMost = static_cast<size_t>(std::clamp<int64_t>(shownWidth - counted, 0, shownWidth)) + 2;
        const int next = ch == u' ' ? NextWordWidth(font, text, k, wordMost) : 0;
        // The line ends after the current character: at a newline, at a blank whose next word does
        // not fit, or inside a word that fills the line by itself. With a wrap of 200, a line at
        // 150 and a next word of 55, 205 is past the limit and the line breaks.
        if (ch == u'\n' || wrap <= static_cast<float>(counted + next) || onLine >= lineMost) {
            if (++lines > linesShown)
                break;
            oy += spacing;
            ox = 0;
            counted = 0;
            onLine = 0;
        }
    }
    return placed;
}

const std::vector<CComicsPlayer::Pen>& CComicsPlayer::CurrentPens()
{
    // After the last phrase phraseIndex equals the count, so it is held at the last entry. There
    // must be at least one phrase, which Draw checks before calling.
    const size_t index = std::min<size_t>(phraseIndex, phrases.size() - 1);
    // The pens depend on phrase, font and scale, and a change in any of them lays the text out
    // again. The returned reference shows the new content after such a change.
    if (pensPhrase != index || pensFont != font || pensScale != gScreenScale) {
        pens = LayOutPhrase(phrases[index]);
        pensPhrase = index;
        pensFont = font;
        pensScale = gScreenScale;
    }
    return pens;
}

void CComicsPlayer::DrawCharacter(Graphics* g, const ComicsPhrase& phrase, size_t index, const Pen& pen, int alpha)
{
    const std::u16string one(1, phrase.text[index]);
    g->SetColor(Color(0, 0, 0, alpha));
    // The phrase's corner is scaled here, but the pen is already in pixels and must not be scaled
    // again.
    g->DrawText(one, static_cast<int>(static_cast<float>(phrase.x) * gScreenScale) + pen.x,
        static_cast<int>(static_cast<float>(phrase.y) * gScreenScale) + pen.y);
}

void CComicsPlayer::Draw(Graphics* g)
{
    if (phrases.empty())
        return;
    const float s = gScreenScale;
    auto scaled = [s](float v) { return static_cast<int>(v * s); };
    for (const ComicsObject& object : objects) {
        // Alpha is the opacity of the first picture, and the second gets the rest: at 204 the
        // second is drawn with 51, and at 0 it stands alone.
        if (object.alpha != 255.0f && object.changeImage) {
            Image* change = object.changeImage;
            int cw = change->GetWidth(), ch = change->GetHeight();
            g->SetTintImages(true);
            // A gift's position is its centre, so half the picture is taken off; other objects are
            // placed by their top left corner.
            if (object.gift) {
                g->SetColor(Color(255, 255, 255, static_cast<int>(255 - object.alpha)));
                g->DrawImageScaled(change, scaled(object.x - static_cast<float>(cw / 2)),
                    scaled(object.y - static_cast<float>(ch / 2)), scaled(static_cast<float>(cw)),
                    scaled(static_cast<float>(ch)));
            } else {
                if (object.alpha > 0 && object.image) {
                    g->SetColor(Color(255, 255, 255, static_cast<int>(object.alpha)));
                    g->DrawImageScaled(object.image, scaled(object.x), scaled(object.y),
                        scaled(static_cast<float>(object.image->GetWidth())),
                        scaled(static_cast<float>(object.image->GetHeight())));
                }
                g->SetColor(Color(255, 255, 255, static_cast<int>(255 - object.alpha)));
                g->DrawImageScaled(change, scaled(object.x), scaled(object.y), scaled(static_cast<float>(cw)),
                    scaled(static_cast<float>(ch)));
            }
            g->SetTintImages(false);
        } else if (object.alpha == 255.0f && object.image) {
            if (object.gift) {
                // A landed gift is not drawn until its second picture starts to fade in.
                if (!object.HasTarget())
                    continue;
                float factor = 1.0f;
                float toTarget = Length(object.targetX - object.x, object.targetY - object.y);
                // The gift grows over the first 100 units of its flight and shrinks over the last
                // 100. At 30 units from the start the factor is 0.3; where both ranges overlap,
                // the distance from the start decides.
                if (toTarget < 100)
                    factor = toTarget / 100;
                float fromStart = Length(object.x - object.startX, object.y - object.startY);
                if (fromStart < 100)
                    factor = fromStart / 100;
                // At the very start the factor is 0 and there is nothing to draw.
                if (factor != 0) {
                    AffineTransform transform;
                    transform.Scale(s * factor, s * factor);
                    g->DrawImageTransformed(object.image, transform, object.x * s, object.y * s);
                }
            } else {
                g->DrawImageScaled(object.image, scaled(object.x), scaled(object.y),
                    scaled(static_cast<float>(object.image->GetWidth())),
                    scaled(static_cast<float>(object.image->GetHeight())));
            }
        }
    }

    const ComicsPhrase& phrase = phrases[std::min<size_t>(phraseIndex, phrases.size() - 1)];
    const float length = static_cast<float>(phrase.text.size());
    // The fraction is kept for the fading edge, while n counts the characters drawn in full.
    const float visible = typed == 1 ? length : std::min(phraseTimer * 15, length);
    const size_t n = static_cast<size_t>(visible);
    for (const ComicsObject& object : phrase.objects)
        if (!object.gift && object.image)
            g->DrawImageScaled(object.image, scaled(object.x), scaled(object.y),
                scaled(static_cast<float>(object.image->GetWidth())),
                scaled(static_cast<float>(object.image->GetHeight())));

    if (!font)
        return;
    g->SetFont(font);
    const std::vector<Pen>& at = CurrentPens();
    for (size_t k = 0; k < n && k < at.size(); ++k)
        DrawCharacter(g, phrase, k, at[k], 255);
    // The characters after the typed ones fade out in a short soft edge.
    int count = visible >= 6 ? 6 : static_cast<int>(n);
    // Below six visible characters the edge is shorter and weaker: three give a count of 3 and a
    // first alpha of 127. From six on the alphas run 255, 213, 170, 128, 85 and 43. With none
    // visible the loop does not run, so count is not used as a divisor.
    int firstAlpha = visible >= 6 ? 255 : static_cast<int>(n) * 255 / 6;
    for (int k = 0; k < count; ++k) {
        size_t index = static_cast<size_t>(visible + static_cast<float>(k));
        if (index >= at.size())
            break;
        DrawCharacter(g, phrase, index, at[index], firstAlpha - (k * firstAlpha) / count);
    }
}

// Takes over the player, which must not be null, as the methods below use it without a test.
CComicsPlayerWidget::CComicsPlayerWidget(std::unique_ptr<CComicsPlayer> player)
    : player(std::move(player))
{
}

void CComicsPlayerWidget::Tick()
{
    Widget::Tick();
    // One tick is one step of the player, so the comics' pace follows the tick rate. Once finished
    // is set, Update is not called again.
    if (!finished && player->Update()) {
        finished = true;
        SetVisible(false);
    }
}

void CComicsPlayerWidget::Paint(Graphics* g)
{
    if (!finished)
        player->Draw(g);
}

void CComicsPlayerWidget::OnMouseDown(int32_t, int32_t, int)
{
    // A press anywhere on the widget, with any button, has the same effect.
    player->HurryPhrase();
}
