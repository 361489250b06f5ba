// The developer tools of the application object: the function keys available
// during demo playback, screenshots, the HTML dump of every live image with its
// pictures, and the video statistics box. None of them is needed to play.
#include "framework/audio/SoundManager.h"
#include "framework/core/Common.h"
#include "framework/core/VelaAppBase.h"
#include "framework/diagnostics/FrameProfiler.h"
#include "framework/diagnostics/ModValRegistry.h"
#include "framework/diagnostics/Stopwatch.h"
#include "framework/display/D3DInterface.h"
#include "framework/display/DDImage.h"
#include "framework/display/DDInterface.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SysFont.h"
#include "framework/platform/Clock.h"
#include "framework/platform/Files.h"
#include "framework/platform/Messages.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Serves the debugging keys and draws the small status overlay. HandleDebugKey maps a key and its
// modifiers to one action: reparse values, profile, switch the overlay, change 3-D mode, alter
// demo speed or stepping, or write pictures. Screenshots and the image dump share the folder and
// picture helpers at the top, while ShowVideoStats gathers its figures into a message box. The
// overlay is driven by DrawOverlays, which refreshes the cached text images through the Update
// methods and then copies them onto the screen image. F3 sets the flags and counters those methods
// read, so both sides must change together.
constexpr uint32_t kKeyR = 'R';
constexpr uint32_t kKeyF2 = 0x71;
constexpr uint32_t kKeyF3 = 0x72;
constexpr uint32_t kKeyF8 = 0x77;
constexpr uint32_t kKeyF10 = 0x79;
constexpr uint32_t kKeyF11 = 0x7A;

// The dump folder may still be on its way out when it is made again; it is tried
// this many times, 100 ms apart, and the dump is given up after that.
constexpr int kDumpFolderTries = 50;

// Joins a name to the application data folder and adds a slash only when the folder lacks one.
// With an empty folder the name comes back alone, which makes it a relative path.
std::string InAppData(const std::string& name)
{
    std::string folder = GetAppDataFolder();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder + name;
}

// The formatter is given 32 bits, so the value is limited first instead of being cut by the cast:
// 3000000000 is shown as 2147483647. Sums are kept in 64 bits and are limited only here, when they
// become text.
std::string Thousands(int64_t value)
{
    return WideToNarrow(FormatWithThousands(int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX))));
}

// The memory one image holds, by kind.
struct ImageMemory {
    // Borrowed from the list of live images; this struct never frees it. It stays null in the
    // totals record of DumpImages.
    MemoryImage* image = nullptr;
    int64_t bits = 0, palette = 0, surface = 0, texture = 0, nativeAlpha = 0, alphaRuns = 0, additiveRuns = 0;
    int64_t Total() const { return bits + palette + surface + texture + nativeAlpha + alphaRuns + additiveRuns; }
};

// Works the sizes out from the dimensions and from which buffers exist; nothing is asked of the
// allocator. The figures are therefore estimates of the pixel data, without object overhead.
ImageMemory MeasureImage(MemoryImage* image)
{
    ImageMemory m;
    m.image = image;
    // Widened before the multiplication, so that a very large image cannot overflow 32 bits.
    const int64_t area = int64_t(image->width) * image->height;
    if (image->pixels)
        m.bits = area * 4;
    // A plain MemoryImage fails this cast and keeps a surface size of zero.
    auto* surfaceImage = dynamic_cast<DDImage*>(image);
    if (surfaceImage && surfaceImage->HasSurface())
        m.surface = area * 4;
    // One byte per pixel for the indices plus a fixed 1024: a 64 x 64 image counts 4096 + 1024 =
    // 5120 bytes.
    if (image->colorIndices)
        m.palette = area + 1024;
    // With a colour table the native colours count as a fixed 1024 bytes whatever the image size;
    // without one they take four bytes per pixel, so 100 x 50 gives 20000.
    if (image->nativeColors)
        m.nativeAlpha = image->colorTable ? 1024 : area * 4;
    // The run tables are counted as one byte per pixel.
    if (image->alphaRuns)
        m.alphaRuns = area;
    if (image->additiveRuns)
        m.additiveRuns = area;
    // Textures are the 3-D device's and counted there; without one they hold nothing.
    return m;
}

