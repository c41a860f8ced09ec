/*
 * Lays out one label and leaves opening to the shared frame; no method here closes the window, so
 * its opener must.
 */
#include "analysis/guidance/wndCalibrationProgress.h"

#include "analysis/state/TextCatalogue.h"

wndCalibrationProgress::wndCalibrationProgress()
    : GuidanceWindow("wndCalibrationProgress", Kind::MovableModal, QSize(464, 180), Keys::None)
{
    StaticText1 =
        AddLabel({"StaticText1", QRect(117, 26, 318, 46), Tarsel_Strings1::kSensorCalibrationInProgress(), 13});
}

void wndCalibrationProgress::Open()
{
    OpenFrame();
}
