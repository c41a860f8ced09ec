#include "analysis/guidance/wndPatch.h"

#include "analysis/displays/DisplayColorSpace.h"
#include "analysis/guidance/GuidanceFrame.h"
#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "platform/folders/Folders.h"
#include "platform/profile/ProfileServices.h"
#include "platform/timer/TimerService.h"
#include "platform/wm/WindowManager.h"
#include "shared/ui/LayoutFont.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <utility>

namespace {

// Profiles are small; anything larger is no profile of ours.
constexpr std::size_t kMaxProfileBytes = 64u << 20;
constexpr std::int64_t kPauseMs = 5 * 1000 / 60; // 5 ticks

QFont ResultsFont()
{
    QFont font;
    qui::setLayoutPoints(font, 18);
    font.setBold(true);
    return font;
}

class PatchObject;
PatchObject& Object();

// A worker's call reaches the window only when the main thread takes it up, and
// by then Cancel may have closed the patch (the worker was resumed just before).
// A closed patch stays closed until a test shows it again: only Show makes a
// window, and a worker's other calls act on an open one or do nothing. The steps,
// which run on the main thread, ask for the colour space before they show the
// patch, so for them that call makes the window as well.
bool FromWorker()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() != app->thread();
}

// The patch object: the tests' properties and the window's operations.
class PatchObject final : public measure::PatchWindow {
public:
    measure::PatchColorSpace m_colorspace() const override
    {
        {
            std::lock_guard lock(mMutex);
            if (mSpaceKnown)
                return mSpace;
        }
        measure::PatchColorSpace space;
        const bool mayOpen = !FromWorker();
        guidance::OnMainThread([&space, mayOpen] {
            if (wndPatch* w = mayOpen ? &wndPatch::Instance() : wndPatch::Existing())
                space = w->ColorSpace();
        });
        return space;
    }
    void Show() override
    {
        guidance::OnMainThread([] { wndPatch::Instance().ShowWindow(); });
    }
    void Hide() override
    {
        guidance::OnMainThread([] {
            if (wndPatch* w = wndPatch::Existing())
                w->HideWindow();
        });
    }
    void Close() override
    {
        guidance::OnMainThread([] {
            if (wndPatch* w = wndPatch::Existing()) {
                w->HideWindow();
                wndPatch::CloseInstance();
            }
            // The next window starts with the initial values.
            Object().SetSpace(std::nullopt);
            Object().Reset();
        });
    }
    void Refresh(bool) override
    {
        guidance::OnMainThread([] {
            if (wndPatch* w = wndPatch::Existing())
                w->RefreshNow();
        });
    }
    qdisplay::Rect Bounds() const override
    {
        qdisplay::Rect bounds;
        guidance::OnMainThread([&bounds] {
            if (wndPatch* w = wndPatch::Existing())
                bounds = w->Placed();
        });
        return bounds;
    }
    std::optional<QString> CoveredBy() const override
    {
        std::optional<QString> cover;
        guidance::OnMainThread([&cover] {
            if (const wndPatch* w = wndPatch::Existing())
                cover = w->CoveredBy();
        });
        return cover;
    }

    void SetSpace(std::optional<measure::PatchColorSpace> space)
    {
        std::lock_guard lock(mMutex);
        mSpaceKnown = space.has_value();
        mSpace = space.value_or(measure::PatchColorSpace{});
    }

    void Reset()
    {
        checkboard = false;
        uniformity = false;
        showuniformityresult = false;
        patchcolorNS = {};
        patchcolor = 0;
        patchline = 3;
        patchnumber = 0;
        measuredluminance.fill(0.0);
        differencepercentage.fill(0.0);
        IREpercentage = 0;
        IREStep = 0;
    }

private:
    mutable std::mutex mMutex;
    bool mSpaceKnown = false;
    measure::PatchColorSpace mSpace;
};

PatchObject& Object()
{
    static PatchObject* object = new PatchObject();
    return *object;
}

} // namespace

namespace guidance {

measure::PatchWindow& PatchProperties()
{
    return Object();
}

void ResetPatchProperties()
{
    Object().Reset();
}

} // namespace guidance

wndPatch::wndPatch()
{
    guidance::MakeFullScreenBlack(*this, "wndPatch");
    setWindowTitle(Tarsel_Strings1::kAppTitle());
    guidance::AddQuitItem(*this);
}

