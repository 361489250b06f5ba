// The SDL display. REEFCAST_DESKTOP_DEPTH ("16", "555", "24" or "32") makes the
// desktop report another format, so that windowed 16-bit drawing can be run on a
// 32-bit desktop; REEFCAST_16BIT_LAYOUT=555 makes 16-bit display modes 5-5-5.
#include "framework/platform/sdl/SdlDisplay.h"

#include "framework/platform/Cursors.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/ProcessDevice3D.h"
#include "framework/platform/sdl/GlDevice3D.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

uint32_t TextureFormatFor(const DisplayPixelFormat& format)
{
    if (format == DisplayPixelFormat::Rgb565())
        return SDL_PIXELFORMAT_RGB565;
    if (format == DisplayPixelFormat::Rgb555())
        return SDL_PIXELFORMAT_RGB555;
    if (format == DisplayPixelFormat::Rgb888())
        return SDL_PIXELFORMAT_RGB888;
    if (format == DisplayPixelFormat::Rgb24())
        return SDL_PIXELFORMAT_BGR24;
    return SDL_MasksToPixelFormatEnum(
        static_cast<int>(format.bitCount), format.redMask, format.greenMask, format.blueMask, 0);
}

} // namespace

SdlDisplaySystem::SdlDisplaySystem(WindowLookup lookup)
    : lookup(std::move(lookup))
{
    // SDL's pixels of a window (used where the window system is not X11, on
    // which the program's own stand in) go straight to the window system, not
    // through an OpenGL texture of the whole window, which a software OpenGL
    // redraws whole at every frame. The SDL_FRAMEBUFFER_ACCELERATION variable
    // still decides when it is set.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

SdlDisplaySystem::~SdlDisplaySystem()
{
    for (auto& entry : presenters) {
        if (entry.second.texture)
            SDL_DestroyTexture(entry.second.texture);
        if (entry.second.renderer)
            SDL_DestroyRenderer(entry.second.renderer);
    }
    for (auto& entry : cursors)
        SDL_FreeCursor(entry.second);
}

DisplayPixelFormat SdlDisplaySystem::DesktopFormat()
{
    std::string asked = Environment("REEFCAST_DESKTOP_DEPTH");
    if (asked == "16" || asked == "565")
        return DisplayPixelFormat::Rgb565();
    if (asked == "555" || asked == "15")
        return DisplayPixelFormat::Rgb555();
    if (asked == "24")
        return DisplayPixelFormat::Rgb24();
    if (asked == "32")
        return DisplayPixelFormat::Rgb888();
    SDL_DisplayMode mode {};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return DisplayPixelFormat::Rgb888();
    switch (mode.format) {
    case SDL_PIXELFORMAT_RGB565:
        return DisplayPixelFormat::Rgb565();
    case SDL_PIXELFORMAT_RGB555:
        return DisplayPixelFormat::Rgb555();
    case SDL_PIXELFORMAT_RGB24:
    case SDL_PIXELFORMAT_BGR24:
        return DisplayPixelFormat::Rgb24();
    default:
        return DisplayPixelFormat::Rgb888();
    }
}

int32_t SdlDisplaySystem::DesktopWidth()
{
    SDL_DisplayMode mode {};
    return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.w : 0;
}

int32_t SdlDisplaySystem::DesktopHeight()
{
    SDL_DisplayMode mode {};
    return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.h : 0;
}

uint32_t SdlDisplaySystem::MonitorFrequency()
{
    SDL_DisplayMode mode {};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0)
        return 0;
    return static_cast<uint32_t>(mode.refresh_rate);
}

DisplayPixelFormat SdlDisplaySystem::SixteenBitFormat()
{
    return Environment("REEFCAST_16BIT_LAYOUT") == "555" ? DisplayPixelFormat::Rgb555() : DisplayPixelFormat::Rgb565();
}