// Writes pixels lent to the writer, without copying them.
void WritePicture(const std::string& fileName, uint32_t* pixels, int32_t width, int32_t height, bool png)
{
    ImageLib::Image picture;
    picture.width = width;
    picture.height = height;
    picture.bits = pixels;
    if (png)
        ImageLib::WritePNGImage(fileName, picture);
    else
        ImageLib::WriteJPEGImage(fileName, picture);
    // The pixels belong to the caller, so the pointer is taken back before the picture goes out of
    // scope and can no longer reach them.
    picture.bits = nullptr;
}

// A size of zero gives a blank cell, so the table shows at a glance which kinds of memory an image
// holds. The label is put in as raw HTML, which is why callers can pass a line break inside it.
std::string BytesCell(const char* label, int64_t bytes)
{
    if (bytes == 0)
        return "<TD>&nbsp;</TD>";
    return std::string("<TD>") + label + Thousands(bytes) + "</TD>";
}

std::string FlagCell(const char* word, bool set)
{
    return std::string("<TD>") + (set ? word : "&nbsp;") + "</TD>";
}

} // namespace

// The modifiers come from the widget manager's key table; without a manager they count as up, so R
// does nothing and the function keys take their plain action. The result differs by key: F8, F10
// and F11 return true, while R, F2 and F3 return false even after acting.
bool VelaAppBase::HandleDebugKey(uint32_t key)
{
    const bool* down = widgetManager ? widgetManager->keyDown : nullptr;
    const bool shift = down && down[platform::VK_SHIFT];
    const bool ctrl = down && down[platform::VK_CONTROL];
    switch (key) {
    case kKeyR:
        if (!(down && down[platform::VK_MENU]))
            return false;
        // A failed reparse showed a message box: the keys let go meanwhile never
        // reported their release.
        if (!ModValRegistry::ReparseSourceFiles() && widgetManager)
            std::fill(widgetManager->keyDown, widgetManager->keyDown + 255, false);
        return false;
    case kKeyF2:
        if (FrameProfiler::IsRunning()) {
            // Stopped before the report is built, so neither building it nor the time the box
            // stays open is measured.
            FrameProfiler::Stop();
            ShowMessageBox(FrameProfiler::BuildReport(), "Perf Results", 0);
            ResetFrameBacklog();
        } else {
            // The backlog is cleared before the profiler starts, which keeps the clearing out of
            // the measurement.
            ResetFrameBacklog();
            FrameProfiler::Start();
        }
        return false;
    case kKeyF3:
        // Shift turns the overlay on and moves to the other mode, 0 to 1 or 1 to 0. Plain F3 only
        // shows or hides it and keeps the mode.
        if (shift) {
            overlayOn = true;
            overlayMode = (overlayMode + 1) % 2;
        } else {
            overlayOn = !overlayOn;
        }
        // Needed when the overlay goes off as well: its pixels are already on the screen image,
        // and the widgets must be drawn again to cover them.
        if (widgetManager)
            widgetManager->InvalidateTree();
        // A fresh count starts here. Both modes draw into the same corner image, so overlayReset
        // makes the next FPS update redraw at once; otherwise the old mouse position could stay
        // there for up to a second.
        if (overlayOn) {
            GetProcessStopwatch().Start();
            overlayFrameCount = 0;
            overlayFrameRate = 0;
            overlayReset = true;
        }
        return false;
    case kKeyF8:
        if (shift) {
            // The state is read again for the message, so the box reports the mode in force after
            // the call and not the one asked for.
            Set3DAcceleration(!Is3DAccelerated(), true);
            ShowMessageBox(std::string("3D-Mode: ") + (Is3DAccelerated() ? "ON" : "OFF"), "Mode Switch", 0);
            // Taken after the box has closed, so the time it was open is not counted in the
            // interval since the reset.
            lastDisplayResetTime = platform::GetClock().Milliseconds();
        } else {
            ShowVideoStats();
        }
        return true;
    // Ctrl is tested first and wins over Shift. It swaps the demo speed between 1 and 0.25, and a
    // speed other than 0.25 goes to 0.25; the exact comparison works because 0.25 has an exact
    // binary form. Plain F10 sets stepMode, Shift+F10 clears it together with the backlog.
    case kKeyF10:
        if (ctrl)
            demoSpeed = demoSpeed == 0.25 ? 1.0 : 0.25;
        else if (shift) {
            stepMode = 0;
            ResetFrameBacklog();
        } else {
            stepMode = 1;
        }
        return true;
    case kKeyF11:
        if (shift)
            DumpImages();
        else
            TakeScreenshot();
        return true;
    default:
        return false;
    }
}

