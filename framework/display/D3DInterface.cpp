// The Direct3D device of the display: initialisation from the device's
// capabilities, the scene with its render states, blend modes, filtering, the
// texture format of an image and the error recording.
#include "framework/display/D3DInterface.h"

#include "framework/display/DDInterface.h"
#include "framework/display/DirectXErrorName.h"
#include "framework/display/DisplayApp.h"
#include "framework/graphics/MemoryImage.h"

#include <algorithm>

using namespace platform;

// Brings a 3-D device up for a display, keeps the limits and texture formats it reports, and opens
// and closes the scene in which the drawing entries work. InitD3D creates the device and passes it
// to InitDevice, which also takes a device owned elsewhere; BeginDraw then works with that device
// and its target. Failures checked by CheckD3DCall leave their text in D3DErrorText until a scene
// ends or InitD3D runs again. SetBlendMode and SetLinearFilter use the device without a null test,
// so they belong after a BeginDraw that returned true.
std::string D3DErrorText;
uint8_t gD3DRenderTargetFailed = 0;

// A null display selects the object's own lock, so displayLock has a target either way. A given
// display must outlive every use of that lock here.
D3DInterface::D3DInterface(DDInterface* display)
    : displayLock(display ? &display->displayLock : &ownLock)
{
}

// The body runs before the members are destroyed, so the textures go while the owned device and
// the image set still exist.
D3DInterface::~D3DInterface()
{
    ReleaseTextures();
}

// Returns true when the call failed, so callers can write "if (CheckD3DCall(...)) return false;".
// A later failure replaces the text of an earlier one.
bool D3DInterface::CheckD3DCall(DisplayCode code, const char* operation)
{
    if (!DisplayFailed(code))
        return false;
    std::string text = std::string(operation) + ": " + DirectXErrorName(code);
    D3DErrorText = text;
    // Empty until bound; calling an empty std::function would throw.
    if (recordRuntimeError)
        recordRuntimeError(text);
    return true;
}

bool D3DInterface::InitD3D(DDInterface* display)
{
    D3DErrorText.clear();
    ReleaseTextures();
    // A null display or device is turned into a failure code, so the return below also guards the
    // later uses of display.
    DisplayCode code = display && display->device ? display->device->Query3D() : DDERR_NO3D;
    if (CheckD3DCall(code, "QueryInterface IID_IDirect3D7"))
        return false;
    if (display->application) {
        // Bound before the device is created, so a creation failure already reaches the
        // application. The lambdas hold a plain pointer, and the application must outlive them.
        recordRuntimeError
            = [app = display->application](const std::string& text) { app->RecordD3DRuntimeError(text); };
        isMinimised = [app = display->application] { return app->IsWindowMinimised(); };
    }
    if (CheckD3DCall(display->device->Create3DDevice(ownedDevice), "CreateDevice IID_IDirect3DHALDevice"))
        return false;
    if (!display->drawSurface) {
        CheckD3DCall(DDERR_INVALIDOBJECT, "Query DrawSurface");
        return false;
    }
    return InitDevice(ownedDevice.get(), display->drawSurface);
}

// The device is borrowed as a plain pointer and must stay alive while this object draws. A null
// device is reported and leaves the previous one in place.
bool D3DInterface::InitDevice(Device3D* given, const std::shared_ptr<DisplaySurface>& drawSurface)
{
    if (!given) {
        CheckD3DCall(DDERR_NO3D, "CreateDevice IID_IDirect3DHALDevice");
        return false;
    }
    device = given;
    target = drawSurface;
    const DeviceCaps3D& caps = device->Caps();
    // A device that reports no texture size gets the smallest safe one.
    if (caps.maxTextureWidth <= 0 || caps.maxTextureHeight <= 0) {
        maxTextureWidth = maxTextureHeight = minTextureWidth = minTextureHeight = 64;
        maxAspectRatio = 1;
    } else {
        // A reported maximum of 4096 is held to 1024, while 512 stays 512; a reported minimum of 0
        // becomes 1.
        maxTextureWidth = std::min(caps.maxTextureWidth, 1024);
        maxTextureHeight = std::min(caps.maxTextureHeight, 1024);
        minTextureWidth = std::max(caps.minTextureWidth, 1);
        minTextureHeight = std::max(caps.minTextureHeight, 1);
        // Zero or less counts as no limit: sides of 1 to 1024 never exceed a ratio of 1024, far
        // below 65536.
        maxAspectRatio = caps.maxTextureAspectRatio <= 0 ? 65536 : caps.maxTextureAspectRatio;
    }
    linearFilter = false;
    textureFormats = static_cast<int32_t>(caps.textureFormats);
    if (!caps.alphaPalette)
        textureFormats &= ~TEXFMT_PALETTE8;
    // The new device starts on an opaque black target; the results are not
    // checked (the first scene sets the target again and reports a refusal).
    if (target && !DisplayFailed(device->SetRenderTarget(target))) {
        device->SetViewport({ 0, 0, target->Width(), target->Height() });
        device->Clear(0xFF000000u);
    }
    return true;
}