bool SdlDisplaySystem::SetClipboardText(const std::string& text)
{
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string SdlDisplaySystem::GetClipboardText()
{
    if (!SDL_HasClipboardText())
        return std::string();
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

namespace {

bool SoftwareDeviceWanted()
{
    const char* wanted = std::getenv("REEFCAST_SOFTWARE_3D");
    return wanted && std::string(wanted) == "1";
}

} // namespace

bool SdlDisplaySystem::Offers3DDevice() const
{
    if (SoftwareDeviceWanted())
        return true;
    if (openGl < 0) {
        std::string why;
        trialDevice
            = startedTrial ? ProcessDevice3D::Connect(std::move(startedTrial), why) : ProcessDevice3D::Spawn(why);
        openGl = trialDevice ? 1 : 0;
        if (!openGl)
            DebugOutput("OpenGL 3-D device: " + why + "\r\n");
    }
    return openGl == 1;
}

void SdlDisplaySystem::Prepare3DDevice()
{
    if (SoftwareDeviceWanted() || openGl >= 0 || startedTrial)
        return;
    // A server that does not start is tried once more, and reported, when the
    // device is asked for.
    std::string why;
    startedTrial = ProcessDevice3D::Start(why);
}

std::unique_ptr<Device3D> SdlDisplaySystem::MakeTrial3DDevice()
{
    if (SoftwareDeviceWanted())
        return DisplaySystem::Make3DDevice();
    if (trialDevice)
        return std::move(trialDevice);
    std::string why;
    std::unique_ptr<Device3D> device = ProcessDevice3D::Spawn(why);
    if (!device)
        DebugOutput("OpenGL 3-D device: " + why + "\r\n");
    return device;
}

std::unique_ptr<Device3D> SdlDisplaySystem::Make3DDevice()
{
    if (SoftwareDeviceWanted())
        return DisplaySystem::Make3DDevice();
    trialDevice.reset();
    startedTrial = {};
    std::string why;
    std::unique_ptr<GlDevice3D> device = GlDevice3D::Create(why);
    if (!device)
        DebugOutput("OpenGL 3-D device: " + why + "\r\n");
    return device;
}

void SdlDisplaySystem::SetSystemCursor(int cursorId)
{
    if (cursorId == shownCursor)
        return;
    shownCursor = cursorId;
    if (cursorId == 1 || cursorId == 2) {
        // The program's own hands, as colour cursors; the system hand stands in
        // only when SDL refuses them.
        SDL_Cursor*& own = cursors[-cursorId];
        if (!own) {
            const CursorMasks& masks = cursorId == 1 ? FingerCursorMasks() : DragCursorMasks();
            std::vector<uint32_t> pixels = CursorPixels(masks);
            SDL_Surface* surface
                = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_ARGB8888);
            if (surface) {
                own = SDL_CreateColorCursor(surface, masks.hotX, masks.hotY);
                SDL_FreeSurface(surface);
            }
        }
        if (own) {
            SDL_SetCursor(own);
            SDL_ShowCursor(SDL_ENABLE);
            return;
        }
    }
    SDL_SystemCursor shape;
    switch (cursorId) {
    case 1:
    case 2:
        shape = SDL_SYSTEM_CURSOR_HAND;
        break;
    case 3:
        shape = SDL_SYSTEM_CURSOR_IBEAM;
        break;
    case 4:
        shape = SDL_SYSTEM_CURSOR_NO;
        break;
    case 5:
        shape = SDL_SYSTEM_CURSOR_SIZEALL;
        break;
    case 6:
        shape = SDL_SYSTEM_CURSOR_SIZENESW;
        break;
    case 7:
        shape = SDL_SYSTEM_CURSOR_SIZENS;
        break;
    case 8:
        shape = SDL_SYSTEM_CURSOR_SIZENWSE;
        break;
    case 9:
        shape = SDL_SYSTEM_CURSOR_SIZEWE;
        break;
    case 10:
        shape = SDL_SYSTEM_CURSOR_WAIT;
        break;
    case 11:
    case 12:
        SDL_ShowCursor(SDL_DISABLE);
        return;
    default:
        shape = SDL_SYSTEM_CURSOR_ARROW;
        break;
    }
    SDL_Cursor*& cursor = cursors[static_cast<int>(shape)];
    if (!cursor)
        cursor = SDL_CreateSystemCursor(shape);
    if (cursor)
        SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
}

std::unique_ptr<SurfaceMemory> SdlDisplaySystem::MakePrimaryMemory(WindowHandle handle, size_t bytes)
{
    if (Environment("REEFCAST_SHARED_PRIMARY") != "0") {
        if (std::unique_ptr<SurfaceMemory> memory = sharedImages.Make(lookup ? lookup(handle) : nullptr, bytes))
            return memory;
    }
    return DisplaySystem::MakePrimaryMemory(handle, bytes);
}

void SdlDisplaySystem::ForgetWindow(SDL_Window* window)
{
    sharedImages.ForgetWindow(window);
    auto found = presenters.find(window);
    if (found == presenters.end())
        return;
    if (found->second.texture)
        SDL_DestroyTexture(found->second.texture);
    if (found->second.renderer)
        SDL_DestroyRenderer(found->second.renderer);
    presenters.erase(found);
}

void SdlDisplaySystem::FinishShows()
{
    sharedImages.Finish();
    for (auto& entry : presenters)
        if (entry.second.ownPixels)
            entry.second.ownPixels->Finish();
}

bool SdlDisplaySystem::OutputSize(WindowHandle handle, bool, int32_t& width, int32_t& height)
{
    SDL_Window* window = lookup ? lookup(handle) : nullptr;
    if (!window)
        return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    width = w;
    height = h;
    return w > 0 && h > 0;
}

namespace {

// Copies rows of `bytes`-sized pixels, each output pixel from the frame pixel
// the column and row tables name.
template <int bytes>
void ScaleRows(const uint8_t* from, int fromPitch, uint8_t* to, int toPitch, const int32_t* columns, int width,
    const int32_t* rows, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = from + static_cast<size_t>(rows[y]) * static_cast<size_t>(fromPitch);
        uint8_t* out = to + static_cast<size_t>(y) * static_cast<size_t>(toPitch);
        for (int x = 0; x < width; ++x)
            std::memcpy(out + static_cast<size_t>(x) * bytes, source + static_cast<size_t>(columns[x]) * bytes, bytes);
    }
}

} // namespace

