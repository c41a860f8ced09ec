#pragma once
// The analysis tests in the virtual world: a private world (display, profile
// with its own calibration curves, state folders) for the test process, the
// suite's plug-ins loaded into the program's runtime, a simulated colorimeter on
// the bus, and scripted windows that paint the patches into the world and play
// the user. Readings are logged with what the panel showed at the sensor and the
// gamma table loaded at that moment.

#include "analysis/measure/TestWindows.h"
#include "platform/display/DisplayServices.h"
#include "platform/sensors/SimulatedSensor.h"

#include <QDomElement>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace measuretest {

// Private folders and the test world; call before anything asks the world.
void EnterWorld();
// Ends the process at once with status, the private world's folder removed first: a
// death test's child, which cannot run the process's own end, leaves nothing behind.
[[noreturn]] void ExitWorld(int status);

struct SensorRead {
    std::array<int, 3> drive{};  // what the panel showed where the sensor sat
    bool linearTable = false;    // the display held the identity table
    bool profileTable = false;   // the display held the profile's table
    int cell = -1;               // grid cell of the sensor
    std::array<int, 3> edge{};   // what the cell above the centre showed
};

class ScriptedWindows;

// One world per process, set up once.
class World {
public:
    static World& Get();

    qdisplay::DisplayServices& displays() { return *mDisplays; }
    qdisplay::VirtualWorld& world() { return *mWorld; }
    const qdisplay::DisplayInfo& display() const { return mDisplay; }
    // The calibration curves of the display's profile.
    const qdisplay::GammaTable& profileTable() const { return mProfileTable; }

    // Back to a fresh state for a test: the world's state, the profile's curves
    // loaded, a QuelloR simulator attached, new scripted windows, a fresh run
    // with a new results document, no test objects.
    ScriptedWindows& Reset(const std::string& serial = "60012345");
    ScriptedWindows& windows() { return *mWindows; }

    // Readings the sensor took since Reset.
    std::vector<SensorRead> reads();
    // The distinct drive levels the sensor saw, in order.
    std::vector<std::array<int, 3>> DrivesRead();
    // Every reading with the identity table loaded / with the profile's table.
    bool AllReadsLinear();
    bool AllReadsCalibrated();
    bool ProfileCurvesLoaded();
    std::shared_ptr<qsensors::SimulatedSensor> sensor() { return mSensor; }
    void attachSensor(std::shared_ptr<qsensors::SimulatedSensor> sensor);
    void detachSensor();

    // The light of a drive level in a cell with the identity table loaded, at the
    // current preset and brightness.
    qdisplay::XYZ expected(int r, int g, int b, int cell = 4);

    // Handles main-thread events until pred holds or a few seconds of real time
    // have passed; answers pred.
    bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000);
    // Handles events until every worker has ended and its steps are delivered.
    bool Settle();

    // Called on the measuring thread at every reading, before the light is taken.
    std::function<void()> onRead;

    // Exceptions that reached the unhandled-error handler.
    std::vector<std::string> unhandled;

private:
    World();

    std::unique_ptr<qdisplay::DisplayServices> mOwnedDisplays;
    qdisplay::DisplayServices* mDisplays = nullptr;
    qdisplay::VirtualWorld* mWorld = nullptr;
    qdisplay::DisplayInfo mDisplay;
    qdisplay::GammaTable mProfileTable;
    std::string mProfilePath;
    std::shared_ptr<ScriptedWindows> mWindows;
    std::shared_ptr<qsensors::SimulatedSensor> mSensor;
    std::mutex mReadsMutex;
    std::vector<SensorRead> mReads;
};

// The windows as a script: every call is logged; the patch window paints into the
// virtual world; modal windows play the user through the hooks.
class ScriptedWindows final : public measure::TestWindows {
public:
    class ScriptedPatch final : public measure::PatchWindow {
    public:
        explicit ScriptedPatch(ScriptedWindows& owner) : mOwner(owner) {}
        measure::PatchColorSpace m_colorspace() const override;
        void Show() override;
        void Hide() override;
        void Close() override;
        void Refresh(bool immediately) override;
        qdisplay::Rect Bounds() const override;
        void Paint();

