// The OpenGL 3-D device: a hidden SDL window carries the context; the frame is
// drawn into a frame-buffer object of the render target's size with immediate-mode
// vertices, a one-stage texture environment (colour: texture x diffuse; alpha by
// the stage's alpha operation) and the blend factors of the device, then read
// back into the target surface.
#include "framework/platform/sdl/GlDevice3D.h"

#include "framework/platform/Device3DPixels.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

// The context and the frame-buffer entry points that OpenGL 2.1 reaches through
// an extension (looked up, as they are not part of the library's fixed exports).
struct GlDevice3D::Context {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatus = nullptr;
    // Zero in these three names means not yet made; SizeFrameBuffer creates them on demand and the
    // destructor skips them.
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint targetTexture = 0; // the render target's pixels at the scene's start
    // The size the storage was last made for; SizeFrameBuffer compares against it, and the upload
    // and read-back take their loop bounds from it.
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> rows; // staging for uploads and read-backs

    // The OpenGL objects go first, while their context exists and is current, then the context,
    // then its window. A half-built Context from a failed Create passes here too: the names are
    // still zero then, so no entry point that was not found gets called.
    ~Context()
    {
        if (gl) {
            SDL_GL_MakeCurrent(window, gl);
            if (framebuffer)
                deleteFramebuffers(1, &framebuffer);
            if (colour)
                deleteRenderbuffers(1, &colour);
            if (targetTexture)
                glDeleteTextures(1, &targetTexture);
            SDL_GL_DeleteContext(gl);
        }
        if (window)
            SDL_DestroyWindow(window);
    }
};

namespace {

// A texture: the texels in memory, handed to OpenGL as 8-bit BGRA when it is
// next bound after a change. The OpenGL name belongs to the device's context.
class GlTexture3D : public MemoryTexture3D {
public:
    using MemoryTexture3D::MemoryTexture3D;
    ~GlTexture3D() override
    {
        // The context is current whenever the device draws; a texture that
        // outlives its device leaves its name to the context's end.
        if (name && SDL_GL_GetCurrentContext() == owner)
            glDeleteTextures(1, &name);
    }

