// The hardware test: device checks, the cached result, the card lists and the
// five rendering tests with their read-back comparison.
#include "framework/display/D3DTester.h"

#include "framework/display/DDInterface.h"
#include "framework/display/DirectXErrorName.h"
#include "framework/platform/FileOpener.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

using namespace platform;

// Finds out whether the 3D device draws correctly, by drawing small images and comparing the
// pixels. RunTest leads: RunHardwareTestSteps checks memory, stored result, card and formats and
// creates the surfaces, then RunBlendTests draws. An image travels through texture1 onto
// testSurface, and ReadScreenBack converts that surface into readBack for the comparison. Failing
// device calls throw TestException in DXError, and the running step turns it into failureReason; a
// warning does not stop the test. The outcome must be written before Release, which clears
// keyOpen.
void D3DTestImage::Create(int32_t w, int32_t h)
{
    Free();
    if (w <= 0 || h <= 0)
        return;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    width = w;
    height = h;
}

void D3DTestImage::Free()
{
    pixels.clear();
    width = height = 0;
}

void D3DTestImage::Fill(uint32_t value)
{
    std::fill(pixels.begin(), pixels.end(), value);
}

void D3DTestImage::FillStripes()
{
    // Even columns are black and odd ones white, so a shift by a single column would turn every
    // pixel wrong.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y * width + x)] = (x & 1) ? 0xFFFFFFFFu : 0xFF000000u;
}

// Sums the squared differences of the three colour channels. Alpha in the top byte is left out, so
// expected values may be written without it.
int32_t ColorDistanceSquared(uint32_t a, uint32_t b)
{
    int32_t total = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int32_t d = static_cast<int32_t>((a >> shift) & 255) - static_cast<int32_t>((b >> shift) & 255);
        total += d * d;
    }
    return total;
}

// Returns 0 for an empty mask as well as for a mask whose highest bit is bit 0.
int32_t HighestSetBit(uint32_t mask)
{
    int32_t bit = 0;
    for (int32_t i = 0; i < 32; ++i)
        if (mask & (1u << i))
            bit = i;
    return bit;
}

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

} // namespace

// Turns a failing code into an exception, so the test steps can be written in sequence; the
// message ends up as the stored failure reason.
void D3DTester::DXError(const char* operation, DisplayCode code)
{
    if (DisplayFailed(code))
        throw TestException(std::string("DXError - ") + operation + ": " + DirectXErrorName(code));
}

// Runs before a test as well as after it, so that no surface or open-key flag of an earlier run is
// carried over.
void D3DTester::Release()
{
    texture2.reset();
    texture1.reset();
    testSurface.reset();
    keyOpen = false;
}

// Stops the build if the bound the class states and the one the opener applies drift apart.
static_assert(D3DTester::kMaxCardListBytes == platform::files::kCardList.bound);

// The return value tells whether the list could be read and matched tells whether it names the
// card; CheckCardLists needs the two apart, because a missing list leads to other rules than a
// list without the card.
bool D3DTester::ReadCardList(const std::string& name, const std::string& card, bool& matched)
{
    matched = false;
    const std::string path = cardListFolder.empty() ? name : cardListFolder + "/" + name;
    // Through the opener: a list past its bound, or no plain file (a pipe, which
    // would hold an open), is refused unread, named on standard error, and
    // counts as missing.
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileWithin(platform::files::kCardList, path, bytes))
        return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string lowerCard = Lower(card);
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        // Long lines count as several entries of 3999 characters.
        for (size_t start = lineStart; start < lineEnd; start += 3999) {
            std::string entry = Trim(std::string(text.substr(start, std::min<size_t>(3999, lineEnd - start))));
            // An entry matches when it occurs anywhere in the card's name, in either case. Blank
            // entries are skipped because an empty text is found in every name.
            if (!entry.empty() && lowerCard.find(Lower(entry)) != std::string::npos)
                matched = true;
        }
        lineStart = lineEnd + 1;
    }
    return true;
}

// Asks the lists in order. A match in the first rejects the card at once; the second, if it can be
// read, decides alone. Without it, drivers from 2002 on are accepted and older ones must carry one
// of the known names.
bool D3DTester::CheckCardLists(const std::string& card)
{
    bool matched = false;
    if (ReadCardList("vhwb.dat", card, matched) && matched)
        return false;
    if (ReadCardList("vhw.dat", card, matched))
        return matched;
    if (driverYear < 2002) {
        // The space closing the last pattern keeps it from matching inside words such as
        // "compatible".
        std::string lower = Lower(card);
        return lower.find("nvidia") != std::string::npos || lower.find("radeon") != std::string::npos
            || lower.find("ati ") != std::string::npos;
    }
    return true;
}