        bool visible = false;
        qdisplay::Rect bounds;
        // Drive levels shown in the plain patch, checkerboard centre or grid cell,
        // one entry per repaint.
        std::vector<std::array<int, 3>> painted;
        // m_colorspace throws std::runtime_error("colour space lost") at this call (from 1).
        int failColorSpaceAt = -1;
        mutable std::atomic<int> colorSpaceCalls{0};

    private:
        ScriptedWindows& mOwner;
    };

    explicit ScriptedWindows(World& world);

    measure::PatchWindow& Patch() override { return mPatch; }
    void MainShow() override;
    void MainHide() override;
    void MainSetPage(int page) override;
    void NextTest(int n) override;
    QString GammaPresetText() override { return gammaText; }
    void SetGammaPresetText(const QString& text) override { gammaText = text; }
    void FocusNewMeasurement() override { log.push_back("main.focusNewMeasurement"); }
    int OSDRowCount() override { return int(osdRows.size()); }
    QString OSDRowText(int row) override { return osdRows.at(std::size_t(row)); }
    void ClearOSDRows() override { osdRows.clear(); }
    void TargetShow() override { log.push_back("target.show"); }
    void TargetHide() override { log.push_back("target.hide"); }
    void TargetClose() override { log.push_back("target.close"); }
    void PlaceSensorShowModal() override;
    void ProgressShow() override { log.push_back("progress.show"); }
    void ProgressHide() override { log.push_back("progress.hide"); }
    void ProgressClose() override { log.push_back("progress.close"); }
    void ProgressRefresh() override { log.push_back("progress.refresh"); }
    void ProgressSetText(const QString& text) override { log.push_back("progress.text " + text.toStdString()); }
    void OSDSettingsSetText(const QString& text) override { osdPromptText = text; }
    void OSDSettingsShowModal(bool offerCancel) override;
    qdisplay::Rect UniformityPromptBounds() override { return promptBounds; }
    void UniformityPromptMove(int left, int top) override;
    void UniformityPromptShowModal() override;
    void UniformityResultShowModal(const QString& text) override;
    void CalibrationProgressShow() override { log.push_back("calibration.show"); }
    void CalibrationProgressClose() override { log.push_back("calibration.close"); }
    bool DoAlert(const QString& text, bool withCancel, bool flag) override;
    void Beep() override { ++beeps; }

    // Every window call in order, e.g. "main.page 0", "next 1", "alert <text>".
    std::vector<std::string> log;
    int page = -1;
    bool mainVisible = true;
    std::vector<int> nextTests;
    std::vector<QString> alerts;
    int beeps = 0;
    QString gammaText;
    std::vector<QString> osdRows;
    QString osdPromptText;
    std::vector<QString> osdPrompts;        // every preset or brightness prompt shown
    std::vector<QString> uniformityReviews; // every review text shown
    std::vector<qdisplay::Rect> promptPlacements;
    qdisplay::Rect promptBounds{0, 0, 300, 120};

    // The user. Each hook runs inside the modal window; the default answers go on.
    // Called with the prompt's text; answers whether to press Measure (false: the
    // user presses Cancel, if offered).
    std::function<bool(const QString&)> onOSDPrompt;
    // Called with the cell about to be measured; answers whether to press Measure.
    std::function<bool(int)> onUniformityPrompt;
    // Called before the placement window's OK.
    std::function<void()> onPlaceSensor;
    // Called at every repaint of the patch window.
    std::function<void()> onPatchPainted;
    // Called by NextTest: the sequencer.
    std::function<void(int)> onNextTest;

private:
    World& mWorld;
    ScriptedPatch mPatch;
    qdisplay::Rect mPromptAt;
};

// Whether the main window was shown on its start page when the first alert came,
// read from a window log: the box that ends a test stands over the main window.
bool MainShownAtFirstAlert(const std::vector<std::string>& log);

// The names of an element's child elements, in order.
QStringList ChildNames(const QDomElement& element);
// The root's child elements of this run's results document, by name.
std::vector<QDomElement> RootElements(const QString& name);
// The texts of an element's children of one name, in order.
QStringList ChildTexts(const QDomElement& element, const QString& name);

// The readings of a results-document value "X;Y;Z".
qdisplay::XYZ ParseXYZ(const QString& text);
// Near in relative terms (and by a small absolute margin near zero).
bool Near(const qdisplay::XYZ& got, const qdisplay::XYZ& want, double relative = 3e-3);

} // namespace measuretest