bool SdlDisplaySystem::ShowOnWindowSurface(SDL_Window* window, Presenter& presenter, const DisplayFrame& frame)
{
    if (presenter.x11 < 0)
        presenter.x11 = PrivateWindowPixels::Offered(window) ? 1 : 0;
    if (presenter.x11 && !presenter.ownPixels)
        presenter.ownPixels = std::make_unique<PrivateWindowPixels>(window, &sharedImages);
    SDL_Surface* surface = presenter.ownPixels ? presenter.ownPixels->Surface() : SDL_GetWindowSurface(window);
    if (!surface)
        return false;
    uint32_t format = TextureFormatFor(frame.format);
    const PixelRect target = frame.target;
    const bool scaled = target.Width() != frame.width || target.Height() != frame.height;
    // A new surface (the window was resized), or a frame of another size, format
    // or place, holds nothing of the frame before: all of it is copied.
    const bool fresh = surface != presenter.surface || surface->pixels != presenter.surfacePixels
        || surface->w != presenter.surfaceWidth || surface->h != presenter.surfaceHeight
        || presenter.width != frame.width || presenter.height != frame.height || presenter.textureFormat != format
        || presenter.target.left != target.left || presenter.target.top != target.top
        || presenter.target.right != target.right || presenter.target.bottom != target.bottom;
    presenter.surface = surface;
    presenter.surfacePixels = surface->pixels;
    presenter.surfaceWidth = surface->w;
    presenter.surfaceHeight = surface->h;
    presenter.width = frame.width;
    presenter.height = frame.height;
    presenter.textureFormat = format;
    presenter.target = target;
    const int surfaceBytes = surface->format->BytesPerPixel;
    if (fresh && scaled) {
        // Which frame pixel each output pixel of the target shows.
        presenter.columns.resize(static_cast<size_t>(std::max(target.Width(), 0)));
        presenter.rows.resize(static_cast<size_t>(std::max(target.Height(), 0)));
        for (int32_t x = 0; x < target.Width(); ++x)
            presenter.columns[static_cast<size_t>(x)]
                = OutputToFrame(PixelPoint { target.left + x, target.top }, target, frame.width, frame.height).x;
        for (int32_t y = 0; y < target.Height(); ++y)
            presenter.rows[static_cast<size_t>(y)]
                = OutputToFrame(PixelPoint { target.left, target.top + y }, target, frame.width, frame.height).y;
    }
    const std::vector<PixelRect> whole { PixelRect { 0, 0, frame.width, frame.height } };
    std::vector<SDL_Rect> rects;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    if (fresh && scaled) {
        // The bars beside the frame.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        rects.push_back(SDL_Rect { 0, 0, surface->w, surface->h });
    }
    const int bytes = static_cast<int>(frame.format.bitCount / 8);
    bool converted = true;
    for (PixelRect part : fresh ? whole : frame.changed) {
        part = part.ClippedTo(frame.width, frame.height);
        if (part.IsEmpty())
            continue;
        const uint8_t* from = frame.pixels + static_cast<size_t>(part.top) * static_cast<size_t>(frame.pitch)
            + static_cast<size_t>(part.left) * static_cast<size_t>(bytes);
        if (!scaled) {
            part.right = std::min(part.right, surface->w);
            part.bottom = std::min(part.bottom, surface->h);
            if (part.right <= part.left || part.bottom <= part.top)
                continue;
            uint8_t* to = static_cast<uint8_t*>(surface->pixels)
                + static_cast<size_t>(part.top) * static_cast<size_t>(surface->pitch)
                + static_cast<size_t>(part.left) * static_cast<size_t>(surfaceBytes);
            if (SDL_ConvertPixels(
                    part.Width(), part.Height(), format, from, frame.pitch, surface->format->format, to, surface->pitch)
                != 0) {
                converted = false;
                break;
            }
            rects.push_back(SDL_Rect { part.left, part.top, part.Width(), part.Height() });
            continue;
        }
        // The output pixels that show this part: the runs of the tables that
        // name its columns and rows.
        const auto firstColumn = std::lower_bound(presenter.columns.begin(), presenter.columns.end(), part.left);
        const auto endColumn = std::lower_bound(firstColumn, presenter.columns.end(), part.right);
        const auto firstRow = std::lower_bound(presenter.rows.begin(), presenter.rows.end(), part.top);
        const auto endRow = std::lower_bound(firstRow, presenter.rows.end(), part.bottom);
        int outLeft = static_cast<int>(firstColumn - presenter.columns.begin()) + target.left;
        int outTop = static_cast<int>(firstRow - presenter.rows.begin()) + target.top;
        int outWidth = static_cast<int>(endColumn - firstColumn);
        int outHeight = static_cast<int>(endRow - firstRow);
        // Only what lies on the surface.
        outWidth = std::min(outWidth, surface->w - outLeft);
        outHeight = std::min(outHeight, surface->h - outTop);
        if (outLeft < 0 || outTop < 0 || outWidth <= 0 || outHeight <= 0)
            continue;
        // The part in the surface's format first, unless it is in it already.
        const uint8_t* source = from;
        int sourcePitch = frame.pitch;
        if (format != surface->format->format) {
            sourcePitch = part.Width() * surfaceBytes;
            presenter.convertedPart.resize(static_cast<size_t>(sourcePitch) * static_cast<size_t>(part.Height()));
            if (SDL_ConvertPixels(part.Width(), part.Height(), format, from, frame.pitch, surface->format->format,
                    presenter.convertedPart.data(), sourcePitch)
                != 0) {
                converted = false;
                break;
            }
            source = presenter.convertedPart.data();
        }
        // Table entries relative to the part.
        presenter.partColumns.assign(firstColumn, firstColumn + outWidth);
        presenter.partRows.assign(firstRow, firstRow + outHeight);
        for (int32_t& column : presenter.partColumns)
            column -= part.left;
        for (int32_t& row : presenter.partRows)
            row -= part.top;
        uint8_t* to = static_cast<uint8_t*>(surface->pixels)
            + static_cast<size_t>(outTop) * static_cast<size_t>(surface->pitch)
            + static_cast<size_t>(outLeft) * static_cast<size_t>(surfaceBytes);
        switch (surfaceBytes) {
        case 4:
            ScaleRows<4>(source, sourcePitch, to, surface->pitch, presenter.partColumns.data(), outWidth,
                presenter.partRows.data(), outHeight);
            break;
        case 3:
            ScaleRows<3>(source, sourcePitch, to, surface->pitch, presenter.partColumns.data(), outWidth,
                presenter.partRows.data(), outHeight);
            break;
        case 2:
            ScaleRows<2>(source, sourcePitch, to, surface->pitch, presenter.partColumns.data(), outWidth,
                presenter.partRows.data(), outHeight);
            break;
        default:
            converted = false;
            break;
        }
        if (!converted)
            break;
        if (!(fresh && scaled))
            rects.push_back(SDL_Rect { outLeft, outTop, outWidth, outHeight });
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (!converted)
        return false;
    // All parts in one go: one round trip to the window system.
    if (rects.empty())
        return true;
    if (presenter.ownPixels)
        return presenter.ownPixels->Put(rects.data(), static_cast<int>(rects.size()));
    return SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size())) == 0;
}

