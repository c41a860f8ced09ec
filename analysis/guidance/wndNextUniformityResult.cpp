/*
 * Lays out and opens the window in one go, so the caller only fills in the text.
 */
#include "analysis/guidance/wndNextUniformityResult.h"

#include "analysis/guidance/GuidanceSupport.h"
#include "analysis/state/TextCatalogue.h"

wndNextUniformityResult::wndNextUniformityResult()
    : GuidanceWindow("wndNextUniformityResult", Kind::MovableModal, QSize(435, 150), Keys::Control)
{
    UniformityText =
        AddLabel({"UniformityText", QRect(115, 26, 295, 71), Tarsel_Strings1::kMeasurementsScreenUniformity(), 13});
    Cancel = AddButton({"Cancel", QRect(293, 105, 115, 22), Tarsel_Strings1::kNext(), true}, [this] { Cancel_Action(); });
    OpenFrame();
}

void wndNextUniformityResult::Cancel_Action()
{
    // There is no shared instance here, so the window is discarded by its own pointer.
    guidance::DiscardWindow(this);
}
