// The temporary test folder.
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Keeps an unset variable apart from one set to nothing: both save an empty text, but only the
// second sets `had`, so Restore unsets the first.
void Remember(const char* name, std::string& saved, bool& had)
{
    const char* value = std::getenv(name);
    had = value != nullptr;
    saved = value ? value : "";
}

void Restore(const char* name, const std::string& saved, bool had)
{
    if (had)
        setenv(name, saved.c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

TempFolder::TempFolder(bool redirectUserFolders)
{
    // mkdtemp replaces the six X's in this string itself, so afterwards it holds the name of the
    // folder made.
    std::string pattern = (std::filesystem::temp_directory_path() / "reefcast-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
    if (redirectUserFolders) {
        redirected = true;
        // Both old values are copied before setenv replaces them; the destructor puts them back.
        Remember("XDG_DATA_HOME", savedData, hadData);
        Remember("XDG_CONFIG_HOME", savedConfig, hadConfig);
        setenv("XDG_DATA_HOME", (path + "/data-home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/config-home").c_str(), 1);
    }
}

TempFolder::~TempFolder()
{
    if (redirected) {
        Restore("XDG_DATA_HOME", savedData, hadData);
        Restore("XDG_CONFIG_HOME", savedConfig, hadConfig);
    }
    // With an error code, remove_all reports a failed removal there and does not throw out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& contents) const
{
    std::filesystem::path file = std::filesystem::path(path) / name;
    // The name may hold folders: for "a/b.txt", "a" is made first.
    std::filesystem::create_directories(file.parent_path());
    // The unnamed stream is closed as this statement ends, so the contents are written out before
    // the path is returned.
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
}

std::string TempFolder::Read(const std::string& name) const
{
    // A file that cannot be opened reads as an empty text, the same as an empty file.
    std::ifstream in(std::filesystem::path(path) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
