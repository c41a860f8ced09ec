#pragma once

// A 16-bit RGB-to-RGB transform as Little CMS optimises it for its default flags: one
// table of 16-bit samples over the RGB cube, interpolated between four of its points
// (tetrahedral) in integers. Evaluated here with the same integer arithmetic, a row at
// a time without a call per pixel. The table is read out of the transform itself, and
// the grid is only handed out once a set of check colours (the cube's corners, each
// table point's word and its neighbours on every channel, and a scatter) comes out
// word for word as the transform's own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <lcms2.h>

namespace trelmo {

class Rgb16Grid {
public:
    // None where the transform is not such a table or a check colour differs. The
    // transform must take and give interleaved 16-bit RGB (TYPE_RGB_16).
    static std::unique_ptr<Rgb16Grid> of(cmsHTRANSFORM transform);

    // Interleaved RGB words in, interleaved RGB words out; the two may be the same.
    // Only reads the grid, so any number of threads may use it at once.
    void apply(const uint16_t* in, uint16_t* out, size_t pixels) const;

    int points() const { return mPoints; }

private:
    Rgb16Grid(int points, std::vector<uint16_t> table);

    int mPoints;
    int mStrideR, mStrideG;   // words between neighbouring points; blue's is 3
    std::vector<uint16_t> mTable;   // red slowest, blue fastest, three words a point
};

}   // namespace trelmo
