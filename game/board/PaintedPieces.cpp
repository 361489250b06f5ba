// The record of a board's painted pieces and the areas where two records differ.
#include "game/board/PaintedPieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

// Keeps one paint as a flat list of doubles in which each piece owns a consecutive run, and
// compares two such records by piece id. Begin opens a piece and closes the run of the one before
// it, while values and covered rectangles go to the newest piece. ChangedSince sorts indexes of
// both records by id, walks them side by side and collects the rectangles to repaint. The free
// functions build the ids and do the rectangle arithmetic.
void PaintedPieces::Clear()
{
    wholeValues.clear();
    values.clear();
    pieces.clear();
}

void PaintedPieces::Begin(uint64_t id)
{
    // The previous run ends where the new one starts: a piece with first 3 gets count 4 when 7
    // values are stored.
    if (!pieces.empty())
        pieces.back().count = values.size() - pieces.back().first;
    pieces.push_back(Piece { id, WidgetRect { 0, 0, 0, 0 }, values.size(), 0 });
}

void PaintedPieces::Cover(const WidgetRect& area)
{
    if (!pieces.empty())
        JoinArea(pieces.back().area, area);
}

bool PaintedPieces::SameValues(const Piece& a, const PaintedPieces& other, const Piece& b) const
{
    // No Begin has closed the last piece, so its stored count is still 0 and its length is
    // measured to the end of the values. The last piece is told by its address, so a and b must
    // refer into the records' own vectors, not to copies.
    const size_t countA = &a == &pieces.back() ? values.size() - a.first : a.count;
    const size_t countB = &b == &other.pieces.back() ? other.values.size() - b.first : b.count;
    if (countA != countB)
        return false;
    // Bitwise: a NaN equals itself, and -0 differs from 0 as the drawing might.
    return std::equal(values.begin() + std::ptrdiff_t(a.first), values.begin() + std::ptrdiff_t(a.first + countA),
        other.values.begin() + std::ptrdiff_t(b.first),
        [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; });
}

bool PaintedPieces::ChangedSince(const PaintedPieces& before, std::vector<WidgetRect>& areas) const
{
    if (wholeValues.size() != before.wholeValues.size()
        || std::memcmp(wholeValues.data(), before.wholeValues.data(), wholeValues.size() * sizeof(double)) != 0)
        return false;
    const auto sortedOrder = [](const std::vector<Piece>& list) {
        std::vector<size_t> order(list.size());
        std::iota(order.begin(), order.end(), size_t(0));
        // Stable, so pieces that share an id keep their painting order and pair up first with
        // first, second with second.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list[a].id < list[b].id; });
        return order;
    };
    const std::vector<size_t> now = sortedOrder(pieces), old = sortedOrder(before.pieces);
    const auto add = [&](const WidgetRect& area) {
        if (!area.IsEmpty())
            areas.push_back(area);
    };
    size_t i = 0, j = 0;
    while (i < now.size() || j < old.size()) {
        // A merge of two sorted lists. With ids 1, 3 now and 1, 2 before, piece 1 is compared, 2
        // has gone and adds its old area, and 3 is new and adds its own.
        if (j == old.size() || (i < now.size() && pieces[now[i]].id < before.pieces[old[j]].id)) {
            add(pieces[now[i++]].area);
        } else if (i == now.size() || before.pieces[old[j]].id < pieces[now[i]].id) {
            add(before.pieces[old[j++]].area);
        } else {
            const Piece& a = pieces[now[i++]];
            const Piece& b = before.pieces[old[j++]];
            if (!(a.area == b.area) || !SameValues(a, before, b)) {
                WidgetRect area = a.area;
                JoinArea(area, b.area);
                add(area);
            }
        }
    }
    return true;
}

uint64_t PieceId(int kind, const void* object)
{
    // The kind takes the top 8 bits and the address the lower 56, masked so that it cannot alter
    // the kind.
    return (uint64_t(uint8_t(kind)) << 56)
        | (uint64_t(reinterpret_cast<uintptr_t>(object)) & ((uint64_t(1) << 56) - 1));
}

uint64_t PieceId(int kind, int index)
{
    // The cast to uint32_t stops a negative index from spreading its sign over the kind: -1 fills
    // just the low 32 bits.
    return (uint64_t(uint8_t(kind)) << 56) | uint32_t(index);
}

WidgetRect TurnedPictureArea(double x, double y, int pictureWidth, int pictureHeight, double scale)
{
    // Half the diagonal reaches the corners at any angle: 30 x 40 at scale 1 gives 25 + 2 = 27.
    const double radius = 0.5 * std::hypot(double(pictureWidth), double(pictureHeight)) * std::abs(scale) + 2.0;
    const double left = std::floor(x - radius), top = std::floor(y - radius);
    const double right = std::ceil(x + radius) + 1, bottom = std::ceil(y + radius) + 1;
    const double limit = 1 << 20;
    // Written as a negated test so that a NaN, which fails every comparison, also ends here. It
    // also keeps the casts below within int32_t.
    if (!(left > -limit && top > -limit && right < limit && bottom < limit))
        return WidgetRect { 0, 0, 0, 0 };
    return WidgetRect { int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top) };
}

void JoinArea(WidgetRect& area, const WidgetRect& part)
{
    if (part.IsEmpty())
        return;
    // Begin starts a piece with an empty area at (0, 0); joining that corner would stretch the
    // result to the origin.
    if (area.IsEmpty()) {
        area = part;
        return;
    }
    const int32_t left = std::min(area.x, part.x), top = std::min(area.y, part.y);
    const int32_t right = std::max(area.x + area.width, part.x + part.width);
    const int32_t bottom = std::max(area.y + area.height, part.y + part.height);
    area = WidgetRect { left, top, right - left, bottom - top };
}

WidgetRect GrownArea(const WidgetRect& area, int margin)
{
    if (area.IsEmpty())
        return area;
    return WidgetRect { area.x - margin, area.y - margin, area.width + 2 * margin, area.height + 2 * margin };
}
