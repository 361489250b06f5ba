// What the menu screens read from the game's data files - the menu layout
// "data/mainMenu.xml", the level list "data/levels.xml" with each level's
// opponent look-up, the credits "data/credits.txt" - and the pictures they show,
// read on the loading thread with the menu group's load. The application keeps
// it for the run; the main menu, the level map, the competition screen and the
// credits take their data from it as they are made, and read no file then.
#pragma once

#include "game/app/GameScreenFactory.h"
#include "game/app/XmlTree.h"
#include "game/screens/LevelList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameApp;

// The most decoration pictures the menu layout names that are read. The game's
// layout names four; those past the bound are named once on standard error and
// not read, and the menus leave them out.
inline constexpr size_t kMostMenuLayoutPictures = 64;

class ScreenMenuFiles : public MenuFiles {
public:
    static constexpr const char* kLayoutPath = "data/mainMenu.xml";
    static constexpr const char* kLevelListPath = "data/levels.xml";

    void Read(const std::function<bool()>& stop, LoadTotals& totals) override;
    std::vector<std::string> KeptPictureNames() const override;
    std::vector<std::string> OncePictureNames() const override;

    // The layout's tree; null when the file could not be read (told once).
    std::unique_ptr<CXmlTreeNode> layout;
    // The level map's levels, their competition flags set.
    std::vector<LevelIconEntry> levels;
    // The credits file's bytes; false when it was refused or is missing.
    bool creditsRead = false;
    std::vector<uint8_t> credits;
};

// The menus' files the application holds; null before the menu group's load
// handed them over (and for a screen set that does not read them so), when a
// screen reads its files as it is made.
const ScreenMenuFiles* ScreenMenuFilesOf(GameApp* app);
