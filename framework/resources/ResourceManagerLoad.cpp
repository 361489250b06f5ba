// Loading a group step by step: images through the application's shared-image
// cache with their alpha merges and display options, sounds into the sound
// manager, and descriptor, image-and-widths, system and referenced fonts.
#include "framework/resources/ResourceManager.h"

#include "framework/core/Common.h"
#include "framework/graphics/ImageFont.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SysFont.h"
#include "framework/platform/FileOpener.h"
#include "framework/resources/ResourceAppServices.h"

#include <cstring>

void ResourceManager::BeginLoadingGroup(const std::string& group)
{
    ClearError();
    currentGroup = group;
    currentGroupList = &groups[group];
    loadCursor = 0;
    fontsPass = true;
}

bool ResourceManager::LoadNextResource()
{
    if (hadError || !currentGroupList)
        return false;
    // The fonts first, in their order, then the rest in theirs: the group's
    // text never waits on a picture's share of the load.
    while (loadCursor < currentGroupList->size() || fontsPass) {
        if (loadCursor == currentGroupList->size()) {
            fontsPass = false;
            loadCursor = 0;
            continue;
        }
        BaseRes* record = (*currentGroupList)[loadCursor++];
        if (record->madeByProgram || fontsPass != (record->kind == ResourceKind::Font))
            continue;
        switch (record->kind) {
        case ResourceKind::Image: {
            auto* image = static_cast<ImageRes*>(record);
            if (!image->image.GetSharedImage())
                return LoadImageResource(image);
            break;
        }
        case ResourceKind::Sound: {
            auto* sound = static_cast<SoundRes*>(record);
            if (sound->soundId == -1)
                return LoadSoundResource(sound);
            break;
        }
        case ResourceKind::Font: {
            auto* font = static_cast<FontRes*>(record);
            if (!font->font)
                return LoadFontResource(font);
            break;
        }
        }
    }
    return false;
}

void ResourceManager::OnResourceLoaded(BaseRes*)
{
}

bool ResourceManager::LoadGroup(const std::string& group)
{
    ClearError();
    BeginLoadingGroup(group);
    while (LoadNextResource()) { }
    if (hadError)
        return false;
    loadedGroups.insert(group);
    return true;
}

namespace {

// A group's picture (a font's layers among them) is no object that shows
// without it: the group's load fails, and the opener says so.
constexpr const char* kGroupPictureRefused = "the game's data does not load without it";

// The picture whose blue channel becomes alpha; null when it cannot be read.
std::unique_ptr<ImageLib::Image> ReadAlphaPicture(const std::string& path)
{
    return std::unique_ptr<ImageLib::Image>(ImageLib::GetImage(path, false));
}

} // namespace

