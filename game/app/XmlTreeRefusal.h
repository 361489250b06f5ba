// The data files that the game XML tree refuses for its bounds, named on standard
// error (platform::TellRefused) with the bound each passed: the menu layout, the
// cells' help file, the win pictures' list and the picture comics' pages.
#pragma once

#include "game/app/XmlTree.h"

#include <string>

// The bound a reading passed, as the refusals say it: "is larger than 1 MB", "has
// more than 2000 elements", "has an element of more than 64 attributes"; empty
// when it passed none.
std::string XmlTreeBoundPassed(const XmlTreeReading& reading);

// When the reading was refused for a bound, names the file once a run:
// "reefcast: PATH: WHAT <the bound passed> and is not read; WITHOUT", where WHAT
// says what the file is ("the menu layout") and WITHOUT what the game does
// without it ("the menus show no decoration"). True when it was refused for a bound.
bool TellXmlTreeRefused(
    const std::string& path, const XmlTreeReading& reading, const std::string& what, const std::string& without);
