// The older target reader on arbitrary bytes, both ways it reads a file: as a text
// target (a count and curve values) and as a profile (header checks, white point,
// private block, tone curves sized by their tags).
#include "plugins/calibration/profile/BrevonTarget_old.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace curvant;

namespace {

double probe(const BrevonTarget_old& t)
{
    double sink = t.GetCurveGamma() + t.GetWhiteLuminance() + t.GetBlackLuminance() + t.GetWhitePoint().Y;
    for (const CSpline* c : {t.GetRedTarget(), t.GetGreenTarget(), t.GetBlueTarget()})
        if (c)
            sink += c->GetYValX(0.37) + c->GetNumberOfPoints();
    xyzColor w[4];
    return sink + t.PD_GetRGBW(&w[0], &w[1], &w[2], &w[3]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volatile double sink = 0;
    {
        BrevonTarget_old text;
        if (text.ReadTargetFromTextData(std::string(reinterpret_cast<const char*>(data), size)) == 0)
            sink = sink + probe(text);
    }
    if (auto profile = LegacyProfile::FromBytes(std::vector<uint8_t>(data, data + size))) {
        BrevonTarget_old target;
        target.SetProfileRef(std::move(profile));
        target.ReadTarget();
        sink = sink + probe(target) + target.IsDisplayTarget();
    }
    (void)sink;
    return 0;
}