wndPatch::~wndPatch() = default;

void wndPatch::Open()
{
    mPlaced = guidance::PlaceOnMeasuredDisplay(*this, 4);
    if (!UpdateNSColorSpace()) {
        // Patches in the wrong device values would measure another display: the
        // test ends with a message once this step has run, and the curves come back.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { guidance::AbortForUnreadableProfile(); }, Qt::QueuedConnection);
    }
    Object().patchcolor = 0;
}

bool wndPatch::UpdateNSColorSpace()
{
    mHasColorSpace = false;
    Object().SetSpace(std::nullopt);
    qdisplay::DisplayServices& services = qdisplay::DisplayServices::instance();
    const std::vector<std::uint32_t> under = services.displaysAtPoint(mPlaced.x + mPlaced.width / 2.0,
                                                                      mPlaced.y + mPlaced.height / 2.0);
    std::optional<qdisplay::DisplayInfo> display =
        under.empty() ? services.mainDisplay() : services.displayById(under.front());
    if (!display)
        display = services.mainDisplay();
    std::uint32_t id = display ? display->id : 0;
    const std::string path = display ? qprofile::ProfileServices::instance().currentProfilePath(display->uuid) : "";
    if (path.empty()) {
        // No profile of its own: the main screen's colour space.
        const auto main = services.mainDisplay();
        id = main ? main->id : id;
    } else {
        const qfolders::UserFile file = qfolders::readUserFile(path, kMaxProfileBytes);
        if (!file.ok() || !App::NSColorSpace::FromICCData(QByteArray::fromStdString(file.bytes)))
            return false;
    }
    mColorSpace = {id};
    mHasColorSpace = true;
    Object().SetSpace(mColorSpace);
    return true;
}

guidance::PatchPicture wndPatch::PictureAt(int width, int height) const
{
    const QFontMetrics metrics(ResultsFont());
    return guidance::ComposePatch(
        Object(), width, height, globals::currentthread,
        [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }, metrics.height());
}

QPoint wndPatch::PlaceBesideResults(QSize window) const
{
    const QFontMetrics metrics(ResultsFont());
    std::vector<QRect> boxes;
    for (const guidance::PatchLine& line : PictureAt(width(), height()).lines)
        boxes.push_back(metrics.boundingRect(line.text).translated(line.x, line.baseline));
    return geometry().topLeft() + guidance::FreePlaceOver(boxes, size(), window);
}

guidance::PatchPicture wndPatch::Picture() const
{
    return PictureAt(mPlaced.width, mPlaced.height);
}

void wndPatch::Report()
{
    qdisplay::VirtualWorld* world = guidance::VirtualWorldOrNull();
    if (world == nullptr)
        return;
    // What the X server shows, which a window manager may have moved or cut: the
    // sensor reads the screen, not the place the program asked for.
    const qdisplay::Rect shown = guidance::ShownRect(*this, mPlaced);
    const std::vector<std::uint32_t> under = qdisplay::DisplayServices::instance().displaysAtPoint(
        shown.x + shown.width / 2.0, shown.y + shown.height / 2.0);
    if (mShownOn != 0)
        world->clearShown(mShownOn);
    mShownOn = 0;
    if (under.empty())
        return;
    mShownOn = under.front();
    world->clearShown(mShownOn);
    for (const guidance::PatchFill& fill : PictureAt(shown.width, shown.height).fills) {
        const qdisplay::Rect rect{shown.x + fill.rect.x(), shown.y + fill.rect.y(), fill.rect.width(),
                                  fill.rect.height()};
        world->showColor(mShownOn, rect, fill.level[0], fill.level[1], fill.level[2]);
    }
}

namespace {

// The sensor's aperture as the target draws it (the inner ring of its outline), in
// logical pixels: the part of a patch the sensor reads.
constexpr int kSensorAperture = 60;

} // namespace

