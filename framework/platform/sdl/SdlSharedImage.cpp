// Primaries in X shared memory and the puts of their changed rectangles.
#include "framework/platform/sdl/SdlSharedImage.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace platform {

namespace {

// A put not yet seen done: the serial of the last request that reads the
// memory, and whether the memory is kept read-only until then.
struct PendingPut {
    unsigned long serial = 0;
    bool guarded = false;
};

std::atomic<bool> guardWrites { false };

// The program's own connections, whose errors (a put into a window that went
// on SDL's connection meanwhile) are the program's to ignore; the errors of any
// other connection go to the handler that was there before.
std::mutex connectionsMutex;
std::set<::Display*> ownConnections;
XErrorHandler otherErrors = nullptr;

int NoteOwnError(::Display* display, XErrorEvent* error)
{
    XErrorHandler others = nullptr;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        if (ownConnections.count(display))
            return 0;
        others = otherErrors;
    }
    return others ? others(display, error) : 0;
}

} // namespace

// The program's own connection to the window's server and what goes through
// it. Everything here is under the mutex.
struct SharedImages::Link {
    std::mutex mutex;
    // Null once closed (or when it could not be opened).
    ::Display* display = nullptr;
    // SDL's connection this one was opened beside.
    ::Display* beside = nullptr;
    // Whether the server takes shared-memory segments at all (not over ssh
    // forwarding, nor on a server started without the extension): without
    // them the connection still carries plain puts.
    bool sharedMemory = false;
    int completionType = -1;
    // The serial of the last put whose completion (or a later one's) was seen.
    unsigned long completed = 0;
    // Segments whose memory is gone but which the server still holds.
    std::vector<ShmSeg> released;
    Counts counts;

    ~Link() { Close(); }

    // Opens the connection beside SDL's, once; false where there is none.
    bool Open(::Display* sdl)
    {
        if (display)
            return beside == sdl;
        if (beside)
            return false;
        beside = sdl;
        display = XOpenDisplay(DisplayString(sdl));
        if (!display)
            return false;
        sharedMemory = XShmQueryExtension(display);
        if (sharedMemory)
            completionType = XShmGetEventBase(display) + ShmCompletion;
        std::lock_guard<std::mutex> lock(connectionsMutex);
        if (ownConnections.empty()) {
            XErrorHandler previous = XSetErrorHandler(NoteOwnError);
            if (previous != NoteOwnError)
                otherErrors = previous;
        }
        ownConnections.insert(display);
        return true;
    }

    // The segments still attached go with the connection.
    void Close()
    {
        if (!display)
            return;
        XCloseDisplay(display);
        std::lock_guard<std::mutex> lock(connectionsMutex);
        ownConnections.erase(display);
        display = nullptr;
        released.clear();
    }

    void Sync()
    {
        ++counts.roundTrips;
        XSync(display, False);
    }

