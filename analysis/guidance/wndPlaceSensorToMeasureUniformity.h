#pragma once
// Guides the screen-uniformity test from cell to cell: Measure lets the test
// measure the lit cell, Cancel (also the close button and Escape) aborts the test.

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"

class QLabel;
class QPushButton;

class wndPlaceSensorToMeasureUniformity final : public guidance::GuidanceWindow,
                                                public guidance::Implicit<wndPlaceSensorToMeasureUniformity> {
public:
    wndPlaceSensorToMeasureUniformity();
    void Open();
    // Moves the window, in the display services' coordinates.
    void MoveTo(int left, int top);

    QLabel* StaticText1 = nullptr;
    QPushButton* Measure = nullptr;
    QPushButton* Cancel = nullptr;

    void Measure_Action();
    void Cancel_Action();
};
