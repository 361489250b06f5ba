// The slider's input and drawing.
#include "framework/widgets/Slider.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/SliderListener.h"
#include "framework/widgets/WidgetAppServices.h"

#include <algorithm>
#include <cmath>

// Keeps a value from 0 to 1 and maps it to a thumb position along the slider's length. A press on
// the thumb begins a drag, while a press elsewhere jumps through SetValue, which doesn't call the
// listener. The listener hears of each change during a drag and of the final value on release, so
// a jump reaches it when the button goes up.
Slider::Slider(Image* trackImage, Image* thumbImage, int id, SliderListener* listener)
    : listener(listener)
    , id(id)
    , trackImage(trackImage)
    , thumbImage(thumbImage)
{
}

void Slider::SetValue(double newValue)
{
    if (std::isnan(newValue))
        return;
    value = std::clamp(newValue, 0.0, 1.0);
    InvalidateDeep();
}

void Slider::SetCursor(int cursorId)
{
    if (WidgetAppServices* services = AppServices())
        services->ChangeCursor(cursorId);
}

// The thumb travels over the length minus its own size: width 200, thumb 20 and value 0.5 put it
// at 90 to 109. Without an image its size is 0 and nothing hits it.
bool Slider::IsOnThumb(int32_t localX, int32_t localY) const
{
    if (horizontal) {
        int thumbWidth = thumbImage ? thumbImage->GetWidth() : 0;
        int thumbX = static_cast<int>((width - thumbWidth) * value);
        return localX >= thumbX && localX < thumbX + thumbWidth;
    }
    int thumbHeight = thumbImage ? thumbImage->GetHeight() : 0;
    int thumbY = static_cast<int>((height - thumbHeight) * value);
    return localY >= thumbY && localY < thumbY + thumbHeight;
}

void Slider::OnMouseDown(int32_t localX, int32_t localY, int)
{
    if (IsOnThumb(localX, localY)) {
        SetCursor(CURSOR_DRAGGING);
        dragging = true;
        if (horizontal)
            dragOffsetX = localX - static_cast<int>((width - (thumbImage ? thumbImage->GetWidth() : 0)) * value);
        else
            dragOffsetY = localY - static_cast<int>((height - (thumbImage ? thumbImage->GetHeight() : 0)) * value);
        return;
    }
    // A jump along the track; a slider without length has nowhere to jump to.
    int length = horizontal ? width : height;
    if (length > 0)
        SetValue(static_cast<double>(horizontal ? localX : localY) / length);
}

void Slider::OnMouseMove(int32_t localX, int32_t localY)
{
    SetCursor(IsOnThumb(localX, localY) ? CURSOR_DRAGGING : CURSOR_POINTER);
}

void Slider::OnMouseDrag(int32_t localX, int32_t localY)
{
    if (!dragging)
        return;
    // A thumb that fills the track (or a track without length) leaves no room to
    // move: the move is ignored rather than stored as a division by zero.
    int span = horizontal ? width - (thumbImage ? thumbImage->GetWidth() : 0)
                          : height - (thumbImage ? thumbImage->GetHeight() : 0);
    if (span <= 0)
        return;
    // Grabbed 5 in and dragged to x 131, a thumb of 20 in a width of 200 gives 126 / 180 = 0.7.
    double position = horizontal ? localX - dragOffsetX : localY - dragOffsetY;
    double newValue = std::clamp(position / span, 0.0, 1.0);
    if (newValue == value)
        return;
    value = newValue;
    if (listener)
        listener->OnSliderMoved(id, value);
    InvalidateDeep();
}

void Slider::OnMouseRelease(int32_t, int32_t)
{
    dragging = false;
    SetCursor(CURSOR_POINTER);
    if (listener)
        listener->OnSliderMoved(id, value);
}

void Slider::OnMouseLeave()
{
    // A drag may leave the widget, and the dragging cursor stays until release.
    if (!dragging)
        SetCursor(CURSOR_POINTER);
}

void Slider::Paint(Graphics* g)
{
    if (horizontal) {
        double referenceX = 0;
        if (trackImage) {
            int trackWidth = trackImage->GetWidth(), trackHeight = trackImage->GetHeight();
            referenceX = std::floor(trackWidth * scale * value);
            // Source and destination both grow with the value, so the track image is uncovered
            // from the left and not stretched. At value 0 both are empty and nothing is drawn.
            Rect source(0, 0, static_cast<int>(trackWidth * value), trackHeight);
            Rect dest(0, static_cast<int>(std::floor((height - trackHeight) / 2.0)), static_cast<int>(referenceX),
                static_cast<int>(trackHeight * scale));
            if (!source.IsEmpty() && !dest.IsEmpty())
                g->DrawImagePartScaled(trackImage, dest, source);
        }
        if (thumbImage) {
            int thumbWidth = thumbImage->GetWidth(), thumbHeight = thumbImage->GetHeight();
            // The thumb's right edge follows the end of the filled part: filled to 100, a thumb of
            // 20 at scale 1 starts at 81. Near the start it is held at 0.
            int thumbX = std::max(0, static_cast<int>(referenceX - (thumbWidth * scale - 1)));
            int thumbY = static_cast<int>((height - thumbHeight * scale) * 0.5);
            g->DrawImageScaled(thumbImage, thumbX, thumbY, static_cast<int>(thumbWidth * scale),
                static_cast<int>(thumbHeight * scale));
        }
        return;
    }
    if (trackImage) {
        int trackWidth = trackImage->GetWidth();
        // The image is cut into three equal slices: a top end, a repeated middle and a bottom end.
        // Fewer than 3 pixels of height give 0, which the test below keeps out of the division.
        int slice = trackImage->GetHeight() / 3;
        if (slice > 0) {
            g->DrawImagePart(trackImage, 0, 0, Rect(0, 0, trackWidth, slice));
            Graphics middle(*g);
            middle.NarrowClipRect(0, slice, trackWidth, height - 2 * slice);
            // Rounded so that the middle is fully covered: height 100 with slices of 30 gives 2
            // repeats, at 30 and 60, and the clip cuts the second at 70 where the bottom end
            // begins.
            int repeats = (height - slice - 1) / slice;
            for (int i = 1; i <= repeats; ++i)
                middle.DrawImagePart(trackImage, 0, i * slice, Rect(0, slice, trackWidth, slice));
            g->DrawImagePart(trackImage, 0, height - slice, Rect(0, 2 * slice, trackWidth, slice));
        }
    }
    if (thumbImage) {
        int thumbWidth = thumbImage->GetWidth(), thumbHeight = thumbImage->GetHeight();
        g->DrawImage(thumbImage, (width - thumbWidth) / 2, static_cast<int>((height - thumbHeight) * value));
    }
}