// Returns true only for a stored result that fits this set-up and has no failure reason, so a
// recorded failure leads to a new test. It can overwrite failureReason and warning even when it
// returns false, which is why the caller sets both again.
bool D3DTester::ReadCachedTestResult()
{
    freshResult = true;
    if (!keyOpen)
        return false;
    SettingValue value;
    // The value is put together from four bytes, lowest first. The size is checked before the
    // bytes are read, and the top byte is widened to unsigned so that its shift cannot reach a
    // sign bit.
    auto dword = [&](const char* name, uint32_t expected) {
        return settings->QueryValue(key, name, value) && value.data.size() == 4
            && (value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<uint32_t>(value.data[3]) << 24)
            == expected;
    };
    auto text = [&](const char* name, std::string& out) {
        if (!settings->QueryValue(key, name, value) || value.data.size() > 4096)
            return false;
        out.assign(value.data.begin(), value.data.end());
        // Cuts at the first zero byte, so a stored terminator does not become part of the text;
        // without one the whole text stays.
        out = out.substr(0, out.find('\0'));
        return true;
    };
    // The memory limits are stored with the result, so a change to either makes it invalid.
    if (!dword("Version", 2) || !dword("MinVidMemory", minVidMemory) || !dword("RecVidMemory", recVidMemory))
        return false;
    // A result belongs to one display device. The size is tested first, so that the comparison
    // stays within the 16 bytes.
    if (!settings->QueryValue(key, "DisplayGUID", value) || value.data.size() != 16
        || !std::equal(value.data.begin(), value.data.end(), displayGuid.begin()))
        return false;
    if (!text("FailureReason", failureReason) || !text("Warning", warning))
        return false;
    freshResult = false;
    return failureReason.empty();
}

// Writes the same values that ReadCachedTestResult checks; a change to one of the two must be made
// in the other.
void D3DTester::WriteTestResult()
{
    if (!keyOpen)
        return;
    settings->SetValue(key, "Version", MakeDwordSetting(2));
    settings->SetValue(key, "MinVidMemory", MakeDwordSetting(minVidMemory));
    settings->SetValue(key, "RecVidMemory", MakeDwordSetting(recVidMemory));
    SettingValue guid;
    guid.type = kSettingBinary;
    guid.data.assign(displayGuid.begin(), displayGuid.end());
    settings->SetValue(key, "DisplayGUID", guid);
    settings->SetValue(key, "FailureReason", MakeStringSetting(failureReason));
    settings->SetValue(key, "Warning", MakeStringSetting(warning));
}

