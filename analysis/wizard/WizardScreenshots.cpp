/*
 * Builds the table of named screenshots, where each row holds a function that brings one window
 * into a fixed state, saves its picture and puts the window away again. Nothing is shown until a
 * row is run. Three helpers cover the main window's pages, the guidance windows and the patch
 * window, and each first makes sure that a display under test exists. The rows share the main
 * window and the global state, so a helper has to leave things ready for the next row.
 */
#include "analysis/wizard/WizardScreenshots.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/guidance/wndCalibrationAccuracy.h"
#include "analysis/guidance/wndCalibrationProgress.h"
#include "analysis/guidance/wndNext.h"
#include "analysis/guidance/wndNextUniformityResult.h"
#include "analysis/guidance/wndOSDSettings.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/guidance/wndPlaceSensor.h"
#include "analysis/guidance/wndPlaceSensorToMeasureUniformity.h"
#include "analysis/guidance/wndProgress.h"
#include "analysis/guidance/wndTarget.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "analysis/wizard/wndMain.h"
#include "shared/settings/LocalizedText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStackedWidget>

namespace wizard {

namespace {

// The windows stand on the display under test, which the start-up would have
// chosen: the screenshot mode makes it here.
void EnsureDisplayUnderTest()
{
    // A display that is already set is kept, so the set-up is skipped for the rows that follow the
    // first.
    if (!globals::gGamma)
        globals::Constructor();
}

void Flush()
{
    // Deferred deletes normally wait for the event loop. Sending them here removes a window closed
    // through deleteLater at once, before the next row asks for its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ShootMainPage(const QString& folder, const char* name, int page)
{
    EnsureDisplayUnderTest();
    wndMain& main = wndMain::Instance();
    // This switches the page directly, without a run or an instrument behind it. The window is
    // shared by the rows, so page 0 is put back and the window hidden after the shot.
    main.PagePanel1->setCurrentIndex(page);
    main.show();
    qui::saveWindowShot(&main, folder, name);
    main.PagePanel1->setCurrentIndex(0);
    main.hide();
}

template <class W>
void ShootGuidance(const QString& folder, const char* name, const std::function<void(W&)>& prepare = nullptr)
{
    EnsureDisplayUnderTest();
    W& window = W::Instance();
    // The preparation runs before show(), so the window appears with its sample text already in
    // place.
    if (prepare)
        prepare(window);
    window.show();
    qui::saveWindowShot(&window, folder, name);
    W::CloseInstance();
    Flush();
}

void ShootPatch(const QString& folder, const char* name, const std::function<void(measure::PatchWindow&)>& set)
{
    EnsureDisplayUnderTest();
    measure::PatchWindow& patch = guidance::PatchProperties();
    patch.Show();
    set(patch);
    // The set function writes plain fields of the patch, so the refresh has to follow it and come
    // before the shot.
    patch.Refresh(true);
    qui::saveWindowShot(wndPatch::Existing(), folder, name);
    patch.Close();
    Flush();
}

} // namespace

std::vector<qui::ScreenshotRow> ScreenshotRows()
{
    using Row = qui::ScreenshotRow;
    std::vector<Row> rows = {
        {"wndMain_Start", [](const QString& f, const char* n) { ShootMainPage(f, n, 0); }},
        {"wndMain_DarkCalibration", [](const QString& f, const char* n) { ShootMainPage(f, n, 1); }},
        {"wndMain_Gamut", [](const QString& f, const char* n) { ShootMainPage(f, n, 2); }},
        {"wndMain_Uniformity", [](const QString& f, const char* n) { ShootMainPage(f, n, 4); }},
        {"wndMain_ToneResponse", [](const QString& f, const char* n) { ShootMainPage(f, n, 6); }},
        {"wndMain_ToneResponsePreset", [](const QString& f, const char* n) { ShootMainPage(f, n, 7); }},
        {"wndMain_Contrast", [](const QString& f, const char* n) { ShootMainPage(f, n, 9); }},
        {"wndMain_OSDSettings", [](const QString& f, const char* n) { ShootMainPage(f, n, 11); }},
        {"wndMain_OSDSettingsList", [](const QString& f, const char* n) { ShootMainPage(f, n, 12); }},
        {"wndPlaceSensor", [](const QString& f, const char* n) { ShootGuidance<wndPlaceSensor>(f, n); }},
        {"wndNext", [](const QString& f, const char* n) { ShootGuidance<wndNext>(f, n); }},
        {"wndProgress", [](const QString& f, const char* n) { ShootGuidance<wndProgress>(f, n); }},
        {"wndCalibrationProgress", [](const QString& f, const char* n) { ShootGuidance<wndCalibrationProgress>(f, n); }},
        {"wndOSDSettings",
         [](const QString& f, const char* n) {
             ShootGuidance<wndOSDSettings>(f, n, [](wndOSDSettings& w) {
                 // The sample preset text stands where a test would put its own.
                 w.lbText->setText(Tarsel_Strings1::kSetBrightnessTo() + QStringLiteral(" 50%"));
             });
         }},
        {"wndPlaceSensorToMeasureUniformity",
         [](const QString& f, const char* n) { ShootGuidance<wndPlaceSensorToMeasureUniformity>(f, n); }},
        {"wndNextUniformityResult",
         [](const QString& f, const char* n) {
             EnsureDisplayUnderTest();
             // This window is created directly and not through Instance(), so it is deleted here
             // by hand and needs neither CloseInstance nor Flush.
             auto* review = new wndNextUniformityResult();
             review->UniformityText->setText(quello::FillFirst(Tarsel_Strings1::kMeasurementsScreenUniformity(),
                                                               QStringLiteral("{IRE}"), QStringLiteral("83%")));
             review->show();
             qui::saveWindowShot(review, f, n);
             delete review;
         }},
        {"wndCalibrationAccuracy", [](const QString& f, const char* n) { ShootGuidance<wndCalibrationAccuracy>(f, n); }},
        {"wndTarget", [](const QString& f, const char* n) { ShootGuidance<wndTarget>(f, n); }},
        {"wndPatch_Plain",
         [](const QString& f, const char* n) {
             ShootPatch(f, n, [](measure::PatchWindow& p) { p.patchcolorNS = {p.m_colorspace(), 1.0, 0.0, 0.0, 1.0}; });
         }},
        {"wndPatch_Checkerboard",
         [](const QString& f, const char* n) {
             ShootPatch(f, n, [](measure::PatchWindow& p) {
                 p.checkboard = true;
                 p.patchcolorNS = {p.m_colorspace(), 1.0, 1.0, 1.0, 1.0};
             });
         }},
        {"wndPatch_UniformityCell",
         [](const QString& f, const char* n) {
             ShootPatch(f, n, [](measure::PatchWindow& p) {
                 // Cell number 4 is the same index that holds the reference value in the results
                 // picture below.
                 p.uniformity = true;
                 p.patchnumber = 4;
                 p.patchcolorNS = {p.m_colorspace(), 1.0, 1.0, 1.0, 1.0};
             });
         }},
        {"wndPatch_UniformityResults",
         [](const QString& f, const char* n) {
             ShootPatch(f, n, [](measure::PatchWindow& p) {
                 p.showuniformityresult = true;
                 p.IREpercentage = 83;
                 // Nine sample luminances. The reference is 214, the highest value, at index 4,
                 // and the differences are percentages of it: 201 gives (201 - 214) * 100 / 214,
                 // about -6.1, while index 4 gives 0. A change to that entry needs the two 214s in
                 // the loop changed as well.
                 const double values[9] = {201, 207, 199, 210, 214, 205, 196, 203, 198};
                 for (int i = 0; i < 9; ++i) {
                     p.measuredluminance[std::size_t(i)] = values[i];
                     p.differencepercentage[std::size_t(i)] = (values[i] - 214) * 100.0 / 214;
                 }
             });
         }},
    };
    return rows;
}

} // namespace wizard
