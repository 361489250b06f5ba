// datagen: draws, renders and synthesises the game's generated data.
//   datagen OUTPUT [--music FOLDER] [--sheet FILE.png] [--preview FILE.png]
// writes OUTPUT/images/..., OUTPUT/fonts/... and OUTPUT/sounds/...; with --music
// the music loops as WAV files into FOLDER (for the Ogg encoder); with --sheet a
// contact sheet of every picture and a line of every font, with --preview the
// menu screens and dialogs laid out at 1024 x 768 and 800 x 600 (FILE.png and
// FILE-800.png); both for looking at by eye.
// The same input always gives the same files.
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "tools/datagen/BitmapFonts.h"
#include "tools/datagen/BlurredBackdrops.h"
#include "tools/datagen/Canvas.h"
#include "tools/datagen/Pictures.h"
#include "tools/datagen/ScreenPreview.h"
#include "tools/datagen/Sounds.h"
#include "tools/datagen/TextPainter.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Thumbnail {
    std::string name;
    datagen::Canvas picture;
};

// Every picture scaled into a cell over a dark-and-light checker (so that both
// light and dark pictures and their transparency show), labelled with its path;
// below them one sample line per bitmap font, drawn by the game's own ImageFont.
bool WriteContactSheet(const std::vector<Thumbnail>& pictures, const std::string& output, const std::string& path)
{
    using namespace datagen;
    const int cellW = 200, cellH = 150, columns = 7;
    const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
    const int fontLines = static_cast<int>(GameFonts().size());
    const int width = cellW * columns, height = cellH * rows + 50 * fontLines + 20;
    Canvas sheet(width, height);
    sheet.FillAll([](float x, float y) {
        const bool odd = (static_cast<int>(x) / 12 + static_cast<int>(y) / 12) % 2;
        return odd ? Hex(0x4A5560) : Hex(0x6B7784);
    });
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int cx = static_cast<int>(i % columns) * cellW, cy = static_cast<int>(i / columns) * cellH;
        const Canvas& p = pictures[i].picture;
        const float scale = std::min({ 1.0f, (cellW - 10.0f) / p.Width(), (cellH - 28.0f) / p.Height() });
        const float w = p.Width() * scale, h = p.Height() * scale;
        sheet.DrawScaled(p, cx + (cellW - w) / 2, cy + 4 + (cellH - 28 - h) / 2, w, h);
        std::u16string label(pictures[i].name.begin() + 7, pictures[i].name.end());
        PaintTextCentred(sheet, label, { 11, false }, cx + cellW / 2.0f, cy + cellH - 20, Hex(0xFFFFFF),
            WithAlpha(Hex(0x000000), 1.5f), 1, 0, 0);
    }

    // Font samples through ImageFont and Graphics, on a deep-blue strip and a
    // pearl strip, in the colours the game uses them with.
    MemoryImage target(nullptr);
    const std::vector<uint32_t> argb = sheet.ToArgb();
    target.SetPixels(argb.data(), width, height, true);
    Graphics g(&target);
    int y = cellH * rows + 10;
    for (const FontRecipe& recipe : GameFonts()) {
        g.SetColor(Color(12, 54, 86));
        g.FillRect(0, y, width / 2, 48);
        g.SetColor(Color(240, 248, 244));
        g.FillRect(width / 2, y, width / 2, 48);
        ImageFont font(static_cast<GraphicsApp*>(nullptr), output + "/fonts/" + recipe.stem + ".txt");
        g.SetFont(&font);
        const std::u16string text = std::u16string(recipe.stem.begin(), recipe.stem.end())
            + u": Reefcast \u2014 Play, Options, \u00A9 2026 Cobaltwhisk jqy";
        g.SetColor(Color(255, 240, 220));
        g.DrawText(text, 10, y + 34);
        g.SetColor(Color(0, 0, 0));
        g.DrawText(text, width / 2 + 10, y + 34);
        y += 50;
    }
    ImageLib::Image picture;
    picture.width = width;
    picture.height = height;
    picture.bits = target.GetPixels();
    const bool written = ImageLib::WritePNGImage(path, picture);
    picture.bits = nullptr;
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [--music FOLDER] [--sheet FILE.png] [--preview FILE.png]\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    std::string musicFolder, sheetPath, previewPath;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--music") == 0)
            musicFolder = argv[i + 1];
        else if (std::strcmp(argv[i], "--sheet") == 0)
            sheetPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--preview") == 0)
            previewPath = argv[i + 1];
        else {
            std::fprintf(stderr, "datagen: unknown option %s\n", argv[i]);
            return 2;
        }
    }

    try {
        // What an earlier run wrote goes first, so that a picture no longer made
        // (or made in another format) does not linger in the pak.
        for (const char* folder : { "images", "fonts", "sounds" })
            std::filesystem::remove_all(std::filesystem::path(output) / folder);
        std::vector<Thumbnail> thumbnails;
        const bool keep = !sheetPath.empty();
        datagen::PictureSink collect;
        if (keep)
            collect = [&](const std::string& name, const datagen::Canvas& picture) {
                thumbnails.push_back({ name, picture });
            };
        if (!datagen::WritePictures(output, collect)) {
            std::fprintf(stderr, "datagen: a picture could not be written below %s\n", output.c_str());
            return 1;
        }
        if (!datagen::WriteBlurredBackdrops(output)) {
            std::fprintf(stderr, "datagen: a blurred backdrop could not be written below %s\n", output.c_str());
            return 1;
        }
        for (const datagen::FontRecipe& font : datagen::GameFonts())
            if (!datagen::WriteBitmapFont(font, output)) {
                std::fprintf(stderr, "datagen: font %s could not be made\n", font.stem.c_str());
                return 1;
            }
        for (const datagen::SoundRecipe& sound : datagen::GameSounds())
            if (!datagen::WriteWav(output + "/sounds/" + sound.stem + ".wav", sound.make(), 1, datagen::kEffectRate)) {
                std::fprintf(stderr, "datagen: sound %s could not be written\n", sound.stem.c_str());
                return 1;
            }
        if (!musicFolder.empty())
            for (const datagen::MusicRecipe& music : datagen::GameMusic())
                if (!datagen::WriteWav(musicFolder + "/" + music.stem + ".wav", music.make(), 2, datagen::kMusicRate)) {
                    std::fprintf(stderr, "datagen: music %s could not be written\n", music.stem.c_str());
                    return 1;
                }
        if (keep && !WriteContactSheet(thumbnails, output, sheetPath)) {
            std::fprintf(stderr, "datagen: the contact sheet could not be written\n");
            return 1;
        }
        if (!previewPath.empty()) {
            const std::string stem = previewPath.substr(0, previewPath.rfind('.'));
            if (!datagen::WriteScreenPreview(output, previewPath, 1.0f)
                || !datagen::WriteScreenPreview(output, stem + "-800.png", 0.78125f)) {
                std::fprintf(stderr, "datagen: the screen preview could not be written\n");
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
