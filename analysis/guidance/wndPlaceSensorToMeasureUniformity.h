#pragma once
// Guides the screen-uniformity test from cell to cell: Measure lets the test
// measure the lit cell, Cancel (also the close button and Escape) aborts the
// test, asking first once a test of the run has finished.

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"

#include <QMargins>

#include <optional>

class QLabel;
class QPushButton;

class wndPlaceSensorToMeasureUniformity final : public guidance::GuidanceWindow,
                                                public guidance::Implicit<wndPlaceSensorToMeasureUniformity> {
public:
    wndPlaceSensorToMeasureUniformity();
    void Open();
    // The window with the window manager's frame round it, in the display
    // services' coordinates: what must keep clear of the cell it asks for.
    qdisplay::Rect FrameBounds();
    // Moves the window so that its frame's top-left corner lies there, in the
    // display services' coordinates.
    void MoveTo(int left, int top);

    QLabel* StaticText1 = nullptr;
    QPushButton* Measure = nullptr;
    QPushButton* Cancel = nullptr;

    void Measure_Action();
    void Cancel_Action();

private:
    QMargins Frame();
    std::optional<QMargins> mFrame;
};
