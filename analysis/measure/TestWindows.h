#pragma once
// What the analysis tests need of the windows they drive: the main window, the
// patch window over the measured display and the guidance windows, and the
// application's alert and beep. The windows implement this interface; until
// they exist, and in tests, a scripted implementation stands in. Everything
// here is called on the main thread, except PatchWindow::m_colorspace, which
// workers read.

#include "platform/display/DisplayServices.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace measure {

// The colour space of the display a window stands on. A colour made in it goes to
// that display's panel without conversion: its components are device values.
struct PatchColorSpace {
    std::uint32_t displayId = 0;
    bool operator==(const PatchColorSpace&) const = default;
};

// A colour in a display's own colour space, components 0 to 1.
struct NSColor {
    PatchColorSpace space;
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
    bool operator==(const NSColor&) const = default;
};

inline NSColor colorWithColorSpace(const PatchColorSpace& space, double red, double green, double blue,
                                   double alpha)
{
    return NSColor{space, red, green, blue, alpha};
}

// The framework's opaque 8-bit colour, 0xRRGGBB.
using Color = std::uint32_t;
inline constexpr Color RGB(int red, int green, int blue)
{
    return (Color(red & 0xFF) << 16) | (Color(green & 0xFF) << 8) | Color(blue & 0xFF);
}
inline constexpr int RedOf(Color c) { return int((c >> 16) & 0xFF); }
inline constexpr int GreenOf(Color c) { return int((c >> 8) & 0xFF); }
inline constexpr int BlueOf(Color c) { return int(c & 0xFF); }

// wndPatch: the window laid over the measured display. Its drawing modes are
// tested in this order: checkboard (3 x 3 checkerboard of patchcolorNS, edge cells
// black or white), uniformity (black, cell patchnumber in patchcolorNS),
// showuniformityresult (black with the per-cell figures); none set: one plain
// patch (patchcolor for the colour-accuracy test, else patchcolorNS).
class PatchWindow {
public:
    virtual ~PatchWindow() = default;

    bool checkboard = false;
    bool uniformity = false;
    bool showuniformityresult = false;
    NSColor patchcolorNS;
    Color patchcolor = 0;
    int patchline = 3;
    int patchnumber = 0;
    std::array<double, 9> measuredluminance{};
    std::array<double, 9> differencepercentage{};
    std::int64_t IREpercentage = 0;
    std::int64_t IREStep = 0;

    // Any thread.
    virtual PatchColorSpace m_colorspace() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Close() = 0;
    // With immediately: painted before the call returns.
    virtual void Refresh(bool immediately) = 0;
    // Left, Top, Width, Height in screen pixels.
    virtual qdisplay::Rect Bounds() const = 0;
    // Any thread: what of the program lies over the part of the display the sensor
    // measures now, in the user's words; nothing when it is clear. Windows that do
    // not know where they lie answer nothing.
    virtual std::optional<QString> CoveredBy() const { return std::nullopt; }
};

class TestWindows {
public:
    virtual ~TestWindows() = default;

    virtual PatchWindow& Patch() = 0;

    // wndMain and its sequencer.
    virtual void MainShow() = 0;
    virtual void MainHide() = 0;
    virtual void MainSetPage(int page) = 0;
    // n: the test just finished (1 gamut ... 6 colour accuracy).
    virtual void NextTest(int n) = 0;
    virtual QString GammaPresetText() = 0; // txtGamma
    virtual void SetGammaPresetText(const QString& text) = 0;
    virtual void FocusNewMeasurement() = 0; // cmdNewMeasurentGamma
    virtual int OSDRowCount() = 0;          // lstOSDSettings
    virtual QString OSDRowText(int row) = 0;
    virtual void ClearOSDRows() = 0;

    // wndTarget.
    virtual void TargetShow() = 0;
    virtual void TargetHide() = 0;
    virtual void TargetClose() = 0;

    // wndPlaceSensor, modal; its OK calls ResumeRunningTest and closes it.
    virtual void PlaceSensorShowModal() = 0;

    // wndProgress; its Cancel calls CancelFromProgress.
    virtual void ProgressShow() = 0;
    virtual void ProgressHide() = 0;
    virtual void ProgressClose() = 0;
    virtual void ProgressRefresh() = 0;
    virtual void ProgressSetText(const QString& text) = 0;

    // wndOSDSettings, modal: Measure calls ResumeRunningTest and hides it; Cancel,
    // offered only when asked, calls CancelFromOSDSettings.
    virtual void OSDSettingsSetText(const QString& text) = 0;
    virtual void OSDSettingsShowModal(bool offerCancel) = 0;

    // wndPlaceSensorToMeasureUniformity, modal: Measure closes it; Cancel calls
    // CancelFromUniformityPrompt.
    virtual qdisplay::Rect UniformityPromptBounds() = 0;
    virtual void UniformityPromptMove(int left, int top) = 0;
    virtual void UniformityPromptShowModal() = 0;

    // A new wndNextUniformityResult with the text, modal; Next closes it.
    virtual void UniformityResultShowModal(const QString& text) = 0;

    // wndCalibrationProgress.
    virtual void CalibrationProgressShow() = 0;
    virtual void CalibrationProgressClose() = 0;

    // The application's alert (answers whether the user cancelled) and beep.
    virtual bool DoAlert(const QString& text, bool withCancel, bool flag) = 0;
    virtual void Beep() = 0;
};

void SetTestWindows(std::shared_ptr<TestWindows> windows);
// The windows in force; std::logic_error when none were set.
TestWindows& Windows();

} // namespace measure
