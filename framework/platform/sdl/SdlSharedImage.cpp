// Primaries in X shared memory and the puts of their changed rectangles.
#include "framework/platform/sdl/SdlSharedImage.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

// What the memories share with the facility: the server's connection and the
// segments whose memory is gone but which the server still holds.
struct SharedImages::Link {
    // Set once, by the main thread, before any memory exists.
    ::Display* display = nullptr;
    std::mutex mutex;
    // Under the mutex.
    std::vector<ShmSeg> released;
    bool closed = false;
};

// A window's side of the puts.
struct SharedImages::WindowState {
    ::Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    bool usable = false;
    // What the window shows: the frame of the last put, whole, when settled.
    bool settled = false;
    const SurfaceMemory* memory = nullptr;
    int32_t width = 0, height = 0, left = 0, top = 0;
};

namespace {

class SharedMemory : public SurfaceMemory {
public:
    SharedMemory(std::shared_ptr<SharedImages::Link> link, const XShmSegmentInfo& info, size_t bytes)
        : link(std::move(link))
        , info(info)
    {
        data = reinterpret_cast<uint8_t*>(info.shmaddr);
        size = bytes;
    }

    ~SharedMemory() override
    {
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            if (!link->closed)
                link->released.push_back(info.shmseg);
        }
        // Only the image's own record: its pixels are the segment.
        if (image)
            XFree(image);
        shmdt(info.shmaddr);
    }

    // The image the puts read, made for the window's visual the first time.
    XImage* ImageFor(const SharedImages::WindowState& window, int32_t width, int32_t height) const
    {
        if (image
            && (imageVisual != window.visual || imageDepth != window.depth || image->width != width
                || image->height != height)) {
            XFree(image);
            image = nullptr;
        }
        if (!image) {
            image = XShmCreateImage(link->display, window.visual, static_cast<unsigned>(window.depth), ZPixmap,
                info.shmaddr, const_cast<XShmSegmentInfo*>(&info), static_cast<unsigned>(width),
                static_cast<unsigned>(height));
            imageVisual = window.visual;
            imageDepth = window.depth;
        }
        return image;
    }

    std::shared_ptr<SharedImages::Link> link;
    XShmSegmentInfo info;

private:
    mutable XImage* image = nullptr;
    mutable Visual* imageVisual = nullptr;
    mutable int imageDepth = 0;
};

bool attachRefused = false;

int NoteAttachError(::Display*, XErrorEvent*)
{
    attachRefused = true;
    return 0;
}

// A segment of `bytes` readable and writable by this user only, attached here
// and by the server as this program's client, and marked to go once both have
// let go of it (also when the program ends without doing so). False, with
// nothing left, when the server cannot attach it (another host, another user):
// it answers with an error, which would otherwise end the program.
bool MakePrivateSegment(::Display* display, size_t bytes, bool readOnly, XShmSegmentInfo& segment)
{
    segment = XShmSegmentInfo {};
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0)
        return false;
    void* address = shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        return false;
    }
    segment.shmaddr = static_cast<char*>(address);
    segment.readOnly = readOnly ? True : False;
    XSync(display, False);
    attachRefused = false;
    XErrorHandler previous = XSetErrorHandler(NoteAttachError);
    const bool attached = XShmAttach(display, &segment) && (XSync(display, False), !attachRefused);
    XSetErrorHandler(previous);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached)
        shmdt(address);
    return attached;
}

// The segments whose memory went: the server lets go of them.
void LetGo(SharedImages::Link& link)
{
    std::vector<ShmSeg> released;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        released.swap(link.released);
    }
    for (ShmSeg segment : released) {
        XShmSegmentInfo info {};
        info.shmseg = segment;
        XShmDetach(link.display, &info);
    }
}

