#include "analysis/guidance/wndPlaceSensorToMeasureUniformity.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/measure/UniformityThread.h"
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

wndPlaceSensorToMeasureUniformity::~wndPlaceSensorToMeasureUniformity() = default;

void wndPlaceSensorToMeasureUniformity::Open()
{
    OpenFrame();
}

void wndPlaceSensorToMeasureUniformity::FrameDrawn(const qwm::ServerPlace& place)
{
    if (mPlacedBy && place.frame == *mPlacedBy)
        return;
    mFrame = place.frame;
    const measure::PatchWindow& grid = guidance::PatchProperties();
    const qdisplay::Rect placed = UniformityThread::PromptPlacement(grid.Bounds(), FrameBounds(), grid.patchnumber);
    MoveTo(placed.x, placed.y);
}

QMargins wndPlaceSensorToMeasureUniformity::Frame()
{
    // The manager draws the frame, title bar and all, outside the window's own
    // area; it is asked for its size before the window is first shown.
    if (!mFrame)
        mFrame = qwm::frameExtents(winId(), guidance::kSettleMs / 5);
    // A manager that does not answer: the frame it drew round the last titled
    // window of the program, the prompt of the cell before or the window before it.
    if (!mFrame)
        return FrameDrawnBefore().value_or(QMargins());
    return *mFrame;
}

qdisplay::Rect wndPlaceSensorToMeasureUniformity::FrameBounds()
{
    // The frame is the server's, in device pixels: so is the window's own area here.
    const QMargins frame = Frame();
    const QRect content(guidance::DeviceRect(Placed()).topLeft(), qwm::toDevicePixels(geometry()).size());
    return guidance::ServicesRect(content.marginsAdded(frame), Placed());
}

void wndPlaceSensorToMeasureUniformity::MoveTo(int left, int top)
{
    const QMargins frame = Frame();
    mPlacedBy = frame;
    const QSize device = qwm::toDevicePixels(geometry()).size();
    const QRect framed = guidance::DeviceRect(
        {left, top, device.width() + frame.left() + frame.right(), device.height() + frame.top() + frame.bottom()});
    const QRect content(framed.topLeft() + QPoint(frame.left(), frame.top()), device);
    setGeometry(QRect(qwm::toLogicalPixels(content).topLeft(), size()));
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
