#pragma once
// The calibration plug-in's Curvant and CurvantTracker instances seen as the
// display database's display objects and tracker. Every call goes through the
// plug-in runtime by the members' declarations; a failing call throws
// qplugin::CallError.

#include "platform/plugin/PluginHost.h"
#include "shared/displays/DisplayObject.h"

#include <map>
#include <memory>

namespace DisplayInfo {

class PluginDisplayObject final : public DisplayObject {
public:
    PluginDisplayObject(qplugin::Runtime& runtime, qplugin::ObjectRef curvant);

    std::int32_t Property(std::string_view name) override;
    void SetProperty(std::string_view name, std::int32_t value) override;
    std::uint32_t GetMonitorHandle() override;
    QString GetMonitorName() override;
    QString GetDeviceUUIDString() override;
    MonitorBounds GetMonitorBounds() override;
    std::int32_t GetMonitorType() override;
    void SetMonitorType(std::int32_t type) override;
    QString GetTargetName() override;
    void GetProfileName(QString& name, QString& extension) override;
    QString GetProfilePath() override;
    AmbientLight GetAmbientLight() override;

    qplugin::Instance* instance() const { return mCurvant.get(); }

private:
    qplugin::Value call(std::string_view name, std::vector<qplugin::Value>& args);

    qplugin::Runtime& mRuntime;
    qplugin::ObjectRef mCurvant;
};

class PluginDisplayTracker final : public DisplayTracker {
public:
    PluginDisplayTracker(qplugin::Runtime& runtime, qplugin::ObjectRef tracker);

    DisplayObject* GetFirstGammaObject() override;
    DisplayObject* GetNextGammaObject(DisplayObject* object) override;

private:
    DisplayObject* wrap(const qplugin::Value& answer);

    qplugin::Runtime& mRuntime;
    qplugin::ObjectRef mTracker;
    // One wrapper per plug-in instance, so that a display keeps its identity
    // from one walk to the next.
    std::map<qplugin::Instance*, std::unique_ptr<PluginDisplayObject>> mObjects;
};

} // namespace DisplayInfo
