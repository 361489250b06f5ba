// The puzzle pieces: reading them from the level file, the opacity mask, picking
// up, carrying, dropping and snapping, and drawing.
#include "game/levels/PuzzlePiece.h"

#include "framework/core/Common.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/platform/Refusals.h"
#include "game/app/EffectsHost.h"
#include "game/app/ImageCache.h"
#include "game/app/ImagePixels.h"
#include "game/app/ScreenScale.h"
#include "game/app/TextLayout.h"
#include "game/app/XmlTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// "x y": both numbers when the value holds exactly two words, else the default.
void ReadPoint(const CXmlTreeNode* node, const char* name, float& px, float& py)
{
    const CXmlTreeAttribute* attribute = node->FindAttribute(name);
    if (!attribute)
        return;
    std::vector<std::u16string> words;
    SplitWords(NarrowToWide(attribute->value), words, 3); // a third tells the value is no pair
    if (words.size() != 2)
        return;
    // A word that is no number reads as 0, and a fraction is cut off, so "12.5 abc" gives 12 and
    // 0.
    px = static_cast<float>(std::atoi(WideToNarrow(words[0]).c_str()));
    py = static_cast<float>(std::atoi(WideToNarrow(words[1]).c_str()));
}

} // namespace

// Builds the mask that HitTest reads: one entry per pixel, row after row, 1 where GetOpaquePixel
// reports an opaque pixel. In a picture 40 wide, column 3 of row 2 is entry 3 + 2 * 40 = 83;
// HitTest must use the same formula.
CPuzzlePiece::CPuzzlePiece(Image* image, float x, float y, float targetX, float targetY)
    : targetX(targetX)
    , targetY(targetY)
    , image(image)
    , x(x)
    , y(y)
{
    if (!image)
        return;
    width = std::max(0, image->GetWidth());
    height = std::max(0, image->GetHeight());
    mask.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Only in-memory pictures have pixels to read; any other kind stays unhit.
    auto* memory = dynamic_cast<MemoryImage*>(image);
    if (!memory)
        return;
    for (int column = 0; column < width; ++column) {
        for (int row = 0; row < height; ++row) {
            uint32_t pixel = 0;
            if (GetOpaquePixel(memory, column, row, &pixel))
                mask[static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(width)] = 1;
        }
    }
}

// Works in unscaled units, like the hit test and the snap test; gScreenScale comes in only when
// drawing.
void CPuzzlePiece::MoveBy(int dx, int dy)
{
    x += static_cast<float>(dx);
    y += static_cast<float>(dy);
}

// The distance must be strictly below the tolerance. With a tolerance of 10, a piece 6 across and
// 7 down from its target (about 9.2) snaps, one 6 and 8 away (exactly 10) stays where it was
// dropped. A tolerance of 0 never snaps, even right on the target.
void CPuzzlePiece::TrySnap()
{
    const float d = std::hypot(x - targetX, y - targetY);
    if (static_cast<float>(tolerance) > d) {
        placed = true;
        x = targetX;
        y = targetY;
    }
}

bool CPuzzlePiece::HitTest(float px, float py) const
{
    if (!(px >= x && px <= x + static_cast<float>(width) && py >= y && py <= y + static_cast<float>(height)))
        return false;
    const int dx = static_cast<int>(px - x);
    const int dy = static_cast<int>(py - y);
    // The box test above lets the right and bottom edges through. At px = x + width, dx equals
    // width, and the lookup would read the first pixel of the next row, or past the end of the
    // mask on the last row.
    if (dx >= width || dy >= height)
        return false;
    return mask[static_cast<size_t>(dx) + static_cast<size_t>(dy) * static_cast<size_t>(width)] == 1;
}

void CPuzzlePiece::Draw(Graphics& g) const
{
    if (!image)
        return;
    const float s = gScreenScale;
    const int drawX = static_cast<int>(x * s);
    const int drawY = static_cast<int>(y * s);
    const int drawWidth = static_cast<int>(static_cast<float>(width) * s);
    const int drawHeight = static_cast<int>(static_cast<float>(height) * s);
    if (placed) {
        g.DrawImageScaled(image, drawX, drawY, drawWidth, drawHeight);
        return;
    }
    // A loose piece is darkened so that the finished parts of the picture stand out.
    const Color saved = g.GetColor();
    // Tint and colour belong to the shared Graphics, so both are put back for whatever is drawn
    // next; the tint is switched off, not restored to an earlier setting.
    g.SetTintImages(true);
    g.SetColor(Color(150, 150, 150, 255));
    g.DrawImageScaled(image, drawX, drawY, drawWidth, drawHeight);
    g.SetTintImages(false);
    g.SetColor(saved);
}

CPuzzleManager::CPuzzleManager(EffectsHost* app, const std::string& levelPath, HeldImages* piecePictures)
    : app(app)
    , piecePictures(piecePictures)
    , levelPath(levelPath)
{
    ReadConfig();
}

CPuzzleManager::~CPuzzleManager() = default;

