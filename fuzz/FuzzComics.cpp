// libFuzzer target: the comics readers over arbitrary bytes, the comics player's
// reader of a level file's comics element and the picture comics' reader of a
// page, each then stepped and drawn for a while, on a game application that
// has not started (no pictures, fonts or texts load).
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Platform.h"
#include "game/app/GameApp.h"
#include "game/screens/ComicsPlayer.h"
#include "game/screens/StartComicsPager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

GameApp* MakeApplication()
{
    std::string error;
    if (!platform::StartPlatform(platform::PlatformKind::Headless, error))
        std::abort();
    return new GameApp();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GameApp* application = MakeApplication();
    static MemoryImage* target = [] {
        auto* image = new MemoryImage(nullptr);
        image->SetSize(64, 48);
        return image;
    }();
    // One file per process, so that parallel workers do not share it.
    static const std::string path
        = (std::filesystem::temp_directory_path() / ("fuzz_comics_" + std::to_string(std::random_device {}()) + ".xml"))
              .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Graphics g(target);

    // The phrases' texts are missing (empty), so every phrase is typed after
    // one update and then waits; a press every update ends the waits.
    for (const char16_t* name : { u"StartComics", u"EndComics" }) {
        CComicsPlayer player(application, path, name);
        for (int i = 0; i < 200 && player.GetPhraseCount() > 0; ++i) {
            player.HurryPhrase();
            if (player.Update())
                break;
            player.Draw(&g);
        }
    }

    // A page whose "next" names this file is read again and again.
    CStartComicsPager pager(application, path);
    for (int i = 0; i < 200; ++i) {
        pager.HurryItem();
        if (pager.Update())
            break;
        pager.Draw(&g);
    }
    return 0;
}
