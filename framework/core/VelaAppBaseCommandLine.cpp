// The command line: the text after the program name, split into options
// (blank-separated, double quotes group, "=" separates a value), each handled in
// order.
#include "framework/core/VelaAppBase.h"

#include "framework/platform/CommandLine.h"
#include "framework/platform/FaultHandler.h"

void VelaAppBase::ReadCommandLine()
{
    std::string commandLine = platform::GetCommandLineText();
    size_t start = 0;
    bool parse = true;
    if (!commandLine.empty() && commandLine[0] == '"') {
        size_t closing = commandLine.find('"', 1);
        if (closing == std::string::npos)
            parse = false;
        else
            start = closing;
    }
    if (parse) {
        size_t blank = commandLine.find(' ', start);
        if (blank != std::string::npos)
            ParseCommandLine(commandLine.substr(blank + 1));
    }
    skipCommandLine = true;
}

void VelaAppBase::ParseCommandLine(const std::string& text)
{
    bool inQuotes = false;
    bool afterEquals = false;
    std::string name, value;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ended = false;
        if (c == '"') {
            ended = inQuotes; // a closing quote ends the option
            inQuotes = !inQuotes;
        } else if (c == ' ' && !inQuotes) {
            ended = true;
        } else if (c == '=') {
            afterEquals = true;
        } else if (afterEquals) {
            value += c;
        } else {
            name += c;
        }
        // With an empty name nothing is handled, and value and after-equals carry over.
        if ((ended || i + 1 == text.size()) && !name.empty()) {
            HandleCommandOption(name, value);
            name.clear();
            value.clear();
            afterEquals = false;
        }
    }
}

std::string VelaAppBase::MakeDemoPathAbsolute(const std::string& name) const
{
    return IsAbsoluteDemoPath(name) ? name : GetAppDataFolder() + name;
}

void VelaAppBase::HandleCommandOption(const std::string& name, const std::string& value)
{
    if (name == "-play") {
        playing = true;
        recording = false;
    } else if (name == "-recnum") {
        int32_t keep = 0;
        if (!ParseInt(value, &keep) || keep <= 0)
            keep = 5;
        int highest = ListNumberedDemos(demoBaseName, keep, true);
        demoFileName = MakeDemoPathAbsolute(demoBaseName + FormatText("%d.dmo", highest + 1));
        recording = true;
        playing = false;
    } else if (name == "-playnum") {
        int32_t nth = 0;
        if (!ParseInt(value, &nth) || nth < 1)
            nth = 1;
        int back = nth - 1;
        int highest = ListNumberedDemos(demoBaseName, back, false);
        // Played from the folder the recordings were counted in and written to.
        demoFileName = MakeDemoPathAbsolute(demoBaseName + FormatText("%d.dmo", highest - back));
        playing = true;
        recording = false;
    } else if (name == "-record") {
        recording = true;
        playing = false;
    } else if (name == "-demofile") {
        demoFileName = MakeDemoPathAbsolute(value);
    } else if (name == "-crash") {
        // Raised once the program runs in its own folder, where the report is
        // written, whichever folder it was started from. "-crash=loading" makes
        // the loading thread exhaust its stack as it starts instead: its fault is
        // reported like the main thread's.
        if (value == "loading")
            crashOnLoadingThread = true;
        else
            crashOnStart = true;
    } else if (name == "-screensaver") {
        screenSaverMode = true;
    } else if (name == "-changedir") {
        programFolder = value;
    } else {
        ShowErrorWide(GetString("INVALID_COMMANDLINE_PARAM", u"Invalid command line parameter: ") + NarrowToWide(name));
        ExitNow(1);
    }
}