// The frame's format is the one of the window's pixels, as the image lays them.
bool SameLayout(const XImage& image, const Visual& visual, int depth, const DisplayPixelFormat& format)
{
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (image.bits_per_pixel != static_cast<int>(format.bitCount) || image.byte_order != hostOrder)
        return false;
    if (visual.red_mask != format.redMask || visual.green_mask != format.greenMask
        || visual.blue_mask != format.blueMask)
        return false;
    // Every bit of the pixel is a colour's or unused: a 32-bit visual would
    // take the top byte as alpha.
    return depth == std::popcount(format.redMask | format.greenMask | format.blueMask);
}

} // namespace

SharedImages::SharedImages()
    : link(std::make_shared<Link>())
{
}

SharedImages::~SharedImages()
{
    if (link->display) {
        LetGo(*link);
        for (auto& entry : windows)
            if (entry.second->gc)
                XFreeGC(link->display, entry.second->gc);
        XSync(link->display, False);
    }
    // The segments still in use go with the connection.
    std::lock_guard<std::mutex> lock(link->mutex);
    link->closed = true;
    link->released.clear();
}

std::unique_ptr<SurfaceMemory> SharedImages::Make(SDL_Window* window, size_t bytes)
{
    if (!window || bytes == 0)
        return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    ::Display* display = info.info.x11.display;
    if (link->display && link->display != display)
        return nullptr;
    if (!link->display) {
        if (!XShmQueryExtension(display))
            return nullptr;
        link->display = display;
    }
    LetGo(*link);
    // Read-only for the server, which only puts from it.
    XShmSegmentInfo segment {};
    if (!MakePrivateSegment(display, bytes, true, segment))
        return nullptr;
    // Fresh segments are zeroed, as plain memory is.
    return std::make_unique<SharedMemory>(link, segment, bytes);
}

bool SharedImages::Put(SDL_Window* window, const DisplayFrame& frame)
{
    auto* memory = dynamic_cast<const SharedMemory*>(frame.memory);
    if (!memory || memory->link != link || !link->display || !window)
        return false;
    if (frame.target.left != 0 || frame.target.top != 0 || frame.target.Width() != frame.width
        || frame.target.Height() != frame.height || frame.width <= 0 || frame.height <= 0)
        return false;
    const uint32_t bytes = frame.format.bitCount / 8;
    if ((bytes != 2 && bytes != 4) || frame.pitch <= 0 || frame.pitch % static_cast<int32_t>(bytes) != 0)
        return false;
    // The image spans the memory's rows at their pitch, which keeps its rows
    // on the server's 32-bit padding.
    const int32_t imageWidth = frame.pitch / static_cast<int32_t>(bytes);
    if (frame.memoryLeft < 0 || frame.memoryTop < 0 || frame.memoryLeft + frame.width > imageWidth
        || frame.memoryTop + frame.height > frame.memoryHeight
        || static_cast<size_t>(frame.pitch) * static_cast<size_t>(frame.memoryHeight) > memory->Size())
        return false;

    std::unique_ptr<WindowState>& state = windows[window];
    if (!state) {
        state = std::make_unique<WindowState>();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        XWindowAttributes attributes {};
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11
            && info.info.x11.display == link->display
            && XGetWindowAttributes(link->display, info.info.x11.window, &attributes) && attributes.visual) {
            state->window = info.info.x11.window;
            state->visual = attributes.visual;
            state->depth = attributes.depth;
            state->gc = XCreateGC(link->display, state->window, 0, nullptr);
            state->usable = state->gc != nullptr;
        }
    }
    if (!state->usable)
        return false;
    XImage* image = memory->ImageFor(*state, imageWidth, frame.memoryHeight);
    if (!image || image->bytes_per_line != frame.pitch
        || !SameLayout(*image, *state->visual, state->depth, frame.format))
        return false;
    LetGo(*link);

    // A window that showed anything else (another frame size, place or memory,
    // or a frame put some other way) takes the whole frame.
    const bool whole = !state->settled || state->memory != frame.memory || state->width != frame.width
        || state->height != frame.height || state->left != frame.memoryLeft || state->top != frame.memoryTop;
    const std::vector<PixelRect> all { PixelRect { 0, 0, frame.width, frame.height } };
    for (PixelRect part : whole ? all : frame.changed) {
        part = part.ClippedTo(frame.width, frame.height);
        if (part.IsEmpty())
            continue;
        XShmPutImage(link->display, state->window, state->gc, image, frame.memoryLeft + part.left,
            frame.memoryTop + part.top, part.left, part.top, static_cast<unsigned>(part.Width()),
            static_cast<unsigned>(part.Height()), False);
    }
    // The server has read the pixels before the program writes the next ones.
    XSync(link->display, False);
    state->settled = true;
    state->memory = frame.memory;
    state->width = frame.width;
    state->height = frame.height;
    state->left = frame.memoryLeft;
    state->top = frame.memoryTop;
    return true;
}