// Calling it again within an open scene does nothing and returns true, so each drawing entry can
// call it and the first one opens the scene.
bool D3DInterface::BeginDraw()
{
    if (sceneOpen)
        return true;
    if (!device || (isMinimised && isMinimised()))
        return false;
    if (DisplayFailed(device->SetRenderTarget(target))) {
        // The scene stays closed, so the next drawing entry tries the target again; a success
        // clears both flags.
        gD3DRenderTargetFailed = 1;
        gD3DFailed = true;
        return false;
    }
    gD3DRenderTargetFailed = 0;
    gD3DFailed = false;
    // The viewport covers the render target, which with letterboxing is smaller
    // than the window.
    device->SetViewport({ 0, 0, target->Width(), target->Height() });
    device->BeginScene();
    device->SetRenderState(RS3D_ALPHABLENDENABLE, 1);
    device->SetRenderState(RS3D_SRCBLEND, BLEND3D_SRCALPHA);
    device->SetRenderState(RS3D_DESTBLEND, BLEND3D_INVSRCALPHA);
    device->SetRenderState(RS3D_LIGHTING, 0);
    // Point filtering here must agree with linearFilter = false below, because SetLinearFilter
    // skips the device when its cached value already matches.
    device->SetTextureStageState(0, TSS3D_MINFILTER, FILTER3D_POINT);
    device->SetTextureStageState(0, TSS3D_MAGFILTER, FILTER3D_POINT);
    device->SetTextureStageState(0, TSS3D_MIPFILTER, MIPFILTER3D_NONE);
    device->SetTextureStageState(0, TSS3D_ALPHAOP, TOP3D_MODULATE);
    device->SetTextureStageState(0, TSS3D_ADDRESSU, ADDRESS3D_CLAMP);
    device->SetTextureStageState(0, TSS3D_ADDRESSV, ADDRESS3D_CLAMP);
    device->SetRenderState(RS3D_DITHERENABLE, 0);
    device->SetRenderState(RS3D_SPECULARENABLE, 0);
    device->SetRenderState(RS3D_ZWRITEENABLE, 0);
    device->SetRenderState(RS3D_ZENABLE, 0);
    // Mirroring reverses the winding of a quad, so culling either side would make some images
    // vanish.
    device->SetRenderState(RS3D_CULLMODE, CULL3D_NONE);
    sceneOpen = true;
    linearFilter = false;
    return true;
}

void D3DInterface::EndDraw()
{
    if (!sceneOpen)
        return;
    if (device)
        device->EndScene();
    sceneOpen = false;
    // The failure text is lost here, so whoever needs it must read it before the scene ends.
    D3DErrorText.clear();
}

// Normal mixes by alpha and the other modes add: at half alpha, 200 drawn over 100 gives 150 in
// Normal and 200 otherwise.
void D3DInterface::SetBlendMode(DrawMode mode)
{
    device->SetRenderState(RS3D_SRCBLEND, BLEND3D_SRCALPHA);
    device->SetRenderState(RS3D_DESTBLEND, mode == DrawMode::Normal ? BLEND3D_INVSRCALPHA : BLEND3D_ONE);
}

void D3DInterface::SetLinearFilter(bool linear)
{
    if (linear == linearFilter)
        return;
    const char* text = linear ? "SetTextureStageState LINEAR" : "SetTextureStageState Point";
    CheckD3DCall(device->SetTextureStageState(0, TSS3D_MINFILTER, linear ? FILTER3D_LINEAR : FILTER3D_POINT), text);
    CheckD3DCall(device->SetTextureStageState(0, TSS3D_MAGFILTER, linear ? FILTER3D_LINEAR : FILTER3D_POINT), text);
    CheckD3DCall(device->SetTextureStageState(0, TSS3D_MIPFILTER, linear ? MIPFILTER3D_POINT : MIPFILTER3D_NONE), text);
    linearFilter = linear;
}

// Copies 256 entries, so a colour table must hold at least that many; without a table the palette
// stays untouched.
bool D3DInterface::MakePalette(MemoryImage* image, std::unique_ptr<uint32_t[]>& palette)
{
    if (!image->colorTable)
        return false;
    palette = std::make_unique<uint32_t[]>(256);
    std::copy(image->colorTable.get(), image->colorTable.get() + 256, palette.get());
    return true;
}

// Starts from 32-bit texels, drops to R5G6B5 for images with neither transparency nor alpha, and
// lets an 8-bit palette override both when the image has indices and a table.
int32_t D3DInterface::ChooseTextureFormat(MemoryImage* image)
{
    int32_t format = TEXFMT_A8R8G8B8;
    if (!image->hasTransparency && !image->hasAlpha && (textureFormats & TEXFMT_R5G6B5)
        && !(image->textureFlags & TEXFLAG_NO_R5G6B5))
        format = TEXFMT_R5G6B5;
    if (image->colorIndices && (textureFormats & TEXFMT_PALETTE8)) {
        std::unique_ptr<uint32_t[]> palette;
        if (MakePalette(image, palette))
            format = TEXFMT_PALETTE8;
        else
            textureFormats &= ~TEXFMT_PALETTE8;
    }
    if (format == TEXFMT_A8R8G8B8
        && (((image->textureFlags & TEXFLAG_PREFER_A4R4G4B4) && (textureFormats & TEXFMT_A4R4G4B4))
            || !(textureFormats & TEXFMT_A8R8G8B8)))
        format = TEXFMT_A4R4G4B4;
    return format;
}
