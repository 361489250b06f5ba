// The menus' files, read on the loading thread.
#include "game/screens/ScreenMenuFiles.h"

#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "game/app/GameApp.h"
#include "game/app/LoadTotals.h"
#include "game/app/XmlTreeRefusal.h"

#include <string>

namespace {

// Reads the menu layout, the level list and the credits in that order, and names the pictures the
// menus need. Read fills the object's public members. KeptPictureNames works from the layout Read
// left behind, so the layout's own pictures are in its answer only after Read has run. Screens get
// at the result through ScreenMenuFilesOf.
const char* const kCreditsFile = "data/credits.txt";

// The pictures of the menus that are no part of the layout.
const char* const kMenuPictures[] = { "images/menu/podloshka", "images/menu/profiles_button",
    "images/menu/profiles_button_over", "images/menu/profiles_button_clicked", "images/menu/star",
    "images/menu/next_level/next_level_button_under", "images/help/Help_big" };
const char* const kLogos[] = { "images/logos/logo1", "images/logos/logo2" };

} // namespace

void ScreenMenuFiles::Read(const std::function<bool()>& stop, LoadTotals& totals)
{
    // An empty stop function counts as "go on". The check comes before each file, so a stop after
    // the layout leaves the level list and the credits unread.
    auto stopped = [&] { return stop && stop(); };
    if (stopped())
        return;
    XmlTreeReading reading;
    layout.reset(LoadXmlTreeWithin(totals, kLayoutPath, reading, "the menus show no decoration"));
    if (!layout)
        TellXmlTreeRefused(kLayoutPath, reading, "the menu layout", "the menus show no decoration");
    if (stopped())
        return;
    levels = ReadLevelList(kLevelListPath);
    MarkCompetitionLevels(levels, stop);
    if (stopped())
        return;
    creditsRead = platform::ReadFileWithin(platform::files::kCredits, kCreditsFile, credits);
}

std::vector<std::string> ScreenMenuFiles::KeptPictureNames() const
{
    std::vector<std::string> names;
    if (CXmlTreeNode* list = layout ? layout->FindChild("BackgroundObjects") : nullptr) {
        size_t named = 0;
        for (unsigned i = 0; i < list->GetChildCount(); ++i) {
            CXmlTreeAttribute* name = list->GetChild(static_cast<int>(i))->FindAttribute("name");
            if (!name)
                continue;
            // Only entries with a name count towards the bound. With 70 named entries the first 64
            // are kept, the 65th is reported, and the loop ends there, so the message comes once.
            if (++named > kMostMenuLayoutPictures) {
                platform::TellRefused(kLayoutPath,
                    "the menu layout names more than " + std::to_string(kMostMenuLayoutPictures)
                        + " pictures; those past them are not read, and the menus leave them out");
                break;
            }
            names.push_back(name->value);
        }
    }
    // The fixed pictures are added even when there is no layout or its list was cut short.
    names.insert(names.end(), std::begin(kMenuPictures), std::end(kMenuPictures));
    return names;
}

std::vector<std::string> ScreenMenuFiles::OncePictureNames() const
{
    return { std::begin(kLogos), std::end(kLogos) };
}

const ScreenMenuFiles* ScreenMenuFilesOf(GameApp* app)
{
    return app ? dynamic_cast<const ScreenMenuFiles*>(app->GetMenuFiles()) : nullptr;
}