void SharedImages::Unsettle(SDL_Window* window)
{
    auto found = windows.find(window);
    if (found != windows.end())
        found->second->settled = false;
}

void SharedImages::ForgetWindow(SDL_Window* window)
{
    auto found = windows.find(window);
    if (found == windows.end())
        return;
    if (found->second->gc && link->display)
        XFreeGC(link->display, found->second->gc);
    windows.erase(found);
}

// The window, its pixels and how they reach it.
struct PrivateWindowPixels::Image {
    ::Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    // The pixels at the window's size: an image over a segment the server
    // attached, or over plain memory; the surface shows the same memory.
    XImage* image = nullptr;
    XShmSegmentInfo segment {};
    bool shared = false;
    SDL_Surface* surface = nullptr;

    void Free()
    {
        if (surface)
            SDL_FreeSurface(surface);
        surface = nullptr;
        if (!image)
            return;
        if (shared) {
            XShmDetach(display, &segment);
            XSync(display, False);
            shmdt(segment.shmaddr);
            image->data = nullptr;
        }
        XDestroyImage(image);
        image = nullptr;
        shared = false;
    }

    bool Make(int width, int height)
    {
        const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
        if (XShmQueryExtension(display)) {
            image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment, w, h);
            if (image && image->byte_order == hostOrder
                && MakePrivateSegment(display, static_cast<size_t>(image->bytes_per_line) * h, false, segment)) {
                image->data = segment.shmaddr;
                shared = true;
            } else if (image) {
                XDestroyImage(image);
                image = nullptr;
            }
        }
        if (!image) {
            image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, h, 32, 0);
            if (!image)
                return false;
            // Laid out as this machine lays pixels; the library turns them into
            // the server's order on the way.
            image->byte_order = hostOrder;
            image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line), h));
            if (!image->data) {
                XDestroyImage(image);
                image = nullptr;
                return false;
            }
        }
        const uint32_t format = SDL_MasksToPixelFormatEnum(image->bits_per_pixel, static_cast<Uint32>(visual->red_mask),
            static_cast<Uint32>(visual->green_mask), static_cast<Uint32>(visual->blue_mask), 0);
        if (format != SDL_PIXELFORMAT_UNKNOWN)
            surface = SDL_CreateRGBSurfaceWithFormatFrom(
                image->data, width, height, image->bits_per_pixel, image->bytes_per_line, format);
        if (!surface) {
            Free();
            return false;
        }
        return true;
    }
};

PrivateWindowPixels::PrivateWindowPixels(SDL_Window* window)
    : window(window)
    , image(std::make_unique<Image>())
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes attributes {};
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11
        || !XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) || !attributes.visual)
        return;
    image->display = info.info.x11.display;
    image->window = info.info.x11.window;
    image->visual = attributes.visual;
    image->depth = attributes.depth;
    image->gc = XCreateGC(image->display, image->window, 0, nullptr);
}

PrivateWindowPixels::~PrivateWindowPixels()
{
    image->Free();
    if (image->gc)
        XFreeGC(image->display, image->gc);
}

