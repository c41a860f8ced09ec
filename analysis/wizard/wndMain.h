#pragma once
// The display-analysis program's main window: a wizard whose pages lie on one page
// panel, with the step bar, the page title and the help link around them, and the
// test sequencer that runs the ticked tests in their fixed order and hands the
// run's results document to the report window.

#include "analysis/wizard/TestSequence.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class Curvant;
namespace qui {
class CopyPasteTextField;
}
class LuminanceThread;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class StatusBar;
class StautsBarCanvas;

class HelpPopupMenu;
class HelpRectangle;

namespace wizard {
class LinkLabel;
} // namespace wizard

class wndMain final : public QWidget {
public:
    // The one main window, made (and opened) on first use.
    static wndMain& Instance();
    static wndMain* Existing();
    ~wndMain() override;

    // Frame.
    QStackedWidget* PagePanel1 = nullptr;
    QLabel* PageTitle = nullptr;
    StautsBarCanvas* StatusBar1 = nullptr;
    wizard::LinkLabel* btn_ClickToLearn = nullptr;
    // Page 0.
    QLabel* PatchReadPromptText = nullptr;
    HelpRectangle* GamutRect = nullptr;
    HelpRectangle* ToneResponseRect = nullptr;
    HelpRectangle* WhiteLumAndContrastRect = nullptr;
    HelpRectangle* WhitePointOSDRect = nullptr;
    HelpRectangle* UniformityRect = nullptr;
    HelpRectangle* CalibrationAccuracyRect = nullptr;
    QCheckBox* chkGamut = nullptr;
    QCheckBox* chkToneResponse = nullptr;
    QCheckBox* chkWhiteLuminanceAndContrast = nullptr;
    QCheckBox* chkWhitePointOSDsettings = nullptr;
    QCheckBox* chkScreenUniformity = nullptr;
    QCheckBox* chkCalibrationAccuracy = nullptr;
    QLabel* UniformityTextExpl = nullptr;
    QWidget* Rectangle1 = nullptr;
    HelpPopupMenu* cmbDisplay = nullptr;
    HelpPopupMenu* BacklightPopup = nullptr;
    QPushButton* ShowPrevious = nullptr;
    QPushButton* ViewReportButton = nullptr;
    QPushButton* PrintReportButton = nullptr;
    QPushButton* cmdBeginTests = nullptr;
    QPushButton* Quit = nullptr;
    // Test pages.
    QPushButton* cmdNextForCalibration = nullptr;
    QPushButton* cmdNext_Page2 = nullptr;
    QPushButton* cmdMeasureWhite = nullptr;
    QPushButton* cmdYesGammaSetting = nullptr;
    QPushButton* cmdNoGammaSetting = nullptr;
    qui::CopyPasteTextField* txtGamma = nullptr;
    QPushButton* cmdMeasureGamma = nullptr;
    QPushButton* cmdNewMeasurentGamma = nullptr;
    QPushButton* cmdNextForLuminance = nullptr;
    QPushButton* cmdStartContrast = nullptr;
    QPushButton* cmdOSDpresent = nullptr;
    QPushButton* cmdMeasureBlack11 = nullptr;
    qui::CopyPasteTextField* txtOSDSetting = nullptr;
    QPushButton* cmdAddOSDSetting = nullptr;
    QListWidget* lstOSDSettings = nullptr;
    QLabel* lblOSDNoSetting = nullptr;
    QPushButton* cmdNextGotoOSDMeasurement = nullptr;
    QPushButton* cmdShowReport = nullptr;

    // The tone-response test's worker while the user measures preset after preset.
    std::shared_ptr<LuminanceThread> mLuminanceThread() const;