// Attaches a temporary image to the draw surface, reads its pixels into memory and writes them as
// a numbered PNG. Without a display or a draw surface it returns before touching the disk.
void VelaAppBase::TakeScreenshot()
{
    DDInterface* display = ddInterface.get();
    if (!display || !display->drawSurface)
        return;
    const std::string folder = InAppData("_screenshots") + "/";
    CreateDirectories(folder);

    // The new number is one above the highest found, so gaps are not filled: with image3.png and
    // image7.png present the next is image8.png, and an empty folder starts at image1.png. Names
    // that do not begin with "image" and a number are passed over.
    int highest = 0;
    platform::DirectorySearch search;
    platform::FindData found;
    for (bool more = search.First(folder + "*.png", found); more; more = search.Next(found)) {
        int number = 0;
        if (std::sscanf(found.fileName.c_str(), "image%d.png", &number) == 1)
            highest = std::max(highest, number);
    }
    search.Close();
    const std::string fileName = folder + "image" + std::to_string(highest + 1) + ".png";

    DDImage frame(display);
    if (platform::DisplayFailed(frame.AttachSurface(display->drawSurface)))
        return;
    uint32_t* pixels = frame.GetPixels();
    // The surface goes back to the display alone; the memory copy is written.
    frame.DeleteSurface();
    // Both are checked because the write takes its data from frame.pixels, the copy that outlives
    // the surface.
    if (pixels && frame.pixels) {
        WritePicture(fileName, frame.pixels.get(), frame.width, frame.height, true);
        ResetFrameBacklog();
    }
}