void CPuzzleManager::ReadConfig()
{
    std::unique_ptr<CXmlTreeNode> root(LoadXmlTree(levelPath));
    const CXmlTreeNode* config = root ? root->FindChild("PuzzleConfig") : nullptr;
    if (!config)
        return;
    // Read before the loop, because each piece gets its tolerance as it is made. Without the
    // attribute the default stays.
    if (const CXmlTreeAttribute* attribute = config->FindAttribute("deviation"))
        deviation = std::atoi(attribute->value.c_str());
    size_t piecePixels = 0;
    for (unsigned i = 0; i < config->GetChildCount(); ++i) {
        const CXmlTreeNode* element = config->GetChild(static_cast<int>(i));
        const CXmlTreeAttribute* imagePath = element->FindAttribute("image");
        // A piece without a picture could never be seen or picked up, and its
        // puzzle never finished: it is left out.
        Image* image = !imagePath ? nullptr
            : piecePictures       ? piecePictures->Hold(imagePath->value)
            : app                 ? app->GetCachedImage(imagePath->value)
                                  : nullptr;
        // Ruling out sizes of 0 or less also keeps the conversion to size_t below from turning a
        // negative size into a huge area.
        if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
            continue;
        const size_t area = static_cast<size_t>(image->GetWidth()) * static_cast<size_t>(image->GetHeight());
        // Compared with what is left, not as a sum that could overflow; piecePixels never passes
        // the limit, so the subtraction cannot wrap. If 300 pixels are left, a piece of 300 fits
        // and one of 301 is skipped, while a smaller one later in the file may still get in.
        if (area > kMaxPiecePixels - piecePixels) {
            // Each piece's picture left out is named (once a run, however many
            // pieces name it), with the level that asked for it.
            platform::TellRefused(imagePath->value,
                "a piece of the puzzle of " + levelPath + ": its " + std::to_string(image->GetWidth()) + " x "
                    + std::to_string(image->GetHeight()) + " pixels are more than the "
                    + std::to_string(kMaxPiecePixels - piecePixels) + " left of the " + std::to_string(kMaxPiecePixels)
                    + " the pieces of a puzzle may hold together; the puzzle goes on without the piece");
            continue;
        }
        piecePixels += area;
        float x = 0, y = 0, targetX = 0, targetY = 0;
        ReadPoint(element, "pos", x, y);
        ReadPoint(element, "right_pos", targetX, targetY);
        auto piece = std::make_unique<CPuzzlePiece>(image, x, y, targetX, targetY);
        piece->SetTolerance(deviation);
        pieces.push_back(std::move(piece));
    }
}

void CPuzzleManager::HandleClick(int px, int py, int)
{
    if (app)
        app->PlaySound("SOUND_SELECTION", 0);
    // The click that drops a piece ends here, so it never picks up another one lying beneath.
    if (held) {
        DropHeld();
        return;
    }
    // Searched from the back, against the drawing order, so the topmost loose piece wins. A click
    // on a transparent pixel falls through to the piece below.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        CPuzzlePiece* piece = it->get();
        if (!piece->IsPlaced() && piece->HitTest(static_cast<float>(px), static_cast<float>(py))) {
            PickUp(piece, px, py);
            return;
        }
    }
}

void CPuzzleManager::PickUp(CPuzzlePiece* piece, int px, int py)
{
    // Dropping reorders the list, but only the owning pointers move, so the piece passed in stays
    // valid.
    if (held)
        DropHeld();
    held = piece;
    lastX = px;
    lastY = py;
}

// Moves by the change since the last mouse position, so the piece keeps its offset from the
// cursor. Grabbed at (100, 50) and moved to (104, 47), it shifts by 4 and -3.
void CPuzzleManager::MoveHeld(int px, int py)
{
    if (!held)
        return;
    held->MoveBy(px - lastX, py - lastY);
    lastX = px;
    lastY = py;
}

void CPuzzleManager::DropHeld()
{
    if (!held)
        return;
    held->TrySnap();
    // The dropped piece goes to the end of the list: drawn above, and picked
    // before, the other loose pieces.
    auto it = std::find_if(pieces.begin(), pieces.end(), [&](const auto& piece) { return piece.get() == held; });
    // The others keep their order: A B C D with B dropped becomes A C D B.
    if (it != pieces.end())
        std::rotate(it, it + 1, pieces.end());
    // Cleared last, since the search above compares against it.
    held = nullptr;
}

void CPuzzleManager::Update()
{
}

// Placed pieces go first, so they can't cover a loose one, and the held piece goes on top of
// everything.
void CPuzzleManager::Draw(Graphics& g)
{
    for (const auto& piece : pieces)
        if (piece->IsPlaced())
            piece->Draw(g);
    for (const auto& piece : pieces)
        if (!piece->IsPlaced() && piece.get() != held)
            piece->Draw(g);
    if (held)
        held->Draw(g);
}

void CPuzzleManager::Destroy()
{
    // Points into a piece the list owns, so it must not outlive the clear.
    held = nullptr;
    pieces.clear();
}

// A piece in the hand keeps the puzzle unfinished until DropHeld has run its snap test. An empty
// list counts as all placed.
bool CPuzzleManager::AllPlaced() const
{
    if (held)
        return false;
    return std::all_of(pieces.begin(), pieces.end(), [](const auto& piece) { return piece->IsPlaced(); });
}
