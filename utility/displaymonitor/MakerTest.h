#pragma once
// The maker test: whether a display's current profile carries the suite's private
// calibration data ('TCPt') in version 3 or later. The profile is read by the
// calibration plug-in's target-file class, CBrevonTarget, through the plug-in
// runtime by declaration.

#include "shared/displays/DisplayObject.h"

#include "platform/plugin/PluginHost.h"

#include <QString>

#include <cstdint>

namespace UtilityDisplays {

// One CBrevonTarget of the calibration plug-in. The open profile is closed when
// the object goes, if CloseTarget was not called.
class BrevonTarget {
public:
    explicit BrevonTarget(qplugin::Runtime& runtime = qplugin::Runtime::instance());
    ~BrevonTarget();
    BrevonTarget(const BrevonTarget&) = delete;
    BrevonTarget& operator=(const BrevonTarget&) = delete;

    void SetFSSpec(const QString& path, std::int64_t pathStyle);
    std::int64_t OpenTarget();
    std::int64_t ReadTarget();
    std::int64_t PD_GetVersion();
    QString PD_GetTargetName();
    std::int64_t CloseTarget();

private:
    qplugin::Value Call(const char* name, std::vector<qplugin::Value> args = {});

    qplugin::Runtime& mRuntime;
    qplugin::ObjectRef mObject;
    bool mOpen = false;
};

// Curvant.GetProfilePath: the status (0 when found) and the path. A display object
// that is not the plug-in's answers 0 with its path, or 1 without one.
std::int64_t GetProfilePathStatus(DisplayInfo::DisplayObject& display, QString& path);

// 0 when the profile's private data has version 3 or later, or when the test
// cannot be made (no profile, or it cannot be opened or read); -1 when it was read
// and has none of version 3 or later.
std::int64_t IsVeltranoProfile(DisplayInfo::DisplayObject& display);

} // namespace UtilityDisplays
