// The tip box strip.
#include "game/app/TipBox.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/app/ScreenScale.h"

#include <algorithm>
#include <cmath>

void DrawTipBox(Graphics* g, const TipBoxImages& images, float screenScale, int width, float x, float y)
{
    const float s = screenScale;
    // Written as !(s > 0) so that a NaN scale is refused along with zero and negative ones.
    if (!g || !images.left || !images.center || !images.right || images.center->GetWidth() <= 0 || !(s > 0))
        return;
    const float leftWidth = static_cast<float>(images.left->GetWidth());
    const float centerWidth = static_cast<float>(images.center->GetWidth());
    const float rightWidth = static_cast<float>(images.right->GetWidth());

    // The width is already in screen pixels, so only the pieces are scaled. At scale 1, a width of
    // 500 with sides of 20 and a centre of 100 gives 4.6 pieces.
    const float pieces = (static_cast<float>(width) - leftWidth * s - rightWidth * s) / (s * centerWidth);
    // Kept within what an int holds; no screen is that wide.
    const float whole = std::trunc(std::min(pieces, 1.0e6f));
    int count = static_cast<int>(whole);
    // Any fraction takes one more whole piece, so 4.6 becomes 5 and the strip can be wider than
    // asked. A width smaller than the two sides gives no centre pieces.
    if (pieces - whole > 0)
        ++count;

    const int left = static_cast<int>(s * x);
    const int top = static_cast<int>(s * y);
    g->DrawImageScaled(images.left, left, top, static_cast<int>(leftWidth * s),
        static_cast<int>(s * static_cast<float>(images.left->GetHeight())));
    int cursor = static_cast<int>(leftWidth * s + static_cast<float>(left));
    for (int i = 0; i < count; ++i) {
        g->DrawImageScaled(images.center, cursor, top, static_cast<int>(centerWidth * s),
            static_cast<int>(s * static_cast<float>(images.center->GetHeight())));
        // The cursor is cut to whole pixels just as the drawn width is, so the pieces meet: a
        // centre of 33 at scale 1.5 is drawn 49 wide and moves the cursor by 49.
        cursor = static_cast<int>(centerWidth * s + static_cast<float>(cursor));
    }
    g->DrawImageScaled(images.right, cursor, top, static_cast<int>(s * rightWidth),
        static_cast<int>(s * static_cast<float>(images.right->GetHeight())));
}

void DrawTipBox(Graphics* g, const TipBoxImages& images, int width, float x, float y)
{
    DrawTipBox(g, images, gScreenScale, width, x, y);
}
