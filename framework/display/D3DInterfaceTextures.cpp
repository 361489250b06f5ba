// Texture pieces: every image drawn through the device is held as a grid of
// power-of-two textures, regular pieces from a table that leaves at most 64
// texels unfilled and smaller pieces in the last column and row; uploads, the
// refresh when the pixels change, the read-back into the image's pixels and the
// release.
#include "framework/display/D3DInterface.h"

#include "framework/graphics/MemoryImage.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace platform;

// Keeps the textures that stand for an image and moves pixels both ways. PrepareImageTexture
// attaches a TextureData to the image and refreshes it; a refresh finds a mismatch in size, change
// count or flags and calls CreateImageTextures, which lays out the pieces and uploads into each.
// Drawing code then asks GetTexturePiece for a surface and its texture coordinates, while
// ReadBackTextures runs the copy in reverse. A format of 0 marks textures that could not be built.
// The set textureImages and the images' textureData pointers are changed together under
// displayLock, and the byte count follows in the owning image's ledger.
int32_t RoundUpPow2(int32_t n)
{
    int32_t p = 1;
    // The bound of 2^30 ends the loop before the shift could overflow int32_t, so a larger n gets
    // 2^30. Zero and negative n give 1.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

bool IsPow2(int32_t n)
{
    // Clearing the lowest set bit leaves zero when there was just one: 96 & 95 is 64, so 96 fails.
    // The first test is needed because zero would pass the second.
    return n > 0 && (n & (n - 1)) == 0;
}

// Keeps the upper four bits of each channel and packs them into 16 bits: 0x80FF4020 becomes
// 0x8F42. The lower four bits are lost.
uint32_t ToTexelA4R4G4B4(uint32_t c)
{
    return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F);
}

// Puts each four-bit channel into the upper half of its byte and leaves the lower half zero, so
// 0x8F42 becomes 0x80F04020 and full white comes back as 0xF0F0F0F0.
uint32_t FromTexelA4R4G4B4(uint32_t t)
{
    return ((t >> 12) << 28) | (((t >> 8) & 15) << 20) | (((t >> 4) & 15) << 12) | ((t & 15) << 4);
}

// Drops alpha and keeps 5, 6 and 5 bits of red, green and blue: 0xFFFF8040 becomes 0xFC08.
uint32_t ToTexelR5G6B5(uint32_t c)
{
    return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F);
}

// The format holds no alpha, so the result is made opaque. The low bits that were cut stay zero:
// 0xFC08 becomes 0xFFF88040.
uint32_t FromTexelR5G6B5(uint32_t t)
{
    return 0xFF000000u | (((t >> 11) & 31) << 19) | (((t >> 5) & 63) << 10) | ((t & 31) << 3);
}

TextureData::~TextureData()
{
    // Besides dropping the surfaces this gives the counted bytes back to the ledger, so the ledger
    // must still exist when the data is deleted.
    D3DInterface::ClearImageTextures(this);
}