// Clears the old dump, measures the images, and writes an HTML table with a thumbnail and a full
// picture for each image that yields pixels.
void VelaAppBase::DumpImages()
{
    const std::string folder = InAppData("_dump");
    // Removed first so that pictures from an earlier, longer dump do not remain beside the new
    // list.
    DeleteDirectoryTree(folder);
    bool made = false;
    // The first try comes without a wait, so a folder that never appears costs 49 pauses, about
    // 4.9 seconds.
    for (int attempt = 0; attempt < kDumpFolderTries && !made; ++attempt) {
        if (attempt > 0)
            platform::GetClock().Sleep(100);
        CreateDirectories(folder + "/");
        made = platform::IsDirectory(folder);
    }
    if (!made)
        return;

    // Everything is measured before a picture is written, so memory that GetPixels takes further
    // down does not enter the figures. The display lock covers only this walk and is released
    // before the slow file work.
    std::vector<ImageMemory> images;
    {
        DDInterface* display = ddInterface.get();
        if (display) {
            ScopedSectionLock lock(display->displayLock);
            for (MemoryImage* image : liveImages)
                images.push_back(MeasureImage(image));
        } else {
            for (MemoryImage* image : liveImages)
                images.push_back(MeasureImage(image));
        }
    }
    // Largest first; images of equal size keep their order from liveImages.
    std::stable_sort(
        images.begin(), images.end(), [](const ImageMemory& a, const ImageMemory& b) { return a.Total() > b.Total(); });

    std::ofstream html(folder + "/imagelist.html", std::ios::binary);
    if (!html)
        return;
    std::time_t now = std::time(nullptr);
    std::string when = std::asctime(std::localtime(&now));
    html << "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>" << when << "</B></FONT><BR>";
    // Summed per kind, so the heading and the last table row both come from this one record.
    ImageMemory totals;
    for (const ImageMemory& m : images) {
        totals.bits += m.bits, totals.palette += m.palette, totals.surface += m.surface;
        totals.texture += m.texture, totals.nativeAlpha += m.nativeAlpha;
        totals.alphaRuns += m.alphaRuns, totals.additiveRuns += m.additiveRuns;
    }
    html << "Total Image Allocation: " << Thousands(totals.Total()) << " bytes<BR>";
    html << "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>";

    char name[192];
    // Ties a table row to its files: row 7 links to img0007.png and shows thumb0007.jpg. It goes
    // up for images without pixels too, otherwise later rows would show the wrong picture.
    int n = 0;
    for (const ImageMemory& m : images) {
        MemoryImage* image = m.image;
        const int thumbWidth = 64, thumbHeight = 64;
        html << "<TR>";
        std::snprintf(name, sizeof(name), "<TD><A HREF=img%04d.png><IMG SRC=thumb%04d.jpg WIDTH=%d HEIGHT=%d></A></TD>",
            n, n, thumbWidth, thumbHeight);
        html << name;
        html << "<TD ALIGN=RIGHT>" << image->width << " x " << image->height << "<BR>" << Thousands(m.Total())
             << " bytes</TD>";
        html << BytesCell("mBits<BR>", m.bits) << BytesCell("Palletized<BR>", m.palette)
             << BytesCell("DDSurface<BR>", m.surface) << BytesCell("Texture<BR>A8R8G8B8<BR>", m.texture);
        html << FlagCell("Volatile", false) << FlagCell("Forced", image->fixedAlphaFlags)
             << FlagCell("HasAlpha", image->hasAlpha) << FlagCell("HasTrans", image->hasTransparency);
        html << BytesCell("NativeAlpha<BR>", m.nativeAlpha) << BytesCell("RLAlpha<BR>", m.alphaRuns)
             << BytesCell("RLAdditive<BR>", m.additiveRuns);
        html << "<TD>" << (image->name.empty() ? std::string("&nbsp;") : image->name) << "</TD>";
        html << "</TR>";

        // The pictures: a 64 x 64 nearest-pixel thumbnail and the whole image.
        uint32_t* pixels = image->width > 0 && image->height > 0 ? image->GetPixels() : nullptr;
        if (pixels) {
            std::vector<uint32_t> thumbPixels(size_t(thumbWidth) * thumbHeight);
            for (int y = 0; y < thumbHeight; ++y)
                for (int x = 0; x < thumbWidth; ++x) {
                    // The half samples the middle of each thumbnail cell. For a width of 256, x =
                    // 0 gives column 2 and x = 63 gives column 254. Small images repeat pixels: a
                    // width of 10 gives column 9 for x = 63. The minimum keeps the index inside
                    // the image.
                    int sx = std::min(image->width - 1, int((x + 0.5) * image->width / thumbWidth));
                    int sy = std::min(image->height - 1, int((y + 0.5) * image->height / thumbHeight));
                    thumbPixels[size_t(y) * thumbWidth + size_t(x)]
                        = pixels[size_t(sy) * size_t(image->width) + size_t(sx)];
                }
            std::snprintf(name, sizeof(name), "/thumb%04d.jpg", n);
            WritePicture(folder + name, thumbPixels.data(), thumbWidth, thumbHeight, false);
            std::snprintf(name, sizeof(name), "/img%04d.png", n);
            WritePicture(folder + name, pixels, image->width, image->height, true);
        }
        ++n;
    }
    // The cells must match the image rows, 14 in each: the four blanks stand under the flag
    // columns and the last one under the name.
    html << "<TR><TD>Totals</TD><TD ALIGN=RIGHT>" << Thousands(totals.Total()) << " bytes</TD>"
         << BytesCell("", totals.bits) << BytesCell("", totals.palette) << BytesCell("", totals.surface)
         << BytesCell("", totals.texture) << "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD>"
         << BytesCell("", totals.nativeAlpha) << BytesCell("", totals.alphaRuns) << BytesCell("", totals.additiveRuns)
         << "<TD>&nbsp;</TD></TR>";
    html << "</TABLE></CENTER></BODY></HTML>";
}

