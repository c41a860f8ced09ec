/*
 * Runs the measuring engine against a virtual display, a simulated sensor and a fake clock, with
 * scripted windows in place of a user. A painted patch puts colours into the virtual world; the
 * sensor's light source looks them up there and stores each reading along with the state of the
 * gamma table. World is created once per process, and Reset gives each test fresh windows, a new
 * report and an attached sensor. A test then sets its hooks, starts a run and pumps events until
 * it ends. The free functions at the end examine the window log and the results document.
 */
#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateWorld.h"
#include "tests/analysis/measure/MeasureHarness.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/LuminanceThread.h"
#include "analysis/measure/Measurements.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/state/globals.h"
#include "platform/clock/Clock.h"
#include "platform/plugin/PluginHost.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"
#include "platform/sensors/SimulatedQuelloR.h"
#include "platform/usb/UsbServices.h"
#include "shared/plugins/PluginLoader.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace measuretest {

namespace {

// Root folder of the private world. Empty means it has not been entered, which EnterWorld and
// ExitWorld both test.
std::string gRoot;

// Each channel gets its own scale, so swapped channels would not compare equal. At index 255 red
// is 65535 * 0.93, rounded to 60948, while green ends at 59729 and blue at 57900.
qdisplay::GammaTable ProfileCurves()
{
    qdisplay::GammaTable t = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double v = std::pow(i / 255.0, 1.15) * 0.93;
        t.red[i] = std::uint16_t(std::lround(65535.0 * v));
        t.green[i] = std::uint16_t(std::lround(65535.0 * v * 0.98));
        t.blue[i] = std::uint16_t(std::lround(65535.0 * v * 0.95));
    }
    return t;
}

// Clamps before scaling, so 1.2 gives 255 and not 306. A component of 0.5 becomes 127.5 and rounds
// up to 128.
int Level(double component)
{
    return int(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

} // namespace

// Does its work once; later calls return early. A non-empty QUELLO_SOURCE_DIR in the environment
// wins over the path built into the program.
void EnterWorld()
{
    if (!gRoot.empty())
        return;
    const char* source = std::getenv("QUELLO_SOURCE_DIR");
    const std::string world = std::string(source && *source ? source : QUELLO_SOURCE_DIR) +
                              "/tests/analysis/measure/data/measure-world.json";
    gRoot = testsupport::enterPrivateWorld("quello-measure", world);
}

// Removes the private folder by hand because _Exit runs no destructors or exit handlers. A failed
// removal is ignored and leaves the exit status as given.
void ExitWorld(int status)
{
    if (!gRoot.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(gRoot, ignored);
    }
    std::_Exit(status);
}

// The object is never deleted, so no World teardown runs while the process is exiting.
World& World::Get()
{
    static World* world = new World();
    return *world;
}

// The order matters: the private world is entered before plugins and display services are used,
// and gRoot must be set before the profile path is built from it.
World::World()
{
    EnterWorld();
    // QCoreApplication keeps references to argc and argv, so both must live as long as the
    // application.
    static int argc = 1;
    static char name[] = "measure-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // Every wait of the engine goes through this clock: sleeps pass at once.
    static qclock::FakeClock clock;
    qclock::Clock::setInstance(&clock);

    // Rethrowing is how the text is got out of an exception_ptr. Anything not derived from
    // std::exception is noted as "?".
    measure::SetUnhandledErrorHandler([this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            unhandled.push_back(e.what());
        } catch (...) {
            unhandled.push_back("?");
        }
    });

    qplugin::Runtime& runtime = qplugin::Runtime::instance();
    const quello::PluginLoadReport loaded = quello::loadSuitePlugins(runtime);
    EXPECT_TRUE(loaded.ok()) << (loaded.errors.empty() ? "" : loaded.errors.front());

    mDisplays = &qdisplay::DisplayServices::instance();
    mWorld = mDisplays->virtualWorld();
    if (mWorld == nullptr)
        throw std::runtime_error("the measure tests need the virtual world");
    mDisplay = *mDisplays->mainDisplay();

    // A profile whose calibration curves differ from the identity, so that a
    // reading tells which table the display held.
    mProfileTable = ProfileCurves();
    qprofile::IccContainer profile;
    profile.header().version = 0x02400000;
    profile.header().deviceClass = qprofile::sig("mntr");
    profile.header().colorSpace = qprofile::sig("RGB ");
    profile.header().pcs = qprofile::sig("XYZ ");
    // The vcgt tag carries the calibration curves. Reset assigns this profile and checks that the
    // display then holds the same table.
    profile.setTag(qprofile::sig("vcgt"), qprofile::encodeVcgt(mProfileTable));
    mProfilePath = gRoot + "/data/icc/measure-test.icc";
    if (!profile.save(mProfilePath))
        throw std::runtime_error("cannot write the test profile");

    qplugin::ObjectRef tracker = runtime.create("CurvantTracker");
    std::vector<qplugin::Value> args = {qplugin::Value::ofInteger(0)};
    runtime.call(tracker.get(), runtime.bindMethod("CurvantTracker", "Initialize( unused As Integer )"), args);
    std::vector<qplugin::Value> none;
    const qplugin::Value current = runtime.call(
        tracker.get(), runtime.bindMethod("CurvantTracker", "GetCurrentGammaObject() As Curvant"), none);
    globals::gGamma = std::make_shared<Curvant>(runtime, current.object);
    // The local reference ends with the constructor; this copy holds the tracker for the rest of
    // the process.
    static qplugin::ObjectRef keepTracker = tracker;

    globals::gmeasure = std::make_shared<Measurements>(runtime);
    globals::gmeasure->SetExactSensor(1);
}

