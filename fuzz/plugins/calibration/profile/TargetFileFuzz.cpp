// Target, curve and display-profile files on arbitrary bytes, read the way the
// calibration object reads them: header check, white point, private block, curves.
#include "plugins/calibration/profile/BrevonTarget.h"

#include <cstddef>
#include <cstdint>

using namespace curvant;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto profile = qprofile::IccContainer::fromBytes(std::vector<uint8_t>(data, data + size));
    if (!profile)
        return 0;
    BrevonTarget target;
    target.SetProfileRefV2(std::make_unique<qprofile::IccContainer>(std::move(*profile)));
    if (target.ReadTarget() == 0) {
        volatile double sink = target.GetCurveGamma() + target.GetWhiteLuminance() + target.GetWhitePoint().X;
        for (const CSpline* c : {target.GetRedTarget(), target.GetGreenTarget(), target.GetBlueTarget()})
            if (c)
                sink = sink + c->GetYValX(0.37);
        xyzColor w[4];
        sink = sink + target.PD_GetRGBW(&w[0], &w[1], &w[2], &w[3]);
        (void)sink;
    }
    return 0;
}
