// The process's command line, kept as its arguments and given out as one text.
#include "framework/platform/CommandLine.h"

#include <mutex>

namespace platform {

namespace {

// Held for every read and write of storedArguments, so a text is built from one whole set.
std::mutex argumentsMutex;
std::vector<std::string> storedArguments;

std::string Quoted(const std::string& argument)
{
    std::string out = "\"";
    for (char c : argument)
        if (c != '"')
            out += c;
    return out + "\"";
}

} // namespace

void SetCommandLineArguments(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    // A null entry becomes an empty string, since constructing std::string from null is undefined.
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    // The mutex is not held here, because the overload locks it and std::mutex is not recursive.
    SetCommandLineArguments(arguments);
}

void SetCommandLineArguments(const std::vector<std::string>& arguments)
{
    std::lock_guard<std::mutex> lock(argumentsMutex);
    storedArguments = arguments;
}

std::string GetCommandLineText()
{
    std::lock_guard<std::mutex> lock(argumentsMutex);
    // With nothing stored, this quoted fallback name is the whole text.
    std::string text = Quoted(storedArguments.empty() ? std::string("reefcast") : storedArguments[0]);
    for (size_t i = 1; i < storedArguments.size(); ++i) {
        const std::string& argument = storedArguments[i];
        // Arguments game, -x and a b give "game" -x "a b".
        bool needsQuotes = argument.find_first_of(" \"") != std::string::npos;
        text += ' ';
        text += needsQuotes ? Quoted(argument) : argument;
    }
    return text;
}

} // namespace platform