// Builds one text from the display device, the texture counts and the object lists. A missing
// device or sound manager shows as zero and does not stop the report.
void VelaAppBase::ShowVideoStats()
{
    // Video memory as the display device reports it: all of it, and what the
    // surfaces use now.
    uint64_t totalBytes = 0, freeBytes = 0;
    if (ddInterface && ddInterface->device
        && platform::DisplayFailed(ddInterface->device->GetAvailableVideoMemory(totalBytes, freeBytes)))
        totalBytes = freeBytes = 0;
    const int64_t totalKb = static_cast<int64_t>(totalBytes / 1024);
    // Free memory is capped at the total, because the unsigned subtraction would otherwise wrap to
    // a huge number. With 8 MB in all and 3 MB free, the line reads 5120 used of 8192 KB.
    const int64_t usedKb = static_cast<int64_t>((totalBytes - std::min(freeBytes, totalBytes)) / 1024);
    D3DTextureCounts textures;
    if (ddInterface && ddInterface->d3dInterface)
        textures = ddInterface->d3dInterface->CountTextures();
    uint64_t textureBytes = 0;
    for (uint64_t bytes : textures.bytes)
        textureBytes += bytes;
    std::string text;
    text += std::string("3D-Mode is ") + (Is3DAccelerated() ? "On" : "Off") + " (3D is "
        + (Is3DRecommended()      ? "Recommended"
                : Is3DSupported() ? "Supported"
                                  : "Unsupported")
        + " on this system)\r\n\r\n";
    text += "Num Images: " + std::to_string(liveImages.size()) + "\r\n";
    text += "Num Sounds: " + std::to_string(soundManager ? soundManager->CountSounds() : 0) + "\r\n";
    text += "Video Memory: " + Thousands(usedKb) + "/" + Thousands(totalKb) + " KB\r\n";
    text += "Texture Memory: " + Thousands(static_cast<int64_t>(textureBytes / 1024)) + " KB\r\n";
    // Indexed by the texture format number, so the order must match D3DTextureData, and a format
    // added there needs a name here before the loop reaches it.
    const char* const formats[] = { "A8R8G8B8", "A4R4G4B4", "R5G6B5", "Palette8" };
    for (int i = 0; i < D3DTextureData::FormatCount; ++i)
        text += std::string(formats[i]) + ": " + std::to_string(textures.images[i]) + " - "
            + Thousands(static_cast<int64_t>(textures.bytes[i] / 1024)) + " KB\r\n";
    ShowMessageBox(text, "Video Stats", 0);
    lastDisplayResetTime = platform::GetClock().Milliseconds();
}

namespace {

// An overlay picture: 50 pixels wide and as high as its font plus 4, opaque black
// with one white line of text.
void DrawOverlayText(VelaAppBase* app, MemoryImage*& image, Font*& font, const std::string& text)
{
    // Font and image are references to the application's own members: they are made at the first
    // call and reused afterwards, so a redraw allocates neither again.
    if (!font)
        font = new SysFont("Tahoma", app, 8, 0);
    if (!image) {
        image = new MemoryImage(app);
        image->SetSize(50, font->GetHeight() + 4);
    }
    Graphics g(image);
    // The black fill wipes the previous text, which would otherwise show through the new one.
    g.SetColor(Color(0, 0, 0, 255));
    g.FillRect(0, 0, image->width, image->height);
    g.SetColor(Color(255, 255, 255, 255));
    g.SetFont(font);
    g.DrawText(NarrowToWide(text), 2, font->GetAscent());
    // Comes after the drawing, so that the image learns of its new pixels once they are complete.
    image->NoteBitsChanged();
}

} // namespace

