// The drawing context: state, clipping, translation and the choice of the
// target's drawing operation for rectangles, lines, text and images.
#include "framework/graphics/Graphics.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/ImageAppServices.h"

#include <utility>

Graphics::Graphics(Image* newTarget)
{
    target = newTarget ? newTarget : &gEmptyImage;
    hardwareTarget = newTarget ? ImageAppServices::IsD3DTargetImage(newTarget) : false;
    clipRect = Rect(0, 0, target->width, target->height);
}

// Only the base part is copied, so both objects point at the same target and font, while later
// changes to clip, translation or colour stay with the one they were made on. The nine-grid
// drawing relies on this.
Graphics::Graphics(const Graphics& other)
    : GraphicsState(other)
{
}

Graphics* Graphics::Duplicate() const
{
    return new Graphics(*this);
}

void Graphics::SaveState()
{
    // The cast stores just the drawing state, so the stack never holds a copy of itself. The
    // target pointer and hardware flag are saved along with the rest.
    savedStates.push_back(static_cast<const GraphicsState&>(*this));
}

void Graphics::RestoreState()
{
    if (savedStates.empty())
        return;
    // The copy must come before the pop, because back() refers to the element that pop_back
    // destroys.
    static_cast<GraphicsState&>(*this) = savedStates.back();
    savedStates.pop_back();
}

void Graphics::Translate(int dx, int dy)
{
    // Moves add up: two calls with dx 5 shift later drawing by 10. The clip rectangle is held in
    // target pixels and does not move along.
    translateX += static_cast<float>(dx);
    translateY += static_cast<float>(dy);
}

void Graphics::ReplaceClipRect(int x, int y, int w, int h)
{
    // The old clip plays no part, so this can widen it again. The translation in force now is
    // used: with translateX 10 on a target 100 wide, x -20 and w 50 cover -10 to 40 and leave 0 to
    // 40.
    clipRect
        = Rect::Intersection(Rect(TranslatedX(x), TranslatedY(y), w, h), Rect(0, 0, target->width, target->height));
}

void Graphics::NarrowClipRect(int x, int y, int w, int h)
{
    // This can only shrink the clip. To get the former one back, save the state first or work on a
    // copy.
    clipRect = Rect::Intersection(clipRect, Rect(TranslatedX(x), TranslatedY(y), w, h));
}

void Graphics::FillRect(int x, int y, int w, int h)
{
    if (color.alpha == 0)
        return;
    // An empty intersection is still passed on.
    target->FillRect(Rect::Intersection(Rect(TranslatedX(x), TranslatedY(y), w, h), clipRect), color, drawMode);
}

void Graphics::OutlineRect(int x, int y, int w, int h)
{
    if (color.alpha == 0)
        return;
    // The outline's right column is at x + w and its bottom row at y + h, hence the extra pixel
    // each way in the clip test.
    Rect outline(TranslatedX(x), TranslatedY(y), w + 1, h + 1);
    // The target's outline operation is given no clip, so it is used only when the intersection
    // leaves the whole outline intact. Otherwise four fills are clipped one by one.
    if (Rect::Intersection(outline, clipRect) == outline) {
        target->OutlineRect(Rect(outline.x, outline.y, w, h), color, drawMode);
        return;
    }
    // FillRect translates by itself, so these take the untranslated x and y. The sides start one
    // row down and are h - 1 tall, so no corner is painted twice, which would show with a
    // translucent colour. With w 4 and h 3, the rows are 5 wide and the sides 2 tall.
    FillRect(x, y, w + 1, 1);
    FillRect(x, y + h, w + 1, 1);
    FillRect(x, y + 1, 1, h - 1);
    FillRect(x + w, y + 1, 1, h - 1);
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    // A colour of alpha 0 is passed on, unlike the fills.
    double ax = double(x1) + translateX, ay = double(y1) + translateY;
    // Lines keep the fraction of the translation, which TranslatedX and TranslatedY would cut off.
    double bx = double(x2) + translateX, by = double(y2) + translateY;
    if (ClipLine(&ax, &ay, &bx, &by))
        target->DrawLine(ax, ay, bx, by, color, drawMode);
}

