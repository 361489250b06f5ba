// The naming of data files past the game XML tree's bounds.
#include "game/app/XmlTreeRefusal.h"

#include "framework/platform/Refusals.h"

// Turns a refused reading into words: the phrase takes its element and attribute limits from the
// tree's own constants, and a caller's description is joined to it for platform::TellRefused.
std::string XmlTreeBoundPassed(const XmlTreeReading& reading)
{
    switch (reading.refusal) {
    case XmlTreeRefusal::TooLarge:
        return "is larger than 1 MB";
    case XmlTreeRefusal::TooManyElements:
        return "has more than " + std::to_string(kMaxXmlTreeElements) + " elements";
    case XmlTreeRefusal::TooManyAttributes:
        return "has an element of more than " + std::to_string(kMaxXmlTreeAttributes) + " attributes";
    default:
        return {};
    }
}

bool TellXmlTreeRefused(
    const std::string& path, const XmlTreeReading& reading, const std::string& what, const std::string& without)
{
    // Missing and malformed files also end here, so false doesn't mean the file was read.
    if (!reading.PastBound())
        return false;
    platform::TellRefused(path, what + " " + XmlTreeBoundPassed(reading) + " and is not read; " + without);
    return true;
}