void SdlDisplaySystem::ShowFrame(const DisplayFrame& frame)
{
    SDL_Window* window = lookup ? lookup(frame.window) : nullptr;
    if (!window)
        return;
    uint32_t format = TextureFormatFor(frame.format);
    if (format == SDL_PIXELFORMAT_UNKNOWN)
        return;
    Presenter& presenter = presenters[window];
    // Straight from the primary's shared memory where the window takes it as it
    // is; a window shown that way holds nothing the copies below know of.
    if (!presenter.renderer && sharedImages.Put(window, frame)) {
        presenter.surface = nullptr;
        presenter.textureFormat = 0;
        return;
    }
    sharedImages.Unsettle(window);
    // The window's own pixels take the frame, scaled into the place FitFrame
    // gave it when the window is of another size (full screen on a desktop of
    // another size than the mode): no renderer, and so no OpenGL, for 2-D.
    if (!presenter.renderer && !presenter.surfaceRefused) {
        if (ShowOnWindowSurface(window, presenter, frame))
            return;
        // Never both on one window: once the window's pixels fail, a renderer
        // shows its frames from then on.
        presenter.surfaceRefused = true;
        presenter.surface = nullptr;
        presenter.ownPixels.reset();
        presenter.textureFormat = 0;
    }
    if (!presenter.renderer) {
        presenter.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        // Not SDL's software renderer on X11, which draws into SDL's pixels
        // of the window.
        if (!presenter.renderer && !presenter.x11)
            presenter.renderer = SDL_CreateRenderer(window, -1, 0);
        if (!presenter.renderer)
            return;
    }
    bool fresh = false;
    if (!presenter.texture || presenter.width != frame.width || presenter.height != frame.height
        || presenter.textureFormat != format) {
        if (presenter.texture)
            SDL_DestroyTexture(presenter.texture);
        presenter.texture
            = SDL_CreateTexture(presenter.renderer, format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        presenter.width = frame.width;
        presenter.height = frame.height;
        presenter.textureFormat = format;
        if (!presenter.texture)
            return;
        fresh = true;
    }
    // Only the changed rows and columns go into the texture; the renderer then
    // shows the whole of it.
    const std::vector<PixelRect> whole { PixelRect { 0, 0, frame.width, frame.height } };
    const size_t bytes = frame.format.bitCount / 8;
    for (const PixelRect& part : fresh ? whole : frame.changed) {
        if (part.right <= part.left || part.bottom <= part.top)
            continue;
        SDL_Rect rect { part.left, part.top, part.Width(), part.Height() };
        const uint8_t* from = frame.pixels + static_cast<size_t>(part.top) * static_cast<size_t>(frame.pitch)
            + static_cast<size_t>(part.left) * bytes;
        SDL_UpdateTexture(presenter.texture, &rect, from, frame.pitch);
    }
    // The same place as the window's pixels would give it (the renderer's output
    // is the window's size); what is left stays black.
    SDL_RenderSetViewport(presenter.renderer, nullptr);
    SDL_Rect target { frame.target.left, frame.target.top, frame.target.Width(), frame.target.Height() };
    SDL_SetRenderDrawColor(presenter.renderer, 0, 0, 0, 255);
    SDL_RenderClear(presenter.renderer);
    SDL_RenderCopy(presenter.renderer, presenter.texture, nullptr, &target);
    SDL_RenderPresent(presenter.renderer);
}

} // namespace platform