    // Binds the texture, uploading its texels when they changed.
    void Bind(SDL_GLContext context)
    {
        // The name is made at the first Bind rather than in the constructor, so a texture can be
        // created while no context is current. Bind itself needs the given context to be current.
        if (!name) {
            glGenTextures(1, &name);
            owner = context;
            dirty = true;
        }
        glBindTexture(GL_TEXTURE_2D, name);
        if (!dirty)
            return;
        // Whatever the texture's own format, Texel supplies one 32-bit value per texel, so a
        // single upload path serves all formats.
        std::vector<uint32_t> argb(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                argb[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = Texel(x, y);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The reversed BGRA layout reads each word as 0xAARRGGBB: 0x80FF0000 is red at about half
        // alpha. Only level 0 is filled, so the minifying filter must be one without mipmaps, as
        // ApplyStates sets it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());
        dirty = false;
    }

protected:
    // Changes only raise the flag, so several of them between two draws cost one upload.
    void OnTexelsChanged() override { dirty = true; }

private:
    bool dirty = true;
    GLuint name = 0;
    SDL_GLContext owner = nullptr;
};

// Maps the device's blend factors to OpenGL's. A value not listed becomes GL_ZERO without an
// error, since SetRenderState stores factors unchecked.
GLenum BlendFactor(uint32_t factor)
{
    switch (factor) {
    case BLEND3D_ZERO:
        return GL_ZERO;
    case BLEND3D_ONE:
        return GL_ONE;
    case BLEND3D_SRCCOLOR:
        return GL_SRC_COLOR;
    case BLEND3D_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case BLEND3D_SRCALPHA:
        return GL_SRC_ALPHA;
    case BLEND3D_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND3D_DESTALPHA:
        return GL_ONE; // the target has no alpha: it reads as opaque
    case BLEND3D_INVDESTALPHA:
        return GL_ZERO;
    case BLEND3D_DESTCOLOR:
        return GL_DST_COLOR;
    case BLEND3D_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ZERO;
    }
}

template <typename T> bool Lookup(T& out, const char* name)
{
    out = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return out != nullptr;
}

// "Mesa 22.3.6" and its kind carry the release year in their first number.
int32_t DriverYear(const std::string& version)
{
    const size_t mesa = version.find("Mesa ");
    if (mesa != std::string::npos) {
        // The 5 skips "Mesa " itself, and atoi stops at the first dot: "Mesa 22.3.6" gives 22 and
        // so 2022.
        const int number = std::atoi(version.c_str() + mesa + 5);
        // Lower numbers, such as the 10 of "Mesa 10.1", are not years; they fall through to 0,
        // which stands for an unknown year.
        if (number >= 17 && number < 100)
            return 2000 + number;
    }
    return 0;
}

} // namespace

// Builds the device or returns null with the reason in why. The Context is owned from the start,
// so an early return also destroys the window and context made so far.
std::unique_ptr<GlDevice3D> GlDevice3D::Create(std::string& why)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no video: ") + SDL_GetError();
        return nullptr;
    }
    auto context = std::make_unique<Context>();
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both. Version 2.1 still has the immediate-mode calls used for drawing, and a single
    // buffer is enough as the window is never shown.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 0);
    // The display's own window may use OpenGL for presenting: this context stays
    // apart from it and is made current only while the device draws.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    // Creating a context makes it current, so the caller's window and context are noted
    // beforehand.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    context->window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!context->window) {
        why = std::string("no OpenGL window: ") + SDL_GetError();
        return nullptr;
    }
    context->gl = SDL_GL_CreateContext(context->window);
    if (!context->gl) {
        why = std::string("no OpenGL context: ") + SDL_GetError();
        return nullptr;
    }
    const bool found = Lookup(context->genFramebuffers, "glGenFramebuffersEXT")
        && Lookup(context->bindFramebuffer, "glBindFramebufferEXT")
        && Lookup(context->deleteFramebuffers, "glDeleteFramebuffersEXT")
        && Lookup(context->genRenderbuffers, "glGenRenderbuffersEXT")
        && Lookup(context->bindRenderbuffer, "glBindRenderbufferEXT")
        && Lookup(context->deleteRenderbuffers, "glDeleteRenderbuffersEXT")
        && Lookup(context->renderbufferStorage, "glRenderbufferStorageEXT")
        && Lookup(context->framebufferRenderbuffer, "glFramebufferRenderbufferEXT")
        && Lookup(context->checkFramebufferStatus, "glCheckFramebufferStatusEXT");
    // On some platforms the lookup returns an address even for a function the driver lacks, so the
    // extension itself is asked for as well.
    if (!found || !SDL_GL_ExtensionSupported("GL_EXT_framebuffer_object")) {
        why = "OpenGL has no frame-buffer objects";
        return nullptr;
    }
    // The constructor queries OpenGL, so it has to run before the previous context is made current
    // again.
    std::unique_ptr<GlDevice3D> device(new GlDevice3D(std::move(context)));
    if (previous)
        SDL_GL_MakeCurrent(previousWindow, previous);
    return device;
}

GlDevice3D::GlDevice3D(std::unique_ptr<Context> made)
    : context(std::move(made))
{
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    identity.description = renderer ? renderer : "OpenGL";
    identity.driver = std::string(vendor ? vendor : "") + " OpenGL " + (version ? version : "");
    identity.driverYear = DriverYear(version ? version : "");
    // The padding guarantees 16 bytes to copy, however short the renderer's name: "OpenGL" is
    // followed by ten spaces. Renderers that share their first 16 characters get the same
    // identifier.
    const std::string guid = identity.description + "                ";
    std::memcpy(identity.guid.data(), guid.data(), 16);
    // 2048 stands if the query writes nothing. Larger limits are capped: a driver that allows
    // 16384 is reported as 4096.
    GLint maxSize = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    caps.maxTextureWidth = caps.maxTextureHeight = std::min<GLint>(maxSize, 4096);
    caps.textureFormats = TEXEL3D_A8R8G8B8 | TEXEL3D_A4R4G4B4 | TEXEL3D_R5G6B5 | TEXEL3D_PALETTE8;
    caps.alphaPalette = true;
}

// Defaulted here rather than in the header because destroying the owned Context needs its full
// definition.
GlDevice3D::~GlDevice3D() = default;