bool Graphics::ClipLine(double* x1, double* y1, double* x2, double* y2) const
{
    const double cx = clipRect.x, cy = clipRect.y;
    // Right and bottom are exclusive, so a clipped end lands on right - 1 or bottom - 1, the last
    // pixel inside.
    const double right = double(clipRect.x) + clipRect.width;
    const double bottom = double(clipRect.y) + clipRect.height;
    // The work is done on copies, so the caller's endpoints stay as they were when false is
    // returned.
    double ax = *x1, ay = *y1, bx = *x2, by = *y2;
    // Ordering by x means that each side needs testing against one end only. Both coordinates are
    // swapped together to keep the points whole.
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    if (ax < cx) {
        if (bx < cx)
            return false;
        // Here ax < cx <= bx, so the divisor is above zero. The y must be moved before ax is
        // overwritten. With cx 0, the line (-10, 0) to (10, 20) gains 20 / 20 * 10 and starts at
        // (0, 10).
        ay += (by - ay) / (bx - ax) * (cx - ax);
        ax = cx;
    }
    // An end beyond the right is pulled back along the slope. With right 100, the line (90, 0) to
    // (110, 20) has by changed by 20 / 20 * (99 - 110) and ends at (99, 9).
    if (bx >= right) {
        if (ax >= right)
            return false;
        by += (by - ay) / (bx - ax) * (right - 1 - bx);
        bx = right - 1;
    }
    // The vertical pass repeats the scheme on the segment already cut in x, now ordered by y. A
    // clip of zero width or height always ends in false, since an end at its near edge also counts
    // as past the far one.
    if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    if (ay < cy) {
        if (by < cy)
            return false;
        ax += (bx - ax) / (by - ay) * (cy - ay);
        ay = cy;
    }
    if (by >= bottom) {
        if (ay >= bottom)
            return false;
        bx += (bx - ax) / (by - ay) * (bottom - 1 - by);
        by = bottom - 1;
    }
    *x1 = ax;
    *y1 = ay;
    *x2 = bx;
    *y2 = by;
    return true;
}

void Graphics::DrawText(const std::u16string& text, int x, int y)
{
    if (font)
        font->DrawTextAt(this, x, y, text, color, clipRect);
}

void Graphics::DrawTextAtFloat(const std::u16string& text, float x, float y)
{
    if (font)
        font->DrawTextAtFloat(this, x, y, text, color, clipRect);
}

bool Graphics::SourceInside(const Image* image, const Rect& s)
{
    // A rectangle reaching past the right or bottom edge is refused even when its
    // visible part would lie inside; so is one with a negative position or size,
    // which would read before the pixels.
    if (s.x < 0 || s.y < 0 || s.width < 0 || s.height < 0)
        return false;
    // The sums are widened to 64 bits because a large position plus a size could overflow an int
    // and slip under the limit.
    return int64_t(s.x) + s.width <= image->width && int64_t(s.y) + s.height <= image->height;
}

void Graphics::DrawImage(Image* image, int x, int y)
{
    if (TintHidesImages())
        return;
    int tx = TranslatedX(x), ty = TranslatedY(y);
    Rect d = Rect::Intersection(Rect(tx, ty, image->width, image->height), clipRect);
    if (d.width <= 0 || d.height <= 0)
        return;
    // What the clip removes from the left or top is skipped in the source too. A 20 wide image at
    // tx -5 with the clip starting at 0 is drawn at 0 from source column 5, 15 wide.
    target->DrawImageAt(image, d.x, d.y, Rect(d.x - tx, d.y - ty, d.width, d.height), ImageColor(), drawMode);
}

void Graphics::DrawImagePart(Image* image, int x, int y, const Rect& s)
{
    if (TintHidesImages())
        return;
    if (!SourceInside(image, s))
        return;
    int tx = TranslatedX(x), ty = TranslatedY(y);
    Rect d = Rect::Intersection(Rect(tx, ty, s.width, s.height), clipRect);
    if (d.width <= 0 || d.height <= 0)
        return;
    target->DrawImageAt(
        image, d.x, d.y, Rect(s.x + d.x - tx, s.y + d.y - ty, d.width, d.height), ImageColor(), drawMode);
}

void Graphics::DrawImageMirrored(Image* image, int x, int y, const Rect& s)
{
    if (TintHidesImages())
        return;
    if (!SourceInside(image, s))
        return;
    int tx = TranslatedX(x), ty = TranslatedY(y);
    Rect d = Rect::Intersection(Rect(tx, ty, s.width, s.height), clipRect);
    if (d.width <= 0 || d.height <= 0)
        return;
    // A part clipped off on the left of the destination comes off the right of the
    // source.
    Rect source(s.x + s.width - (d.x - tx) - d.width, s.y + d.y - ty, d.width, d.height);
    // For a 20 wide source at s.x 0 placed at -5, d.x is 0 and d.width 15, so the source starts at
    // 0 + 20 - 5 - 15 = 0. Columns 15 to 19 are the ones dropped.
    target->DrawImageMirrored(image, d.x, d.y, source, ImageColor(), drawMode);
}

void Graphics::DrawImageScaled(Image* image, int x, int y, int w, int h)
{
    if (TintHidesStretches())
        return;
    // The destination goes on uncut beside the clip rectangle, since cutting it here without the
    // matching part of the source would change the scale.
    target->DrawImageStretched(image, Rect(TranslatedX(x), TranslatedY(y), w, h),
        Rect(0, 0, image->width, image->height), clipRect, ImageColor(), drawMode, quickStretch);
}