// Old tasks are killed and settled first, so that none is still running when the objects and
// globals below are replaced. The returned windows belong to this test only: the next Reset puts
// new ones in their place.
ScriptedWindows& World::Reset(const std::string& serial)
{
    measure::KillAllTasks();
    Settle();
    mWorld->resetState();
    EXPECT_EQ(qprofile::ProfileServices::instance().setDisplayProfile(mDisplay.uuid, mProfilePath), 0);
    EXPECT_EQ(*mDisplays->gammaTable(mDisplay.id), mProfileTable);

    globals::gammut.reset();
    globals::uniformity.reset();
    globals::contrast.reset();
    globals::osd.reset();
    globals::calibrationAccuracy.reset();
    measure::gLuminanceThread.reset();
    globals::currentthread = 0;
    globals::MeasureOSDonce = false;
    globals::MeasureLuminanceOnlyOnce = false;
    globals::gSensorMode = 2;
    unhandled.clear();
    // Cleared before the sensor is attached and initialised, since an old hook may refer to locals
    // of a test that has ended.
    onRead = nullptr;

    mWindows = std::make_shared<ScriptedWindows>(*this);
    measure::SetTestWindows(mWindows);
    globals::gReportXML = TarselResultsDocument::Create(QStringLiteral("Measure Test"));
    measure::BeginRun(globals::gReportXML);

    attachSensor(std::make_shared<qsensors::SimulatedQuelloR>(serial));
    globals::gmeasure->SetExactSensor(1);
    EXPECT_TRUE(globals::gmeasure->Init());
    {
        // Drops whatever the preparation recorded, so a test counts its own readings only.
        std::lock_guard lock(mReadsMutex);
        mReads.clear();
    }
    mWindows->log.clear();
    return *mWindows;
}

// Replaces any sensor already attached. The light source runs for each reading and returns the
// light at the sensor, recording on the way what the display showed.
void World::attachSensor(std::shared_ptr<qsensors::SimulatedSensor> sensor)
{
    detachSensor();
    mSensor = std::move(sensor);
    qdisplay::VirtualWorld* world = mWorld;
    const qdisplay::DisplayInfo display = mDisplay;
    mSensor->setLightSource([this, world, display] {
        SensorRead read;
        // With no sensor position the colours and cell keep their defaults, but the reading is
        // still recorded.
        if (const auto at = world->sensorPosition()) {
            read.drive = world->shownColorAt(at->displayId, at->x, at->y);
            read.cell = qdisplay::uniformityCell(display.bounds, at->x, at->y);
            const qdisplay::Rect& b = display.bounds;
            // Samples the middle of the top centre cell: with a height of 900 that is 450 - 300 =
            // 150. On the checkerboard this cell has the surrounding colour, not the patch.
            read.edge = world->shownColorAt(display.id, b.x + b.width / 2.0, b.y + b.height / 2.0 - b.height / 3.0);
        }
        // Called before the table is examined and the reading stored, so a hook sees only earlier
        // readings in reads(), and a table it changes shows up in this one.
        if (onRead)
            onRead();
        if (const auto table = mDisplays->gammaTable(display.id)) {
            read.linearTable = *table == qdisplay::GammaTable::identity();
            read.profileTable = *table == mProfileTable;
        }
        {
            // Readings may come from a worker thread while the test looks at the list.
            std::lock_guard lock(mReadsMutex);
            mReads.push_back(read);
        }
        return world->sensorXYZ();
    });
    qusb::SimulatedBus::instance().attach(mSensor);
}

