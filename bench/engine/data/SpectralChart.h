#pragma once
// The large measurement file the data benchmarks read and write: a CMYK chart of
// `patches` patches with 36 spectral values (380 to 730 nm) and L*a*b* each.

#include <string>

#include "engine/text/FixedDecimal.h"

namespace benchdata {

inline std::string SpectralChartText(int patches)
{
    std::string text = "CGATS.17\nORIGINATOR\t\"bench\"\nNUMBER_OF_FIELDS\t45\nBEGIN_DATA_FORMAT\n"
                       "SAMPLE_ID\tSAMPLE_NAME\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K";
    for (int nm = 380; nm <= 730; nm += 10)
        text += "\tSPECTRAL_NM" + std::to_string(nm);
    text += "\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t" + std::to_string(patches) + "\nBEGIN_DATA\n";
    for (int i = 0; i < patches; ++i) {
        text += std::to_string(i + 1) + "\tP" + std::to_string(i);
        for (int c : {i % 101, (i / 7) % 101, (i / 49) % 101, (i / 343) % 101})
            text += '\t' + std::to_string(c);
        for (int k = 0; k < 36; ++k) {
            text += '\t';
            trelmo::appendFixed(text, 0.05 + 0.9 * ((i * 37 + k * 11) % 97) / 97.0, 0, 4);
        }
        for (double v : {50.0 + i % 40, -20.0 + i % 30, 10.0 - i % 25}) {
            text += '\t';
            trelmo::appendFixed(text, v, 0, 2);
        }
        text += '\n';
    }
    text += "END_DATA\n";
    return text;
}

} // namespace benchdata