// Returns true when the rendering tests should follow. False has two meanings, told apart by
// storeResult: still unset, the run ended early for lack of a device or memory or through a usable
// stored result; set, the set-up itself failed.
bool D3DTester::RunHardwareTestSteps()
{
    Release();
    failureReason.clear();
    warning.clear();
    try {
        keyOpen = settings && settings->CreateKey(key);
        if (!display || !device) {
            failureReason = "No DirectDrawCreateEx";
            return false;
        }
        const DeviceIdentity3D& identity = device->Identity();
        // Has to be set before ReadCachedTestResult, which compares the stored identifier with it.
        displayGuid = identity.guid;
        description = identity.description;
        uint64_t total = 0, free = 0;
        DisplayCode code = display->GetAvailableVideoMemory(total, free);
        if (DisplayFailed(code)) {
            warning = "GetAvailableVidMem failed: " + DirectXErrorName(code);
        } else {
            // Summed in 64 bits: cards with 4 GB or more would wrap a 32-bit sum.
            uint64_t megabytes = DisplayVideoMegabytes(display->CurrentWidth(), display->CurrentHeight(),
                static_cast<int32_t>(display->CurrentFormat().bitCount), total);
            if (megabytes < minVidMemory) {
                failureReason = "Not enough video memory.";
                return false;
            }
            if (megabytes < recVidMemory)
                warning = "Low video memory.";
        }
        // Reading the stored result can replace the warning, so the one about memory is put aside
        // and restored for the new test.
        std::string memoryWarning = warning;
        if (ReadCachedTestResult())
            return false;
        storeResult = true;
        failureReason.clear();
        warning = memoryWarning;
        driverYear = identity.driverYear;
        // An unsupported card gives a warning and the rendering tests still run. It takes the
        // place of a memory warning, as just one text is kept.
        if (!CheckCardLists(description))
            warning = "Unsupported video card: " + description;
        SurfaceDescription surface;
        surface.fields = FIELD_CAPS | FIELD_WIDTH | FIELD_HEIGHT;
        surface.caps = CAPS_OFFSCREENPLAIN | CAPS_3DDEVICE;
        // The same 100 by 100 as readBack and the loops in ReadScreenBack; the three sizes must
        // change together.
        surface.width = surface.height = 100;
        DXError("CreateSurface (Primary)", display->CreateSurface(surface, testSurface));
        readBack.Create(100, 100);
        DXError("CreateDevice", device->SetRenderTarget(testSurface));
        uint32_t formats = device->Caps().textureFormats;
        if (!(formats & TEXEL3D_A8R8G8B8)) {
            warning = "A8R8G8B8 texture format not supported.";
            // The 16-bit format serves as a fallback. Lacking the 32-bit one is a warning, lacking
            // both ends the test.
            if (!(formats & TEXEL3D_A4R4G4B4)) {
                failureReason = "A4R4G4B4 and A8R8G8B8 texture formats not supported.";
                return false;
            }
            texture32 = false;
        } else {
            texture32 = true;
        }
        uint32_t format = texture32 ? TEXEL3D_A8R8G8B8 : TEXEL3D_A4R4G4B4;
        DXError("CreateSurface (TextureSurface1)", device->CreateTexture(64, 64, format, texture1));
        DXError("CreateSurface (TextureSurfacd2)", device->CreateTexture(64, 64, format, texture2));
        return true;
    } catch (const TestException& error) {
        failureReason = error.what();
        return false;
    }
}

// Copies the 64 by 64 tile that starts at px, py into texture1, in the texel format chosen during
// set-up.
void D3DTester::UploadTestTexture(const D3DTestImage& image, int32_t px, int32_t py)
{
    void* texels = nullptr;
    int32_t pitch = 0;
    DXError("Lock Texture", texture1->Lock(LOCK_WAIT | LOCK_WRITEONLY, texels, pitch));
    int32_t w = std::min(64, image.width - px), h = std::min(64, image.height - py);
    auto* base = static_cast<uint8_t*>(texels);
    int32_t bytes = texture32 ? 4 : 2;
    // A tile cut off by the image's edge does not fill the texture, so it is cleared first;
    // otherwise texels of the previous tile would show.
    if (w < 64 || h < 64)
        std::memset(base, 0, static_cast<size_t>(pitch) * 64);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = image.pixels[static_cast<size_t>((py + y) * image.width + px + x)];
            uint8_t* out = base + static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x * bytes);
            if (texture32) {
                std::memcpy(out, &c, 4);
            } else {
                auto t = static_cast<uint16_t>(
                    ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F));
                std::memcpy(out, &t, 2);
            }
        }
    DXError("Texture Unlock", texture1->Unlock());
}

// Draws the image in tiles of 64, all through the one texture. Each quad spans a full 64 pixels
// even if the tile holds less.
void D3DTester::DrawTestImage(const D3DTestImage& image, int32_t x, int32_t y, uint32_t color)
{
    for (int32_t py = 0; py < image.height; py += 64)
        for (int32_t px = 0; px < image.width; px += 64) {
            UploadTestTexture(image, px, py);
            // Direct3D of this kind puts pixel centres on whole coordinates, so the half-pixel
            // shift makes each texel fall on exactly one pixel.
            float X = static_cast<float>(x + px) - 0.5f, Y = static_cast<float>(y + py) - 0.5f;
            Vertex3D quad[4];
            float corners[4][4]
                = { { X, Y, 0, 0 }, { X, Y + 64, 0, 1 }, { X + 64, Y, 1, 0 }, { X + 64, Y + 64, 1, 1 } };
            for (int i = 0; i < 4; ++i) {
                quad[i].x = corners[i][0];
                quad[i].y = corners[i][1];
                quad[i].u = corners[i][2];
                quad[i].v = corners[i][3];
                quad[i].diffuse = color;
            }
            DXError("SetTexture theTexture", device->SetTexture(0, texture1.get()));
            DXError("DrawPrimitive", device->DrawPrimitive(PRIM3D_TRIANGLESTRIP, quad, 4));
            // Unbound after each tile, since the next one locks and refills the same texture.
            DXError("SetTexture NULL", device->SetTexture(0, nullptr));
        }
}