void World::detachSensor()
{
    if (mSensor)
        qusb::SimulatedBus::instance().detach(mSensor);
    mSensor.reset();
}

std::vector<SensorRead> World::reads()
{
    std::lock_guard lock(mReadsMutex);
    return mReads;
}

// Merges neighbours only: black, black, red, black gives three entries.
std::vector<std::array<int, 3>> World::DrivesRead()
{
    std::vector<std::array<int, 3>> drives;
    for (const SensorRead& r : reads())
        if (drives.empty() || drives.back() != r.drive)
            drives.push_back(r.drive);
    return drives;
}

// An empty list must fail, because all_of is true when there is nothing to check.
bool World::AllReadsLinear()
{
    const auto all = reads();
    return !all.empty() && std::all_of(all.begin(), all.end(), [](const SensorRead& r) { return r.linearTable; });
}

bool World::AllReadsCalibrated()
{
    const auto all = reads();
    return !all.empty() && std::all_of(all.begin(), all.end(), [](const SensorRead& r) { return r.profileTable; });
}

bool World::ProfileCurvesLoaded()
{
    return *mDisplays->gammaTable(mDisplay.id) == mProfileTable;
}

// Loads the identity table for the calculation and puts the previous one back. The display's other
// state, such as brightness, counts as it is now, so a caller sets that first. Calling this during
// a run would disturb the table being measured.
qdisplay::XYZ World::expected(int r, int g, int b, int cell)
{
    const qdisplay::GammaTable loaded = *mDisplays->gammaTable(mDisplay.id);
    mDisplays->setGammaTable(mDisplay.id, qdisplay::GammaTable::identity());
    const qdisplay::XYZ light = mWorld->emittedXYZForDrive(mDisplay.id, r, g, b, cell);
    mDisplays->setGammaTable(mDisplay.id, loaded);
    return light;
}

