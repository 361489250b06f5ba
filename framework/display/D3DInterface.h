// The display's Direct3D side: a 3-D device of the display facility drawing into
// the display's draw surface, the render states set at the start of each scene,
// the two blend modes and the texture filter, the texture formats an image may
// take, every source image held as a grid of power-of-two texture pieces, and the
// drawing entries that send pre-transformed, textured quads, fans, lists and line
// strips to the device. A failed device call leaves its text in D3DErrorText and
// in the settings value "Test3D\RuntimeError"; the display turns 3-D off when it
// finds the text at its next present.
//
// Threads: every device call comes from the main thread. The textured-image set
// is guarded by the display lock, because images are destroyed on the loading
// thread too; a TextureData belongs to its image and is deleted only after its
// pointer was taken from the image under that lock.
#pragma once

#include "framework/core/LockSection.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/KeptBuffer.h"
#include "framework/graphics/Matrix3x3.h"
#include "framework/graphics/Rect.h"
#include "framework/graphics/TextureFlags.h"
#include "framework/platform/Device3D.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DDInterface;
class MemoryImage;

// The last failed Direct3D call: operation text, ": ", error name. Empty means no
// failure since the last scene end.
extern std::string D3DErrorText;
// Set when the last scene could not set its render target.
extern uint8_t gD3DRenderTargetFailed;

enum TextureFormat : int32_t {
    TEXFMT_A8R8G8B8 = 1,
    TEXFMT_A4R4G4B4 = 2,
    TEXFMT_R5G6B5 = 4,
    TEXFMT_PALETTE8 = 8,
};

int32_t RoundUpPow2(int32_t n);
bool IsPow2(int32_t n);

// Texel conversions, one pair per format. They truncate: no rounding and no
// repetition of the high bits into the low ones.
uint32_t ToTexelA4R4G4B4(uint32_t argb);
uint32_t FromTexelA4R4G4B4(uint32_t texel);
uint32_t ToTexelR5G6B5(uint32_t argb);
uint32_t FromTexelR5G6B5(uint32_t texel);

// One texture of an image's grid.
struct TexturePiece {
    std::shared_ptr<platform::Texture3D> surface;
    int32_t width = 0;
    int32_t height = 0;
};

// An image's textures: a row-major grid of pieces of one format.
struct TextureData {
    TextureData() = default;
    ~TextureData();
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    std::vector<TexturePiece> pieces;
    std::unique_ptr<uint32_t[]> palette; // 256 ARGB words of an 8-bit image
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t pieceWidth = 64;
    int32_t pieceHeight = 64;
    int32_t changeCount = 0;
    int32_t textureBytes = 0;
    float uScale = 0;
    float vScale = 0;
    int32_t format = 0;
    int32_t flags = 0;
    // The ledger of the image the textures belong to, which counts their bytes
    // beside the image's own buffers (the texels are kept in this process), and
    // what it was told so far.
    BufferLedger* ledger = nullptr;
    uint64_t countedBytes = 0;

    // The formats in the order the video statistics list them.
    enum FormatIndex : int { A8R8G8B8 = 0, A4R4G4B4 = 1, R5G6B5 = 2, Palette8 = 3, FormatCount = 4 };
};
using D3DTextureData = TextureData;

// The textures by format (FormatIndex order): how many images hold them and their
// bytes.
struct D3DTextureCounts {
    int images[TextureData::FormatCount] = {};
    uint64_t bytes[TextureData::FormatCount] = {};
};

// A vertex as the device takes it.
struct D3DVertex : platform::Vertex3D {
    float GetCoordinate(int index) const;
    static D3DVertex Interpolate(const D3DVertex& start, const D3DVertex& end, float t);
};

using D3DVertexList = std::vector<D3DVertex>;

// Polygon clipping against one bound of one coordinate (0 x, 1 y, 2 z, 3 u, 4 v):
// minimum keeps coordinate >= bound, maximum keeps coordinate < bound.
D3DVertexList ClipPolygonMin(const D3DVertexList& in, int coordinate, float bound);
D3DVertexList ClipPolygonMax(const D3DVertexList& in, int coordinate, float bound);

class D3DInterface {
public:
    explicit D3DInterface(DDInterface* display);
    ~D3DInterface();
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;

    // Makes the device on the display's draw surface; false with D3DErrorText set.
    bool InitD3D(DDInterface* display);
    // Draws through the given device into the target from now on.
    bool InitDevice(platform::Device3D* device, const std::shared_ptr<platform::DisplaySurface>& target);
    // Opens the scene (once per frame) and sets its render states.
    bool BeginDraw();
    void EndDraw();
    void SetBlendMode(DrawMode mode);
    void SetLinearFilter(bool linear);
    // True (and nothing changes) for a successful code; otherwise records the call.
    bool CheckD3DCall(platform::DisplayCode code, const char* operation);

