// The checking mode of the programs that test the game: at every update it
// checks, the frame the window shows after a paint in parts, or still shows
// because nothing was painted, is painted and shown whole once more at the same
// moment, and the two must not differ by a pixel.
#include "framework/core/VelaAppBase.h"

#include "framework/core/Common.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Clock.h"
#include "framework/platform/CodeAddresses.h"
#include "framework/platform/DebugOutput.h"
#include "framework/platform/Display.h"
#include "framework/platform/Platform.h"
#include "framework/widgets/Widget.h"
#include "framework/widgets/WidgetManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace {

// typeid on a reference to a polymorphic class names the object's real class, so the reports show
// the derived widget.
std::string ClassName(const Widget& widget)
{
    return platform::Demangle(typeid(widget).name());
}

std::string RectText(const Rect& r)
{
    return FormatText("(%d, %d, %d x %d)", r.x, r.y, r.width, r.height);
}

// The visible widgets on top of one another at the point, top-level first, in
// the manager's coordinates.
std::string WidgetsAt(const WidgetContainer& container, int32_t px, int32_t py)
{
    const auto& children = container.Children();
    // Walked from the back because later children lie on top. The first visible child under the
    // point is the answer, and siblings beneath it are not named.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const Widget& child = **it;
        if (!child.visible || px < child.x || py < child.y || px >= child.x + child.width
            || py >= child.y + child.height)
            continue;
        // A child's own children are placed relative to it: the point 120, 80 in a child at 100,
        // 50 is searched on as 20, 30.
        std::string inner = WidgetsAt(child, px - child.x, py - child.y);
        return ClassName(child) + " " + RectText(child.GetRect()) + (inner.empty() ? "" : " > " + inner);
    }
    return std::string();
}

} // namespace

// One tally for the whole process, shared by all application objects, beside each object's own
// frameChecks.
VelaAppBase::FrameChecks& VelaAppBase::ProcessFrameChecks()
{
    static FrameChecks checks;
    return checks;
}

// Takes a pointer to the counter's member, so one call raises the same counter in both tallies and
// they cannot drift apart.
void VelaAppBase::CountFrameCheck(int FrameChecks::*counter)
{
    ++(frameChecks.*counter);
    ++(ProcessFrameChecks().*counter);
}

