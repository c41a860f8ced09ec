// The registered class CurvantTracker: one calibration instance per active display.
// Its registration joins the build together with the tracker itself.

#include "plugins/calibration/plugin/Registration.h"

namespace curvant {

int PluginEntryGammaTracker() { return 0; }

} // namespace curvant