    // Textures.
    int32_t ChooseTextureFormat(MemoryImage* image);
    void ChoosePieceSize(int32_t& width, int32_t& height, bool whole, int32_t flags) const;
    bool PrepareImageTexture(MemoryImage* image);
    void RefreshImageTextures(TextureData* data, MemoryImage* image);
    bool CreateImageTextures(MemoryImage* image, TextureData* data);
    std::shared_ptr<platform::Texture3D> CreateTextureSurface(int32_t width, int32_t height, int32_t format);
    void UploadTexturePiece(MemoryImage* image, platform::Texture3D* surface, int32_t x, int32_t y, int32_t width,
        int32_t height, int32_t format);
    bool ReadBackTextures(MemoryImage* image);
    platform::Texture3D* GetTexturePiece(int32_t y, TextureData* data, int32_t x, int32_t& width, int32_t& height,
        float& leftU, float& topV, float& rightU, float& bottomV) const;
    void RemoveImageTextures(MemoryImage* image);
    static void ClearImageTextures(TextureData* data);
    void ReleaseTextures();
    bool HasTextures(MemoryImage* image);
    // Sums the textures of every image that holds some (under the display lock).
    D3DTextureCounts CountTextures();
    // Hands the image a TextureData made elsewhere and enters it in the set.
    void AdoptTextures(MemoryImage* image, TextureData* data);

    // Drawing.
    void DrawImage(
        MemoryImage* image, float x, float y, const Rect& source, const Color& color, DrawMode mode, bool linear);
    void DrawImageClippedF(
        MemoryImage* image, float x, float y, const Rect& source, const Rect& clip, const Color& color, DrawMode mode);
    void DrawImageMirrored(MemoryImage* image, float x, float y, const Rect& source, const Color& color, DrawMode mode);
    void DrawImageStretched(MemoryImage* image, const Rect& dest, const Rect& source, const Rect& clip,
        const Color& color, DrawMode mode, bool quick, bool mirror);
    void DrawImageRotated(MemoryImage* image, float x, float y, const Rect& clip, const Color& color, DrawMode mode,
        float centreX, float centreY, const Rect& source, double angle);
    void DrawImageWithMatrix(MemoryImage* image, const Rect* clip, const Color& color, DrawMode mode,
        const Rect& source, const Matrix3x3& matrix, bool linear, float x, float y, bool centred);
    void DrawLine(const Color& color, DrawMode mode, double x1, double y1, double x2, double y2);
    void FillRect(const Rect& rect, const Color& color, DrawMode mode);
    void FillPolygon(const Color& color, const PolygonVertex* points, int count, const Rect* clip, DrawMode mode,
        int offsetX, int offsetY);
    void DrawTexturedTriangles(const TriangleVertex* vertices, int triangleCount, const Color& color, DrawMode mode,
        MemoryImage* image, float offsetX, float offsetY, bool smooth);

    // Where "Test3D\RuntimeError" goes (the application's settings).
    std::function<void(const std::string&)> recordRuntimeError;
    // The window is minimised: scenes do not begin.
    std::function<bool()> isMinimised;

    // Device limits and formats, from the device's capabilities.
    int32_t maxTextureWidth = 64;
    int32_t maxTextureHeight = 64;
    int32_t minTextureWidth = 64;
    int32_t minTextureHeight = 64;
    int32_t maxAspectRatio = 1;
    int32_t textureFormats = 0;
    bool linearFilter = false;
    bool sceneOpen = false;

private:
    void DrawImagePieces(TextureData* data, float x, float y, const Rect& source, uint32_t color);
    void DrawTransformedPieces(TextureData* data, const Rect& source, const Matrix3x3& matrix, float x, float y,
        const Rect* clip, bool centred, uint32_t color);
    void DrawTexturedTriangleList(
        const TriangleVertex* vertices, int triangleCount, uint32_t color, float ox, float oy, TextureData* data);
    void DrawClippedFan(const Rect& clip, const D3DVertexList& polygon, const char* operation);
    static D3DVertexList ClipToTexture(const D3DVertexList& polygon);
    bool MakePalette(MemoryImage* image, std::unique_ptr<uint32_t[]>& palette);

    LockSection ownLock;
    LockSection* displayLock;
    std::unique_ptr<platform::Device3D> ownedDevice;
    platform::Device3D* device = nullptr;
    std::shared_ptr<platform::DisplaySurface> target;
    std::set<MemoryImage*> textureImages;
};
