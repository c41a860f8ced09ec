#pragma once

// The library's entry points for the rest of the suite. create3DLut writes a display's 3D
// lookup table (.cube text) that maps every RGB value of a target colour space to display
// RGB; create3DLutRefusal says why it refused a profile.
// Answers 0 when the table was written, -1 otherwise. After -1, errno holds the
// system's reason when the table file could not be written, and 0 when the failure
// lay elsewhere (a profile). The file is written whole or not at all.

#include "engine/colour/TrelmoExport.h"

extern "C" TRELMO_EXPORT int create3DLut(const char* displayProfilePath,
                                         const char* targetProfilePath,
                                         const char* xyzProfilePath, const char* lutFilePath,
                                         int gridSize, int chromaPercent, bool lightnessMapping,
                                         bool skipCalibrationCurves);

// Where the last create3DLut on this thread answered -1 for a profile it cannot make the
// table with (one of another kind, or one whose conversions cannot be built or give no
// colours), that profile's path, its role and why, in words a user reads:
// "/p/x.icc cannot be the display profile: its colour space is CMYK, not RGB". Empty
// after any other answer. Valid until the thread's next call of create3DLut.
extern "C" TRELMO_EXPORT const char* create3DLutRefusal();

namespace trelmo {

// create3DLut with its grid and its gamut survey shared among `workers` threads (0: one
// for each core this process may use). The table is the same for any number.
int create3DLutOnWorkers(const char* displayProfilePath, const char* targetProfilePath,
                         const char* xyzProfilePath, const char* lutFilePath, int gridSize,
                         int chromaPercent, bool lightnessMapping, bool skipCalibrationCurves,
                         int workers);

// Lets go of what the exports so far made of their profiles and kept for the next ones,
// and of the parametric curves the engine's context keeps (a benchmark times a first
// export with it).
void forgetPreparedExports();

}   // namespace trelmo
