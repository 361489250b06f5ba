// The 3-D device in another process: the client's calls as requests down one
// pipe, the server's results up the other. A request is a 32-bit operation and
// its arguments; an answer is the 32-bit result code, followed for a scene's end
// by the target's pixels. Pixels and texels travel as 0xAARRGGBB words, so the
// two ends' surface and texture formats need not agree.
#include "framework/platform/ProcessDevice3D.h"

#include "framework/platform/Device3DPixels.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

extern char** environ;

namespace platform {

namespace {

// A request carries no length, so each operation's arguments must be written by the client and
// read in ServeDevice3D in the same number and order. Changing one side alone shifts every later
// message.
enum Op : uint32_t {
    OP_TARGET = 1, // width, height
    OP_VIEWPORT, // x, y, width, height
    OP_BEGIN, // the target's pixels
    OP_END, // answered with the target's pixels
    OP_CLEAR, // argb
    OP_RENDER_STATE, // state, value
    OP_STAGE_STATE, // stage, state, value
    OP_TEXTURE_NEW, // id, width, height
    OP_TEXTURE_TEXELS, // id, the texels
    OP_TEXTURE_FREE, // id
    OP_SET_TEXTURE, // id (0: none)
    OP_DRAW, // primitive, count, vertices
};

// The largest picture either end accepts from the other (a 4096 x 4096 target).
constexpr uint32_t kMaxPixels = 4096u * 4096u;
constexpr uint32_t kMaxVertices = 1u << 20;
constexpr uint32_t kMaxText = 4096;

void Put(std::vector<uint8_t>& out, const void* data, size_t size)
{
    // Grown, then copied into: GCC's optimiser takes an insert of a few bytes
    // at the end of an empty vector for a write out of bounds.
    const size_t at = out.size();
    out.resize(at + size);
    if (size)
        std::memcpy(out.data() + at, data, size);
}
void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    Put(out, &value, 4);
}
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    const std::string cut = text.substr(0, kMaxText);
    PutWord(out, static_cast<uint32_t>(cut.size()));
    Put(out, cut.data(), cut.size());
}

