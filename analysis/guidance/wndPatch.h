#pragma once
// The patch window laid over the measured display: the sensor measures what it
// shows. Its properties live in the patch object the tests hold (PatchProperties),
// which outlives each window: closing the window sets them back to their initial
// values, as a new window has them.

#include "analysis/guidance/GuidanceSupport.h"
#include "analysis/guidance/PatchPicture.h"
#include "analysis/measure/TestWindows.h"

#include <QWidget>

#include <atomic>
#include <optional>

class wndPatch final : public QWidget, public guidance::Implicit<wndPatch> {
public:
    wndPatch();
    ~wndPatch() override;
    void Open();

    // The colour space of the display under the window (its profile's); false
    // when that display's profile cannot be read.
    bool UpdateNSColorSpace();
    measure::PatchColorSpace ColorSpace() const { return mColorSpace; }
    bool HasColorSpace() const { return mHasColorSpace; }
    // The window's place in the display services' coordinates.
    const qdisplay::Rect& Placed() const { return mPlaced; }

    // What the window shows now, at its size in the display services' coordinates.
    guidance::PatchPicture Picture() const;
    // Where a window of that size stands on the desktop, over this window, so as to
    // hide none of the uniformity results drawn (the top left of the desktop
    // rectangle in this window's own place when no results are drawn).
    QPoint PlaceBesideResults(QSize window) const;
    // The part of the display the sensor measures now, in the X server's device
    // pixels: the lit cell of the uniformity grid, else the sensor's aperture round
    // its place (where the virtual sensor sits in the virtual world, the target's
    // centre, where the user hung it, on a real desktop). Empty while the window is
    // not shown or shows results, which nothing measures.
    QRect MeasuredArea() const;
    // What of the program the X server shows over that part now, in the user's words.
    std::optional<QString> CoveredBy() const;
    // Paints now and, in the virtual world, tells the display what is shown.
    void RefreshNow();
    void ShowWindow();
    void HideWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    // A close by the window manager and Escape ask whether to stop the tests; the
    // window itself stays until the tests end.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    guidance::PatchPicture PictureAt(int width, int height) const;
    // Tells the virtual world what the window shows where the X server has it.
    void Report();
    void ClearReport();
    // Stops the running test, once, when the window does not lie over the display.
    void StopUnlessOverWholeDisplay(bool there);

    measure::PatchColorSpace mColorSpace;
    bool mHasColorSpace = false;
    qdisplay::Rect mPlaced;
    std::uint32_t mShownOn = 0; // display told what the window shows
    bool mStopAsked = false;
};

namespace guidance {

// The patch object the tests use (measure::TestWindows::Patch): its properties,
// and the window operations. Show makes the window when there is none, and so does
// the colour space asked on the main thread; the other calls, and a worker's, act
// on an open window only.
measure::PatchWindow& PatchProperties();
// The properties back to the initial values of a new window.
void ResetPatchProperties();

} // namespace guidance
