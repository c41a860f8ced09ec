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
    ~wndPlaceSensorToMeasureUniformity() override;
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

protected:
    // Whenever the frame the manager has drawn is not the one the window was placed
    // by (a title bar it left out beforehand, or never told of, as kwin), the
    // window is placed anew by that frame, clear of the lit cell.
    void FrameDrawn(const qwm::ServerPlace& place) override;

private:
    QMargins Frame();
    std::optional<QMargins> mFrame;
    // The frame the window's place was worked out with.
    std::optional<QMargins> mPlacedBy;
};