namespace {

// Brings the count of the textures' bytes in the owning image's ledger up to
// date, moving it first when the textures changed owner.
void CountTextureBytes(TextureData* data, BufferLedger* ledger)
{
    // On a change of owner the old ledger gives back what was counted there and the count restarts
    // at zero, so that the code below adds the full amount to the new one.
    if (data->ledger != ledger) {
        if (data->ledger)
            data->ledger->Remove(data->countedBytes);
        data->countedBytes = 0;
        data->ledger = ledger;
    }
    if (!ledger)
        return;
    // Just the difference is booked: with 1000 bytes counted and 5120 now held, 4120 are added. A
    // negative size counts as zero.
    const uint64_t now = static_cast<uint64_t>(std::max(data->textureBytes, 0));
    if (now > data->countedBytes)
        ledger->Add(now - data->countedBytes);
    else if (now < data->countedBytes)
        ledger->Remove(data->countedBytes - now);
    data->countedBytes = now;
}

// For every size below 1024 the largest power of two that leaves at most 64
// texels unfilled, or whose remainder fits a small piece.
const std::array<int32_t, 1024>& WasteTable()
{
    // Built once, on the first call; the language makes this initialization safe between threads.
    static const std::array<int32_t, 1024> table = [] {
        std::array<int32_t, 1024> t {};
        for (int32_t n = 0; n < 1024; ++n) {
            int32_t p = RoundUpPow2(n);
            // For 200 the next power is 256, which leaves 56 texels unfilled, so 256 is taken.
            if (p - n <= 64) {
                t[n] = p;
                continue;
            }
            // Otherwise the size is split and the remainder goes to a last piece. 300 takes 256,
            // as 44 are left over; 384 takes 256, as the remainder 128 is itself a power of two;
            // 400 rejects 256 (remainder 144) and takes 128 (remainder 16).
            int32_t c = p / 2;
            while (c > 1 && !(n % c < 64 || IsPow2(n % c)))
                c /= 2;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

// Turns a wanted size into a piece size in place. With whole set, the result is rounded up so that
// one piece covers the size, which the remainders in the last column and row need; without it the
// table may pick a smaller piece and leave a remainder.
void D3DInterface::ChoosePieceSize(int32_t& width, int32_t& height, bool whole, int32_t flags) const
{
    if (flags & TEXFLAG_PIECES64) {
        width = height = 64;
        return;
    }
    const auto& table = WasteTable();
    bool pow2 = whole || (flags & TEXFLAG_WHOLE_POW2);
    auto pick = [&](int32_t n, int32_t maximum) {
        // At or past the device's limit the limit itself is the piece size, and a larger image is
        // spread over several such pieces.
        if (n >= maximum)
            return maximum;
        return pow2 ? RoundUpPow2(n) : table[static_cast<size_t>(std::max(n, 0))];
    };
    width = std::max(pick(width, maxTextureWidth), minTextureWidth);
    height = std::max(pick(height, maxTextureHeight), minTextureHeight);
    // The shorter side is doubled until the device's aspect limit holds. With a limit of 8, 256 by
    // 8 grows to 256 by 32. The product is taken in 64 bits so that a large limit cannot overflow
    // it.
    if (height < width)
        while (static_cast<int64_t>(maxAspectRatio) * height < width)
            height *= 2;
    else if (width < height)
        while (static_cast<int64_t>(maxAspectRatio) * width < height)
            width *= 2;
}

D3DTextureCounts D3DInterface::CountTextures()
{
    D3DTextureCounts counts;
    // Held over the whole loop, because RemoveImageTextures on another thread could otherwise
    // change the set or delete data being read here.
    ScopedSectionLock lock(*displayLock);
    for (MemoryImage* image : textureImages) {
        const auto* data = static_cast<const TextureData*>(image->textureData);
        // AdoptTextures can register an image with a null pointer.
        if (!data)
            continue;
        int index = -1;
        switch (data->format) {
        case TEXFMT_A8R8G8B8:
            index = TextureData::A8R8G8B8;
            break;
        case TEXFMT_A4R4G4B4:
            index = TextureData::A4R4G4B4;
            break;
        case TEXFMT_R5G6B5:
            index = TextureData::R5G6B5;
            break;
        case TEXFMT_PALETTE8:
            index = TextureData::Palette8;
            break;
        // Here continue moves on to the next image, so one whose textures failed to build (format
        // 0) is not counted.
        default:
            continue;
        }
        ++counts.images[index];
        counts.bytes[index] += static_cast<uint64_t>(data->textureBytes);
    }
    return counts;
}

// Tells whether the image is registered, not whether its textures were built: an image stays in
// the set after a failed build.
bool D3DInterface::HasTextures(MemoryImage* image)
{
    ScopedSectionLock lock(*displayLock);
    return textureImages.count(image) != 0;
}

void D3DInterface::AdoptTextures(MemoryImage* image, TextureData* data)
{
    {
        ScopedSectionLock lock(*displayLock);
        image->textureData = data;
        textureImages.insert(image);
    }
    // Passing the new image's ledger moves the bytes there from the ledger of the former owner.
    if (data)
        CountTextureBytes(data, &image->kept);
}

// Returns whether the image can be drawn. After a failed build the data stays attached with format
// 0, so the next call tries again.
bool D3DInterface::PrepareImageTexture(MemoryImage* image)
{
    auto* data = static_cast<TextureData*>(image->textureData);
    bool created = false;
    bool dropRequested = false;
    if (!data) {
        data = new TextureData;
        created = true;
        dropRequested = image->dropPixelsRequested;
        ScopedSectionLock lock(*displayLock);
        image->textureData = data;
        textureImages.insert(image);
    }
    RefreshImageTextures(data, image);
    // Pixels may go only once the textures hold them: the upload reads them, and after a failed
    // build ReadBackTextures could not bring them back.
    if (created && data->format != 0 && dropRequested)
        image->DropPixelBuffer();
    return data->format != 0;
}

void D3DInterface::RefreshImageTextures(TextureData* data, MemoryImage* image)
{
    // Nothing is uploaded while size, change count and flags still match. Code that alters pixels
    // must therefore change the image's changeCount, or the old texels stay in use.
    if (data->format != 0 && data->imageWidth == image->width && data->imageHeight == image->height
        && data->changeCount == image->changeCount && data->flags == image->textureFlags)
        return;
    CreateImageTextures(image, data);
    CountTextureBytes(data, &image->kept);
}

std::shared_ptr<Texture3D> D3DInterface::CreateTextureSurface(int32_t width, int32_t height, int32_t format)
{
    if (CheckD3DCall(device->SetTexture(0, nullptr), "SetTexture NULL"))
        return nullptr;
    std::shared_ptr<Texture3D> surface;
    if (DisplayFailed(device->CreateTexture(width, height, static_cast<uint32_t>(format), surface)))
        return nullptr;
    return surface;
}

bool D3DInterface::CreateImageTextures(MemoryImage* image, TextureData* data)
{
    image->DiscardAllCaches();
    image->UpdateAlphaFlags();
    int32_t format = ChooseTextureFormat(image);
    std::unique_ptr<uint32_t[]> palette;
    if (format == TEXFMT_PALETTE8)
        MakePalette(image, palette);
    int32_t w = image->width, h = image->height;
    // When size, format and flags are unchanged the existing surfaces are kept and merely filled
    // again; otherwise the grid is laid out and created anew.
    bool rebuild = data->imageWidth != w || data->imageHeight != h || data->format != format
        || data->flags != image->textureFlags || data->pieces.empty();
    if (rebuild) {
        ClearImageTextures(data);
        data->format = format;
        data->flags = image->textureFlags;
        int32_t pw = w, ph = h;
        ChoosePieceSize(pw, ph, false, data->flags);
        // The last column and row start from the regular size and shrink to fit the remainder.
        // Where the device limits allow, a 300 by 200 image without flags gets 256 by 256 as
        // regular piece, and its last column, 44 wide, gets 64 by 256.
        int32_t colW = pw, colH = ph, rowW = pw, rowH = ph;
        if (pw > 0 && w % pw != 0) {
            colW = w % pw;
            ChoosePieceSize(colW, colH, true, data->flags);
        }
        if (ph > 0 && h % ph != 0) {
            rowH = h % ph;
            ChoosePieceSize(rowW, rowH, true, data->flags);
        }
        int32_t cornerW = colW, cornerH = rowH;
        ChoosePieceSize(cornerW, cornerH, true, data->flags);
        data->pieceWidth = pw;
        data->pieceHeight = ph;
        // Rounded up, so that a partly filled piece counts: 300 over 256 gives (300 + 255) / 256 =
        // 2 columns.
        data->columns = w > 0 ? (w + pw - 1) / pw : 0;
        data->rows = h > 0 ? (h + ph - 1) / ph : 0;
        data->pieces.assign(static_cast<size_t>(data->columns) * static_cast<size_t>(data->rows), { nullptr, pw, ph });
        if (!data->pieces.empty()) {
            // The order matters: the row loop overwrites the last column's entry in the bottom
            // row, and the corner is put right last.
            for (int32_t r = 0; r < data->rows; ++r)
                data->pieces[static_cast<size_t>(r * data->columns + data->columns - 1)] = { nullptr, colW, colH };
            for (size_t i = static_cast<size_t>((data->rows - 1) * data->columns); i < data->pieces.size(); ++i)
                data->pieces[i] = { nullptr, rowW, rowH };
            data->pieces.back() = { nullptr, cornerW, cornerH };
        }
        data->uScale = pw > 0 ? static_cast<float>(w) / static_cast<float>(pw) : 0;
        data->vScale = ph > 0 ? static_cast<float>(h) / static_cast<float>(ph) : 0;
        // A palette of 256 colours at four bytes each. ClearImageTextures has set the sum to zero
        // above.
        if (palette)
            data->textureBytes += 1024;
    } else if (palette) {
        // The surfaces are being kept, so they need the new palette handed to them.
        for (TexturePiece& piece : data->pieces)
            if (piece.surface)
                piece.surface->SetPalette(palette.get());
    }
    // Kept for ReadBackTextures, which needs it to turn indices into colours.
    data->palette = std::move(palette);
    if (data->pieces.empty()) {
        data->format = 0;
        return false;
    }
    // Advances row by row in step with x and y, matching the layout of row times columns plus
    // column.
    size_t index = 0;
    for (int32_t y = 0; y < h; y += data->pieceHeight) {
        for (int32_t x = 0; x < w; x += data->pieceWidth, ++index) {
            TexturePiece& piece = data->pieces[index];
            if (rebuild) {
                piece.surface = CreateTextureSurface(piece.width, piece.height, format);
                if (!piece.surface) {
                    // Marks the build as failed, which makes the next refresh start over and clear
                    // the pieces made so far.
                    data->format = 0;
                    return false;
                }
                if (data->palette)
                    piece.surface->SetPalette(data->palette.get());
                data->textureBytes += piece.width * piece.height * TexelBytes(static_cast<uint32_t>(format));
            }
            UploadTexturePiece(image, piece.surface.get(), x, y, piece.width, piece.height, format);
        }
    }
    // Recorded after the last piece, so that a build that stopped halfway is not taken for a
    // current one.
    data->imageWidth = w;
    data->imageHeight = h;
    data->changeCount = image->changeCount;
    data->format = format;
    return true;
}

void D3DInterface::UploadTexturePiece(
    MemoryImage* image, Texture3D* surface, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format)
{
    if (!surface)
        return;
    void* texels = nullptr;
    int32_t pitch = 0;
    if (CheckD3DCall(surface->Lock(LOCK_WAIT | LOCK_WRITEONLY, texels, pitch), "Lock Texture"))
        return;
    // The last pieces can reach past the image: at x = 256 in an image 300 wide, a piece 64 wide
    // receives 44 columns.
    int32_t copyW = std::min(width, image->width - x), copyH = std::min(height, image->height - y);
    int32_t bytes = TexelBytes(static_cast<uint32_t>(format));
    const uint32_t* pixels = format == TEXFMT_PALETTE8 ? nullptr : image->GetPixels();
    if (copyW > 0 && copyH > 0 && (pixels || image->colorIndices)) {
        auto* base = static_cast<uint8_t*>(texels);
        for (int32_t row = 0; row < copyH; ++row) {
            // Rows are stepped by the pitch from Lock, which may be larger than the width in
            // bytes.
            uint8_t* out = base + static_cast<size_t>(row) * static_cast<size_t>(pitch);
            size_t source = static_cast<size_t>(y + row) * static_cast<size_t>(image->width) + static_cast<size_t>(x);
            for (int32_t col = 0; col < copyW; ++col) {
                if (format == TEXFMT_PALETTE8) {
                    out[col] = image->colorIndices[source + static_cast<size_t>(col)];
                    continue;
                }
                uint32_t c = pixels[source + static_cast<size_t>(col)];
                if (format == TEXFMT_A8R8G8B8) {
                    std::memcpy(out + col * 4, &c, 4);
                } else {
                    auto t = static_cast<uint16_t>(format == TEXFMT_R5G6B5 ? ToTexelR5G6B5(c) : ToTexelA4R4G4B4(c));
                    std::memcpy(out + col * 2, &t, 2);
                }
            }
            // Repeat the last texel once, so that filtering at the image's edge
            // does not reach unfilled texels.
            if (copyW < width)
                std::memmove(out + copyW * bytes, out + (copyW - 1) * bytes, static_cast<size_t>(bytes));
        }
        // The last row is repeated below in the same way. One texel more than copyW is taken,
        // where there is room, so that the repeated column continues into the corner.
        if (copyH < height)
            std::memcpy(base + static_cast<size_t>(copyH) * static_cast<size_t>(pitch),
                base + static_cast<size_t>(copyH - 1) * static_cast<size_t>(pitch),
                static_cast<size_t>(std::min(copyW + 1, width) * bytes));
    }
    CheckD3DCall(surface->Unlock(), "Texture Unlock");
}

bool D3DInterface::ReadBackTextures(MemoryImage* image)
{
    auto* data = static_cast<TextureData*>(image->textureData);
    // Textures made from an older state of the image are refused, since they would bring back
    // outdated pixels.
    if (!data || data->format == 0 || data->changeCount != image->changeCount || data->pieces.empty())
        return false;
    if (!image->pixels) {
        size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
        // One word more than the pixels need, to hold the guard value behind the last one.
        image->pixels.AllocateZeroed(count + 1);
        image->pixels[count] = MemoryImage::kGuardWord;
    }
    uint32_t* pixels = image->pixels.get();
    for (int32_t r = 0; r < data->rows; ++r) {
        for (int32_t k = 0; k < data->columns; ++k) {
            TexturePiece& piece = data->pieces[static_cast<size_t>(r * data->columns + k)];
            void* texels = nullptr;
            int32_t pitch = 0;
            if (!piece.surface
                || CheckD3DCall(piece.surface->Lock(LOCK_WAIT | LOCK_READONLY, texels, pitch), "Lock Texture"))
                return false;
            // Offsets use the regular piece size even for the smaller pieces, as those stand only
            // at the end of a row or column.
            int32_t x0 = k * data->pieceWidth, y0 = r * data->pieceHeight;
            int32_t copyW = std::min(image->width - x0, piece.width);
            int32_t copyH = std::min(image->height - y0, piece.height);
            for (int32_t row = 0; row < copyH; ++row) {
                const uint8_t* in
                    = static_cast<uint8_t*>(texels) + static_cast<size_t>(row) * static_cast<size_t>(pitch);
                uint32_t* out = pixels + static_cast<size_t>(y0 + row) * static_cast<size_t>(image->width) + x0;
                for (int32_t col = 0; col < copyW; ++col) {
                    uint32_t c = 0;
                    if (data->format == TEXFMT_A8R8G8B8) {
                        std::memcpy(&c, in + col * 4, 4);
                    } else if (data->format == TEXFMT_PALETTE8) {
                        c = data->palette ? data->palette[in[col]] : 0;
                    } else {
                        // The 16-bit formats have lost their low bits, so these pixels can differ
                        // from the ones uploaded.
                        uint16_t t;
                        std::memcpy(&t, in + col * 2, 2);
                        c = data->format == TEXFMT_R5G6B5 ? FromTexelR5G6B5(t) : FromTexelA4R4G4B4(t);
                    }
                    out[col] = c;
                }
            }
            CheckD3DCall(piece.surface->Unlock(), "Texture Unlock");
        }
    }
    return true;
}

// Finds the piece holding the point x, y and cuts width and height down to what that piece can
// supply, so a caller must go on from the returned size to cover a larger area. With pieces 256
// wide, x = 250 and width = 40 return width 6, and the next call starts at 256. The data must be
// built and the point must lie inside the image.
Texture3D* D3DInterface::GetTexturePiece(int32_t y, TextureData* data, int32_t x, int32_t& width, int32_t& height,
    float& leftU, float& topV, float& rightU, float& bottomV) const
{
    size_t index = static_cast<size_t>((y / data->pieceHeight) * data->columns + (x / data->pieceWidth));
    const TexturePiece& piece = data->pieces[index];
    int32_t ox = x % data->pieceWidth, oy = y % data->pieceHeight;
    int32_t right = std::min(ox + width, piece.width), bottom = std::min(oy + height, piece.height);
    width = right - ox;
    height = bottom - oy;
    // Divided by this piece's own size, so that 1 is its far edge for the smaller end pieces too.
    auto pw = static_cast<float>(piece.width), ph = static_cast<float>(piece.height);
    leftU = static_cast<float>(ox) / pw;
    topV = static_cast<float>(oy) / ph;
    rightU = static_cast<float>(right) / pw;
    bottomV = static_cast<float>(bottom) / ph;
    return piece.surface.get();
}

void D3DInterface::ClearImageTextures(TextureData* data)
{
    data->pieces.clear();
    // Must be zero before CountTextureBytes runs, so that the ledger gets back everything counted
    // for this data.
    data->textureBytes = 0;
    data->palette.reset();
    CountTextureBytes(data, data->ledger);
}

void D3DInterface::RemoveImageTextures(MemoryImage* image)
{
    // The pointer is taken and cleared under the lock, so that the main thread's
    // ReleaseTextures and this call never both delete the same data.
    TextureData* data = nullptr;
    {
        ScopedSectionLock lock(*displayLock);
        data = static_cast<TextureData*>(image->textureData);
        if (!data)
            return;
        image->textureData = nullptr;
        textureImages.erase(image);
    }
    // The destructor returns bytes to the ledger inside the image, so this must be called while
    // the image still exists.
    delete data;
}

void D3DInterface::ReleaseTextures()
{
    EndDraw();
    std::set<MemoryImage*> images;
    std::vector<TextureData*> datas;
    {
        ScopedSectionLock lock(*displayLock);
        // The set is emptied and every pointer cleared in one locked step, after which
        // RemoveImageTextures finds nothing left to delete for these images.
        images.swap(textureImages);
        for (MemoryImage* image : images) {
            datas.push_back(static_cast<TextureData*>(image->textureData));
            image->textureData = nullptr;
        }
    }
    for (TextureData* data : datas)
        delete data;
    // The device goes after the textures that were created from it.
    device = nullptr;
    ownedDevice.reset();
    target.reset();
}