// Counts one frame per call but redraws only after a second has passed, after a reset, or when no
// image exists yet.
void VelaAppBase::UpdateFpsOverlay()
{
    ++overlayFrameCount;
    Stopwatch& stopwatch = GetProcessStopwatch();
    double elapsed = stopwatch.GetElapsedMs();
    if (elapsed < 1000 && !overlayReset && overlayCornerImage)
        return;
    stopwatch.Stop();
    // A reset shows 0 because no full interval has been measured, and an elapsed time of zero must
    // not reach the division. Otherwise the rate is rounded to the nearest whole number: 125
    // frames in 2000 ms are 62.5 and show as 63.
    if (overlayReset || elapsed <= 0)
        overlayFrameRate = 0;
    else
        overlayFrameRate = static_cast<int>(overlayFrameCount * 1000 / elapsed + 0.5);
    overlayReset = false;
    stopwatch.Start();
    overlayFrameCount = 0;
    DrawOverlayText(this, overlayCornerImage, overlayFonts[0], FormatText("FPS: %d", overlayFrameRate));
}

// Redrawn at each call, with no time limit, so the figures follow the pointer. It has its own font
// slot but shares the corner image with the FPS text.
void VelaAppBase::UpdateMouseOverlay(int x, int y)
{
    DrawOverlayText(this, overlayCornerImage, overlayFonts[1], FormatText("%d,%d", x, y));
}

void VelaAppBase::UpdateDemoTimeOverlay()
{
    uint32_t now = platform::GetClock().Milliseconds();
    // One redraw per second of demo time: at speed 0.25 that is every 4000 ms of real time. A
    // speed of zero or less counts as 1, which avoids a division by zero.
    double interval = 1000.0 / (demoSpeed > 0 ? demoSpeed : 1.0);
    if (overlayDemoTimeImage && now - overlayDemoTimeDrawn < interval)
        return;
    overlayDemoTimeDrawn = now;
    // Remaining updates times the frame time, in whole seconds: 6000 updates of 10 ms leave 60.
    // Past the end it is held at zero. 3725 seconds print as 01:02:05.
    int64_t left = int64_t(demoEndUpdate - updateCount) * frameTimeMs / 1000;
    if (left < 0)
        left = 0;
    DrawOverlayText(this, overlayDemoTimeImage, overlayFonts[2],
        FormatText("%02d:%02d:%02d", int(left / 3600), int(left / 60 % 60), int(left % 60)));
}

// Refreshes the text images first and then copies them to the screen image, so it has to run after
// the widgets have drawn or they would cover it.
void VelaAppBase::DrawOverlays()
{
    MemoryImage* screen = widgetManager ? widgetManager->screenImage : nullptr;
    if (!overlayOn || !screen)
        return;
    if (overlayMode == 0)
        UpdateFpsOverlay();
    else
        UpdateMouseOverlay(widgetManager->lastMouseX, widgetManager->lastMouseY);
    if (playing)
        UpdateDemoTimeOverlay();
    Graphics g(screen);
    if (overlayCornerImage) {
        // Ten pixels in from the right and bottom edges; the demo time goes five pixels above,
        // measured from the top of this image.
        int x = width - 10 - overlayCornerImage->width;
        int y = height - 10 - overlayCornerImage->height;
        g.DrawImage(overlayCornerImage, x, y);
        if (playing && overlayDemoTimeImage)
            g.DrawImage(
                overlayDemoTimeImage, width - 10 - overlayDemoTimeImage->width, y - 5 - overlayDemoTimeImage->height);
    }
}
