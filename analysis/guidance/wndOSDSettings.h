#pragma once
// Asks the user to set the display's brightness or preset with its own buttons;
// Measure lets the test go on, Cancel (brightness-and-contrast test only) aborts
// it, asking first once a test of the run has finished.

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"

class QLabel;
class QPushButton;

class wndOSDSettings final : public guidance::GuidanceWindow, public guidance::Implicit<wndOSDSettings> {
public:
    wndOSDSettings();
    void Open();
    // Cancel is offered exactly while the brightness-and-contrast test (4) runs.
    void UpdateCancel();

    QLabel* lbText = nullptr;
    QPushButton* Measure = nullptr;
    QPushButton* Cancel = nullptr;

    void Measure_Action();
    void Cancel_Action();
};
