#include "analysis/guidance/wndPlaceSensorToMeasureUniformity.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/TextCatalogue.h"
#include "platform/wm/WindowManager.h"

#include <QPointer>
#include <QPushButton>

wndPlaceSensorToMeasureUniformity::wndPlaceSensorToMeasureUniformity()
    : GuidanceWindow("wndPlaceSensorToMeasureUniformity", Kind::ModalDialog, QSize(464, 180), Keys::Control)
{
    // A close and a minimise button, resizable.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    StaticText1 = AddLabel({"StaticText1", QRect(115, 26, 318, 71), Tarsel_Strings1::kToMeasureScreenUniformity(), 13});
    Measure = AddButton({"Measure", QRect(195, 138, 115, 22), Tarsel_Strings1::kMeasure(), true},
                        [this] { Measure_Action(); });
    Cancel = AddButton({"Cancel", QRect(322, 138, 115, 22), Tarsel_Strings1::kCancel(), false},
                       [this] { Cancel_Action(); });
    setTabOrder(Measure, Cancel);
    // Its close button, like Escape, is Cancel: never a reading.
    SetWayOut(Cancel);
}

void wndPlaceSensorToMeasureUniformity::Open()
{
    OpenFrame();
}

QMargins wndPlaceSensorToMeasureUniformity::Frame()
{
    // The manager draws the frame, title bar and all, outside the window's own
    // area; it is asked for its size before the window is first shown.
    if (!mFrame)
        mFrame = qwm::frameExtents(winId(), guidance::kSettleMs / 5);
    return mFrame.value_or(QMargins());
}

qdisplay::Rect wndPlaceSensorToMeasureUniformity::FrameBounds()
{
    const QMargins frame = Frame();
    qdisplay::Rect bounds = Placed();
    bounds.x -= frame.left();
    bounds.y -= frame.top();
    bounds.width = width() + frame.left() + frame.right();
    bounds.height = height() + frame.top() + frame.bottom();
    return bounds;
}

void wndPlaceSensorToMeasureUniformity::MoveTo(int left, int top)
{
    const QMargins frame = Frame();
    const QRect desktop = guidance::DesktopRect(
        {left, top, width() + frame.left() + frame.right(), height() + frame.top() + frame.bottom()});
    setGeometry(QRect(desktop.topLeft() + QPoint(frame.left(), frame.top()), size()));
}

void wndPlaceSensorToMeasureUniformity::Measure_Action()
{
    // In the virtual world the user's Measure is the sensor put on the lit cell.
    guidance::PlaceVirtualSensorOnLitCell();
    CloseInstance();
}

void wndPlaceSensorToMeasureUniformity::Cancel_Action()
{
    const QPointer<wndPlaceSensorToMeasureUniformity> self(this);
    if (!guidance::MayCancelRun() || !self)
        return;
    hide();
    // Sets the abort flag, drops the test, closes the patch and target windows and
    // shows the main window on its start page; the test's step restores the curves.
    measure::CancelFromUniformityPrompt();
    CloseInstance();
}
