// A temporary folder for one test, removed with everything in it when the test
// ends. It can also point XDG_DATA_HOME and XDG_CONFIG_HOME into itself, so that
// nothing a test does reaches the user's own folders.
#pragma once

#include <string>

class TempFolder {
public:
    explicit TempFolder(bool redirectUserFolders = true);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    // Path of a name inside the folder.
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    // Writes a file (creating its folders); returns its path.
    std::string Write(const std::string& name, const std::string& contents) const;
    std::string Read(const std::string& name) const;

private:
    std::string path;
    std::string savedData, savedConfig;
    bool hadData = false, hadConfig = false, redirected = false;
};