    // Takes in the completions that have come from the server, reading what
    // waits on the connection first when asked, but never blocking.
    void ReadCompletions(bool read)
    {
        int mode = read ? QueuedAfterReading : QueuedAlready;
        while (XEventsQueued(display, mode) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == completionType) {
                ++counts.completions;
                completed = std::max(completed, event.xany.serial);
            }
            mode = QueuedAlready;
        }
    }

    // The request just sent reads the memory at `address`.
    void Pending(PendingPut& put, void* address, size_t bytes)
    {
        put.serial = NextRequest(display) - 1;
        if (guardWrites && !put.guarded && address) {
            mprotect(address, bytes, PROT_READ);
            put.guarded = true;
        }
    }

    // Returns once the server has done the put: at once when its completion
    // (or a later one's, as the server does requests in order) was seen.
    void Await(PendingPut& put, void* address, size_t bytes)
    {
        if (put.serial && display && put.serial > completed) {
            ReadCompletions(true);
            if (put.serial > completed) {
                ++counts.waits;
                // Once the server has answered, it has done every request sent
                // before, and the completions of the puts among them came first.
                Sync();
                ReadCompletions(false);
                // A put the server refused sends no completion, and reads nothing.
                completed = std::max(completed, LastKnownRequestProcessed(display));
            }
        }
        put.serial = 0;
        if (put.guarded) {
            mprotect(address, bytes, PROT_READ | PROT_WRITE);
            put.guarded = false;
        }
    }

    // The segments whose memory went: the server lets go of them.
    void LetGo()
    {
        for (ShmSeg segment : released) {
            XShmSegmentInfo info {};
            info.shmseg = segment;
            XShmDetach(display, &info);
        }
        released.clear();
    }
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
    // The serial of the last put into the window.
    PendingPut last;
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
            if (link->display)
                link->released.push_back(info.shmseg);
        }
        // Only the image's own record: its pixels are the segment.
        if (image)
            XFree(image);
        shmdt(info.shmaddr);
    }

    void BeforeWrite() override
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->Await(pending, data, size);
    }

    // The image the puts read, made for the window's visual the first time.
    // Under the link's lock.
    XImage* ImageFor(const SharedImages::WindowState& window, int32_t width, int32_t height)
    {
        if (image
            && (imageVisual != window.visual || imageDepth != window.depth || image->width != width
                || image->height != height)) {
            XFree(image);
            image = nullptr;
        }
        if (!image) {
            image = XShmCreateImage(link->display, window.visual, static_cast<unsigned>(window.depth), ZPixmap,
                info.shmaddr, &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
            imageVisual = window.visual;
            imageDepth = window.depth;
        }
        return image;
    }

    // A put from the memory was just sent. Under the link's lock.
    void Sent() { link->Pending(pending, data, size); }

    std::shared_ptr<SharedImages::Link> link;
    XShmSegmentInfo info;

private:
    XImage* image = nullptr;
    Visual* imageVisual = nullptr;
    int imageDepth = 0;
    // Under the link's lock.
    PendingPut pending;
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
bool MakePrivateSegment(SharedImages::Link& link, size_t bytes, bool readOnly, XShmSegmentInfo& segment)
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
    link.Sync();
    attachRefused = false;
    XErrorHandler previous = XSetErrorHandler(NoteAttachError);
    const bool attached = XShmAttach(link.display, &segment) && (link.Sync(), !attachRefused);
    XSetErrorHandler(previous);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached)
        shmdt(address);
    return attached;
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

// SDL's connection and the window's id on it.
bool X11WindowOf(SDL_Window* window, ::Display*& display, ::Window& id)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    id = info.info.x11.window;
    return true;
}

// The window's visual and depth, asked on the program's connection once SDL's
// requests (the window's making among them) have been done.
bool AttributesOf(::Display* sdl, ::Display* own, ::Window window, XWindowAttributes& attributes)
{
    XSync(sdl, False);
    attributes = XWindowAttributes {};
    return XGetWindowAttributes(own, window, &attributes) && attributes.visual;
}

} // namespace

SharedImages::SharedImages()
    : link(std::make_shared<Link>())
{
}

SharedImages::~SharedImages()
{
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->display) {
        link->LetGo();
        for (auto& entry : windows)
            if (entry.second->gc)
                XFreeGC(link->display, entry.second->gc);
    }
    link->Close();
}

void SharedImages::GuardWrites(bool on)
{
    guardWrites = on;
}

std::shared_ptr<SharedImages::Link> SharedImages::LinkFor(SDL_Window* window)
{
    ::Display* sdl = nullptr;
    ::Window id = 0;
    if (!X11WindowOf(window, sdl, id))
        return nullptr;
    std::lock_guard<std::mutex> lock(link->mutex);
    return link->Open(sdl) ? link : nullptr;
}

std::unique_ptr<SurfaceMemory> SharedImages::Make(SDL_Window* window, size_t bytes)
{
    if (!window || bytes == 0 || !LinkFor(window))
        return nullptr;
    std::lock_guard<std::mutex> lock(link->mutex);
    if (!link->display || !link->sharedMemory)
        return nullptr;
    link->LetGo();
    // Read-only for the server, which only puts from it.
    XShmSegmentInfo segment {};
    if (!MakePrivateSegment(*link, bytes, true, segment))
        return nullptr;
    // Fresh segments are zeroed, as plain memory is.
    return std::make_unique<SharedMemory>(link, segment, bytes);
}