void Graphics::DrawImagePartScaled(Image* image, const Rect& destRect, const Rect& sourceRect)
{
    if (TintHidesStretches())
        return;
    Rect dest(TranslatedX(destRect.x), TranslatedY(destRect.y), destRect.width, destRect.height);
    target->DrawImageStretched(image, dest, sourceRect, clipRect, ImageColor(), drawMode, quickStretch);
}

void Graphics::DrawImagePartScaledMirrored(Image* image, const Rect& destRect, const Rect& sourceRect, bool mirror)
{
    if (TintHidesStretches())
        return;
    if (!mirror) {
        // The untranslated rectangle is handed on, because DrawImagePartScaled adds the
        // translation itself.
        DrawImagePartScaled(image, destRect, sourceRect);
        return;
    }
    Rect dest(TranslatedX(destRect.x), TranslatedY(destRect.y), destRect.width, destRect.height);
    target->DrawImageStretchedMirrored(image, dest, sourceRect, clipRect, ImageColor(), drawMode, quickStretch);
}

void Graphics::DrawImageAtFloat(Image* image, float x, float y, const Rect& sourceRect)
{
    if (TintHidesImages())
        return;
    target->DrawImageAtFloat(image, translateX + x, translateY + y, sourceRect, clipRect, ImageColor(), drawMode);
}

void Graphics::DrawImageRotatedAtFloat(
    Image* image, float x, float y, double angle, float centreX, float centreY, const Rect* sourceRect)
{
    if (TintHidesImages())
        return;
    Rect source = sourceRect ? *sourceRect : Rect(0, 0, image->width, image->height);
    target->DrawImageRotated(
        image, translateX + x, translateY + y, source, clipRect, ImageColor(), drawMode, angle, centreX, centreY);
}

void Graphics::DrawImageRotated(
    Image* image, int x, int y, int centreX, int centreY, double angle, const Rect* sourceRect)
{
    DrawImageRotatedAtFloat(image, static_cast<float>(x), static_cast<float>(y), angle, static_cast<float>(centreX),
        static_cast<float>(centreY), sourceRect);
}

void Graphics::DrawImageWithMatrix(Image* image, const Matrix3x3& matrix, const Rect& sourceRect, float x, float y)
{
    if (TintHidesImages())
        return;
    target->DrawImageWithMatrix(
        image, translateX + x, translateY + y, matrix, clipRect, ImageColor(), drawMode, sourceRect, smoothTransforms);
}

void Graphics::DrawImageTransformed(Image* image, AffineTransform& transform, float x, float y)
{
    // The false asks for integer placement: outside the matrix path, positions are cut to whole
    // pixels.
    DrawImageWithTransform(image, transform, Rect(0, 0, image->width, image->height), x, y, false);
}

void Graphics::DrawImageTransformedAtFloat(Image* image, AffineTransform& transform, float x, float y)
{
    DrawImageWithTransform(image, transform, Rect(0, 0, image->width, image->height), x, y, true);
}

void Graphics::DrawImagePartTransformed(
    Image* image, AffineTransform& transform, const Rect& sourceRect, float x, float y)
{
    DrawImageWithTransform(image, transform, sourceRect, x, y, false);
}

void Graphics::DrawImagePartTransformedAtFloat(
    Image* image, AffineTransform& transform, const Rect& sourceRect, float x, float y)
{
    DrawImageWithTransform(image, transform, sourceRect, x, y, true);
}

void Graphics::DrawImageWithTransform(
    Image* image, AffineTransform& transform, const Rect& s, float x, float y, bool floatPlacement)
{
    // Only full matrices take the matrix path, and on a Direct3D target float
    // placements too; everything else uses the cheaper operations.
    if (transform.fullMatrix || (floatPlacement && ImageAppServices::IsD3DTargetImage(target))) {
        // The centre is passed as it is, whereas the unscaled and rotated branches below first
        // subtract half the source size to find the top-left corner.
        DrawImageWithMatrix(image, transform.GetMatrix(), s, x, y);
        return;
    }
    float hw = static_cast<float>(s.width) * 0.5f;
    float hh = static_cast<float>(s.height) * 0.5f;
    if (transform.hasRotation) {
        // The added half makes the later cut to int round to nearest for positive positions. With
        // x 100, a width of 15 gives 93, and a width of 16 gives 92.5, cut to 92.
        double px = x - hw + 0.5, py = y - hh + 0.5;
        if (floatPlacement)
            DrawImageRotatedAtFloat(
                image, static_cast<float>(px), static_cast<float>(py), transform.rotation, hw, hh, &s);
        else
            DrawImageRotated(image, static_cast<int>(px), static_cast<int>(py), static_cast<int>(hw),
                static_cast<int>(hh), transform.rotation, &s);
        return;
    }
    if (transform.hasScale) {
        // A plain horizontal flip keeps its size, so it takes the unstretched mirrored copy, which
        // clips its own source.
        if (transform.scaleX == -1.0f && transform.scaleY == 1.0f) {
            DrawImageMirrored(image, static_cast<int>(x - hw + 0.5), static_cast<int>(y - hh + 0.5), s);
            return;
        }
        // These are half the scaled size, so the stretch stays centred. A 20 wide source scaled by
        // 1.5 at x 100 gives sw 15, a left edge of 85 and a width of 30.
        float sw = transform.scaleX * hw;
        float sh = transform.scaleY * hh;
        Rect dest(
            static_cast<int>(x - sw), static_cast<int>(y - sh), static_cast<int>(2 * sw), static_cast<int>(2 * sh));
        DrawImagePartScaledMirrored(image, dest, s, transform.scaleX == -1.0f);
        return;
    }
    double px = x - hw + 0.5, py = y - hh + 0.5;
    if (floatPlacement)
        DrawImageAtFloat(image, static_cast<float>(px), static_cast<float>(py), s);
    else
        DrawImagePart(image, static_cast<int>(px), static_cast<int>(py), s);
}