// The predicate is tested before the time limit, so a condition that already holds returns true
// without delivering any event. The timeout is real time, as the fake clock's sleeps pass at once.
bool World::PumpUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Called from inside the delivery of a posted call (a step handler's modal
        // loop, a timer's call in it), the glib dispatcher takes events already
        // queued behind that call as seen, and processEvents would not deliver them
        // until something else posts. Delivering the queue directly does.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool World::Settle()
{
    const bool ended = PumpUntil([] { return measure::LiveTasks().empty(); });
    // Tasks may have posted events just before they ended; these passes deliver them. The result
    // still tells only whether the tasks ended in time.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return ended;
}

// ---- ScriptedWindows ----------------------------------------------------------

ScriptedWindows::ScriptedWindows(World& world) : mWorld(world), mPatch(*this)
{
    mPatch.bounds = world.display().bounds;
}

// Throws on exactly one call: with failColorSpaceAt at 3 the third fails, and a fourth would
// succeed again.
measure::PatchColorSpace ScriptedWindows::ScriptedPatch::m_colorspace() const
{
    if (++colorSpaceCalls == failColorSpaceAt)
        throw std::runtime_error("colour space lost");
    return {mOwner.mWorld.display().id};
}

void ScriptedWindows::ScriptedPatch::Show()
{
    mOwner.log.push_back("patch.show");
    visible = true;
}

void ScriptedWindows::ScriptedPatch::Hide()
{
    mOwner.log.push_back("patch.hide");
    visible = false;
    mOwner.mWorld.world().clearShown(0);
}

void ScriptedWindows::ScriptedPatch::Close()
{
    mOwner.log.push_back("patch.close");
    visible = false;
    mOwner.mWorld.world().clearShown(0);
}

// Paints at once, so the onPatchPainted hook has run before the engine gets control back.
void ScriptedWindows::ScriptedPatch::Refresh(bool)
{
    Paint();
}

qdisplay::Rect ScriptedWindows::ScriptedPatch::Bounds() const
{
    return bounds;
}

// Turns the patch's settings into colours in the virtual world. The modes are tried in order:
// checkerboard, single uniformity cell, uniformity result, then full field. A hidden patch only
// clears the display; it is not recorded and calls no hook.
void ScriptedWindows::ScriptedPatch::Paint()
{
    qdisplay::VirtualWorld& world = mOwner.mWorld.world();
    const std::uint32_t id = mOwner.mWorld.display().id;
    world.clearShown(0);
    if (!visible)
        return;
    const std::array<int, 3> ns{Level(patchcolorNS.red), Level(patchcolorNS.green), Level(patchcolorNS.blue)};
    const int cw = bounds.width / 3;
    const int ch = bounds.height / 3;
    // Cells count row by row from the top left: 5 is column 2, row 1, and starts at x + 2 * cw, y
    // + ch.
    auto cellRect = [&](int cell) {
        return qdisplay::Rect{bounds.x + (cell % 3) * cw, bounds.y + (cell / 3) * ch, cw, ch};
    };
    std::array<int, 3> shown{};
    if (checkboard) {
        const int edge = patchcolorNS.red > 0.5 ? 0 : 255;
        for (int cell = 0; cell < 9; ++cell) {
            // Centre and corners take the patch colour, and cells 1, 3, 5 and 7 the opposite
            // extreme. A dark patch is thus surrounded by 255 and a bright one by 0.
            const bool patchCell = cell == 4 || cell == 0 || cell == 2 || cell == 6 || cell == 8;
            const std::array<int, 3> c = patchCell ? ns : std::array<int, 3>{edge, edge, edge};
            world.showColor(id, cellRect(cell), c[0], c[1], c[2]);
        }
        world.setSensorPosition({id, bounds.x + 1.5 * cw, bounds.y + 1.5 * ch});
        shown = ns;
    } else if (uniformity) {
        world.showColor(id, bounds, 0, 0, 0);
        // The sensor is not moved here; the uniformity prompt places it on the cell.
        world.showColor(id, cellRect(patchnumber), ns[0], ns[1], ns[2]);
        shown = ns;
    } else if (showuniformityresult) {
        world.showColor(id, bounds, 0, 0, 0);
        shown = {0, 0, 0};
    } else {
        if (globals::currentthread == 6)
            shown = {measure::RedOf(patchcolor), measure::GreenOf(patchcolor), measure::BlueOf(patchcolor)};
        else
            shown = ns;
        world.showColor(id, bounds, shown[0], shown[1], shown[2]);
        // Forgets a position left by an earlier checkerboard or uniformity cell.
        world.clearSensorPosition();
    }
    // Stored before the hook runs, so a hook that sees a size of 3 is inside the third paint.
    painted.push_back(shown);
    if (mOwner.onPatchPainted)
        mOwner.onPatchPainted();
}

void ScriptedWindows::MainShow()
{
    log.push_back("main.show");
    mainVisible = true;
}

void ScriptedWindows::MainHide()
{
    log.push_back("main.hide");
    mainVisible = false;
}

void ScriptedWindows::MainSetPage(int newPage)
{
    log.push_back("main.page " + std::to_string(newPage));
    page = newPage;
}

// The hook may start the next test from inside this call, which is how a whole sequence is
// chained.
void ScriptedWindows::NextTest(int n)
{
    log.push_back("next " + std::to_string(n));
    nextTests.push_back(n);
    if (onNextTest)
        onNextTest(n);
}

// Does not wait for anyone: the hook runs while the test is still held at the prompt, then the
// test is resumed.
void ScriptedWindows::PlaceSensorShowModal()
{
    log.push_back("placeSensor");
    if (onPlaceSensor)
        onPlaceSensor();
    measure::ResumeRunningTest();
}

// Without a hook the user agrees. A refusal cancels only if the prompt offers it; otherwise the
// call returns without resuming or cancelling. The text is stored before the hook, which therefore
// finds its own prompt already counted.
void ScriptedWindows::OSDSettingsShowModal(bool offerCancel)
{
    log.push_back(std::string("osdPrompt") + (offerCancel ? " cancel" : ""));
    osdPrompts.push_back(osdPromptText);
    const bool measure = onOSDPrompt ? onOSDPrompt(osdPromptText) : true;
    if (measure)
        measure::ResumeRunningTest();
    else if (offerCancel)
        measure::CancelFromOSDSettings();
}

void ScriptedWindows::UniformityPromptMove(int left, int top)
{
    mPromptAt = {left, top, promptBounds.width, promptBounds.height};
    promptPlacements.push_back(mPromptAt);
}

void ScriptedWindows::UniformityPromptShowModal()
{
    const int cell = mPatch.patchnumber;
    log.push_back("uniformityPrompt " + std::to_string(cell));
    // The user puts the sensor on the white cell.
    const qdisplay::Rect b = mPatch.bounds;
    // The sensor goes to the middle of the cell: cell 5 on 1920 by 1080 gives 2.5 * 640 = 1600 and
    // 1.5 * 360 = 540. This precedes the hook, so a hook can still move it.
    const double cw = b.width / 3, ch = b.height / 3;
    mWorld.world().setSensorPosition(
        {mWorld.display().id, b.x + (cell % 3 + 0.5) * cw, b.y + (cell / 3 + 0.5) * ch});
    const bool measure = onUniformityPrompt ? onUniformityPrompt(cell) : true;
    // Only a refusal calls the engine; agreeing simply returns.
    if (!measure)
        measure::CancelFromUniformityPrompt();
}

void ScriptedWindows::UniformityResultShowModal(const QString& text)
{
    log.push_back("uniformityReview");
    uniformityReviews.push_back(text);
}

bool ScriptedWindows::DoAlert(const QString& text, bool, bool)
{
    log.push_back("alert " + text.toStdString());
    alerts.push_back(text);
    return false;
}

// Replays the log up to the first alert, taking the main window as shown at the start. It must be
// shown and its latest page must be 0 at that point; a log without an alert gives false.
bool MainShownAtFirstAlert(const std::vector<std::string>& log)
{
    bool shown = true;
    std::string page;
    for (const std::string& entry : log) {
        if (entry.rfind("alert ", 0) == 0)
            return shown && page == "main.page 0";
        if (entry == "main.show" || entry == "main.hide")
            shown = entry == "main.show";
        else if (entry.rfind("main.page ", 0) == 0)
            page = entry;
    }
    return false;
}

QStringList ChildNames(const QDomElement& element)
{
    QStringList names;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        names << c.tagName();
    return names;
}

// Looks at direct children of the root only, in document order. An empty result means the test
// wrote nothing.
std::vector<QDomElement> RootElements(const QString& name)
{
    std::vector<QDomElement> found;
    const QDomElement root = globals::gReportXML->documentElement();
    for (QDomElement c = root.firstChildElement(name); !c.isNull(); c = c.nextSiblingElement(name))
        found.push_back(c);
    return found;
}

QStringList ChildTexts(const QDomElement& element, const QString& name)
{
    QStringList texts;
    for (QDomElement c = element.firstChildElement(name); !c.isNull(); c = c.nextSiblingElement(name))
        texts << c.text();
    return texts;
}

// Text without exactly three fields becomes NaN, which makes Near fail, as a comparison with NaN
// is false.
qdisplay::XYZ ParseXYZ(const QString& text)
{
    const QStringList f = text.split(QLatin1Char(';'));
    if (f.size() != 3)
        return {std::nan(""), std::nan(""), std::nan("")};
    return {f[0].toDouble(), f[1].toDouble(), f[2].toDouble()};
}

// The fixed 0.003 keeps black comparable, where a relative margin shrinks to nothing. For a wanted
// 100 and a relative 0.01 the allowed difference is 1.003.
bool Near(const qdisplay::XYZ& got, const qdisplay::XYZ& want, double relative)
{
    auto close = [relative](double a, double b) { return std::fabs(a - b) <= std::fabs(b) * relative + 0.003; };
    return close(got.X, want.X) && close(got.Y, want.Y) && close(got.Z, want.Z);
}

} // namespace measuretest
