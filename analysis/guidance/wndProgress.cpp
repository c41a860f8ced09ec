#include "analysis/guidance/wndProgress.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <QPointer>
#include <QPushButton>

wndProgress::wndProgress() : GuidanceWindow("wndProgress", Kind::Floating, QSize(464, 180), Keys::Window)
{
    StaticText1 = AddLabel({"StaticText1", QRect(115, 26, 318, 46), Tarsel_Strings1::kMeasurementsInProgress(), 0});
    Cancel = AddButton({"Cancel", QRect(322, 138, 115, 22), Tarsel_Strings1::kCancel(), false},
                       [this] {
                           if (TakesPresses())
                               Cancel_Action();
                       });
    SetWayOut(Cancel);
}

void wndProgress::Open()
{
    OpenLook();
    UpdateCancel();
    OpenPlacement();
}

void wndProgress::UpdateCancel()
{
    Cancel->setVisible(globals::currentthread != 4);
    repaint();
}

void wndProgress::LeaveRequested()
{
    // A close or Escape is meant for this window, however soon it came.
    if (!Cancel->isHidden()) {
        Cancel_Action();
        return;
    }
    GuidanceWindow::LeaveRequested();
}

void wndProgress::Cancel_Action()
{
    const QPointer<wndProgress> self(this);
    // The question runs its own event loop, in which the test may end by itself.
    if (!guidance::MayCancelRun() || !self || !self->isVisible())
        return;
    // Sets the abort flag, writes "Closing", restores the curves, drops the
    // running test, closes the patch, target and this window, and shows the main
    // window on its start page.
    measure::CancelFromProgress();
}
