// Each reader opens its files with its own row of the opener's bounds
// (framework/platform/FileOpener.h): seen on what runs, through the opener's
// observer, at each reader's own entry point. A reader that opened with another
// row (a picture with the data archive's 2 GB, a sound with the music's) would
// read within that row's bound and name its refusals in that row's words.
#include "tests/game/app/UserProfileTestSupport.h"

#include "framework/audio/DSoundManager.h"
#include "framework/core/DemoFile.h"
#include "framework/core/PakInterface.h"
#include "framework/core/PreparedFiles.h"
#include "framework/core/XMLParser.h"
#include "framework/graphics/DescParserW.h"
#include "framework/graphics/ImageLib.h"
#include "framework/platform/Audio.h"
#include "framework/platform/AudioStream.h"
#include "framework/platform/FileOpener.h"
#include "framework/platform/Refusals.h"
#include "framework/platform/SettingsStore.h"
#include "game/app/KindFiles.h"
#include "game/app/LevelPictures.h"
#include "game/app/ParticleDefinitionCache.h"
#include "game/app/ParticleEffect.h"
#include "game/app/UserProfileManager.h"
#include "game/app/XmlTree.h"
#include "game/screens/LevelList.h"
#include "support/TempFolder.h"
#include "tests/support/OpenRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::FileRow;
namespace rows = platform::files;

// The descriptor reader as a font uses it, its commands taken and dropped.
class DescriptorReader : public DescParserW {
public:
    // Each element is dropped and answered with true, so a command in the descriptor has no effect
    // here; what counts is that the file gets opened.
    bool HandleCommand(ListDataElement&) override { return true; }
};