QRect wndPatch::MeasuredArea() const
{
    if (!isVisible())
        return {};
    const std::optional<qwm::ServerPlace> place = qwm::placeOf(internalWinId());
    const QRect shown = place ? place->content : qwm::toDevicePixels(geometry());
    const guidance::PatchPicture picture = PictureAt(shown.width(), shown.height());
    if (picture.mode == guidance::PatchMode::Results)
        return {};
    if (picture.mode == guidance::PatchMode::LitCell)
        return picture.fills.back().rect.translated(shown.topLeft());
    QPoint sensor = shown.center();
    if (qdisplay::VirtualWorld* world = guidance::VirtualWorldOrNull())
        if (const std::optional<qdisplay::SensorPosition> at = world->sensorPosition())
            sensor = guidance::DeviceRect({int(at->x), int(at->y), 1, 1}).topLeft();
    const int side = qRound(kSensorAperture * devicePixelRatioF());
    return QRect(sensor - QPoint(side / 2, side / 2), QSize(side, side));
}

std::optional<QString> wndPatch::CoveredBy() const
{
    const std::optional<qwm::CoveringWindow> over = qwm::programWindowOver(internalWinId(), MeasuredArea());
    if (!over)
        return std::nullopt;
    const QString title = QString::fromStdString(over->title);
    return QStringLiteral("the window %1%2 x %3 at %4, %5")
        .arg(title.isEmpty() ? QString() : QLatin1Char('"') + title + QStringLiteral("\" "))
        .arg(over->frame.width())
        .arg(over->frame.height())
        .arg(over->frame.x())
        .arg(over->frame.y());
}

void wndPatch::StopUnlessOverWholeDisplay(bool there)
{
    if (there) {
        mStopAsked = false;
        return;
    }
    if (std::exchange(mStopAsked, true))
        return;
    // Nothing is measured where the window does not lie: the test stops with the
    // reason, once the step that showed the window has run.
    guidance::StopForMisplacedWindow(guidance::MisplacedWindowText(guidance::ShownRect(*this, mPlaced), mPlaced));
}

void wndPatch::ClearReport()
{
    if (mShownOn == 0)
        return;
    if (qdisplay::VirtualWorld* world = guidance::VirtualWorldOrNull())
        world->clearShown(mShownOn);
    mShownOn = 0;
}

void wndPatch::RefreshNow()
{
    const guidance::PatchPicture picture = Picture();
    if (isVisible()) {
        // Moved since it was shown (a window manager restarted, a panel came up):
        // back over the display before anything is measured on it.
        if (!guidance::LiesOverWholeDisplay(*this, mPlaced)) {
            const QPointer<wndPatch> alive(this);
            const bool there = guidance::ShowOverWholeDisplay(*this, mPlaced);
            if (!alive)
                return; // closed while it was put back: the program is ending
            StopUnlessOverWholeDisplay(there);
        }
        Report();
    }
    repaint();
    if (picture.pauses)
        qtimer::TimerService::instance().allowEventsFor(kPauseMs);
}

void wndPatch::ShowWindow()
{
    const QPointer<wndPatch> alive(this);
    const bool there = guidance::ShowOverWholeDisplay(*this, mPlaced);
    if (!alive)
        return; // closed while it was shown: the program is ending
    guidance::KeepGuidanceInFront();
    Report();
    StopUnlessOverWholeDisplay(there);
}

void wndPatch::HideWindow()
{
    hide();
    ClearReport();
    // The next showing is judged afresh.
    mStopAsked = false;
}

void wndPatch::closeEvent(QCloseEvent* event)
{
    event->ignore();
    guidance::PostLeaveTests();
}

void wndPatch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    guidance::PostLeaveTests();
}

void wndPatch::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // The patches in device pixels: on a scaled screen a cell's edge falls between
    // two logical pixels, and the sensor measures what the server shows. The
    // picture is worked out at the window's size on the server and filled there,
    // pixel for pixel, without seam or overlap.
    const double ratio = devicePixelRatioF();
    const QSize device(qRound(width() * ratio), qRound(height() * ratio));
    g.save();
    g.scale(1.0 / ratio, 1.0 / ratio);
    for (const guidance::PatchFill& fill : PictureAt(device.width(), device.height()).fills)
        g.fillRect(fill.rect, QColor(fill.level[0], fill.level[1], fill.level[2]));
    g.restore();
    const guidance::PatchPicture picture = PictureAt(width(), height());
    if (picture.lines.empty())
        return;
    g.setFont(ResultsFont());
    g.setPen(Qt::white);
    for (const guidance::PatchLine& line : picture.lines)
        g.drawText(QPoint(line.x, line.baseline), line.text);
}
