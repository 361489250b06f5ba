// libFuzzer target: the puzzle's reader of a level file's pieces over arbitrary
// bytes, every named picture given as a small picture with see-through pixels,
// and the pieces then picked, carried, dropped and hit-tested around their edges.
#include "framework/graphics/MemoryImage.h"
#include "game/app/EffectsHost.h"
#include "game/app/ParticleDefinition.h"
#include "game/levels/PuzzlePiece.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

// Every path is a picture of 1 to 16 pixels a side, derived from the path, with
// a see-through diagonal.
class PictureHost : public EffectsHost {
public:
    Image* GetCachedImage(const std::string& path) override
    {
        auto& image = images[path];
        if (!image) {
            const size_t hash = std::hash<std::string> {}(path);
            const int width = 1 + static_cast<int>(hash % 16), height = 1 + static_cast<int>((hash / 16) % 16);
            image = std::make_unique<MemoryImage>();
            image->SetSize(width, height);
            uint32_t* pixels = image->GetPixels();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels[y * width + x] = x == y ? 0u : 0xFF204060u;
            image->NoteBitsChanged();
        }
        return image.get();
    }
    Image* GetResourceImage(const std::string&) override { return nullptr; }
    const CachedParticleDefinition& GetParticleDefinition(const std::string&) override { return definition; }
    CParticleManager* GetBoardParticleManager() override { return nullptr; }
    void PlaySound(const std::string&, int) override { }
    Image* DuplicateImage(Image*) override { return nullptr; }
    void MirrorImage(Image*) override { }
    void GetMousePosition(int& x, int& y) override { x = y = 0; }

private:
    std::map<std::string, std::unique_ptr<MemoryImage>> images;
    CachedParticleDefinition definition;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One file per process, so that parallel workers do not share it.
    static const std::string path
        = (std::filesystem::temp_directory_path() / ("fuzz_puzzle_" + std::to_string(std::random_device {}()) + ".xml"))
              .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    PictureHost host;
    CPuzzleManager puzzle(&host, path);
    // Every piece is picked at its corner when visible there, carried onto its
    // place and dropped; then the edges are probed.
    for (size_t i = 0; i < puzzle.GetPieces().size() && i < 64; ++i) {
        const CPuzzlePiece* piece = puzzle.GetPieces()[i].get();
        const int x = static_cast<int>(piece->GetX()) + 1, y = static_cast<int>(piece->GetY());
        puzzle.HandleClick(x, y, 1);
        puzzle.MoveHeld(x + 3, y - 2);
        puzzle.HandleClick(x + 3, y - 2, -1);
    }
    for (const auto& piece : puzzle.GetPieces()) {
        for (float dx : { -0.5f, 0.0f, 0.5f, 15.9f, 16.0f })
            for (float dy : { -0.5f, 0.0f, 15.9f, 16.0f })
                (void)piece->HitTest(piece->GetX() + dx, piece->GetY() + dy);
    }
    volatile bool done = puzzle.AllPlaced();
    (void)done;
    return 0;
}
