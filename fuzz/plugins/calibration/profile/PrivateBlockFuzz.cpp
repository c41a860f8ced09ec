// The private-block readers on arbitrary tag bytes: no read may leave the block.
#include "plugins/calibration/profile/PrivateBlock.h"

#include <cstddef>
#include <cstdint>

using namespace curvant;

// Reads the input once into a PrivateBlockRead, then runs the accessors over its block and adds
// their results to a volatile sum, so the compiler cannot drop the calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PrivateBlockRead r = ReadPrivateBlock(data, size);
    volatile double sink = 0;
    const PrivateBlockHeader h = PrivateBlockHeaderOf(r.block);
    sink = sink + h.flags + h.whiteInteger;
    // The fields in this branch are read only when the block and its version pass the check; the
    // time stamp, RGBW and name readers below run on every input.
    if (PrivateBlockHostFieldsUsable(r.block, r.version)) {
        sink = sink + PD_GetDisplayType(&r.block) + PD_GetTargetGamma(&r.block) + PD_GetTargetKelvin(&r.block);
        sink = sink + PD_GetTargetWhitePoint(&r.block).Y + PD_GetLuminanceMode(&r.block);
        sink = sink + PD_GetTargetBlackLuminance(&r.block) + PD_GetTargetWhiteLuminance(&r.block);
        sink = sink + PD_GetGrayBalanced(&r.block) + PD_GetAmbientLight(&r.block) + PD_GetByteOrder(&r.block);
    }
    char names[48];
    PD_GetRawTimeStamp(&r.block, names);
    xyzColor c[4];
    sink = sink + PD_GetRGBW(&r.block, &c[0], &c[1], &c[2], &c[3]);
    sink = sink + double(PD_GetTargetName(&r.block).size());
    (void)sink;
    return 0;
}