bool PrivateWindowPixels::Offered(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

namespace {

std::atomic<bool> refused { false };

// A channel of 8 bits in the bits of a visual's mask.
unsigned long ChannelBits(Uint8 value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
}

} // namespace

void PrivateWindowPixels::Refuse(bool refuse)
{
    refused = refuse;
}

SDL_Surface* PrivateWindowPixels::Surface()
{
    if (!image->gc || refused)
        return nullptr;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0)
        return nullptr;
    if (image->surface && image->surface->w == width && image->surface->h == height)
        return image->surface;
    image->Free();
    return image->Make(width, height) ? image->surface : nullptr;
}

bool PrivateWindowPixels::Put(const SDL_Rect* rects, int count)
{
    if (!image->surface)
        return false;
    for (int i = 0; i < count; ++i) {
        const PixelRect part
            = PixelRect { rects[i].x, rects[i].y, rects[i].x + rects[i].w, rects[i].y + rects[i].h }.ClippedTo(
                image->surface->w, image->surface->h);
        if (part.IsEmpty())
            continue;
        const auto width = static_cast<unsigned>(part.Width()), height = static_cast<unsigned>(part.Height());
        if (image->shared)
            XShmPutImage(image->display, image->window, image->gc, image->image, part.left, part.top, part.left,
                part.top, width, height, False);
        else
            XPutImage(image->display, image->window, image->gc, image->image, part.left, part.top, part.left, part.top,
                width, height);
    }
    // The server has read the pixels before the program writes the next ones.
    XSync(image->display, False);
    return true;
}

bool PrivateWindowPixels::PutConverted(SDL_Surface* from, const SDL_Rect* rects, int count)
{
    const Visual* visual = image->visual;
    if (!image->gc || !from || from->format->BytesPerPixel != 4 || !visual
        || (visual->red_mask | visual->green_mask | visual->blue_mask) == 0)
        return false;
    if (SDL_MUSTLOCK(from) && SDL_LockSurface(from) != 0)
        return false;
    bool shown = false;
    for (int i = 0; i < count; ++i) {
        const PixelRect part
            = PixelRect { rects[i].x, rects[i].y, rects[i].x + rects[i].w, rects[i].y + rects[i].h }.ClippedTo(
                from->w, from->h);
        if (part.IsEmpty())
            continue;
        const auto width = static_cast<unsigned>(part.Width()), height = static_cast<unsigned>(part.Height());
        XImage* plain = XCreateImage(image->display, image->visual, static_cast<unsigned>(image->depth), ZPixmap, 0,
            nullptr, width, height, 32, 0);
        if (!plain)
            continue;
        plain->data = static_cast<char*>(std::calloc(static_cast<size_t>(plain->bytes_per_line), height));
        if (!plain->data) {
            XDestroyImage(plain);
            continue;
        }
        for (int y = 0; y < part.Height(); ++y) {
            const auto* row = static_cast<const Uint8*>(from->pixels)
                + static_cast<size_t>(part.top + y) * static_cast<size_t>(from->pitch);
            for (int x = 0; x < part.Width(); ++x) {
                Uint32 pixel = 0;
                std::memcpy(&pixel, row + static_cast<size_t>(part.left + x) * 4, 4);
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(pixel, from->format, &r, &g, &b);
                XPutPixel(plain, x, y,
                    ChannelBits(r, visual->red_mask) | ChannelBits(g, visual->green_mask)
                        | ChannelBits(b, visual->blue_mask));
            }
        }
        XPutImage(image->display, image->window, image->gc, plain, 0, 0, part.left, part.top, width, height);
        XDestroyImage(plain); // frees the memory too
        shown = true;
    }
    if (SDL_MUSTLOCK(from))
        SDL_UnlockSurface(from);
    XSync(image->display, False);
    return shown;
}

} // namespace platform
