#pragma once
// Puts the error report and the share upload into the program: the readable
// stack, the writing and sending of the error report, the share record of a
// saved run and the stop of running uploads at quit. Called once at start-up,
// after the plug-in services exist.

#include <QString>

class QDomDocument;

namespace DisplayInfo {
class DisplayObject;
}
namespace qplugin {
class Runtime;
}

namespace ShareInfo {

void InstallShareHooks();

// Writes and sends the share record of a saved run when sharing is allowed.
void ShareRun(const QDomDocument& results);

// The sensor serial number the calibration plug-in's display object took from its
// display profile (Curvant.GetProfileSensorSN); empty for a display object that is
// not the plug-in's. A failing call throws qplugin::CallError.
QString ProfileSensorSerial(qplugin::Runtime& runtime, DisplayInfo::DisplayObject& display);

} // namespace ShareInfo
