#pragma once

// One of the 3D-LUT export's conversions from the grid's RGB values, worked out as Little
// CMS works out the transform (its float pipeline, stage after stage), except that the
// pipeline's first stage, a tone curve per channel, is evaluated once for each value a
// channel takes on the grid instead of once per grid point. The results are those of
// IccCmm::Apply bit for bit: the tables are checked against it when they are made, and a
// transform that fails the check is not used.

#include <array>
#include <vector>

#include <lcms2.h>

class IccCmm;

namespace trelmo {

class GridTransform {
public:
    // axis[c][i]: the value channel c has at grid index i.
    GridTransform(const IccCmm* cmm, const std::array<std::vector<float>, 3>& axis);
    ~GridTransform();
    GridTransform(const GridTransform&) = delete;
    GridTransform& operator=(const GridTransform&) = delete;

    bool isValid() const { return mRest != nullptr; }
    // The grid point's colour in the module's float encoding, as IccCmm::Apply gives it.
    void apply(int r, int g, int b, float out[3]) const;

private:
    bool matchesModule(const IccCmm& cmm, const std::array<std::vector<float>, 3>& axis) const;

    std::array<std::vector<float>, 3> mFirst;
    cmsPipeline* mRest = nullptr;
    bool mXyzOut = false;
};

}   // namespace trelmo