// Reads the pixels last shown, paints and shows everything again, reads once more and compares.
// Only the first fault is reported: while its text is kept, further calls return at once.
void VelaAppBase::CheckShownFrame(const std::vector<Rect>& paintedAreas, bool unpainted)
{
    if (!frameCheckFault.empty())
        return;
    platform::DisplaySystem& display = platform::GetDisplaySystem();
    std::vector<uint32_t>& shown = checkedShown;
    std::vector<uint32_t>& whole = checkedWhole;
    int32_t shownWidth = 0, shownHeight = 0, wholeWidth = 0, wholeHeight = 0;
    // The shown frame must be read before the repaint below replaces it. If it cannot be read, the
    // update counts as unchecked and not as a fault.
    if (!display.LastShownPixels(shown, shownWidth, shownHeight)) {
        CountFrameCheck(&FrameChecks::unchecked);
        return;
    }
    // Asked before the whole repaint, because the report is about the paint that came before it.
    const bool skipped = widgetManager->SkippedUnchangedPaint();
    checkingFrame = true;
    widgetManager->RepaintWholeScreen();
    widgetManager->InvalidateTree();
    forceDraw = true;
    // The forced draw and a draw time of now make the extra frame due at once. checkingFrame is
    // set only around this work.
    nextDrawTime = platform::GetClock().Milliseconds();
    const bool drawn = DrawFrame();
    checkingFrame = false;
    if (!drawn || !display.LastShownPixels(whole, wholeWidth, wholeHeight)) {
        CountFrameCheck(&FrameChecks::unchecked);
        return;
    }
    // Counted before the comparison, so frames that turn out to differ are included;
    // leftAsTheyWere counts those among them that had not been painted.
    CountFrameCheck(&FrameChecks::compared);
    if (unpainted)
        CountFrameCheck(&FrameChecks::leftAsTheyWere);
    // The sizes are compared first because the memory comparison and the loops below use the shown
    // frame's size for both buffers.
    if (wholeWidth != shownWidth || wholeHeight != shownHeight) {
        frameCheckFault = FormatText("update %d: the frame shown was %d x %d, the whole repaint %d x %d",
            static_cast<int>(updateCount), shownWidth, shownHeight, wholeWidth, wholeHeight);
    } else if (shown.empty() || std::memcmp(shown.data(), whole.data(), shown.size() * sizeof(uint32_t)) == 0) {
        return; // the same frame: the usual answer, found without looking pixel by pixel
    } else {
        int64_t differing = 0;
        // The bounds start inside out, so the first differing pixel sets all four. Differences at
        // 10, 5 and 14, 7 give left 10, right 14, top 5 and bottom 7, reported as 5 x 3 because
        // both ends count.
        int32_t left = shownWidth, top = shownHeight, right = -1, bottom = -1;
        int32_t firstX = -1, firstY = -1;
        for (int32_t y = 0; y < shownHeight; ++y)
            for (int32_t x = 0; x < shownWidth; ++x) {
                // Pixels lie row by row: in a frame 800 wide, x = 3 and y = 2 is index 1603.
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(shownWidth) + static_cast<size_t>(x);
                if (shown[at] == whole[at])
                    continue;
                // The scan goes row by row, so this is the leftmost difference in the topmost
                // differing row, which need not be the corner of the bounds.
                if (differing++ == 0)
                    firstX = x, firstY = y;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        if (differing == 0)
            return;
        // To look at the difference: both frames as pictures in the folder named.
        if (const char* folder = std::getenv("REEFCAST_CHECK_FRAMES_DUMP")) {
            // Writes a binary PPM picture under a fixed name, so a later dump to the same folder
            // replaces it. A file that cannot be opened is passed over and the fault is still
            // reported.
            const auto dump = [&](const std::vector<uint32_t>& pixels, const char* name) {
                std::string path = std::string(folder) + "/" + name + ".ppm";
                if (FILE* f = std::fopen(path.c_str(), "wb")) {
                    std::fprintf(f, "P6 %d %d 255\n", shownWidth, shownHeight);
                    for (uint32_t p : pixels) {
                        // The top byte is dropped, as PPM has only red, green and blue: 0x80FF4020
                        // is written as FF, 40, 20. A difference in the top byte alone is
                        // therefore not visible in the pictures.
                        const unsigned char rgb[3] = { static_cast<unsigned char>(p >> 16),
                            static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p) };
                        std::fwrite(rgb, 1, 3, f);
                    }
                    std::fclose(f);
                }
            };
            dump(shown, "shown");
            dump(whole, "whole");
        }
        // Names the visible top-level widgets from the lowest to the topmost, to tell which screen
        // was up.
        std::string screen;
        for (const Widget* child : widgetManager->Children())
            if (child->visible)
                screen += (screen.empty() ? "" : ", ") + ClassName(*child);
        // Says why no part was painted, trying the widgets' own answer first. Any painted areas
        // are added after it.
        std::string parts = skipped ? "none (nothing changed, the widgets said)"
            : unpainted             ? "none (no widget was marked for painting)"
            : paintedAreas.empty()  ? "none"
                                    : "";
        for (const Rect& part : paintedAreas)
            parts += (parts.empty() ? "" : " ") + RectText(part);
        // The frame lies on the screen image as the widgets' coordinates moved by
        // the design area's corner, when it is shown at its own size.
        const MemoryImage* image = widgetManager->screenImage;
        const bool ownSize = image && shownWidth == image->GetWidth() && shownHeight == image->GetHeight();
        // For a scaled frame the offsets stay 0, so the report gives plain frame pixels and no
        // widget is looked up. With the design area at x = 80, frame pixel 10 is reported as 90.
        const int32_t dx = ownSize ? widgetManager->designArea.x : 0, dy = ownSize ? widgetManager->designArea.y : 0;
        const std::string widget = ownSize ? WidgetsAt(*widgetManager, firstX + dx, firstY + dy) : "(frame scaled)";
        frameCheckFault = FormatText(
            "update %d: the frame painted in parts differs from the whole repaint in %lld pixels within %s "
            "(first at %d, %d: shown 0x%08X, whole 0x%08X); screen: %s; widget: %s; painted parts: %s",
            static_cast<int>(updateCount), static_cast<long long>(differing),
            RectText(Rect(left + dx, top + dy, right - left + 1, bottom - top + 1)).c_str(), firstX + dx, firstY + dy,
            shown[static_cast<size_t>(firstY) * static_cast<size_t>(shownWidth) + static_cast<size_t>(firstX)],
            whole[static_cast<size_t>(firstY) * static_cast<size_t>(shownWidth) + static_cast<size_t>(firstX)],
            screen.c_str(), widget.empty() ? "none" : widget.c_str(), parts.c_str());
    }
    // Reached for a difference in size or in pixels; equal frames have returned earlier. Without a
    // handler the fault goes to the debug output.
    if (frameCheckFailed)
        frameCheckFailed(frameCheckFault);
    else
        platform::DebugOutput("Frame check: " + frameCheckFault + "\r\n");
}
