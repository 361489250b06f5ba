// The precomputed coverage table of the blend arithmetic.
#include "framework/graphics/BlendMath.h"

#include <array>

namespace BlendMath {
namespace {

constexpr std::array<CoverageEntry, 256 * 256> MakeCoverageTable()
{
    std::array<CoverageEntry, 256 * 256> table {};
    for (uint32_t da = 0; da < 256; ++da) {
        // Weight would divide by zero at da = a = 0, so the a = 0 entry is stored directly and the
        // loop starts at 1.
        table[da << 8] = CoverageEntry { static_cast<uint8_t>(da), 0 };
        for (uint32_t a = 1; a < 256; ++a)
            table[(da << 8) | a]
                = CoverageEntry { static_cast<uint8_t>(CoverageAlpha(da, a)), static_cast<uint8_t>(Weight(da, a)) };
    }
    return table;
}

} // namespace

// The header's extern declaration gives the table external linkage; constexpr alone would keep it
// local to this source.
constexpr std::array<CoverageEntry, 256 * 256> kCoverageTable = MakeCoverageTable();

} // namespace BlendMath
