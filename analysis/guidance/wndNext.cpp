/*
 * Shows one message with one button; the button, a close and Escape all end in Print_Action, which
 * closes the shared instance.
 */
#include "analysis/guidance/wndNext.h"

#include "analysis/state/TextCatalogue.h"

wndNext::wndNext() : GuidanceWindow("wndNext", Kind::MovableModal, QSize(464, 180), Keys::Window)
{
    StaticText1 = AddLabel({"StaticText1", QRect(115, 26, 316, 34), Tarsel_Strings1::kMeasurementCompleted(), 13});
    Print = AddButton({"Print", QRect(322, 135, 115, 22), Tarsel_Strings1::kNext(), true}, [this] { Print_Action(); });
}

void wndNext::Open()
{
    OpenFrame();
}

void wndNext::Print_Action()
{
    CloseInstance();
}
