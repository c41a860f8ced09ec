#include "analysis/guidance/wndPlaceSensor.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/TextCatalogue.h"

wndPlaceSensor::wndPlaceSensor()
    : GuidanceWindow("wndPlaceSensor", Kind::MovableModal, QSize(464, 180), Keys::Window)
{
    setWindowTitle(Tarsel_Strings1::kPlaceSensorTitle());
    StaticText1 = AddLabel({"StaticText1", QRect(115, 26, 318, 46), Tarsel_Strings1::kPlaceSensorPrompt(), 13});
    cmdOKforMeasurement = AddButton({"cmdOKforMeasurement", QRect(338, 135, 99, 22), Tarsel_Strings1::kOK(), true},
                                    [this] { cmdOKforMeasurement_Action(); });
}

void wndPlaceSensor::Open()
{
    OpenFrame();
}

void wndPlaceSensor::cmdOKforMeasurement_Action()
{
    // In the virtual world the user's OK is the sensor hung on the target.
    guidance::PlaceVirtualSensorOnTarget();
    // 1 gamut, 4 brightness and contrast, 5 presets, 6 colour accuracy; the tone
    // test (3) goes on by itself once this window has closed.
    measure::ResumeRunningTest();
    CloseInstance();
}
