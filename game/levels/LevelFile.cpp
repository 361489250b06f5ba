// The level-file sections that the three level kinds share, and the blurred
// copies of background pictures kept in the application-data folder.
#include "game/levels/LevelFile.h"

#include "framework/core/Common.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "game/app/BoardAppServices.h"
#include "game/app/GameApp.h"
#include "game/app/ImagePixels.h"
#include "game/app/UserProfileManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the start tags of a level file into records for the board. The attribute readers look a
// name up in a tag, narrow its text and parse it. TakeItem tells by section path what a tag is and
// appends it to one of three lists; a picture nested in a dialog goes to the last dialog taken, so
// tags must arrive in file order. Background pictures may also get a blurred copy, which
// GetBlurredPicture looks for in several places before it computes and saves one. MakeBoardObjects
// finally converts the background records to the board's form.
const std::u16string* FindAttribute(const XMLNode& node, const char* name)
{
    const auto found = node.attributes.find(NarrowToWide(name));
    return found == node.attributes.end() ? nullptr : &found->second;
}

// The text as plain ASCII for the C number readers; any other character ends
// the number there.
std::string NumberText(const std::u16string& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        // A zero would end the C string anyway. Stopping, rather than skipping the character,
        // keeps digits on both sides of it from running together into one number.
        if (c == 0 || c > 0x7F)
            break;
        narrow.push_back(static_cast<char>(c));
    }
    return narrow;
}

// The same blanks that strtod skips in the C locale, so the check in ParseLevelFloat looks at the
// character where strtod will start.
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// The picture file a path without extension loads from, tried in the picture
// reader's order; empty when none is on disk (a picture of the pak archive).
std::string FindPictureFile(const std::string& path)
{
    // The path is tried as it stands first, so one that already has its extension is found too.
    if (IsFileOnDisk(path))
        return path;
    for (const char* extension : { ".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2" })
        if (IsFileOnDisk(path + extension))
            return path + extension;
    return std::string();
}

} // namespace