bool ResourceManager::MergeAlphaImage(ImageRes* record, Image* image)
{
    std::unique_ptr<ImageLib::Image> alpha = ReadAlphaPicture(record->alphaImagePath);
    if (!alpha)
        return Fail("Failed to load image: " + record->alphaImagePath, record->alphaImagePath);
    if (alpha->GetWidth() != image->GetWidth() || alpha->GetHeight() != image->GetHeight())
        return Fail("AlphaImage size mismatch between " + record->path + " and " + record->alphaImagePath,
            record->alphaImagePath);
    auto* memoryImage = dynamic_cast<MemoryImage*>(image);
    uint32_t* pixels = memoryImage ? memoryImage->GetPixels() : nullptr;
    if (!pixels)
        return Fail("Failed to load image: " + record->path, record->path);
    const size_t count = size_t(alpha->GetWidth()) * size_t(alpha->GetHeight());
    const uint32_t* alphaBits = alpha->GetBits();
    for (size_t i = 0; i < count; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | (alphaBits[i] & 0xFF) << 24;
    memoryImage->NoteBitsChanged();
    return true;
}

bool ResourceManager::MergeAlphaGrid(ImageRes* record, Image* image)
{
    std::unique_ptr<ImageLib::Image> grid = ReadAlphaPicture(record->alphaGridPath);
    if (!grid)
        return Fail("Failed to load image: " + record->alphaGridPath, record->alphaGridPath);
    // The parser accepts only grids of at least one row and column.
    const int celWidth = image->GetWidth() / record->cols;
    const int celHeight = image->GetHeight() / record->rows;
    if (grid->GetWidth() != celWidth || grid->GetHeight() != celHeight)
        return Fail("GridAlphaImage size mismatch between " + record->path + " and " + record->alphaGridPath,
            record->alphaGridPath);
    auto* memoryImage = dynamic_cast<MemoryImage*>(image);
    uint32_t* pixels = memoryImage ? memoryImage->GetPixels() : nullptr;
    if (!pixels)
        return Fail("Failed to load image: " + record->path, record->path);
    const uint32_t* gridBits = grid->GetBits();
    const size_t width = size_t(image->GetWidth());
    for (int celRow = 0; celRow < record->rows; ++celRow)
        for (int celColumn = 0; celColumn < record->cols; ++celColumn)
            for (int y = 0; y < celHeight; ++y) {
                uint32_t* row = pixels + (size_t(celRow) * celHeight + y) * width + size_t(celColumn) * celWidth;
                const uint32_t* alphaRow = gridBits + size_t(y) * celWidth;
                for (int x = 0; x < celWidth; ++x)
                    row[x] = (row[x] & 0x00FFFFFF) | (alphaRow[x] & 0xFF) << 24;
            }
    memoryImage->NoteBitsChanged();
    return true;
}

bool ResourceManager::LoadImageResource(ImageRes* record)
{
    const platform::ScopedRefusalWords words(kGroupPictureRefused);
    if (!services)
        return Fail("Failed to load image: " + record->path, record->path);
    // The alpha-only colour goes with this load alone, so that images loaded at the
    // same time on the main thread keep the default.
    bool created = false;
    SharedImageHandle handle = services->ObtainSharedImage(record->path, record->variant, record->alphaColor, &created);
    Image* image = handle.GetSharedImage();
    const ImageLib::DecodeFault fault = ImageLib::LastDecodeFailure().fault;
    if (!image && created
        && (fault == ImageLib::DecodeFault::PastLoadTotal || fault == ImageLib::DecodeFault::LoadTotalSpent)) {
        // Refused for its load's total (named by the reader with that reason):
        // the group loads on, the picture left out. Its objects take an empty
        // picture of no pixels in its place and show without it.
        record->image = services->ObtainSharedImage("!" + record->path, record->variant, record->alphaColor, nullptr);
        if (!record->image.GetSharedImage())
            return Fail("Failed to load image: " + record->path, record->path);
        OnResourceLoaded(record);
        return true;
    }
    if (!image) {
        const std::string refusal = services->PictureRefusal(record->path);
        return Fail(refusal.empty() ? "Failed to load image: " + record->path : refusal, record->path);
    }

    if (created) {
        // An image shared with an earlier record has had its merges already.
        if (!record->alphaImagePath.empty() && !MergeAlphaImage(record, image))
            return false;
        if (!record->alphaGridPath.empty() && !MergeAlphaGrid(record, image))
            return false;
    }

    auto* memoryImage = dynamic_cast<MemoryImage*>(image);
    if (memoryImage)
        memoryImage->UpdateAlphaFlags();
    record->image = handle;
    if (memoryImage) {
        memoryImage->dropPixelsRequested = record->dropBits;
        if (record->ddsurface) {
            memoryImage->UpdateAlphaFlags();
            if (!memoryImage->hasAlpha) {
                services->RequestDisplaySurface(memoryImage);
                memoryImage->dropPixelsRequested = true;
            }
        }
        if (record->palettize) {
            if (!services->HasDisplaySurface(memoryImage))
                memoryImage->ConvertToPalette();
            else
                memoryImage->paletteWish = true;
        }
        // The texture options, read by the display when it makes the image's
        // textures.
        if (record->a4r4g4b4)
            memoryImage->textureFlags |= TEXFLAG_PREFER_A4R4G4B4;
        if (record->a8r8g8b8)
            memoryImage->textureFlags |= TEXFLAG_NO_R5G6B5;
        if (record->minSubdivide)
            memoryImage->textureFlags |= TEXFLAG_WHOLE_POW2;
    }
    if (record->animation.type != AnimationType::None)
        image->animation = std::make_unique<CelAnimation>(record->animation);
    image->celRows = record->rows;
    image->celColumns = record->cols;
    if (memoryImage && memoryImage->dropPixelsRequested)
        memoryImage->DropPixelBuffer();
    OnResourceLoaded(record);
    return true;
}

bool ResourceManager::LoadSoundResource(SoundRes* record)
{
    const int soundId = services ? services->FindFreeSoundId() : -1;
    if (soundId < 0)
        return Fail("Out of free sound ids");
    if (!services->LoadSoundAt(soundId, record->path))
        return Fail("Failed to load sound: " + record->path, record->path);
    if (record->volume >= 0)
        services->SetSoundBaseVolume(soundId, record->volume);
    if (record->pan != 0)
        services->SetSoundBasePan(soundId, record->pan);
    record->soundId = soundId;
    record->services = services;
    OnResourceLoaded(record);
    return true;
}

namespace {

constexpr char kReferencePrefix[] = "!ref:";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

bool ResourceManager::LoadFontResource(FontRes* record)
{
    const platform::ScopedRefusalWords words(kGroupPictureRefused);
    std::unique_ptr<Font> font;
    if (record->systemFont) {
        // Windows 9x draws bold faces badly: a regular face struck twice stands in.
        const bool simulateBold = record->bold && IsWindows9x();
        auto systemFont = std::make_unique<SysFont>(
            record->path, record->size, record->bold && !simulateBold, record->italic, record->underline);
        systemFont->shadow = record->shadow;
        systemFont->doubleStrike = simulateBold;
        font = std::move(systemFont);
    } else if (!record->imagePath.empty()) {
        Image* picture = services ? services->LoadDisplayImage(record->imagePath, true) : nullptr;
        if (!picture) {
            const std::string refusal = services ? services->PictureRefusal(record->imagePath) : std::string();
            return Fail(refusal.empty() ? "Failed to load image: " + record->imagePath : refusal, record->imagePath);
        }
        // A font loaded before keeps its picture until the font is replaced.
        record->font.reset();
        record->image.reset(picture);
        font = std::make_unique<ImageFont>(picture, record->path);
    } else if (StartsWith(record->path, kReferencePrefix)) {
        const std::string referenced = record->path.substr(std::strlen(kReferencePrefix));
        Font* original = GetFont(referenced);
        if (!original)
            return Fail("Ref font not found: " + referenced);
        font.reset(original->Clone());
    } else {
        if (services)
            font.reset(services->LoadDescriptorFont(record->path));
        if (!font)
            return Fail("Failed to load font: " + record->path, record->path);
    }

    if (auto* imageFont = dynamic_cast<ImageFont*>(font.get())) {
        if (!imageFont->fontData || !imageFont->fontData->loaded)
            return Fail("Failed to load font: " + record->path, record->path);
        const std::string& tags = record->tags;
        for (size_t start = 0; start < tags.size();) {
            size_t end = tags.find_first_of(", \r\n\t", start);
            if (end == std::string::npos)
                end = tags.size();
            if (end > start)
                imageFont->AddTag(tags.substr(start, end - start));
            start = end + 1;
        }
        imageFont->EnsureLayersPrepared();
    }
    record->font = std::move(font);
    OnResourceLoaded(record);
    return true;
}