// Writes the whole message; on a socket whose other end is gone this fails
// instead of raising SIGPIPE.
bool WriteAll(int fd, const std::vector<uint8_t>& data)
{
    size_t done = 0;
    bool socket = true;
    // One call may take only part of a large message, such as the 1,228,804 bytes that start a
    // scene on a 640 x 480 target, so the loop goes on from `done`.
    while (done < data.size()) {
        ssize_t n = socket ? send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL) : -1;
        if (n < 0 && errno == ENOTSOCK) {
            socket = false;
            n = write(fd, data.data() + done, data.size() - done);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes; false at the end of the pipe, on an error or when
// nothing came for `timeoutMs` (below 0: waits for ever).
bool ReadAll(int fd, void* data, size_t size, int timeoutMs)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    // A size of 0 succeeds without touching the descriptor, which empty texts and draws without
    // vertices rely on.
    while (done < size) {
        pollfd waiting { fd, POLLIN, 0 };
        // The time limit starts anew with each wait, so it bounds the silence between two pieces
        // and not the whole message: a large picture that keeps arriving does not run into it.
        const int ready = poll(&waiting, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadWord(int fd, uint32_t& value, int timeoutMs)
{
    return ReadAll(fd, &value, 4, timeoutMs);
}

bool ReadText(int fd, std::string& text, int timeoutMs)
{
    uint32_t size = 0;
    // Checked before the string grows, so a length word that is really part of something else
    // cannot ask for gigabytes.
    if (!ReadWord(fd, size, timeoutMs) || size > kMaxText)
        return false;
    text.assign(size, '\0');
    return ReadAll(fd, text.data(), size, timeoutMs);
}

bool ReadPixels(int fd, std::vector<uint32_t>& pixels, size_t count, int timeoutMs)
{
    if (count > kMaxPixels)
        return false;
    pixels.resize(count);
    return ReadAll(fd, pixels.data(), count * 4, timeoutMs);
}

} // namespace

// The two pipe ends and the server process; broken after the first failed
// exchange, as the two ends no longer agree where a message starts.
struct ProcessDevice3D::Link {
    int toServer = -1;
    int fromServer = -1;
    pid_t server = -1;
    bool broken = false;

    ~Link()
    {
        // The descriptors close before the wait: a server idle in ReadWord sees the end of its
        // requests and returns, while waiting first would leave both processes waiting for each
        // other.
        if (toServer >= 0)
            close(toServer);
        if (fromServer >= 0 && fromServer != toServer)
            close(fromServer);
        if (server > 0) {
            // The server ends when its request pipe closes; a hung one is ended.
            if (broken)
                kill(server, SIGKILL);
            while (waitpid(server, nullptr, 0) < 0 && errno == EINTR) { }
        }
    }

    // One request, one answer: nothing is sent before the previous result has been read. A failing
    // result code from the server leaves the link usable; only a failed write or read breaks it,
    // and from then on no byte is sent. EndScene alone reads more after the code.
    DisplayCode Call(const std::vector<uint8_t>& request)
    {
        uint32_t answer = 0;
        if (broken || !WriteAll(toServer, request) || !ReadWord(fromServer, answer, kAnswerTimeoutMs)) {
            broken = true;
            return E_FAIL;
        }
        return static_cast<DisplayCode>(answer);
    }
};

// A texture kept in memory here; its texels go to the server before a draw that
// uses it when they changed.
class ProcessDevice3D::Texture : public MemoryTexture3D {
public:
    Texture(int32_t width, int32_t height, uint32_t format, uint32_t id, std::shared_ptr<Link> link)
        : MemoryTexture3D(width, height, format)
        , id(id)
        , link(std::move(link))
    {
    }
    ~Texture() override
    {
        // With the device gone there is no server left to tell. The result is dropped, since a
        // destructor has nobody to return it to.
        if (auto alive = link.lock()) {
            std::vector<uint8_t> request;
            PutWord(request, OP_TEXTURE_FREE);
            PutWord(request, id);
            alive->Call(request);
        }
    }

    // Sends the whole texture row by row without padding, as the server knows its size from
    // OP_TEXTURE_NEW. A 256 x 256 texture makes 8 + 262,144 bytes.
    DisplayCode Send(Link& to)
    {
        if (!changed)
            return DD_OK;
        std::vector<uint8_t> request;
        PutWord(request, OP_TEXTURE_TEXELS);
        PutWord(request, id);
        request.reserve(request.size() + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                PutWord(request, Texel(x, y));
        const DisplayCode code = to.Call(request);
        // The flag stays set after a failure, so the next draw tries the upload again.
        if (!DisplayFailed(code))
            changed = false;
        return code;
    }

    const uint32_t id;

protected:
    void OnTexelsChanged() override { changed = true; }

private:
    // Weak, so that a texture held by the application does not keep the server's process running
    // after the device.
    std::weak_ptr<Link> link;
    bool changed = true;
};

ProcessDevice3D::ProcessDevice3D(std::shared_ptr<Link> made)
    : link(std::move(made))
{
}

ProcessDevice3D::~ProcessDevice3D() = default;

std::unique_ptr<ProcessDevice3D> ProcessDevice3D::Connect(int toServer, int fromServer, pid_t server, std::string& why)
{
    // The link takes over the descriptors and the process before the first read, so every early
    // return below closes and reaps them.
    auto link = std::make_unique<Link>();
    link->toServer = toServer;
    link->fromServer = fromServer;
    link->server = server;
    const int wait = kAnswerTimeoutMs;
    uint32_t ok = 0;
    if (!ReadWord(fromServer, ok, wait)) {
        // Marked broken so that the destructor kills the silent server instead of waiting for it
        // to end by itself.
        link->broken = true;
        why = "the 3-D device's process did not answer";
        return nullptr;
    }
    // A refusal is a normal greeting: the server returns after sending it, so it needs no kill.
    if (ok != 1) {
        if (!ReadText(fromServer, why, wait))
            why = "the 3-D device's process made no device";
        return nullptr;
    }
    std::unique_ptr<ProcessDevice3D> device(new ProcessDevice3D(std::move(link)));
    DeviceCaps3D& c = device->caps;
    DeviceIdentity3D& i = device->identity;
    uint32_t words[8] = {};
    // The order is the one ServeDevice3D writes: eight words, the 16 bytes of the guid, then the
    // two texts.
    bool read = ReadAll(fromServer, words, sizeof words, wait) && ReadAll(fromServer, i.guid.data(), 16, wait)
        && ReadText(fromServer, i.driver, wait) && ReadText(fromServer, i.description, wait);
    if (!read) {
        device->link->broken = true;
        why = "the 3-D device's process broke off";
        return nullptr;
    }
    c.maxTextureWidth = static_cast<int32_t>(words[0]);
    c.maxTextureHeight = static_cast<int32_t>(words[1]);
    c.minTextureWidth = static_cast<int32_t>(words[2]);
    c.minTextureHeight = static_cast<int32_t>(words[3]);
    c.maxTextureAspectRatio = static_cast<int32_t>(words[4]);
    c.alphaPalette = words[5] != 0;
    c.textureFormats = words[6];
    i.driverYear = static_cast<int32_t>(words[7]);
    return device;
}

ProcessDevice3D::Started ProcessDevice3D::Start(std::string& why)
{
    // A program that was to serve and did not (it has no server) starts no
    // further ones.
    if (std::getenv("REEFCAST_3D_SERVER")) {
        why = "this program cannot serve a 3-D device";
        return {};
    }
    // One socket both ways: a server that is gone fails a write instead of
    // raising SIGPIPE. The server talks on its descriptor 3; its other output
    // is the program's.
    int ends[2];
    // SOCK_CLOEXEC keeps both ends out of other programs started from here. It also keeps ends[0]
    // from the server, which would otherwise hold its own client's end open and never see its
    // requests stop.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("no socket: ") + std::strerror(errno);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    // The list is built as a copy because setting the variable in this process would make the next
    // Start refuse at the check above.
    std::vector<std::string> settings;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, "REEFCAST_3D_SERVER=", 19) != 0)
            settings.emplace_back(*entry);
    settings.emplace_back("REEFCAST_3D_SERVER=3,3");
    std::vector<char*> environment;
    // The pointers are taken once `settings` is complete; a later emplace_back could move the
    // strings and leave them dangling.
    for (std::string& entry : settings)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* arguments[] = { program, nullptr };
    pid_t server = -1;
    const int failed = posix_spawn(&server, program, &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // Closed on success too: with a copy of the server's end open here, a server that died would
    // not show up as an end of the stream, and Connect would sit out the whole time limit.
    close(ends[1]);
    if (failed != 0) {
        why = std::string("the 3-D device's process did not start: ") + std::strerror(failed);
        close(ends[0]);
        return {};
    }
    Started started;
    started.socket = ends[0];
    started.server = server;
    return started;
}

std::unique_ptr<ProcessDevice3D> ProcessDevice3D::Connect(Started started, std::string& why)
{
    if (!started)
        return nullptr;
    // Takes both values out of `started`, whose destructor would otherwise close the socket and
    // kill the server that the Link now owns.
    const int socket = std::exchange(started.socket, -1);
    const pid_t server = std::exchange(started.server, -1);
    return Connect(socket, socket, server, why);
}

std::unique_ptr<ProcessDevice3D> ProcessDevice3D::Spawn(std::string& why)
{
    return Connect(Start(why), why);
}

ProcessDevice3D::Started::Started(Started&& other) noexcept
    : socket(std::exchange(other.socket, -1))
    , server(std::exchange(other.server, -1))
{
}

ProcessDevice3D::Started& ProcessDevice3D::Started::operator=(Started&& other) noexcept
{
    if (this != &other) {
        // What this object held moves into `dropped`, which ends the old server at the end of the
        // block. Without the test above, assigning an object to itself would kill its own server.
        Started dropped(std::move(*this));
        socket = std::exchange(other.socket, -1);
        server = std::exchange(other.server, -1);
    }
    return *this;
}

ProcessDevice3D::Started::~Started()
{
    if (socket >= 0)
        close(socket);
    if (server > 0) {
        kill(server, SIGKILL);
        while (waitpid(server, nullptr, 0) < 0 && errno == EINTR) { }
    }
}

DisplayCode ProcessDevice3D::Call(std::vector<uint8_t>& request)
{
    return link->Call(request);
}

DisplayCode ProcessDevice3D::SetRenderTarget(const std::shared_ptr<DisplaySurface>& target)
{
    if (!IsRenderTargetUsable(target.get()))
        return DDERR_INVALIDPARAMS;
    std::vector<uint8_t> request;
    PutWord(request, OP_TARGET);
    PutWord(request, static_cast<uint32_t>(target->Width()));
    PutWord(request, static_cast<uint32_t>(target->Height()));
    const DisplayCode code = Call(request);
    if (DisplayFailed(code))
        return code;
    // Kept only once the server has accepted the size, so a refused target leaves the previous one
    // and its viewport in use.
    renderTarget = target;
    viewport = { 0, 0, target->Width(), target->Height() };
    return DD_OK;
}

DisplayCode ProcessDevice3D::SetViewport(const Viewport3D& given)
{
    if (!renderTarget || !IsViewportInside(given, *renderTarget))
        return DDERR_INVALIDPARAMS;
    std::vector<uint8_t> request;
    PutWord(request, OP_VIEWPORT);
    for (int32_t value : { given.x, given.y, given.width, given.height })
        PutWord(request, static_cast<uint32_t>(value));
    const DisplayCode code = Call(request);
    if (!DisplayFailed(code))
        viewport = given;
    return code;
}

// Builds the complete OP_BEGIN request, operation word included: a 2 x 2 target gives 4 + 16
// bytes. An empty vector can therefore only mean that the lock failed.
std::vector<uint8_t> ProcessDevice3D::TargetPixels() const
{
    std::vector<uint8_t> request;
    PutWord(request, OP_BEGIN);
    SurfaceDescription locked;
    if (DisplayFailed(renderTarget->Lock(LOCK_WAIT, locked)))
        return {};
    SurfacePixels pixels(locked);
    const int32_t w = renderTarget->Width(), h = renderTarget->Height();
    request.reserve(request.size() + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            PutWord(request, pixels.Read(x, y));
    renderTarget->Unlock();
    return request;
}

// `argb` must hold width times height words, row after row: on a target 640 wide, pixel (3, 2) is
// word 2 * 640 + 3 = 1283.
DisplayCode ProcessDevice3D::StoreTargetPixels(const std::vector<uint32_t>& argb)
{
    SurfaceDescription locked;
    DisplayCode code = renderTarget->Lock(LOCK_WAIT, locked);
    if (DisplayFailed(code))
        return code;
    SurfacePixels pixels(locked);
    const int32_t w = renderTarget->Width(), h = renderTarget->Height();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels.Write(x, y, argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]);
    renderTarget->Unlock();
    return DD_OK;
}

DisplayCode ProcessDevice3D::BeginScene()
{
    if (inScene || !renderTarget)
        return D3DERR_SCENE_IN_SCENE;
    // The server draws on a copy, so it first gets the current picture; whatever was put on the
    // surface outside a scene stays under the new drawing. The message holds no size: the server
    // counts on the target it last accepted.
    std::vector<uint8_t> request = TargetPixels();
    if (request.empty())
        return E_FAIL;
    const DisplayCode code = Call(request);
    if (!DisplayFailed(code))
        inScene = true;
    return code;
}

DisplayCode ProcessDevice3D::EndScene()
{
    if (!inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    // Cleared before the exchange, so a failed end does not leave the device stuck in a scene.
    inScene = false;
    std::vector<uint8_t> request;
    PutWord(request, OP_END);
    const DisplayCode code = Call(request);
    // Pixels follow a successful code only. Reading on after a failure would wait for bytes that
    // do not come.
    if (DisplayFailed(code))
        return code;
    std::vector<uint32_t> argb;
    const size_t count = static_cast<size_t>(renderTarget->Width()) * static_cast<size_t>(renderTarget->Height());
    if (!ReadPixels(link->fromServer, argb, count, kAnswerTimeoutMs)) {
        // This read goes past Call, so the link has to be marked here: part of the picture may
        // still be in the socket and would be taken for the next answer.
        link->broken = true;
        return E_FAIL;
    }
    return StoreTargetPixels(argb);
}

DisplayCode ProcessDevice3D::Clear(uint32_t argb)
{
    if (!renderTarget)
        return DDERR_INVALIDPARAMS;
    // Outside a scene the picture lives on this side, and BeginScene will send all of it, so a
    // clear at the server would be overwritten.
    if (!inScene)
        return FillViewportInPlace(*renderTarget, viewport, argb);
    std::vector<uint8_t> request;
    PutWord(request, OP_CLEAR);
    PutWord(request, argb);
    return Call(request);
}

DisplayCode ProcessDevice3D::SetRenderState(uint32_t state, uint32_t value)
{
    std::vector<uint8_t> request;
    PutWord(request, OP_RENDER_STATE);
    PutWord(request, state);
    PutWord(request, value);
    return Call(request);
}

DisplayCode ProcessDevice3D::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    std::vector<uint8_t> request;
    PutWord(request, OP_STAGE_STATE);
    PutWord(request, stage);
    PutWord(request, state);
    PutWord(request, value);
    return Call(request);
}

DisplayCode ProcessDevice3D::CreateTexture(
    int32_t width, int32_t height, uint32_t format, std::shared_ptr<Texture3D>& out)
{
    out.reset();
    if (!IsTextureRequestValid(caps, width, height, format))
        return DDERR_INVALIDPARAMS;
    // The id is spent even if the server refuses; the counter only goes up, so a later texture
    // does not take over a freed one's entry.
    const uint32_t id = nextTextureId++;
    std::vector<uint8_t> request;
    // `format` is not sent: the server's copy is TEXEL3D_A8R8G8B8 in any case, and Texel supplies
    // the words for it.
    PutWord(request, OP_TEXTURE_NEW);
    PutWord(request, id);
    PutWord(request, static_cast<uint32_t>(width));
    PutWord(request, static_cast<uint32_t>(height));
    const DisplayCode code = Call(request);
    if (DisplayFailed(code))
        return code;
    // A texture that outlives its device no longer speaks to the server.
    out = std::make_shared<Texture>(width, height, format, id, link);
    return DD_OK;
}

DisplayCode ProcessDevice3D::SetTexture(uint32_t stage, Texture3D* given)
{
    if (stage != 0)
        return DDERR_INVALIDPARAMS;
    auto* texture = dynamic_cast<Texture*>(given);
    if (given && !texture)
        return DDERR_INVALIDPARAMS;
    std::vector<uint8_t> request;
    PutWord(request, OP_SET_TEXTURE);
    PutWord(request, texture ? texture->id : 0);
    const DisplayCode code = Call(request);
    if (!DisplayFailed(code))
        bound = texture;
    return code;
}

DisplayCode ProcessDevice3D::DrawPrimitive(uint32_t primitive, const Vertex3D* vertices, int32_t count)
{
    if (!inScene || !renderTarget || !vertices || count < 0 || static_cast<uint32_t>(count) > kMaxVertices)
        return DDERR_INVALIDPARAMS;
    // Texels go as an exchange of their own before the draw, because the server draws as soon as
    // it has read OP_DRAW. A failed upload cancels the draw.
    if (bound) {
        const DisplayCode sent = bound->Send(*link);
        if (DisplayFailed(sent))
            return sent;
    }
    std::vector<uint8_t> request;
    PutWord(request, OP_DRAW);
    PutWord(request, primitive);
    PutWord(request, static_cast<uint32_t>(count));
    // Vertices travel as raw memory, so both ends need the same Vertex3D layout, which running the
    // same executable gives them.
    Put(request, vertices, sizeof(Vertex3D) * static_cast<size_t>(count));
    return Call(request);
}

// After the greeting this loops: read an operation, read its arguments, call the device, answer. A
// device's refusal is an answer like any other and serving goes on. A message that is cut short,
// out of range or unknown ends the loop with false, because without a length there is no way to
// find the next one.
bool ServeDevice3D(int in, int out, Device3D* device, const std::string& why, DisplayDevice& display)
{
    std::vector<uint8_t> greeting;
    if (!device) {
        PutWord(greeting, 0);
        PutText(greeting, why);
        return WriteAll(out, greeting);
    }
    const DeviceCaps3D& c = device->Caps();
    const DeviceIdentity3D& i = device->Identity();
    PutWord(greeting, 1);
    for (int32_t value :
        { c.maxTextureWidth, c.maxTextureHeight, c.minTextureWidth, c.minTextureHeight, c.maxTextureAspectRatio,
            static_cast<int32_t>(c.alphaPalette), static_cast<int32_t>(c.textureFormats), i.driverYear })
        PutWord(greeting, static_cast<uint32_t>(value));
    Put(greeting, i.guid.data(), 16);
    PutText(greeting, i.driver);
    PutText(greeting, i.description);
    if (!WriteAll(out, greeting))
        return false;

    std::shared_ptr<DisplaySurface> target;
    // OP_TEXTURE_TEXELS carries no size, so the size is kept beside the texture to tell how much
    // to read.
    struct Served {
        std::shared_ptr<Texture3D> texture;
        int32_t width = 0;
        int32_t height = 0;
    };
    std::map<uint32_t, Served> textures;
    std::vector<uint32_t> pixels;
    std::vector<Vertex3D> vertices;
    auto answer = [&](DisplayCode code) {
        std::vector<uint8_t> reply;
        PutWord(reply, static_cast<uint32_t>(code));
        return WriteAll(out, reply);
    };
    auto targetPixels = [&](bool store) {
        SurfaceDescription locked;
        if (DisplayFailed(target->Lock(LOCK_WAIT, locked)))
            return false;
        SurfacePixels surface(locked);
        const int32_t w = target->Width(), h = target->Height();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
                if (store)
                    surface.Write(x, y, p);
                else
                    p = surface.Read(x, y);
            }
        target->Unlock();
        return true;
    };
    for (;;) {
        uint32_t op = 0;
        if (!ReadWord(in, op, -1))
            return true; // the client is done
        uint32_t a[4] = {};
        auto args = [&](int n) { return ReadAll(in, a, static_cast<size_t>(n) * 4, -1); };
        DisplayCode code = DD_OK;
        switch (op) {
        case OP_TARGET: {
            // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass. 4096 x
            // 4096 is just allowed.
            if (!args(2) || a[0] == 0 || a[1] == 0 || static_cast<uint64_t>(a[0]) * a[1] > kMaxPixels)
                return false;
            SurfaceDescription description;
            description.fields = FIELD_CAPS | FIELD_WIDTH | FIELD_HEIGHT;
            description.caps = CAPS_OFFSCREENPLAIN | CAPS_3DDEVICE;
            description.width = static_cast<int32_t>(a[0]);
            description.height = static_cast<int32_t>(a[1]);
            std::shared_ptr<DisplaySurface> made;
            code = display.CreateSurface(description, made);
            if (!DisplayFailed(code))
                code = device->SetRenderTarget(made);
            if (!DisplayFailed(code))
                target = made;
            break;
        }
        case OP_VIEWPORT:
            if (!args(4))
                return false;
            code = device->SetViewport({ static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]),
                static_cast<int32_t>(a[2]), static_cast<int32_t>(a[3]) });
            break;
        case OP_BEGIN:
            // The target's size is the only clue to how many pixels follow, so without a target
            // the stream cannot be read on.
            if (!target
                || !ReadPixels(
                    in, pixels, static_cast<size_t>(target->Width()) * static_cast<size_t>(target->Height()), -1))
                return false;
            code = targetPixels(true) ? device->BeginScene() : E_FAIL;
            break;
        case OP_END:
            if (!target)
                return false;
            code = device->EndScene();
            // The pixels are fetched before answering, so that a failed lock can still be told as
            // E_FAIL, after which the client expects no pixels.
            if (!DisplayFailed(code) && !targetPixels(false))
                code = E_FAIL;
            if (!answer(code))
                return false;
            if (!DisplayFailed(code)) {
                std::vector<uint8_t> reply;
                Put(reply, pixels.data(), pixels.size() * 4);
                if (!WriteAll(out, reply))
                    return false;
            }
            // Skips the common answer below; a second code would be taken for the answer to the
            // next request.
            continue;
        case OP_CLEAR:
            if (!args(1))
                return false;
            code = device->Clear(a[0]);
            break;
        case OP_RENDER_STATE:
            if (!args(2))
                return false;
            code = device->SetRenderState(a[0], a[1]);
            break;
        case OP_STAGE_STATE:
            if (!args(3))
                return false;
            code = device->SetTextureStageState(a[0], a[1], a[2]);
            break;
        case OP_TEXTURE_NEW: {
            if (!args(3))
                return false;
            std::shared_ptr<Texture3D> made;
            // A 32-bit format whatever the client's texture uses, so the words from the pipe can
            // be read straight into its rows.
            code
                = device->CreateTexture(static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2]), TEXEL3D_A8R8G8B8, made);
            if (!DisplayFailed(code))
                textures[a[0]] = { made, static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2]) };
            break;
        }
        case OP_TEXTURE_TEXELS: {
            if (!args(1))
                return false;
            auto found = textures.find(a[0]);
            if (found == textures.end())
                return false;
            // The size was checked when the texture was made: the texels follow.
            void* texels = nullptr;
            int32_t pitch = 0;
            Served& served = found->second;
            // The texels are still unread in the stream, so a failed lock cannot simply be
            // answered.
            if (DisplayFailed(served.texture->Lock(LOCK_WAIT | LOCK_WRITEONLY, texels, pitch)))
                return false;
            bool read = true;
            // Row by row, because the pitch may be larger than the row: with width 3 and a pitch
            // of 16, each read takes 12 bytes and the next row starts at 16.
            for (int32_t y = 0; read && y < served.height; ++y)
                read = ReadAll(in, static_cast<uint8_t*>(texels) + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                    static_cast<size_t>(served.width) * 4, -1);
            served.texture->Unlock();
            if (!read)
                return false;
            break;
        }
        case OP_TEXTURE_FREE:
            if (!args(1))
                return false;
            textures.erase(a[0]);
            break;
        case OP_SET_TEXTURE: {
            if (!args(1))
                return false;
            // 0 is not a key in the map, as client ids start at 1, so it unbinds; an id the map
            // does not hold does the same.
            auto found = textures.find(a[0]);
            code = device->SetTexture(0, found == textures.end() ? nullptr : found->second.texture.get());
            break;
        }
        case OP_DRAW:
            if (!args(2) || a[1] > kMaxVertices)
                return false;
            vertices.resize(a[1]);
            if (!ReadAll(in, vertices.data(), vertices.size() * sizeof(Vertex3D), -1))
                return false;
            code = device->DrawPrimitive(a[0], vertices.data(), static_cast<int32_t>(a[1]));
            break;
        default:
            return false;
        }
        if (!answer(code))
            return false;
    }
}

} // namespace platform
