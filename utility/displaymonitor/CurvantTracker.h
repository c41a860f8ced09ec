#pragma once
// The utility's display tracker (Globals::gGammaTracker): one calibration object
// per display that was active when it was built, in the calibration plug-in's
// display order. It stands over the plug-in's CurvantTracker (PluginTracker.h);
// tests put their own displays behind it.

#include "shared/displays/DisplayObject.h"

#include <memory>
#include <utility>

class CurvantTracker final : public DisplayInfo::DisplayTracker {
public:
    explicit CurvantTracker(std::shared_ptr<DisplayInfo::DisplayTracker> displays) : mDisplays(std::move(displays)) {}

    DisplayInfo::DisplayObject* GetFirstGammaObject() override { return mDisplays->GetFirstGammaObject(); }
    DisplayInfo::DisplayObject* GetNextGammaObject(DisplayInfo::DisplayObject* object) override
    {
        return mDisplays->GetNextGammaObject(object);
    }

private:
    std::shared_ptr<DisplayInfo::DisplayTracker> mDisplays;
};
