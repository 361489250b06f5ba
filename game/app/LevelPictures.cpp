// The candidate picture names of a level: a walk of the level file and of the
// data files it names with the streaming reader the boards read them with.
#include "game/app/LevelPictures.h"

#include "framework/core/Common.h"
#include "framework/core/PakInterface.h"
#include "framework/core/XMLParser.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Files.h"
#include "framework/platform/Refusals.h"
#include "game/app/KindFiles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <vector>

namespace {

// The longest value taken for a name: a path of the data set is far shorter.
constexpr size_t kLongestName = 260;

// The corners a help dialog's picture comes in ("images/help/help_LEFT_UP").
constexpr const char* kHelpCorners[] = { "_LEFT_UP", "_LEFT_DOWN", "_RIGHT_UP", "_RIGHT_DOWN" };

bool EndsWithNoCase(const std::string& text, const char* ending)
{
    const size_t length = std::char_traits<char>::length(ending);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != ending[i])
            return false;
    return true;
}

// A value that may name a file: not empty, not too long, and not a number or
// a pair of numbers (which most values of a level are).
bool MayNameFile(const std::string& value)
{
    if (value.empty() || value.size() > kLongestName)
        return false;
    return std::any_of(value.begin(), value.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// A background object's blur radius as the level reads it: the leading decimal
// number (0 without one, and for hexadecimal forms, "inf" and "nan"), clamped to
// 0..64 and cut to a whole number.
int BlurRadius(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text) {
        if (c == 0 || c > 0x7F)
            break;
        narrow.push_back(static_cast<char>(c));
    }
    size_t i = 0;
    while (i < narrow.size() && std::isspace(static_cast<unsigned char>(narrow[i])))
        ++i;
    size_t digits = i;
    if (digits < narrow.size() && (narrow[digits] == '+' || narrow[digits] == '-'))
        ++digits;
    if (digits >= narrow.size() || !(std::isdigit(static_cast<unsigned char>(narrow[digits])) || narrow[digits] == '.'))
        return 0;
    if (narrow.size() > digits + 1 && narrow[digits] == '0' && (narrow[digits + 1] == 'x' || narrow[digits + 1] == 'X'))
        return 0;
    const double value = std::strtod(narrow.c_str(), nullptr);
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(value, 0.0, 64.0));
}

constexpr const char* kPictureExtensions[] = { ".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2" };

// The file's length when it opens (at least 1), else 0.
uint64_t FileOpens(const std::string& name)
{
    PakFileHandle* file = PakFileOpen(name, "rb", platform::files::kPicture);
    if (!file)
        return 0;
    PakFileSeek(file, 0, SEEK_END);
    const long end = PakFileTell(file);
    PakFileClose(file);
    return end > 1 ? uint64_t(end) : 1;
}

// The readers' own choice: a name whose file part has an extension is read
// only by that extension's reader; one without is tried with each. The bytes
// of the files found (0: none).
uint64_t ReadableFileThere(const std::string& name)
{
    const size_t slash = name.find_last_of("\\/");
    const size_t filePart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= filePart) {
        for (const char* extension : kPictureExtensions)
            if (EndsWithNoCase(name, extension))
                return FileOpens(name.substr(0, dot) + extension);
        return 0;
    }
    uint64_t bytes = 0;
    for (const char* extension : kPictureExtensions)
        bytes += FileOpens(name + extension);
    return bytes;
}

class NameList {
public:
    // False once the names past the bound are full too: the walk ends.
    bool Add(const std::string& name)
    {
        if (!seen.insert(name).second)
            return true;
        if (listed < kMostLevelPictureNames) {
            list.names.push_back(name);
            ++listed;
            return true;
        }
        if (list.pastBound.size() < kMostPastLevelPictureNames) {
            list.pastBound.push_back(name);
            return true;
        }
        return false;
    }
    // Beyond the bound.
    void AddFixed(const std::string& name)
    {
        if (seen.insert(name).second)
            list.names.push_back(name);
    }
    LevelPictureNames list;

private:
    std::set<std::string> seen;
    size_t listed = 0; // of the names the files give
};

// The picture's full path: relative paths joined to the working folder, "\\"
// taken as "/", empty and "." components dropped and ".." resolved.
std::string NormalisePicturePath(const std::string& path)
{
    std::string joined = path;
    for (char& c : joined)
        if (c == '\\')
            c = '/';
    if (joined.empty() || joined[0] != '/')
        joined = platform::CurrentFolder() + "/" + joined;
    return platform::LexicalPath(joined);
}

} // namespace

std::string BlurCachePath(const std::string& picturePath, int radius)
{
    // One file name from the whole path, so that two pictures never share a copy.
    return AddTrailingSlash(GetAppDataFolder()) + "cached/" + FileNameFromData(NormalisePicturePath(picturePath))
        + FormatText("_r%d", radius) + "blured.png";
}

uint64_t PictureFileBytes(const std::string& name)
{
    const size_t slash = name.find_last_of("\\/");
    const size_t filePart = slash == std::string::npos ? 0 : slash + 1;
    return ReadableFileThere(name) + ReadableFileThere(name.substr(0, filePart) + "_" + name.substr(filePart))
        + ReadableFileThere(name + "_");
}

