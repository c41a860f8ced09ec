/*
 * Pauses a test for the user and hands control back to it. globals::currentthread decides the
 * course: 4 offers Cancel and resumes globals::contrast, 5 resumes globals::osd. Measure only
 * hides the window, so the same instance serves the next prompt, while Cancel closes the instance.
 */
#include "analysis/guidance/wndOSDSettings.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/measure/ContrastThread.h"
#include "analysis/measure/OSDThread.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <QPointer>
#include <QPushButton>

wndOSDSettings::wndOSDSettings()
    : GuidanceWindow("wndOSDSettings", Kind::ModalDialog, QSize(464, 180), Keys::Control)
{
    lbText = AddLabel({"lbText", QRect(115, 26, 318, 51), Tarsel_Strings1::kSetOSDSetting(), 13});
    Measure = AddButton({"Measure", QRect(195, 138, 115, 22), Tarsel_Strings1::kMeasure(), true},
                        [this] { Measure_Action(); });
    Cancel = AddButton({"Cancel", QRect(322, 138, 115, 22), Tarsel_Strings1::kCancel(), false},
                       [this] { Cancel_Action(); });
    SetWayOut(Cancel);
    Cancel->setVisible(false);
}

void wndOSDSettings::Open()
{
    OpenLook();
    UpdateCancel();
    OpenPlacement();
}

void wndOSDSettings::UpdateCancel()
{
    Cancel->setVisible(globals::currentthread == 4);
}

void wndOSDSettings::Measure_Action()
{
    guidance::ApplyPromptToVirtualDisplay();
    // With any other number, or a null test pointer, nothing is resumed and the window just hides.
    if (globals::currentthread == 4 && globals::contrast)
        globals::contrast->Resume();
    else if (globals::currentthread == 5 && globals::osd)
        globals::osd->Resume();
    hide(); // kept for the next prompt
}

void wndOSDSettings::Cancel_Action()
{
    if (globals::currentthread != 4)
        return;
    // MayCancelRun can put a question to the user; by the time it returns the window may be gone
    // or test 4 over, so both are checked again before anything is hidden or aborted.
    const QPointer<wndOSDSettings> self(this);
    if (!guidance::MayCancelRun() || !self || globals::currentthread != 4)
        return;
    guidance::DropPromptAct();
    hide();
    // Sets the abort flag, drops the test, closes the patch and target windows and
    // shows the main window on its start page; the test's step restores the curves.
    measure::CancelFromOSDSettings();
    CloseInstance();
}
