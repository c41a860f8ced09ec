#include "analysis/guidance/wndProgress.h"

#include "analysis/measure/TestActions.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <QPushButton>

wndProgress::wndProgress() : GuidanceWindow("wndProgress", Kind::Floating, QSize(464, 180), Keys::Window)
{
    StaticText1 = AddLabel({"StaticText1", QRect(115, 26, 318, 46), Tarsel_Strings1::kMeasurementsInProgress(), 0});
    Cancel = AddButton({"Cancel", QRect(322, 138, 115, 22), Tarsel_Strings1::kCancel(), false},
                       [this] { Cancel_Action(); });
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

void wndProgress::Cancel_Action()
{
    // Sets the abort flag, writes "Closing", restores the curves, drops the
    // running test, closes the patch, target and this window, and shows the main
    // window on its start page.
    measure::CancelFromProgress();
}
