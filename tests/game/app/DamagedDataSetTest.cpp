// The program started on damaged copies of the built data set, from another
// working folder, headless: every start that fails shows its error and ends with
// a failure status.
#include "support/TempFolder.h"
#include "tests/support/CannotRunHere.h"
#include "tools/pakwriter/PakWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Entries = std::vector<PakWriterEntry>;

// The name must match exactly; one that matches no entry changes nothing, and the case using it
// would then start on an undamaged archive.
void Remove(Entries& entries, const std::string& name)
{
    std::erase_if(entries, [&](const PakWriterEntry& entry) { return entry.name == name; });
}

// Keeps the first half of the file, rounded down. The archive is packed afterwards from the
// shortened data, so the damage lies in this file and not in the archive around it.
void Cut(Entries& entries, const std::string& name)
{
    for (PakWriterEntry& entry : entries)
        if (entry.name == name)
            entry.data.resize(entry.data.size() / 2);
}

// A file that cannot be opened gives an empty result. The stream buffer iterators copy every byte,
// white space included.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so that bytes shorter than the old file leave no tail of it behind.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each case builds its own game folder, packs the staged files into main.pak with the first kind
// of damage, applies the second to the folder, runs the program through the shell and judges its
// exit status and output.
TEST(DamagedDataSet, EveryFailedStartShowsItsErrorAndEndsWithAFailureStatus)
{
    if (!fs::exists(fs::path(REEFCAST_GAME_FOLDER) / "main.pak"))
        REEFCAST_CANNOT_RUN_HERE("no game data built in " << REEFCAST_GAME_FOLDER);
    Entries staged;
    std::string error;
    ASSERT_TRUE(CollectPakFolder(REEFCAST_GAMEDATA_FOLDER, staged, error)) << error;

    // The damage to the archive's entries is called without a check and must be set; the damage to
    // the folder and the expected text may be null.
    struct Case {
        const char* name;
        std::function<void(Entries&)> damageArchive; // then packed into main.pak
        std::function<void(const fs::path&)> damageFolder; // after that, on the game's folder
        const char* said = nullptr; // what the error names, when it is the archive's fault
    };
    // Stands in where the entries stay whole, as calling an empty std::function would throw.
    const auto nothing = [](Entries&) {};
    size_t stagedBytes = 0; // the files' bytes, which end the archive
    for (const PakWriterEntry& entry : staged)
        stagedBytes += entry.data.size();
    // Turns a change of the archive's bytes into damage to the folder: read, change, write back.
    // The change is captured by value because the returned function outlives this call.
    const auto archiveBytes = [](const std::function<void(std::vector<uint8_t>&)>& change) {
        return [change](const fs::path& folder) {
            std::vector<uint8_t> bytes = ReadBytes(folder / "main.pak");
            change(bytes);
            WriteBytes(folder / "main.pak", bytes);
        };
    };
    const Case cases[] = {
        { "no link file", [](Entries& e) { Remove(e, "play.url"); },
            [](const fs::path& folder) { fs::remove(folder / "play.url"); } },
        // The game's folder holds the fonts too: the font goes from both.
        { "a font missing", [](Entries& e) { Remove(e, "fonts/main_menu.txt"); },
            [](const fs::path& folder) { fs::remove(folder / "fonts/main_menu.txt"); } },
        { "a font cut", [](Entries& e) { Cut(e, "fonts/main_menu.png"); }, nullptr },
        { "a picture missing", [](Entries& e) { Remove(e, "images/buttons/mainmenu_button.png"); }, nullptr },
        { "a picture cut", [](Entries& e) { Cut(e, "images/buttons/mainmenu_button.png"); }, nullptr },
        { "a sound missing", [](Entries& e) { Remove(e, "sounds/button_click.wav"); }, nullptr },
        { "a sound cut", [](Entries& e) { Cut(e, "sounds/button_click.wav"); }, nullptr },
        { "no archive", nothing, [](const fs::path& folder) { fs::remove(folder / "main.pak"); },
            "main.pak is missing." },
        { "an empty archive", nothing, archiveBytes([](std::vector<uint8_t>& bytes) { bytes.clear(); }),
            "main.pak is empty." },
        { "a cut archive", nothing, archiveBytes([](std::vector<uint8_t>& bytes) { bytes.resize(bytes.size() / 2); }),
            "main.pak is cut short" },
        { "random bytes for an archive", nothing, archiveBytes([](std::vector<uint8_t>& bytes) {
             // A fixed seed gives the same bytes on every run, so a failure can be repeated. The
             // length stays that of the real archive.
             std::mt19937 random(44);
             for (uint8_t& byte : bytes)
                 byte = static_cast<uint8_t>(random());
         }),
            "main.pak is not the game's data archive" },
        { "a folder for an archive", nothing,
            [](const fs::path& folder) {
                // The file has to go first, since no folder can be created under a name a file
                // holds.
                fs::remove(folder / "main.pak");
                fs::create_directories(folder / "main.pak/inside");
            },
            "main.pak is a folder" },
        // The directory whole, every file's bytes flipped: whichever file the
        // start reads first is damaged, however the data set is laid out.
        { "every file flipped", nothing, archiveBytes([stagedBytes](std::vector<uint8_t>& bytes) {
             // With an archive of 1000 bytes and 900 bytes of files, bytes 100 to 999 are flipped
             // and the directory before them stays whole. The min keeps the unsigned subtraction
             // from wrapping around.
             for (size_t i = bytes.size() - std::min(stagedBytes, bytes.size()); i < bytes.size(); ++i)
                 bytes[i] = static_cast<uint8_t>(~bytes[i]);
         }) },
    };
    // Shared by all cases, together with the config and data folders the program may leave in it;
    // only the game's folder is new each time.
    TempFolder elsewhere; // the working folder the program is started from
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder game;
        const fs::path folder = game.Path();
        // Copies just the parts that exist in the built game. The archive is not among them,
        // because each case packs its own.
        for (const char* part : { "play.url", "vhwb.dat", "data", "fonts", "particles", "music" })
            if (fs::exists(fs::path(REEFCAST_GAME_FOLDER) / part))
                fs::copy(fs::path(REEFCAST_GAME_FOLDER) / part, folder / part, fs::copy_options::recursive);
        // A copy for each case, so that the damage of one does not carry over to the next.
        Entries entries = staged;
        c.damageArchive(entries);
        std::vector<uint8_t> archive;
        ASSERT_TRUE(BuildPakArchive(entries, archive, error)) << error;
        WriteBytes(folder / "main.pak", archive);
        if (c.damageFolder)
            c.damageFolder(folder);

        // The redirection empties the log at each start, so the output read back belongs to this
        // case alone.
        const std::string log = elsewhere / "log.txt";
        // A start that does not fail would run on: it is ended after minutes
        // (status 124), and fails the case.
        const std::string command = "cd '" + elsewhere.Path() + "' && REEFCAST_PLATFORM=headless XDG_CONFIG_HOME='"
            + elsewhere.Path() + "/config' XDG_DATA_HOME='" + elsewhere.Path()
            + "/data' timeout -k 10 600 '" REEFCAST_PROGRAM "' '-changedir=" + folder.string() + "' >'" + log
            + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        const std::string output((std::istreambuf_iterator<char>(in)), {});
        // The exit code can be read only if the shell ended normally, hence an assertion that
        // stops the test.
        ASSERT_TRUE(WIFEXITED(status)) << output;
        // Checked separately because the time limit's 124 is not zero either and would pass as a
        // failed start in the next line.
        EXPECT_NE(WEXITSTATUS(status), 124) << "the program started and did not end: " << output;
        EXPECT_NE(WEXITSTATUS(status), 0) << output;
        // A failure status alone could also come from a crash; the text shows that the program
        // reported the error itself.
        EXPECT_NE(output.find("FATAL ERROR"), std::string::npos) << output;
        if (c.said) {
            EXPECT_NE(output.find(c.said), std::string::npos) << output;
        }
    }
}

} // namespace
