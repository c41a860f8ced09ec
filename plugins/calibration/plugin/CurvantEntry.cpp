// The plug-in's entry: registers everything, in the order the programs rely on.

#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/plugin/Registration.h"

// Stops at the first step that fails and returns its code. Steps that already succeeded are not
// taken back.
extern "C" QPLUGIN_EXPORT int PluginEntry(qplugin::Services* services)
{
    using namespace curvant;
    if (!services)
        return qplugin::kErrBadArguments;
    // Must come before the loop, since the registration steps reach the host through
    // PluginServices and not through an argument.
    SetPluginServices(services);
    HqA_SetServices(services);
    for (int (*step)() : {PluginEntryGamma, PluginEntryGammaTracker, PluginEntryCalG, PluginEntryCalGB,
                          PluginEntryCalRGB, PluginEntryCalJUC, PluginEntryUtility, PluginEntryCMSSupport,
                          PluginEntryBrevonTarget})
        if (int rc = step())
            return rc;
    return 0;
}