// Converts the surface from its own pixel layout to opaque 8-bit channels in readBack, so that the
// tests can compare without knowing the display's format.
void D3DTester::ReadScreenBack()
{
    SurfaceDescription locked;
    DXError("CopyPrimary Lock", testSurface->Lock(LOCK_WAIT, locked));
    uint32_t bits = locked.format.bitCount;
    if (bits != 16 && bits != 32) {
        // The surface must be unlocked before the throw, because nothing further up does it.
        testSurface->Unlock();
        throw TestException(bits == 24 ? "Can't test 24-bit mode." : "Invalid Color Depth");
    }
    // Moves a channel so that its highest bit lands on bit number to. For a red mask of 0xF800 the
    // highest bit is 15 and the target 23, so the value goes left by 8 and full red becomes
    // 0xF80000.
    auto move = [](uint32_t value, uint32_t mask, int32_t to) {
        int32_t h = HighestSetBit(mask);
        value &= mask;
        return to > h ? value << (to - h) : value >> (h - to);
    };
    for (int32_t y = 0; y < 100; ++y) {
        const uint8_t* row
            = static_cast<uint8_t*>(locked.pixels) + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch);
        for (int32_t x = 0; x < 100; ++x) {
            uint32_t p = 0;
            std::memcpy(&p, row + static_cast<size_t>(x) * (bits / 8), bits / 8);
            uint32_t c = (move(p, locked.format.redMask, 23) & 0xFF0000)
                | (move(p, locked.format.greenMask, 15) & 0xFF00) | (move(p, locked.format.blueMask, 7) & 0xFF);
            readBack.pixels[static_cast<size_t>(y * 100 + x)] = c + 0xFF000000u;
        }
    }
    testSurface->Unlock();
}

// Opens the scene on a black background with the blend factors under test. Culling is off, so the
// order of a quad's corners cannot hide it. If a call fails the exception leaves the scene to the
// caller, which ends it.
void D3DTester::BeginTestScene(uint32_t srcBlend, const char* srcText, uint32_t destBlend, const char* destText)
{
    DXError("", device->BeginScene());
    DXError("Clear", device->Clear(0xFF000000u));
    DXError("D3DRENDERSTATE_ALPHABLENDENABLE, TRUE", device->SetRenderState(RS3D_ALPHABLENDENABLE, 1));
    DXError(srcText, device->SetRenderState(RS3D_SRCBLEND, srcBlend));
    DXError(destText, device->SetRenderState(RS3D_DESTBLEND, destBlend));
    DXError("D3DRENDERSTATE_CULLMODE, D3DCULL_NONE", device->SetRenderState(RS3D_CULLMODE, CULL3D_NONE));
}

// Draws two filled images on top of each other and checks the result against expected. A wrong
// colour fails the test, while pixels that are close enough but not equal give just the warning
// nonUniform.
bool D3DTester::RunBlendTest(uint32_t srcBlend, const char* srcText, uint32_t destBlend, const char* destText,
    bool modulate, uint32_t fill1, uint32_t color1, uint32_t fill2, uint32_t color2, uint32_t expected,
    const char* failure, const char* nonUniform)
{
    try {
        BeginTestScene(srcBlend, srcText, destBlend, destText);
        if (modulate)
            DXError("D3DTSS_ALPHAOP, D3DTOP_MODULATE", device->SetTextureStageState(0, TSS3D_ALPHAOP, TOP3D_MODULATE));
        D3DTestImage image(64, 64);
        image.Fill(fill1);
        DrawTestImage(image, 0, 0, color1);
        image.Fill(fill2);
        DrawTestImage(image, 0, 0, color2);
        device->EndScene();
        ReadScreenBack();
    } catch (const TestException& error) {
        // The scene is ended on this path too, as the exception may have come from the middle of
        // it.
        device->EndScene();
        failureReason = error.what();
        return false;
    }
    bool uniform = true;
    uint32_t first = readBack.pixels[0];
    // A corner of 10 by 10 pixels is enough, since both images are one flat colour.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            uint32_t p = readBack.pixels[static_cast<size_t>(y * 100 + x)];
            // 768 is 3 times 16 squared: all three channels may be off by 16, or a single one by
            // 27. This leaves room for rounding and for 16-bit formats.
            if (ColorDistanceSquared(p, expected) > 768) {
                failureReason = failure;
                return false;
            }
            uniform = uniform && p == first;
        }
    if (!uniform)
        warning = nonUniform;
    return true;
}