void Graphics::DrawImageNineGrid(Image* image, const Rect& destRect)
{
    DrawImagePartNineGrid(image, destRect, Rect(0, 0, image->width, image->height));
}

void Graphics::DrawImagePartNineGrid(Image* image, const Rect& d, const Rect& s)
{
    // With at least one pixel each way, mw and mh are at least 1, so the tile counts never divide
    // by zero.
    if (s.width <= 0 || s.height <= 0)
        return;
    const int cw = s.width / 3, ch = s.height / 3;
    // The middle takes what the division by three leaves over: a width of 10 splits into 3, 4 and
    // 3.
    const int mw = s.width - 2 * cw, mh = s.height - 2 * ch;
    const int rightX = d.x + d.width - cw, bottomY = d.y + d.height - ch;

    DrawImagePart(image, d.x, d.y, Rect(s.x, s.y, cw, ch));
    DrawImagePart(image, rightX, d.y, Rect(s.x + cw + mw, s.y, cw, ch));
    DrawImagePart(image, d.x, bottomY, Rect(s.x, s.y + ch + mh, cw, ch));
    DrawImagePart(image, rightX, bottomY, Rect(s.x + cw + mw, s.y + ch + mh, cw, ch));

    // Tile counts round up; the narrowed clips cut the last tile of each run.
    const int columns = (d.width - 2 * cw + mw - 1) / mw;
    // With height 51, ch 3 and mh 4, (45 + 3) / 4 gives 12 rows, the last showing one pixel. When
    // the corners already fill the destination the count is zero or less and the loops do not run.
    const int rows = (d.height - 2 * ch + mh - 1) / mh;
    {
        // The narrowed clip lives on a copy and ends with the block, so each of the three runs
        // starts from the caller's own clip.
        Graphics edges(*this);
        edges.NarrowClipRect(d.x + cw, d.y, d.width - 2 * cw, d.height);
        for (int i = 0; i < columns; ++i) {
            edges.DrawImagePart(image, d.x + cw + i * mw, d.y, Rect(s.x + cw, s.y, mw, ch));
            edges.DrawImagePart(image, d.x + cw + i * mw, bottomY, Rect(s.x + cw, s.y + ch + mh, mw, ch));
        }
    }
    {
        Graphics edges(*this);
        edges.NarrowClipRect(d.x, d.y + ch, d.width, d.height - 2 * ch);
        for (int j = 0; j < rows; ++j) {
            edges.DrawImagePart(image, d.x, d.y + ch + j * mh, Rect(s.x, s.y + ch, cw, mh));
            edges.DrawImagePart(image, rightX, d.y + ch + j * mh, Rect(s.x + cw + mw, s.y + ch, cw, mh));
        }
    }
    {
        Graphics middle(*this);
        // The middle is narrowed both ways, because its last column and its last row may each run
        // over onto the edges.
        middle.NarrowClipRect(d.x + cw, d.y + ch, d.width - 2 * cw, d.height - 2 * ch);
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j)
                middle.DrawImagePart(image, d.x + cw + i * mw, d.y + ch + j * mh, Rect(s.x + cw, s.y + ch, mw, mh));
    }
}

void Graphics::DrawCelScaled(Image* image, const Rect& destRect, int column, int row)
{
    if (column < 0 || row < 0 || row >= image->celRows || column >= image->celColumns)
        return;
    // Cels are equal cells counted from 0: with cels of 32 by 48, column 2 and row 1 start at (64,
    // 48).
    int cw = image->GetCelWidth(), ch = image->GetCelHeight();
    DrawImagePartScaled(image, destRect, Rect(column * cw, row * ch, cw, ch));
}
