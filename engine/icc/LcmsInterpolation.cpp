#include "engine/icc/LcmsInterpolation.h"

#include <lcms2_plugin.h>

namespace trelmo {

std::optional<Table16Interpolation> Table16Interpolation::of(const _cms_interp_struc* table) {
    if (!table || table->nInputs != 3 || table->nOutputs != 3 || (table->dwFlags & CMS_LERP_FLAGS_FLOAT) ||
        !table->Table || !table->Interpolation.Lerp16)
        return std::nullopt;
    Table16Interpolation made;
    made.mTable = static_cast<const uint16_t*>(table->Table);
    for (int i = 0; i < 3; i++) {
        if (table->Domain[i] < 1 || table->Domain[i] > 255)
            return std::nullopt;
        made.mDomain[i] = table->Domain[i];
    }
    made.mStride[0] = table->opta[2];
    made.mStride[1] = table->opta[1];
    made.mStride[2] = table->opta[0];
    made.mTrilinear = (table->dwFlags & CMS_LERP_FLAGS_TRILINEAR) != 0;
    made.mSeparable = true;
    for (uint32_t i = 0; made.mSeparable && i <= made.mDomain[0]; i++)
        for (uint32_t j = 0; made.mSeparable && j <= made.mDomain[1]; j++)
            for (uint32_t k = 0; made.mSeparable && k <= made.mDomain[2]; k++) {
                const uint32_t along[3] = {i * made.mStride[0], j * made.mStride[1], k * made.mStride[2]};
                const uint16_t* node = made.mTable + along[0] + along[1] + along[2];
                for (uint32_t c = 0; c < 3; c++)
                    made.mSeparable = made.mSeparable && node[c] == made.mTable[along[c] + c];
            }

    auto same = [&](const uint16_t in[3]) {
        uint16_t expected[3], got[3];
        table->Interpolation.Lerp16(in, expected, table);
        made(in, got);
        for (int c = 0; c < 3; c++)
            if (got[c] != expected[c] || (made.mSeparable && made.along(c, in[c]) != expected[c]))
                return false;
        return true;
    };
    const uint16_t edges[] = {0, 1, 0x7fff, 0x8000, 0xfffe, 0xffff};
    for (uint16_t a : edges)
        for (uint16_t b : edges)
            for (uint16_t c : edges) {
                const uint16_t in[3] = {a, b, c};
                if (!same(in))
                    return std::nullopt;
            }
    // Words between, some with two inputs alike (their cells' fractions tie).
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return uint16_t(state >> 16);
    };
    for (int i = 0; i < 512; i++) {
        uint16_t in[3] = {next(), next(), next()};
        if (i % 4 == 0)
            in[1] = in[0];
        if (!same(in))
            return std::nullopt;
    }
    return made;
}

}   // namespace trelmo