bool D3DTester::TestClipping()
{
    try {
        BeginTestScene(BLEND3D_SRCALPHA, "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA", BLEND3D_INVSRCALPHA,
            "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA");
        D3DTestImage image(64, 64);
        image.FillStripes();
        // Placed two pixels beyond the top left corner, so the device has to clip. The shift is
        // even, so odd screen columns must still be white.
        DrawTestImage(image, -2, -2, 0xFFFFFFFFu);
        device->EndScene();
        ReadScreenBack();
    } catch (const TestException& error) {
        device->EndScene();
        failureReason = error.what();
        return false;
    }
    int32_t mismatches = 0;
    // Of the 64 rows and columns, 62 remain visible after the shift.
    for (int32_t y = 0; y < 62; ++y)
        for (int32_t x = 0; x < 62; ++x) {
            uint32_t expected = (x & 1) ? 0xFFFFFFu : 0;
            if (ColorDistanceSquared(readBack.pixels[static_cast<size_t>(y * 100 + x)], expected) > 768)
                ++mismatches;
        }
    // Wrong clipping is reported as a warning, and the card still passes.
    if (mismatches > 0)
        warning = "Clip problem detected.";
    return true;
}

void D3DTester::RunBlendTests()
{
    const char* srcAlpha = "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA";
    const char* invSrcAlpha = "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA";
    const uint32_t white = 0xFFFFFFFFu;
    // Red at alpha 0x80 over blue: about half of each remains, close to 0x7F007F. The white vertex
    // colour leaves the texels as they are.
    bool ok = RunBlendTest(BLEND3D_SRCALPHA, srcAlpha, BLEND3D_INVSRCALPHA, invSrcAlpha, false, 0xFF0000FF, white,
        0x80FF0000, white, 0x7F007F, "Alpha blend Not Supported", "Alpha blend test not uniform.");
    // Both layers count in full: 0x40 + 0x40 = 0x80 in each channel. Each test runs only if those
    // before it passed, so failureReason names the first failure.
    ok = ok
        && RunBlendTest(BLEND3D_ONE, "D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE", BLEND3D_ONE,
            "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE", false, 0xFF404040, white, 0xFF404040, white, 0x808080,
            "Additive blend not supported.", "Additive blend test not uniform.");
    // The second layer is scaled by its alpha before it is added: 0x80 at about one half gives
    // 0x40, and with the 0x40 below it 0x80.
    ok = ok
        && RunBlendTest(BLEND3D_SRCALPHA, srcAlpha, BLEND3D_ONE, "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE", false,
            0xFF404040, white, 0x80808080, white, 0x808080, "AlphaAdd blend not supported.",
            "AlphaAdd blend test not uniform.");
    // As the first test, but the texture is opaque and the half alpha comes from the vertex
    // colour, so the result is right only if the device multiplies the two.
    ok = ok
        && RunBlendTest(BLEND3D_SRCALPHA, srcAlpha, BLEND3D_INVSRCALPHA, invSrcAlpha, true, 0xFF0000FF, white,
            0xFFFF0000, 0x80FFFFFF, 0x7F007F, "AlphaModulated blend not supported.",
            "AlphaModulated blend test not uniform.");
    if (ok)
        TestClipping();
}

void D3DTester::RunTest(DisplayDevice* displayDevice, Device3D* device3D, SettingsStore* store,
    const std::string& keyPath, bool demoPlayback)
{
    // During demo playback nothing is tested, and the stored result stays untouched.
    if (demoPlayback)
        return;
    display = displayDevice;
    device = device3D;
    settings = store;
    key = keyPath.empty() ? std::string("Test3D") : keyPath + "\\Test3D";
    storeResult = false;
    // The test's key and its result are saved together, once.
    std::optional<SettingsChangeSet> changes;
    // Lives until the function returns, so the key made in RunHardwareTestSteps and the values
    // from WriteTestResult fall into the same set.
    if (settings)
        changes.emplace(*settings);
    if (RunHardwareTestSteps()) {
        RunBlendTests();
    } else if (!storeResult) {
        SettingValue value;
        // Reached when the run ended before any drawing. The result counts as fresh unless the key
        // already holds a failure reason, even an empty one.
        freshResult = !(keyOpen && settings->QueryValue(key, "FailureReason", value));
        storeResult = true;
    }
    WriteTestResult();
    Release();
}
