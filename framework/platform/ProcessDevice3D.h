// A 3-D device in another process: every call goes down a socket to a server that
// draws with a device of its own and answers with the call's result. The hardware
// test uses it on a first start, so that the 3-D libraries (an OpenGL driver, and
// with a software OpenGL its compiler: tens of megabytes and a thread per core)
// are loaded, run and unloaded in a process that ends with the test, never in the
// game's.
//
// The server is the program itself, started again with REEFCAST_3D_SERVER set:
// main hands over to the back-end's server before anything else is made. A
// server that dies, hangs for longer than a driver could reasonably take or
// answers out of turn fails the call (and every call after it) with E_FAIL.
//
// Both ends are plain: the client needs only the two pipe ends, the server only
// the pipe ends and the device it serves, so tests connect them in one process.
// Main thread only, as any device.
#pragma once

#include "framework/platform/Device3D.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

class ProcessDevice3D : public Device3D {
public:
    // Reads the server's greeting from `fromServer`: a device, or null with
    // `why` (the server's own reason when it made no device). Owns both
    // descriptors (they may be one socket) and, when given, reaps the server
    // process at its end. On a socket a server that is gone fails the call; a
    // pipe to it would raise SIGPIPE.
    static std::unique_ptr<ProcessDevice3D> Connect(int toServer, int fromServer, pid_t server, std::string& why);
    // This program started as a server (see ServeDevice3D); null when it cannot
    // be started or made no device.
    static std::unique_ptr<ProcessDevice3D> Spawn(std::string& why);

    // A server started and not yet heard: Spawn's first half, so that the server
    // makes its device while the program goes on with its own start. Dropped
    // unheard, the server is ended and reaped.
    class Started {
    public:
        Started() = default;
        Started(Started&& other) noexcept;
        Started& operator=(Started&& other) noexcept;
        ~Started();
        explicit operator bool() const { return socket >= 0; }

    private:
        friend class ProcessDevice3D;
        int socket = -1;
        pid_t server = -1;
    };
    // Starts the server without waiting for it; empty with `why` when it cannot
    // be started.
    static Started Start(std::string& why);
    // Spawn's second half: waits for the started server's greeting; null for an
    // empty one (its `why` given by Start).
    static std::unique_ptr<ProcessDevice3D> Connect(Started started, std::string& why);
    ~ProcessDevice3D() override;
    ProcessDevice3D(const ProcessDevice3D&) = delete;
    ProcessDevice3D& operator=(const ProcessDevice3D&) = delete;

    const DeviceCaps3D& Caps() const override { return caps; }
    const DeviceIdentity3D& Identity() const override { return identity; }
    void SetVideoMemory(uint64_t bytes) override { identity.videoMemoryBytes = bytes; }
    DisplayCode SetRenderTarget(const std::shared_ptr<DisplaySurface>& target) override;
    DisplayCode SetViewport(const Viewport3D& viewport) override;
    DisplayCode BeginScene() override;
    DisplayCode EndScene() override;
    DisplayCode Clear(uint32_t argb) override;
    DisplayCode SetRenderState(uint32_t state, uint32_t value) override;
    DisplayCode SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    DisplayCode CreateTexture(int32_t width, int32_t height, uint32_t format, std::shared_ptr<Texture3D>& out) override;
    DisplayCode SetTexture(uint32_t stage, Texture3D* texture) override;
    DisplayCode DrawPrimitive(uint32_t primitive, const Vertex3D* vertices, int32_t count) override;

    // How long a call waits for the server's answer before the server counts as
    // hung (milliseconds; below 0 for ever).
    static constexpr int kAnswerTimeoutMs = 30000;

private:
    class Texture;
    struct Link;
    explicit ProcessDevice3D(std::shared_ptr<Link> link);
    // Sends the request and reads the result code; E_FAIL once the link broke.
    DisplayCode Call(std::vector<uint8_t>& request);
    // Moves the target's pixels to the server (scene start) and back (scene end).
    std::vector<uint8_t> TargetPixels() const;
    DisplayCode StoreTargetPixels(const std::vector<uint32_t>& argb);

    std::shared_ptr<Link> link;
    DeviceCaps3D caps;
    DeviceIdentity3D identity;
    std::shared_ptr<DisplaySurface> renderTarget;
    Viewport3D viewport;
    bool inScene = false;
    Texture* bound = nullptr;
    uint32_t nextTextureId = 1;
};

// Serves a client on the two descriptors with the device until the client closes
// its end; `display` makes the server's copy of the render target. A null device
// is refused with `why` in the greeting. Returns false when the link broke.
bool ServeDevice3D(int fromClient, int toClient, Device3D* device, const std::string& why, DisplayDevice& display);

// In a program started as a 3-D device server: serves on the descriptors the
// client gave and returns true (the program then ends); false otherwise. The
// back-end that offers a device in another process provides it.
bool Serve3DDeviceWhenAsked();

} // namespace platform