    // Handlers.
    void cmdShowReport_Action() {}
    void cmdNextForCalibration_Action();
    bool TileMouseDown(QCheckBox* box);
    void Quit_Action();
    void cmdBeginTests_Action();
    void cmdNext_Page2_Action();
    void cmdMeasureWhite_Action();
    void cmdNoGammaSetting_Action();
    void cmdYesGammaSetting_Action();
    void cmdMeasureGamma_Action();
    void cmdNextForLuminance_Action();
    void cmdNewMeasurentGamma_Action();
    void cmdStartContrast_Action();
    void cmdOSDpresent_Action();
    void cmdMeasureBlack11_Action();
    void cmdNextGotoOSDMeasurement_Action();
    void cmdAddOSDSetting_Action();
    void cmbDisplay_Change();
    void ShowPrevious_Action();
    void ViewReportButton_Action() {}
    void PrintReportButton_Action() {}
    void BacklightPopup_Change();
    void BacklightPopup_Open();
    void btn_ClickToLearn_MouseEnter();
    void btn_ClickToLearn_MouseExit();
    bool btn_ClickToLearn_MouseDown();
    // Shows on the help link whether a help page is set; answers its address.
    QString UpdateHelpLink();

    // Methods the other parts of the program call.
    void DoStartingPage();
    void NextTest(int n);
    std::shared_ptr<StatusBar> SetStatusIndicatorProgress(const QString& caption, int state, int offset, bool visible);
    void ToggleViewPrintReport();
    void UpdateProgressStatusBar();

    // Code selecting a row runs the pop-up's change handling exactly once, also
    // when the row was selected already; filling a pop-up runs none.
    void SelectDisplayRow(int row);
    void SelectBacklightRow(int row);

    // Makes this window the main-window side of the analysis tests' windows (done
    // when the window is made).
    static void ConnectTestWindows();

    // The ticked tests, by test number - 1.
    wizard::TickedTests Ticked() const;
    // The calibration object of each row of cmbDisplay.
    const std::vector<std::shared_ptr<Curvant>>& DisplayRows() const { return mDisplays; }
    // The window's place in screen coordinates before the start-up placement, as
    // the hand-off file set it.
    QPoint HandOffPosition() const { return mHandOffPosition; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    wndMain();
    void CreateControls();
    void CreateStartPage(QWidget* page);
    void CreateTestPages();
    void Event_Open();
    void ReadHandOffFile();
    void FillDisplays(const QString& requested);
    // A display came or went: on the start page the list is made anew, the chosen
    // display kept while it is still there. When it went away, Begin Tests refuses
    // until the user chose again (or it came back): the list's first row, whose name
    // may even be the gone display's (names follow the place), is not the user's choice.
    void DisplaysChanged();
    // The monitor handle of the chosen display; 0 when none is chosen.
    std::uint32_t ChosenDisplayId();
    void ApplyTheme();
    QWidget* Page(int index) const;

    std::vector<std::shared_ptr<Curvant>> mDisplays;
    QPoint mHandOffPosition;
    // The chosen display that went away since the user chose it, and its name then.
    std::uint32_t mGoneDisplayId = 0;
    QString mGoneDisplayName;
};

namespace wizard {

// Hooks of the program the window calls; tests replace them.
struct ProgramHooks {
    // App.DoQuit.
    std::function<void()> quit;
    // Opens the help page in the web browser; false when no browser took it.
    std::function<bool(const QString& url)> openUrl;
    // The open-file dialog of Show Previous: answers the chosen file or "".
    std::function<QString(QWidget* parent, const QString& folder)> chooseXmlFile;
    // App.fHasOLEDDisplayType and App.fHasMiniLEDDisplayType (set together).
    std::function<bool()> hasOledAndMiniLed;
};
ProgramHooks& Hooks();

// The start-up's part: shows the main window, making it the first time. The
// start-up then places it on the screen of the display under test.
wndMain& OpenMainWindow();

// The reports folder and the file Show Previous and the report buttons look for:
// the display's name made safe as a file name, with ".xml".
QString ReportsFolder();
QString SavedReportName(const QString& displayName);

} // namespace wizard
