#pragma once
// "Measurements in progress...": stands on the display under test while a test
// takes its readings; Cancel aborts the running test (asking first once a test
// of the run has finished). A press on Cancel in the notice's first half second
// is no answer; its close and Escape are Cancel.

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"

class QLabel;
class QPushButton;

class wndProgress final : public guidance::GuidanceWindow, public guidance::Implicit<wndProgress> {
public:
    wndProgress();
    void Open();
    // Cancel is hidden while the brightness-and-contrast test (4) is running and
    // shown for every other test; redrawn at once.
    void UpdateCancel();

    QLabel* StaticText1 = nullptr;
    QPushButton* Cancel = nullptr;

    void Cancel_Action();

protected:
    void LeaveRequested() override;
};