bool PictureFileThere(const std::string& name)
{
    if (ReadableFileThere(name))
        return true;
    const size_t slash = name.find_last_of("\\/");
    const size_t filePart = slash == std::string::npos ? 0 : slash + 1;
    return ReadableFileThere(name.substr(0, filePart) + "_" + name.substr(filePart)) || ReadableFileThere(name + "_");
}

const std::vector<std::string>& BoardPictureNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list = {
            "images/cursors/ai_turn.png",
            // The thinking cursor's first frame, asked for before it is cut
            // from the sheet above (none ships: found absent here, not looked
            // for again on the main thread).
            "image_ai_cursor_0",
            "images/cursors/simple_shoot",
            "images/cursors/big_shoot",
            "images/cursors/line_shoot",
            "images/cursors/bomb_shoot",
            "images/menu/blink",
            "images/help/help_big",
            "images/help/Help_big",
            "images/cells/help_marker",
            "images/particles/scat",
            "images/particles/pair_collect",
            "images/particles/win_competition",
            "images/predmet/sunduk_01",
            "images/predmet/sunduk_02",
            "images/predmet/sunduk_03",
        };
        // The boards' own helps (the first moves) show these in their corners.
        for (const char* help : { "images/help/help", "images/help/help_no_button" }) {
            list.push_back(help);
            for (const char* corner : kHelpCorners)
                list.push_back(std::string(help) + corner);
        }
        return list;
    }();
    return names;
}

namespace {

// As deep as a level file may be nested.
constexpr size_t kMostLevelDepth = 64;
// The items of a file read between two questions whether the walk goes on.
constexpr size_t kItemsBetweenStops = 256;

// The names the level's files give, until the list is full.
void WalkLevelFiles(NameList& list, const std::string& levelPath, const std::function<bool()>& stop)
{
    // The helps every level shows first, then the level's own files.
    std::deque<std::string> files { kLevelHelpsFile, levelPath };
    std::set<std::string> walked;
    while (!files.empty() && walked.size() < kMostLevelPictureFiles) {
        if (stop && stop())
            break;
        const std::string file = files.front();
        files.pop_front();
        if (!walked.insert(file).second)
            continue;
        XMLParser parser;
        if (!parser.OpenDocument(file))
            continue;
        XMLNode node;
        // Whether each open element, or one around it, names a help: kept as the
        // elements open and close, so no item walks its whole section. A file
        // nested deeper than a level may be is read no further (the board
        // refuses it).
        std::vector<bool> inHelps;
        size_t items = 0;
        while (parser.ReadNextItem(node)) {
            if (++items % kItemsBetweenStops == 0 && stop && stop())
                return;
            if (node.kind == XMLNodeKind::EndTag && !inHelps.empty())
                inHelps.pop_back();
            if (node.kind != XMLNodeKind::StartTag)
                continue;
            if (inHelps.size() >= kMostLevelDepth)
                break;
            inHelps.push_back((!inHelps.empty() && inHelps.back()) || node.value.find(u"Help") != std::u16string::npos);
            const auto blur = node.attributes.find(u"blur");
            const bool helps = inHelps.back();
            // The kind files a level lists name no picture (their cells show
            // the resource pictures of their names); they are read with the
            // level's kinds (KindFiles.h).
            const char16_t* kindAttribute = KindPathAttribute(node);
            for (const auto& [attribute, text] : node.attributes) {
                if (kindAttribute && attribute == kindAttribute)
                    continue;
                // The boards narrow a value in one of two ways (by the streaming
                // reader or the tree); outside plain ASCII the two differ.
                std::set<std::string> forms;
                for (std::string form : { WideToNarrow(text), ToNarrowText(text) })
                    if (MayNameFile(form))
                        forms.insert(std::move(form));
                for (const std::string& value : forms) {
                    if (EndsWithNoCase(value, ".xml")) {
                        files.push_back(value);
                        continue;
                    }
                    if (!list.Add(value))
                        return;
                    if (blur != node.attributes.end()) {
                        // The data set's copy beside the picture, else the
                        // game's own from an earlier run.
                        const int radius = BlurRadius(blur->second);
                        if (!list.Add(value + FormatText("_blur%d", radius)) || !list.Add(BlurCachePath(value, radius)))
                            return;
                    }
                    if (helps)
                        for (const char* corner : kHelpCorners)
                            if (!list.Add(value + corner))
                                return;
                }
            }
        }
    }
}

} // namespace

LevelPictureNames ListLevelPictureNames(const std::string& levelPath, const std::function<bool()>& stop)
{
    NameList list;
    // What the game shows with every level first: the boards' cursors, sparks
    // and helps, then the helps' pictures, then the level's own, so that a
    // picture the level names never spends the load's total before them.
    for (const std::string& name : BoardPictureNames())
        list.AddFixed(name);
    WalkLevelFiles(list, levelPath, stop);
    return std::move(list.list);
}
