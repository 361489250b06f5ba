// The process's command line as one text, the form the framework parses: the
// program name in double quotes, then each argument after a blank. An argument
// that holds a blank or a double quote is written in double quotes (its own
// double quotes dropped), so the parser's grouping gives it back whole.
#pragma once

#include <string>
#include <vector>

namespace platform {

void SetCommandLineArguments(int argc, const char* const* argv);
void SetCommandLineArguments(const std::vector<std::string>& arguments);
std::string GetCommandLineText();

} // namespace platform
