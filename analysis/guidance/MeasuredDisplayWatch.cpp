#include "analysis/guidance/MeasuredDisplayWatch.h"

#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceSupport.h"
#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/guidance/wndTarget.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"
#include "platform/display/DisplayServices.h"
#include "platform/wm/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdint>
#include <memory>

namespace guidance {

namespace {

struct Noted {
    std::weak_ptr<measure::TestRun> run;
    std::uint32_t id = 0;
    // The X server's monitor that showed it; empty where there is none to tell.
    QString monitor;
    QString name;
};
Noted gNoted;

// The server's monitor that shows most of the display.
QString MonitorShowing(const qdisplay::Rect& bounds)
{
    const QRect device = DeviceRect(bounds);
    QString best;
    std::int64_t shared = 0;
    for (const qwm::Monitor& monitor : qwm::monitors()) {
        const QRect common = monitor.area.intersected(device);
        const std::int64_t area = std::int64_t(common.width()) * common.height();
        if (!common.isEmpty() && area > shared) {
            shared = area;
            best = monitor.name;
        }
    }
    return best;
}

} // namespace

void NoteMeasuredDisplay()
{
    gNoted = {};
    if (!globals::gGamma)
        return;
    gNoted.run = measure::CurrentRun();
    gNoted.id = MeasuredDisplayId();
    gNoted.name = globals::Displayname;
    if (const auto display = qdisplay::DisplayServices::instance().displayById(gNoted.id))
        gNoted.monitor = MonitorShowing(display->bounds);
}

bool MeasuredDisplayGone()
{
    if (!globals::gGamma)
        return false;
    if (gNoted.run.lock() != measure::CurrentRun())
        NoteMeasuredDisplay();
    if (!qdisplay::DisplayServices::instance().displayById(gNoted.id))
        return true;
    if (gNoted.monitor.isEmpty())
        return false;
    // Asked of the server now: the toolkit hears of the change only as it reads
    // the server's events, and a test measuring on the main thread reads none.
    for (const qwm::Monitor& monitor : qwm::monitors())
        if (monitor.name == gNoted.monitor)
            return false;
    return qwm::available();
}

QString DisplayGoneText(const QString& name)
{
    return QStringLiteral("The display %1 was unplugged or turned off during the test, so the test was stopped: "
                          "nothing is measured on another display in its place.\n\n"
                          "Connect the display again, or choose another one, and start the tests again.")
        .arg(name);
}

bool StopIfMeasuredDisplayGone()
{
    if (measure::StopThread() || !measure::TestRunning() || !MeasuredDisplayGone())
        return false;
    // Nothing stays shown where the display was, nor comes onto another display:
    // the measured windows, and every prompt and notice of the test (a prompt shown
    // modally returns as it hides, and its test finds the run stopped).
    if (wndPatch* patch = wndPatch::Existing())
        patch->HideWindow();
    if (wndTarget* target = wndTarget::Existing())
        target->hide();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<GuidanceWindow*>(widget); window != nullptr && window->isVisible())
            window->hide();
    StopTestAndSay(DisplayGoneText(gNoted.name));
    return true;
}

void WatchMeasuredDisplay()
{
    static bool watching = false;
    if (watching || qGuiApp == nullptr)
        return;
    watching = true;
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, [](QScreen*) { StopIfMeasuredDisplayGone(); });
}

} // namespace guidance
