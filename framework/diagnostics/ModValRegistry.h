// The live-constant registry: finds the markers that live-constant calls leave in
// the program's loaded image, binds each to a value record, and on request
// re-reads the marked source files, parses the current argument of every call and
// stores it in the call's record. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ModValRecord {
    bool reparsed = false;
    int intValue = 0;
    double floatValue = 0;
    std::string textValue;
};

class ModValRegistry {
public:
    // Re-reads every bound source file. True when a file changed since the last
    // reparse (values updated); false after a warning or error message box.
    static bool ReparseSourceFiles();
    // Registers the markers of the program's own image.
    static void ScanImage();
    // Registers the markers in a memory range; true when at least one was.
    static bool ScanRange(const unsigned char* start, size_t length);
    // The next "DEROREZIZA" in [start, end), or null.
    static const unsigned char* FindMarker(const unsigned char* start, const unsigned char* end);
    // "file,ordinal,line" split; false when the text has no such ending.
    static bool SplitMarkerText(const char* text, std::string& file, int& ordinal, int& line);
    // Marks the marker's file bound and gives the marker its record.
    static ModValRecord* BindMarker(const unsigned char* marker);
    // The record of a bound marker; null while unbound.
    static ModValRecord* RecordOf(const unsigned char* marker);
    static bool ParseStringValue(const char* text, std::string& value);
    static bool ParseIntValue(const char* text, int& value);
    static bool ParseDoubleValue(const char* text, double& value);
    // The named constants the integer parser knows (empty in the product).
    static void SetNamedConstant(const std::string& name, int value);
    // Forgets every file, marker and time (tests); records stay allocated.
    static void Clear();
};

// The readers behind the live-constant calls: the argument as written until a
// reparse stored a value for the call.
int ModValRead(const char* marker, int value);
double ModValRead(const char* marker, double value);
float ModValRead(const char* marker, float value);
const char* ModValRead(const char* marker, const char* value);