// Runs a table of readers against one temporary folder. Each case writes its own small file, calls
// the reader's public entry point, then compares the row noted for that file name with the row the
// case expects. What the reader makes of the contents is not checked, so a header or a few stray
// bytes are enough.
TEST(ReaderRows, EachReaderOpensItsFilesWithItsOwnRow)
{
    // Declared before the table because the cached-sound case captures it by reference, and it has
    // to live until the last case has run.
    gametest::ProfileFolder folder; // the profile file is read from the player's folder
    // Any refusal a reader names here (the files hold little) is not this test's.
    platform::RefusalCapture quiet([](std::string_view) {});
    const std::string xml = "<Root_Element name=\"n\"/>";
    // The array takes its size from its initialisers, so a new reader needs only a new entry, with
    // its values in the order of the members below.
    const struct {
        const char* reader;
        // Kept different in every case: all the files share one folder, and the opens are looked
        // up by this name.
        std::string file; // written in the folder, and looked for in the paths opened
        std::string bytes;
        // A reference to the row itself, not a copy; the check at the end compares only its file
        // text.
        const FileRow& row;
        // Returns nothing, so a reader's result or failure is dropped and only its opens are
        // judged.
        std::function<void(const std::string& path)> read;
    } cases[] = {
        { "a picture", "picture.png", "not a picture", rows::kPicture,
            [](const std::string& path) { std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(path, false)); } },
        { "a level's picture, weighed before its load", "weighed.png", "not a picture", rows::kPicture,
            [](const std::string& path) { PictureFileBytes(path); } },
        { "a WAV sound", "sound.wav", "RIFF", rows::kSound,
            [](const std::string& path) {
                DSoundManager sounds(std::make_shared<platform::HeadlessAudioDevice>(), false);
                sounds.LoadWavFile(0, path);
            } },
        { "an Ogg sound", "sound.ogg", "OggS", rows::kSound,
            [](const std::string& path) {
                DSoundManager sounds(std::make_shared<platform::HeadlessAudioDevice>(), false);
                sounds.LoadOggFile(0, path);
            } },
        { "an AU sound", "sound.au", ".snd", rows::kSound,
            [](const std::string& path) {
                DSoundManager sounds(std::make_shared<platform::HeadlessAudioDevice>(), false);
                sounds.LoadAuFile(0, path);
            } },
        { "a decoded sound from the cache", "cached.wav", "RIFF", rows::kSoundCache,
            [&](const std::string& path) {
                DSoundManager sounds(std::make_shared<platform::HeadlessAudioDevice>(), false);
                const std::string source = folder / "source.ogg";
                // The third argument is what sets this case apart: LoadWavFile with a path alone
                // is expected to open under kSound, and with a source named as well under
                // kSoundCache. The test itself writes only cached.wav, not source.ogg.
                sounds.LoadWavFile(0, path, &source);
            } },
        { "music", "music.ogg", "OggS", rows::kMusic,
            [](const std::string& path) {
                platform::OpenMusicStream(std::make_shared<platform::HeadlessAudioDevice>(), path);
            } },
        { "a particle file", "effect.psi", "psi", rows::kParticles,
            [](const std::string& path) { CParticleEffect::LoadFromFile(path, nullptr, 0, true); } },
        { "a particle file through the cache", "cached.psi", "psi", rows::kParticles,
            [](const std::string& path) {
                // A new cache for the case, so no definition from an earlier Get can stand in for
                // opening the file.
                ParticleDefinitionCache cache;
                cache.Get(path);
            } },
        { "an XML tree", "tree.xml", xml, rows::kXml,
            [](const std::string& path) { std::unique_ptr<CXmlTreeNode>(LoadXmlTree(path)); } },
        { "the XML parser", "parsed.xml", xml, rows::kXml,
            [](const std::string& path) {
                XMLParser parser;
                // Opening the document is enough for the check; no element is read from it.
                parser.OpenDocument(path);
            } },
        { "a level's data files", "prepared.xml", xml, rows::kXml,
            [](const std::string& path) {
                PreparedFiles store;
                store.Read(path);
            } },
        { "a cell or card kind", "kind.xml", xml, rows::kXml, [](const std::string& path) { ReadKindFile(path); } },
        { "a level file, for its opponent", "level.xml", "<Root_Element><AiSettings/></Root_Element>", rows::kXml,
            [](const std::string& path) { LevelHasOpponent(path); } },
        { "the level map's list", "levels.xml", "<Root_Element/>", rows::kXml,
            [](const std::string& path) { ReadLevelList(path); } },
        { "the profiles", "data.dat", "", rows::kProfiles,
            [](const std::string&) {
                // The path is not used: the manager finds its file by itself, so the case's file
                // name has to be the one it looks for. The owner is declared first so that it
                // outlives the manager that points to it.
                gametest::RecordingOwner owner;
                CUserProfileManager profiles(&owner);
                profiles.Load();
            } },
        { "the settings", "registry.ini", "", rows::kSettings,
            [](const std::string& path) { platform::FileSettingsStore settings(path); } },
        { "a font descriptor", "font.txt", "", rows::kFontDescriptor,
            [](const std::string& path) {
                DescriptorReader reader;
                reader.LoadDescriptor(path);
            } },
        { "a demo", "play.dmo", "", rows::kDemo,
            [](const std::string& path) {
                DemoFileContents contents;
                std::string error;
                ReadDemoFile(path, "1.0", contents, error);
            } },
        { "the data archive", "main.pak", "", rows::kPakArchive,
            [](const std::string& path) { PakInterface().LoadPakFile(path); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        const std::string path = folder.Write(c.file, c.bytes);
        // Created after the file is written and just before the read, and gone at the end of each
        // turn, so every case starts with a watch of its own.
        testsupport::OpenRowWatch watch;
        c.read(path);
        // The list must hold exactly one name. No open noted, another row's name, or a second
        // entry beside the right one all fail, and the loop still goes on to the next reader.
        EXPECT_EQ(watch.RowsOpening(c.file), std::vector<std::string> { std::string(c.row.file) }) << "opens noted:\n"
                                                                                                   << watch.Describe();
    }
}

} // namespace