bool SharedImages::Put(SDL_Window* window, const DisplayFrame& frame)
{
    auto* memory = dynamic_cast<SharedMemory*>(const_cast<SurfaceMemory*>(frame.memory));
    if (!memory || memory->link != link || !window)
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

    std::lock_guard<std::mutex> lock(link->mutex);
    if (!link->display)
        return false;
    std::unique_ptr<WindowState>& state = windows[window];
    if (!state) {
        state = std::make_unique<WindowState>();
        ::Display* sdl = nullptr;
        XWindowAttributes attributes {};
        if (X11WindowOf(window, sdl, state->window) && sdl == link->beside
            && AttributesOf(sdl, link->display, state->window, attributes)) {
            state->visual = attributes.visual;
            state->depth = attributes.depth;
            XGCValues values {};
            values.graphics_exposures = False;
            state->gc = XCreateGC(link->display, state->window, GCGraphicsExposures, &values);
            state->usable = state->gc != nullptr;
        }
    }
    if (!state->usable)
        return false;
    XImage* image = memory->ImageFor(*state, imageWidth, frame.memoryHeight);
    if (!image || image->bytes_per_line != frame.pitch
        || !SameLayout(*image, *state->visual, state->depth, frame.format))
        return false;
    link->LetGo();

    // A window that showed anything else (another frame size, place or memory,
    // or a frame put some other way) takes the whole frame.
    const bool whole = !state->settled || state->memory != frame.memory || state->width != frame.width
        || state->height != frame.height || state->left != frame.memoryLeft || state->top != frame.memoryTop;
    const std::vector<PixelRect> all { PixelRect { 0, 0, frame.width, frame.height } };
    bool sent = false;
    for (PixelRect part : whole ? all : frame.changed) {
        part = part.ClippedTo(frame.width, frame.height);
        if (part.IsEmpty())
            continue;
        // The server says when it is done with the memory; until then the
        // program does not write into it.
        XShmPutImage(link->display, state->window, state->gc, image, frame.memoryLeft + part.left,
            frame.memoryTop + part.top, part.left, part.top, static_cast<unsigned>(part.Width()),
            static_cast<unsigned>(part.Height()), True);
        ++link->counts.puts;
        sent = true;
    }
    if (sent) {
        memory->Sent();
        link->Pending(state->last, nullptr, 0);
        XFlush(link->display);
    }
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
    if (found == windows.end())
        return;
    found->second->settled = false;
    std::lock_guard<std::mutex> lock(link->mutex);
    link->Await(found->second->last, nullptr, 0);
}

void SharedImages::ForgetWindow(SDL_Window* window)
{
    auto found = windows.find(window);
    if (found == windows.end())
        return;
    std::lock_guard<std::mutex> lock(link->mutex);
    link->Await(found->second->last, nullptr, 0);
    if (found->second->gc && link->display)
        XFreeGC(link->display, found->second->gc);
    windows.erase(found);
}

void SharedImages::Finish()
{
    std::lock_guard<std::mutex> lock(link->mutex);
    if (!link->display)
        return;
    PendingPut all;
    all.serial = NextRequest(link->display) - 1;
    link->Await(all, nullptr, 0);
}

bool SharedImages::PutsDone()
{
    std::lock_guard<std::mutex> lock(link->mutex);
    if (!link->display)
        return true;
    link->ReadCompletions(true);
    for (const auto& entry : windows)
        if (entry.second->last.serial > link->completed)
            return false;
    return true;
}

SharedImages::Counts SharedImages::CountsSoFar() const
{
    std::lock_guard<std::mutex> lock(link->mutex);
    return link->counts;
}

// The window, its pixels and how they reach it. Every call on the connection
// is under the link's lock.
struct PrivateWindowPixels::Image {
    std::shared_ptr<SharedImages::Link> link;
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
    // The last put from the segment.
    PendingPut pending;

    size_t Bytes() const { return image ? static_cast<size_t>(image->bytes_per_line) * image->height : 0; }

    // The server has done the puts from the pixels.
    void Await()
    {
        if (shared)
            link->Await(pending, segment.shmaddr, Bytes());
    }

