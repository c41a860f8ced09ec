#pragma once
// "Measurement completed": no test opens it; its Next only closes it.

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"

class QLabel;
class QPushButton;

class wndNext final : public guidance::GuidanceWindow, public guidance::Implicit<wndNext> {
public:
    wndNext();
    void Open();

    QLabel* StaticText1 = nullptr;
    QPushButton* Print = nullptr;

    void Print_Action();

protected:
    // No test waits on this window: a close or Escape closes it, as Next does.
    void LeaveRequested() override { Print_Action(); }
};
