// A resource group whose sound is a pipe, loaded through the application's own
// services and sound manager: the opener names the pipe with "the game plays on
// without it", and the group loads, the sound silent, as those words say; a
// group whose picture is a pipe does not load, and the words say that instead.
#include "AppFixture.h"
#include "framework/audio/DSoundManager.h"
#include "framework/platform/Refusals.h"
#include "framework/resources/ResourceManager.h"

#include <sys/stat.h>

using StartedAppSoundTest = HeadlessAppTest;

TEST_F(StartedAppSoundTest, AGroupWhoseSoundIsAPipeLoadsAndPlaysOnWithoutIt)
{
    auto app = MakeApp();
    app->StartUp();
    auto* sounds = dynamic_cast<DSoundManager*>(app->soundManager.get());
    ASSERT_NE(sounds, nullptr);
    ASSERT_TRUE(sounds->IsReady()) << "the headless platform's mixer";
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(mkfifo((pipe + ".wav").c_str(), 0600), 0);
    folder.Write("manifest.xml",
        "<ResourceManifest><Resources id=\"Level\"><Sound id=\"SPLASH\" path=\"" + pipe
            + "\"/></Resources></ResourceManifest>");
    ASSERT_TRUE(app->resourceManager->ParseManifestFile(folder / "manifest.xml"));
    EXPECT_TRUE(app->resourceManager->LoadGroup("Level")) << app->resourceManager->GetErrorText();
    const int sound = app->resourceManager->GetSound("SPLASH");
    ASSERT_GE(sound, 0);
    EXPECT_TRUE(sounds->IsRefused(sound));
    EXPECT_FALSE(sounds->GetSoundData(sound));
    EXPECT_EQ(said,
        std::vector<std::string> { "reefcast: " + pipe
            + ".wav: the sound file is not a plain file (a pipe, a device or a folder has its name) and is not read; "
              "the game plays on without it\n" });
}

// A group's picture that is a pipe: the group does not load, and the opener's
// words say so rather than that an object shows without it.
TEST_F(StartedAppSoundTest, AGroupWhosePictureIsAPipeDoesNotLoadAndSaysSo)
{
    auto app = MakeApp();
    app->StartUp();
    std::vector<std::string> said;
    platform::RefusalCapture capture { [&](std::string_view line) { said.emplace_back(line); } };
    const std::string pipe = folder / "backdrop";
    ASSERT_EQ(mkfifo((pipe + ".png").c_str(), 0600), 0);
    folder.Write("manifest.xml",
        "<ResourceManifest><Resources id=\"Level\"><Image id=\"BACKDROP\" path=\"" + pipe
            + "\"/></Resources></ResourceManifest>");
    ASSERT_TRUE(app->resourceManager->ParseManifestFile(folder / "manifest.xml"));
    EXPECT_FALSE(app->resourceManager->LoadGroup("Level"));
    EXPECT_EQ(said,
        std::vector<std::string> { "reefcast: " + pipe
            + ".png: the picture file is not a plain file (a pipe, a device or a folder has its name) and is not "
              "read; the game's data does not load without it\n" });
}