    void Free()
    {
        Await();
        if (surface)
            SDL_FreeSurface(surface);
        surface = nullptr;
        if (!image)
            return;
        if (shared) {
            if (link->display) {
                XShmDetach(display, &segment);
                link->Sync();
            }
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
        if (link->sharedMemory)
            image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment, w, h);
        if (image && image->byte_order == hostOrder
            && MakePrivateSegment(*link, static_cast<size_t>(image->bytes_per_line) * h, false, segment)) {
            image->data = segment.shmaddr;
            shared = true;
        } else if (image) {
            XDestroyImage(image);
            image = nullptr;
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

PrivateWindowPixels::PrivateWindowPixels(SDL_Window* window, SharedImages* puts)
    : window(window)
    , image(std::make_unique<Image>())
{
    ::Display* sdl = nullptr;
    ::Window id = 0;
    if (!X11WindowOf(window, sdl, id))
        return;
    if (puts)
        image->link = puts->LinkFor(window);
    if (!image->link) {
        image->link = std::make_shared<SharedImages::Link>();
        std::lock_guard<std::mutex> lock(image->link->mutex);
        if (!image->link->Open(sdl))
            return;
    }
    std::lock_guard<std::mutex> lock(image->link->mutex);
    XWindowAttributes attributes {};
    if (!image->link->display || !AttributesOf(sdl, image->link->display, id, attributes))
        return;
    image->display = image->link->display;
    image->window = id;
    image->visual = attributes.visual;
    image->depth = attributes.depth;
    XGCValues values {};
    values.graphics_exposures = False;
    image->gc = XCreateGC(image->display, image->window, GCGraphicsExposures, &values);
}

PrivateWindowPixels::~PrivateWindowPixels()
{
    if (!image->link)
        return;
    std::lock_guard<std::mutex> lock(image->link->mutex);
    image->Free();
    if (image->gc && image->link->display) {
        XFreeGC(image->display, image->gc);
        // The window may go on SDL's connection next: the server is done with it here.
        image->link->Sync();
    }
}

bool PrivateWindowPixels::Offered(SDL_Window* window)
{
    ::Display* sdl = nullptr;
    ::Window id = 0;
    return X11WindowOf(window, sdl, id);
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
    std::lock_guard<std::mutex> lock(image->link->mutex);
    if (!image->link->display)
        return nullptr;
    if (image->surface && image->surface->w == width && image->surface->h == height) {
        image->Await();
        return image->surface;
    }
    image->Free();
    return image->Make(width, height) ? image->surface : nullptr;
}

bool PrivateWindowPixels::Put(const SDL_Rect* rects, int count)
{
    if (!image->surface)
        return false;
    std::lock_guard<std::mutex> lock(image->link->mutex);
    if (!image->link->display)
        return false;
    bool sent = false;
    for (int i = 0; i < count; ++i) {
        const PixelRect part
            = PixelRect { rects[i].x, rects[i].y, rects[i].x + rects[i].w, rects[i].y + rects[i].h }.ClippedTo(
                image->surface->w, image->surface->h);
        if (part.IsEmpty())
            continue;
        const auto width = static_cast<unsigned>(part.Width()), height = static_cast<unsigned>(part.Height());
        // A plain put takes its pixels along before it returns; a put from
        // the segment reads them when the server does it.
        if (image->shared) {
            XShmPutImage(image->display, image->window, image->gc, image->image, part.left, part.top, part.left,
                part.top, width, height, True);
            ++image->link->counts.puts;
            sent = true;
        } else {
            XPutImage(image->display, image->window, image->gc, image->image, part.left, part.top, part.left, part.top,
                width, height);
        }
    }
    if (sent)
        image->link->Pending(image->pending, image->segment.shmaddr, image->Bytes());
    XFlush(image->display);
    return true;
}

bool PrivateWindowPixels::PutConverted(SDL_Surface* from, const SDL_Rect* rects, int count)
{
    const Visual* visual = image->visual;
    if (!image->gc || !from || from->format->BytesPerPixel != 4 || !visual
        || (visual->red_mask | visual->green_mask | visual->blue_mask) == 0)
        return false;
    std::lock_guard<std::mutex> lock(image->link->mutex);
    if (!image->link->display)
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
    // Seldom used (a message box): done before it returns.
    XSync(image->display, False);
    return shown;
}

void PrivateWindowPixels::Finish()
{
    if (!image->link)
        return;
    std::lock_guard<std::mutex> lock(image->link->mutex);
    image->Await();
}

} // namespace platform
