#pragma once
// Stands on the display under test while the sensor's dark calibration runs. No
// buttons, no keys.

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"

class QLabel;

class wndCalibrationProgress final : public guidance::GuidanceWindow,
                                     public guidance::Implicit<wndCalibrationProgress> {
public:
    wndCalibrationProgress();
    void Open();

    QLabel* StaticText1 = nullptr;
};