bool GlDevice3D::MakeCurrent()
{
    if (SDL_GL_GetCurrentContext() == context->gl)
        return true;
    return SDL_GL_MakeCurrent(context->window, context->gl) == 0;
}

// Makes the frame buffer and the target texture fit the given size. The names are created once; a
// new size only replaces their storage. It also makes the context current, which BeginScene relies
// on.
bool GlDevice3D::SizeFrameBuffer(int32_t width, int32_t height)
{
    if (!MakeCurrent())
        return false;
    // This early return does not bind the frame buffer, so a caller that draws must bind it
    // itself.
    if (context->framebuffer && context->width == width && context->height == height)
        return true;
    if (!context->framebuffer)
        context->genFramebuffers(1, &context->framebuffer);
    if (!context->colour)
        context->genRenderbuffers(1, &context->colour);
    context->bindRenderbuffer(GL_RENDERBUFFER_EXT, context->colour);
    context->renderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    context->bindFramebuffer(GL_FRAMEBUFFER_EXT, context->framebuffer);
    context->framebufferRenderbuffer(
        GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, context->colour);
    if (context->checkFramebufferStatus(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
        return false;
    if (!context->targetTexture)
        glGenTextures(1, &context->targetTexture);
    glBindTexture(GL_TEXTURE_2D, context->targetTexture);
    // The null pointer allocates storage without filling it; UploadTarget later writes pixels of
    // exactly this size into it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    context->width = width;
    context->height = height;
    return glGetError() == GL_NO_ERROR;
}

// The target is held by shared ownership, and its viewport starts as the whole surface. On failure
// the former target and viewport stay set.
DisplayCode GlDevice3D::SetRenderTarget(const std::shared_ptr<DisplaySurface>& target)
{
    if (!IsRenderTargetUsable(target.get()))
        return DDERR_INVALIDPARAMS;
    if (!SizeFrameBuffer(target->Width(), target->Height()))
        return E_FAIL;
    renderTarget = target;
    viewport = { 0, 0, target->Width(), target->Height() };
    return DD_OK;
}

DisplayCode GlDevice3D::SetViewport(const Viewport3D& given)
{
    if (!renderTarget || !IsViewportInside(given, *renderTarget))
        return DDERR_INVALIDPARAMS;
    viewport = given;
    // Outside a scene the new viewport is only stored; BeginScene applies it.
    if (inScene)
        ApplyViewport();
    return DD_OK;
}

void GlDevice3D::ApplyViewport()
{
    // The frame buffer's rows run bottom to top; the read-back turns them over.
    // Pixel centres of the device lie on integer coordinates, OpenGL's half a
    // pixel on: the projection moves the picture by half a pixel.
    const int32_t h = context->height;
    // With a target 480 high, a viewport at y 100 and 200 high starts at 480 - 100 - 200 = 180
    // from the bottom. The scissor takes the same rectangle because glClear ignores the viewport.
    glViewport(viewport.x, h - viewport.y - viewport.height, viewport.width, viewport.height);
    glScissor(viewport.x, h - viewport.y - viewport.height, viewport.width, viewport.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // For a viewport at 0 and 640 wide the range is -0.5 to 639.5, so a vertex at x 0 falls on the
    // centre of the first pixel. Bottom and top are swapped to let y grow downwards.
    glOrtho(viewport.x - 0.5, viewport.x + viewport.width - 0.5, viewport.y + viewport.height - 0.5, viewport.y - 0.5,
        -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Draws the surface's present pixels over the whole frame buffer, so that the scene blends with
// them and what lies outside the viewport survives the read-back. The frame buffer must be bound
// and of the target's size.
DisplayCode GlDevice3D::UploadTarget()
{
    SurfaceDescription locked;
    DisplayCode code = renderTarget->Lock(LOCK_WAIT, locked);
    if (DisplayFailed(code))
        return code;
    const int32_t w = context->width, h = context->height;
    SurfacePixels pixels(locked);
    context->rows.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
        // Rows are stored bottom first: surface row 0 goes to row h - 1.
        uint32_t* out = context->rows.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x)
            out[x] = pixels.Read(x, y);
    }
    renderTarget->Unlock();
    glBindTexture(GL_TEXTURE_2D, context->targetTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, context->rows.data());
    // One texel falls on one pixel, so nearest sampling copies exactly. The default minifying
    // filter expects mipmaps, which this texture does not have.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The previous scene's draws leave their scissor, blending, colour mask and texture
    // environment behind; each would spoil a plain full-size copy.
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    // Replace ignores the vertex colour, so the last colour set by a draw cannot tint the copy.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With identity matrices the corners -1 and 1 span the whole frame buffer, and texture row 0,
    // the surface's bottom row, lands at the bottom.
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    return glGetError() == GL_NO_ERROR ? DD_OK : E_FAIL;
}

// Copies the whole frame buffer, not just the viewport, into the surface. OpenGL errors are
// checked before the lock, so a failed read leaves the surface untouched.
DisplayCode GlDevice3D::ReadBackTarget()
{
    const int32_t w = context->width, h = context->height;
    context->rows.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, context->rows.data());
    if (glGetError() != GL_NO_ERROR)
        return E_FAIL;
    SurfaceDescription locked;
    DisplayCode code = renderTarget->Lock(LOCK_WAIT, locked);
    if (DisplayFailed(code))
        return code;
    SurfacePixels pixels(locked);
    for (int32_t y = 0; y < h; ++y) {
        // The same mirrored index as in UploadTarget turns the picture upright again.
        const uint32_t* row = context->rows.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x)
            pixels.Write(x, y, row[x]);
    }
    renderTarget->Unlock();
    return DD_OK;
}

DisplayCode GlDevice3D::BeginScene()
{
    if (inScene || !renderTarget)
        return D3DERR_SCENE_IN_SCENE;
    if (!SizeFrameBuffer(renderTarget->Width(), renderTarget->Height()))
        return E_FAIL;
    context->bindFramebuffer(GL_FRAMEBUFFER_EXT, context->framebuffer);
    DisplayCode code = UploadTarget();
    if (DisplayFailed(code))
        return code;
    // Set only after the upload succeeded, so a failed BeginScene leaves the device outside a
    // scene.
    inScene = true;
    ApplyViewport();
    return DD_OK;
}

DisplayCode GlDevice3D::EndScene()
{
    if (!inScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    // Cleared before anything can fail, so a new scene can begin even when the read-back did not
    // work.
    inScene = false;
    if (!MakeCurrent())
        return E_FAIL;
    return ReadBackTarget();
}

// Outside a scene the surface is filled directly, and the next BeginScene picks that up. Inside
// one the frame buffer must be cleared instead, as EndScene overwrites the surface.
DisplayCode GlDevice3D::Clear(uint32_t argb)
{
    if (!renderTarget)
        return DDERR_INVALIDPARAMS;
    if (!inScene)
        return FillViewportInPlace(*renderTarget, viewport, argb);
    if (!MakeCurrent())
        return E_FAIL;
    ApplyViewport();
    glEnable(GL_SCISSOR_TEST);
    // ApplyStates masks alpha writes for drawing; the clear needs them back to set the target's
    // alpha to 1.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The colour's own alpha byte is not used: 0x00FF8000 clears to red 1.0, green about 0.5 and
    // blue 0, fully opaque.
    glClearColor(static_cast<float>((argb >> 16) & 255) / 255.0f, static_cast<float>((argb >> 8) & 255) / 255.0f,
        static_cast<float>(argb & 255) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return glGetError() == GL_NO_ERROR ? DD_OK : E_FAIL;
}

// States are only stored here and reach OpenGL in ApplyStates at the next draw, so no current
// context is needed.
DisplayCode GlDevice3D::SetRenderState(uint32_t state, uint32_t value)
{
    switch (state) {
    case RS3D_ALPHABLENDENABLE:
        blending = value != 0;
        break;
    case RS3D_SRCBLEND:
        srcBlend = value;
        break;
    case RS3D_DESTBLEND:
        destBlend = value;
        break;
    case RS3D_DITHERENABLE:
        dithering = value != 0;
        break;
    default:
        break; // depth, culling, lighting and specular stay off: every vertex is pre-lit and flat
    }
    return DD_OK;
}

// Only stage 0 exists. Other states are accepted without effect, and values are not checked:
// ApplyStates treats any filter but linear as nearest and any address mode but clamp as repeat.
DisplayCode GlDevice3D::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (stage != 0)
        return DDERR_INVALIDPARAMS;
    switch (state) {
    case TSS3D_ALPHAOP:
        alphaOp = value;
        break;
    case TSS3D_MAGFILTER:
        magFilter = value;
        break;
    case TSS3D_MINFILTER:
        minFilter = value;
        break;
    case TSS3D_ADDRESSU:
        addressU = value;
        break;
    case TSS3D_ADDRESSV:
        addressV = value;
        break;
    default:
        break;
    }
    return DD_OK;
}

DisplayCode GlDevice3D::CreateTexture(int32_t width, int32_t height, uint32_t format, std::shared_ptr<Texture3D>& out)
{
    // Emptied first, so a refused request does not leave the caller with an older texture.
    out.reset();
    if (!IsTextureRequestValid(caps, width, height, format))
        return DDERR_INVALIDPARAMS;
    out = std::make_shared<GlTexture3D>(width, height, format);
    return DD_OK;
}

DisplayCode GlDevice3D::SetTexture(uint32_t stage, Texture3D* given)
{
    if (stage != 0)
        return DDERR_INVALIDPARAMS;
    // Only the plain pointer is kept, so the caller must keep the texture alive until another one
    // or null is set.
    texture = given;
    return DD_OK;
}

// Sends the complete state before each draw, because UploadTarget and Clear change OpenGL's
// settings in between. The context must be current.
void GlDevice3D::ApplyStates()
{
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    // The target's alpha stays opaque, as a display surface has none.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    if (dithering)
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    if (blending) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactor(srcBlend), BlendFactor(destBlend));
    } else {
        glDisable(GL_BLEND);
    }
    auto* glTexture = dynamic_cast<GlTexture3D*>(texture);
    // With no texture set, the vertex colour and alpha are drawn alone and the stage's alpha
    // operation plays no part.
    if (!glTexture) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glTexture->Bind(context->gl);
    // Filters and address modes belong to the bound texture object, so they are set after Bind and
    // again for each draw.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter == FILTER3D_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter == FILTER3D_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, addressU == ADDRESS3D_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, addressV == ADDRESS3D_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    // Colour: texture x diffuse. Alpha: the stage's operation.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Modulating multiplies the two as fractions: texture red 200 with diffuse red 128 gives 200 x
    // 128 / 255, about 100.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    switch (alphaOp) {
    case TOP3D_MODULATE:
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
        break;
    case TOP3D_SELECTARG2:
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
        break;
    // Any other operation takes the texture's alpha alone.
    default:
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
        break;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

// The count is in vertices: six make two triangles as a list but four as a strip. Zero vertices
// pass the checks and draw nothing.
DisplayCode GlDevice3D::DrawPrimitive(uint32_t primitive, const Vertex3D* vertices, int32_t count)
{
    if (!inScene || !renderTarget || !vertices || count < 0)
        return DDERR_INVALIDPARAMS;
    GLenum mode = 0;
    switch (primitive) {
    case PRIM3D_TRIANGLELIST:
        mode = GL_TRIANGLES;
        break;
    case PRIM3D_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        break;
    case PRIM3D_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        break;
    case PRIM3D_LINESTRIP:
        mode = GL_LINE_STRIP;
        break;
    default:
        return DDERR_INVALIDPARAMS;
    }
    if (!MakeCurrent())
        return E_FAIL;
    // State changes are not allowed between glBegin and glEnd, so everything is set up beforehand.
    ApplyStates();
    glBegin(mode);
    for (int32_t i = 0; i < count; ++i) {
        const Vertex3D& v = vertices[i];
        // The diffuse colour is 0xAARRGGBB and each cast keeps the low eight bits: 0x80FF4020
        // gives red FF, green 40, blue 20 and alpha 80.
        glColor4ub(static_cast<GLubyte>(v.diffuse >> 16), static_cast<GLubyte>(v.diffuse >> 8),
            static_cast<GLubyte>(v.diffuse), static_cast<GLubyte>(v.diffuse >> 24));
        glTexCoord2f(v.u, v.v);
        // This call emits the vertex with the colour and texture coordinates set so far, so it
        // must come last.
        glVertex2f(v.x, v.y);
    }
    glEnd();
    return glGetError() == GL_NO_ERROR ? DD_OK : E_FAIL;
}

} // namespace platform
