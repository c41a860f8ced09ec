#pragma once
// Asks the user to hang the sensor on the target; OK lets the running test go on.

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"

class QLabel;
class QPushButton;

class wndPlaceSensor final : public guidance::GuidanceWindow, public guidance::Implicit<wndPlaceSensor> {
public:
    wndPlaceSensor();
    void Open();

    QLabel* StaticText1 = nullptr;
    QPushButton* cmdOKforMeasurement = nullptr;

    void cmdOKforMeasurement_Action();
};