int ParseLevelInt(const std::u16string& text)
{
    const std::string narrow = NumberText(text);
    errno = 0;
    const long value = std::strtol(narrow.c_str(), nullptr, 10);
    // strtol stops at the limits of long, so 99999999999 ends as INT_MAX whether long has 32 or 64
    // bits.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float ParseLevelFloat(const std::u16string& text)
{
    // Decimal numbers only: words such as "nan" or "inf" and hexadecimal forms
    // read as 0 like any other text that is not a number.
    const std::string narrow = NumberText(text);
    // This scan only decides whether strtod may run; strtod then reads the whole text again from
    // its start. " -.5" passes, while "-inf" and "0x10" return 0.
    size_t i = 0;
    while (i < narrow.size() && IsBlank(static_cast<char16_t>(narrow[i])))
        ++i;
    if (i < narrow.size() && (narrow[i] == '+' || narrow[i] == '-'))
        ++i;
    if (i >= narrow.size() || !(std::isdigit(static_cast<unsigned char>(narrow[i])) || narrow[i] == '.'))
        return 0;
    if (narrow.size() > i + 1 && narrow[i] == '0' && (narrow[i + 1] == 'x' || narrow[i + 1] == 'X'))
        return 0;
    const double value = std::strtod(narrow.c_str(), nullptr);
    // An exponent too large for a double, as in 1e999, comes back infinite and reads as 0.
    if (!std::isfinite(value))
        return 0;
    // A double such as 1e39 is finite but does not fit a float, so it is held at 3.0e38, a little
    // under the float limit.
    if (value > 3.0e38)
        return 3.0e38f;
    if (value < -3.0e38)
        return -3.0e38f;
    return static_cast<float>(value);
}

bool ReadLevelInt(const XMLNode& node, const char* name, int& value)
{
    const std::u16string* text = FindAttribute(node, name);
    // An attribute that is present but holds no number still overwrites the value, with 0, and
    // counts as present.
    if (text)
        value = ParseLevelInt(*text);
    return text != nullptr;
}

bool ReadLevelFloat(const XMLNode& node, const char* name, float& value)
{
    const std::u16string* text = FindAttribute(node, name);
    if (text)
        value = ParseLevelFloat(*text);
    return text != nullptr;
}

bool ReadLevelIntAsFloat(const XMLNode& node, const char* name, float& value)
{
    const std::u16string* text = FindAttribute(node, name);
    if (text)
        value = static_cast<float>(ParseLevelInt(*text));
    return text != nullptr;
}

bool ReadLevelFlag(const XMLNode& node, const char* name, bool& value)
{
    const std::u16string* text = FindAttribute(node, name);
    // The word "true" has no digits, so it reads as 0 and gives false.
    if (text)
        value = ParseLevelInt(*text) != 0;
    return text != nullptr;
}

bool ReadLevelText(const XMLNode& node, const char* name, std::string& value)
{
    const std::u16string* text = FindAttribute(node, name);
    if (text)
        value = WideToNarrow(*text);
    return text != nullptr;
}

std::vector<std::u16string> SplitLevelWords(const std::u16string& text)
{
    std::vector<std::u16string> words;
    size_t i = 0;
    // " 1 2" gives an empty word, "1" and "2": three words, which ReadLevelPair turns down. A text
    // of blanks alone gives one empty word.
    if (!text.empty() && text[0] == u' ') {
        words.emplace_back();
        while (i < text.size() && text[i] == u' ')
            ++i;
    }
    // Only the space separates; a tab stays inside its word. Blanks after the last word are
    // skipped without adding another, so "10 20 " still gives two.
    while (i < text.size()) {
        const size_t end = text.find(u' ', i);
        words.push_back(text.substr(i, end == std::u16string::npos ? std::u16string::npos : end - i));
        if (end == std::u16string::npos)
            break;
        i = end;
        while (i < text.size() && text[i] == u' ')
            ++i;
    }
    return words;
}

bool ReadLevelPair(const XMLNode& node, const char* name, float& x, float& y, bool integers)
{
    const std::u16string* text = FindAttribute(node, name);
    if (!text)
        return false;
    const std::vector<std::u16string> words = SplitLevelWords(*text);
    // False here means a malformed pair as well as an absent one; the caller cannot tell them
    // apart.
    if (words.size() != 2)
        return false;
    if (integers) {
        x = static_cast<float>(ParseLevelInt(words[0]));
        y = static_cast<float>(ParseLevelInt(words[1]));
    } else {
        x = ParseLevelFloat(words[0]);
        y = ParseLevelFloat(words[1]);
    }
    return true;
}

std::string ShippedBlurPath(const std::string& picturePath, int radius)
{
    return picturePath + FormatText("_blur%d", radius);
}

Image* GetBlurredPicture(GameApp& app, Image* picture, const std::string& picturePath, int radius, HeldImages* held)
{
    if (!picture)
        return nullptr;
    // Copies that are found ready are taken through this helper, so they are kept the way the
    // caller asked: by its holder, or by the cache.
    auto take = [&](const std::string& path) { return held ? held->Hold(path) : app.GetCachedImage(path); };
    // The data set's backdrops come with their copies: a level opens without
    // blurring a whole screen of pixels.
    const std::string shipped = ShippedBlurPath(picturePath, radius);
    if (app.LoadImageIntoCache(shipped))
        return take(shipped);
    // One copy a run for each picture and radius, however many objects ask.
    const std::string cachePath = BlurCachePath(picturePath, radius);
    // Asked before the disk, so a copy made earlier in the run is found even when writing its file
    // failed.
    if (app.Images().Holds(cachePath))
        return take(cachePath);
    const std::string source = FindPictureFile(picturePath);
    // Equal times count as fresh. A picture without a file of its own has no time to compare, so
    // its cached copy is used whenever it is there.
    const bool stale
        = !source.empty() && IsFileOnDisk(cachePath) && GetFileTimeSeconds(source) > GetFileTimeSeconds(cachePath);
    // A cached file that is there but does not load falls through, and the copy is made again and
    // written over it.
    if (!stale && IsFileOnDisk(cachePath) && app.LoadImageIntoCache(cachePath))
        return take(cachePath);

    // The board is built on the main thread: a termination request waits for
    // this to return, so the blur gives up as soon as one comes.
    const auto keepGoing = [&app] { return !app.LongWorkShouldStop(); };
    auto* source32 = dynamic_cast<MemoryImage*>(picture);
    // The blur works on pixels in memory, so another sort of image gets no copy. The stop test
    // comes before the duplicate, which spares a large allocation when the run is ending.
    if (!source32 || !keepGoing())
        return nullptr;
    // The width is widened before multiplying, so large sizes do not overflow an int. Exactly 2048
    // x 2048 = 4194304 pixels still passes; 3000 x 2000 = 6000000 does not.
    if (int64_t { picture->GetWidth() } * picture->GetHeight() > kMostBlurredPixels) {
        // Named once a run, whatever radius and however many objects ask.
        platform::TellRefusedForReason(picturePath,
            "no blurred copy is made of its " + std::to_string(picture->GetWidth()) + " x "
                + std::to_string(picture->GetHeight()) + " pixels, more than the " + std::to_string(kMostBlurredPixels)
                + " a blurred copy may hold; the objects that ask for one show the picture unblurred");
        return nullptr;
    }
    // The unique_ptr owns the copy through every early return below, until a cache or holder has
    // accepted it.
    std::unique_ptr<Image> copy(app.DuplicateImage(picture));
    auto* blurred = dynamic_cast<MemoryImage*>(copy.get());
    if (!blurred) {
        // Refused for the picture budget: the object shows without its copy.
        const std::string refusal = app.PictureRefusal(VelaAppBase::CopyName(picture));
        if (!refusal.empty())
            platform::DebugOutput("No blurred copy of " + picturePath + ": " + refusal + "\r\n");
        return nullptr;
    }
    // Leaving here, before the write and the caching, keeps an unfinished blur from being found as
    // a good copy later.
    if (!BlurImage(blurred, source32, radius, keepGoing))
        return nullptr;
    // A write that fails costs only the time of blurring again on the next run. The
    // file is packed for speed rather than size: a screen-sized copy is written in
    // some 15 ms.
    if (uint32_t* pixels = blurred->GetPixels()) {
        ImageLib::Image file;
        file.width = blurred->GetWidth();
        file.height = blurred->GetHeight();
        file.bits = pixels; // lent: cleared again before the picture goes
        ImageLib::WritePNGImage(cachePath, file, ImageLib::PNGPacking::Fastest);
        file.bits = nullptr;
    }
    Image* kept = copy.get();
    // When the copy is not accepted it is still owned here and destroyed on return, and whatever
    // the path gives is used instead.
    if (held ? !held->Put(copy.get(), cachePath) : !app.PutImageInCache(copy.get(), cachePath))
        return take(cachePath);
    // The cache or holder owns the picture now; without the release it would be deleted a second
    // time at the end of the function.
    copy.release();
    return kept;
}

LevelFileSections::LevelFileSections(GameApp& app)
    : app(app)
{
}

LevelFileSections::LevelFileSections(GameApp& app, std::unique_ptr<HeldImages>& backdrops)
    : app(app)
{
    // An existing holder is reused, so pictures it already holds stay. The holder belongs to the
    // caller's unique_ptr and only a plain pointer is kept here, so it must outlive the reading.
    if (!backdrops)
        backdrops = std::make_unique<HeldImages>(app.Images());
    this->backdrops = backdrops.get();
}

Image* LevelFileSections::TakePicture(const std::string& path)
{
    return backdrops ? backdrops->Hold(path) : app.GetCachedImage(path);
}

BackgroundObjectRecord LevelFileSections::ReadBackgroundObject(const XMLNode& node)
{
    BackgroundObjectRecord record;
    std::string name;
    if (ReadLevelText(node, "name", name))
        record.picture = TakePicture(name);
    ReadLevelPair(node, "pos", record.x, record.y, false);
    bool afterFish = false;
    ReadLevelFlag(node, "afterFish", afterFish);
    record.afterFish = afterFish ? 1 : 0;
    float blur = 0;
    if (ReadLevelFloat(node, "blur", blur)) {
        // The record keeps the blur as read, while the copy is made for a whole radius between 0
        // and 64: 6.8 gives 6 and 100 gives 64. Clamping comes before the cast because a float
        // near 3.0e38 does not fit an int.
        record.blurRadius = blur;
        record.alpha = 255;
        // A picture that cannot be loaded has no blurred copy either.
        const int radius = static_cast<int>(std::clamp(blur, 0.0f, 64.0f));
        record.blurredPicture = GetBlurredPicture(app, record.picture, name, radius, backdrops);
    }
    return record;
}

// Resource images are asked from the application directly, so a backdrop holder plays no part in
// them.
BackgroundObjectRecord LevelFileSections::ReadDialogPicture(const XMLNode& node)
{
    BackgroundObjectRecord record;
    std::string name;
    if (ReadLevelText(node, "name", name))
        record.picture = app.GetResourceImage(name);
    ReadLevelPair(node, "pos", record.x, record.y, false);
    return record;
}

// True means the tag is used up, even when its entry was dropped, so the caller must not read it
// again.
bool LevelFileSections::TakeItem(const XMLNode& node)
{
    if (node.kind != XMLNodeKind::StartTag)
        return false;
    const std::u16string& section = node.section;
    const std::u16string& name = node.value;
    if (section == u"Root_Element/HelpDialogs" && name == u"Dialog") {
        HelpDialogEntry help;
        int text = 0;
        if (ReadLevelInt(node, "text", text))
            help.text = app.GetGameText(text);
        ReadLevelText(node, "image", help.imagePath);
        // Read as whole numbers, unlike "pos": "12.7 30.2" links to 12 and 30.
        ReadLevelPair(node, "linkTo", help.x, help.y, true);
        ReadLevelFloat(node, "start_time", help.startTime);
        ReadLevelText(node, "special_marker", help.stepName);
        helps.push_back(std::move(help));
        return true;
    }
    if (section == u"Root_Element/HelpDialogs/Dialog" && name == u"BackgroundObject") {
        BackgroundObjectRecord picture = ReadDialogPicture(node);
        // In file order the last help is the dialog this picture sits in. With no dialog before
        // it, the picture is read and dropped.
        if (!helps.empty())
            helps.back().pictures.push_back(picture);
        return true;
    }
    if (section == u"Root_Element/BackgroundObjects" && name == u"BackgroundObject") {
        backgroundObjects.push_back(ReadBackgroundObject(node));
        return true;
    }
    if (section == u"Root_Element/DynamicHelpDialogs" && name == u"Dialog") {
        DynamicHelpEntry help;
        ReadLevelText(node, "cellName", help.cellName);
        // No kind has a longer name: the help could never show. It is dropped
        // with its pictures.
        cellHelpDropped = help.cellName.size() > kMaxCellKindNameLength;
        if (cellHelpDropped)
            return true;
        int text = 0;
        if (ReadLevelInt(node, "text", text))
            help.text = app.GetGameText(text);
        ReadLevelText(node, "image", help.imagePath);
        cellHelps.push_back(std::move(help));
        return true;
    }
    if (section == u"Root_Element/DynamicHelpDialogs/Dialog" && name == u"BackgroundObject") {
        // The flag still describes the last dialog tag. Without this test the pictures of a
        // dropped help would land on the help kept before it.
        if (cellHelpDropped)
            return true;
        BackgroundObjectRecord picture = ReadDialogPicture(node);
        if (!cellHelps.empty())
            cellHelps.back().pictures.push_back(picture);
        return true;
    }
    return false;
}

void ReadFindText(BoardAppServices& app, const XMLNode& node, std::u16string& text)
{
    int textId = 0;
    if (!ReadLevelInt(node, "find_image_text_id", textId))
        return;
    text = app.GetGameText(textId);
    // Without a profile manager the text stays; only a flag of exactly 1 empties it.
    CUserProfileManager* profiles = app.GetUserProfiles();
    if (profiles && profiles->GetFlag("disable_tips") == 1)
        text.clear();
}

// Pictures pass as plain pointers, so the board's objects are good only while the cache or holder
// keeps the images. Some fields change names on the way: the second picture becomes changeImage
// and fade becomes changeAlpha.
BackgroundObject MakeBoardObject(const BackgroundObjectRecord& record)
{
    BackgroundObject object;
    object.image = record.picture;
    object.blurredImage = record.blurredPicture;
    object.changeImage = record.secondPicture;
    object.changeAlpha = record.fade;
    object.blendAlpha = record.alpha;
    object.afterFish = record.afterFish;
    object.x = record.x;
    object.y = record.y;
    return object;
}

// Builds a new list on each call and leaves the records as they were, so tags taken later appear
// only in a later call's result.
std::vector<BackgroundObject> LevelFileSections::MakeBoardObjects() const
{
    std::vector<BackgroundObject> objects;
    objects.reserve(backgroundObjects.size());
    for (const BackgroundObjectRecord& record : backgroundObjects)
        objects.push_back(MakeBoardObject(record));
    return objects;
}
