/*
 * Runs the analysis program's main window: a stack of 14 pages, of which page 0 is the start page
 * with the test tiles, the display list and the backlight list. Begin Tests checks the display,
 * opens the instrument, creates the results document and calls NextTest, which shows the first
 * page of the next ticked test. The tests report back through MainSide, and their call to NextTest
 * moves the run on until none is left and the report window takes over. The chosen display and
 * sensor mode live in globals, which the list handlers keep in step with the rows shown.
 */
#include "analysis/wizard/wndMain.h"

#include "analysis/guidance/GuidanceSupport.h"
#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/guidance/MeasuredDisplayWatch.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/measure/OSDThread.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/LuminanceThread.h"
#include "analysis/measure/Measurements.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/shell/App.h"
#include "analysis/shell/HelpControls.h"
#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "analysis/wizard/DisplayChoice.h"
#include "analysis/wizard/ReportHandOff.h"
#include "analysis/wizard/StartupHandOff.h"
#include "analysis/wizard/StautsBarCanvas.h"
#include "analysis/wizard/WizardControls.h"
#include "platform/launch/UserEnvironment.h"
#include "platform/world/World.h"
#include "shared/settings/LocalizedText.h"
#include "shared/settings/XmlPreferences.h"
#include "shared/ui/Controls.h"
#include "shared/ui/CopyPasteTextField.h"
#include "shared/ui/LayoutFont.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>

#include <utility>

namespace wizard {

ProgramHooks& Hooks()
{
    // The initialisers go by position: quit, openUrl, chooseXmlFile, hasOledAndMiniLed. The
    // functions are returned by reference, so a caller can put its own in their place, and the
    // window looks them up again at each use.
    static ProgramHooks hooks{
        [] { App::DoQuit(); },
        [](const QString& url) { return qlaunch::openUrl(QUrl(url)); },
        [](QWidget* parent, const QString& folder) {
            QFileDialog dialog(parent, QString(), folder, QStringLiteral("XML (*.xml)"));
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            // A name typed without its extension, as the list shows the files,
            // is the XML file of that name.
            dialog.setDefaultSuffix(QStringLiteral("xml"));
            // Cancel and an empty selection both give an empty string, which ShowPrevious_Action
            // takes as "leave things as they are".
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return QString();
            return dialog.selectedFiles().constFirst();
        },
        [] { return App::fHasOLEDDisplayType && App::fHasMiniLEDDisplayType; }};
    return hooks;
}

QString ReportsFolder()
{
    return globals::GetFolderItemForTarselReports(QString::fromLatin1(globals::kCompanyName),
                                                  globals::GetApplicationNameForTarselPrefsFolder());
}

QString SavedReportName(const QString& displayName)
{
    QString name = displayName;
    // ValidateFileName changes the name in place. ToggleViewPrintReport looks for the file under
    // the result, so a report has to be saved under the same name to be found.
    Utils::ValidateFileName(name);
    return name + QStringLiteral(".xml");
}

} // namespace wizard

namespace {

using qui::Place;
using qui::Style;

// The one main window, or null. Instance() sets it and the destructor clears it, so after a
// deletion Instance() builds a new window.
wndMain* gMain = nullptr;
// Goes up once, in closeEvent, and is not taken back: from then on a close asks no question and
// starts no second quit.
bool gQuitting = false;

// Said when Begin Tests finds the chosen display gone; {name} is its name.
QString kDisplayGone()
{
    return quello::LocalizedText("wndMain", "kDisplayGone",
                                 "The display {name} is no longer connected. The list now shows the connected "
                                 "displays: choose one and press Begin Tests again.");
}

const QColor kWhite = qui::rgb(0xFFFFFF);
const QColor kGroupTitle = qui::rgb(0xD1D1D1);
const QColor kGrey = qui::rgb(0x9A9A9A);

// The main window's side of the analysis tests' windows.
class MainSide final : public guidance::MainWindowSide {
public:
    void MainShow() override
    {
        wndMain& w = wndMain::Instance();
        w.show();
        w.raise();
    }
    void MainHide() override { wndMain::Instance().hide(); }
    // Existing() rather than Instance(): asking for the window must not create one. The answer is
    // null before the window has been built.
    QWidget* MainWindow() override { return wndMain::Existing(); }
    void MainSetPage(int page) override { wndMain::Instance().PagePanel1->setCurrentIndex(page); }
    void NextTest(int n) override { wndMain::Instance().NextTest(n); }
    QString GammaPresetText() override { return wndMain::Instance().txtGamma->text(); }
    void SetGammaPresetText(const QString& text) override { wndMain::Instance().txtGamma->setText(text); }
    void FocusNewMeasurement() override { wndMain::Instance().cmdNewMeasurentGamma->setFocus(); }
    int OSDRowCount() override { return wndMain::Instance().lstOSDSettings->count(); }
    QString OSDRowText(int row) override
    {
        // item() gives null for a row outside the list, and the text is then empty.
        QListWidgetItem* item = wndMain::Instance().lstOSDSettings->item(row);
        return item ? item->text() : QString();
    }
    void ClearOSDRows() override { wndMain::Instance().lstOSDSettings->clear(); }
};

// A control's place given in window coordinates, in its parent's coordinates.
Place At(QWidget* parent, int left, int top, int width, int height)
{
    // The layout below is written in window coordinates. PagePanel1 stands at 170, 125, so 182,
    // 135 on a page becomes 12, 10. The parent must have its own place before its children are
    // placed, otherwise their offset comes out wrong.
    const QPoint origin = parent->mapTo(parent->window(), QPoint(0, 0));
    return Place{left - origin.x(), top - origin.y(), width, height};
}

// The help page's address: "helpURL" of the program's settings, empty by default
// so that the link opens nothing until one is set. Only an https address counts.
QString HelpPageAddress()
{
    if (!globals::gNewPrefs)
        return {};
    const QString address = globals::gNewPrefs->GetValue(QStringLiteral("helpURL")).trimmed();
    const QUrl url(address, QUrl::StrictMode);
    // An address with another scheme, without a host or with a syntax error counts as none, the
    // same as an empty setting.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? address : QString();
}

Style Text(const QColor& colour, int points, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop)
{
    Style style;
    style.textColor = colour;
    style.pointSize = points;
    style.alignment = alignment;
    return style;
}

} // namespace

wndMain& wndMain::Instance()
{
    if (gMain == nullptr) {
        // gMain is set when the constructor has returned and before Event_Open runs. Code called
        // from Event_Open can therefore use Instance(), while a call from within the constructor
        // would find null and start building a second window.
        gMain = new wndMain();
        gMain->Event_Open();
    }
    return *gMain;
}

wndMain* wndMain::Existing()
{
    return gMain;
}

wndMain::wndMain()
{
    setObjectName(QStringLiteral("wndMain"));
    // With CustomizeWindowHint the title bar gets just the parts named here. There is no maximise
    // button, which goes with the fixed size that the layout's coordinates assume.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);
    setFixedSize(985, 677);
    setWindowTitle(Tarsel_StringsCHANGED::kTarsel_Title());
    qui::useFixedBackground(this, qui::rgb(0x2F2F2F));
    setAutoFillBackground(true);
    CreateControls();
    ConnectTestWindows();
    // The cast gives null for a report window of another type, and then nothing is connected here.
    // It looks at the window in force at this moment, so a later SetReportWindow does not get this
    // handler.
    if (auto* handOff = dynamic_cast<wizard::HandOffOnly*>(&wizard::Report()))
        handOff->onClose = [this] { DoStartingPage(); };
}

wndMain::~wndMain()
{
    // The test keeps the destruction of some other instance from clearing the pointer to the
    // window in use.
    if (gMain == this)
        gMain = nullptr;
}

void wndMain::ConnectTestWindows()
{
    // From here on the test code reaches this window through MainSide. Its methods mostly go
    // through Instance(), so they are meant for calls made after the constructor has finished.
    measure::SetTestWindows(std::make_shared<guidance::GuidanceTestWindows>(std::make_shared<MainSide>()));
}

std::shared_ptr<LuminanceThread> wndMain::mLuminanceThread() const
{
    // Read from the global at each call, because cmdYesGammaSetting_Action may have dropped the
    // worker and a test may have started another.
    return measure::gLuminanceThread;
}

QWidget* wndMain::Page(int index) const
{
    return PagePanel1->widget(index);
}

// ---- Layout ---------------------------------------------------------------------

void wndMain::CreateControls()
{
    PagePanel1 = new QStackedWidget(this);
    PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    PagePanel1->setGeometry(170, 125, 802, 495);
    // The pages are added in order, so a page's index is its number, and FirstPages and
    // setCurrentIndex rely on that. The loop comes before the two functions that fill the pages,
    // because Page(n) gives null for a page not yet added. Pages 3, 5 and 10 are given no controls
    // here but hold their numbers.
    for (int i = 0; i < 14; ++i) {
        auto* page = new QWidget(PagePanel1);
        page->setObjectName(QStringLiteral("Page%1").arg(i));
        PagePanel1->addWidget(page);
    }
    PagePanel1->setCurrentIndex(0);
    CreateTestPages();
    CreateStartPage(Page(0));

    PageTitle = qui::addLabel(this, "PageTitle", Place{174, 81, 784, 32}, Tarsel_StringsCHANGED::kAdvancedAnalysis(),
                              Text(kWhite, 20));
    StatusBar1 = qui::place(new StautsBarCanvas(this), "StatusBar1", Place{10, 184, 160, 438});
    StatusBar1->SetPictureComplete(ProgressBarCompletedTask());
    StatusBar1->SetPictureCurrent(ProgressBarCurrentTask());
    StatusBar1->SetPictureIncomplete(ProgressBarIncompleteTask());

    // Left 990 lies outside the window, which is 985 wide. ApplyTheme moves the link into view
    // once Quit has its place.
    btn_ClickToLearn = qui::place(new wizard::LinkLabel(this), "btn_ClickToLearn", Place{990, 637, 280, 40},
                                  Text(kWhite, 16, Qt::AlignHCenter | Qt::AlignTop));
    btn_ClickToLearn->setText(Tarsel_StringsCHANGED::IDS_ClickToLearn());
    btn_ClickToLearn->setWordWrap(true);
    QFont underlined = btn_ClickToLearn->font();
    underlined.setUnderline(true);
    btn_ClickToLearn->setFont(underlined);
    btn_ClickToLearn->MouseEnter = [this] { btn_ClickToLearn_MouseEnter(); };
    btn_ClickToLearn->MouseExit = [this] { btn_ClickToLearn_MouseExit(); };
    btn_ClickToLearn->MouseDown = [this](int, int) { return btn_ClickToLearn_MouseDown(); };
}

void wndMain::CreateStartPage(QWidget* page)
{
    PatchReadPromptText = qui::addLabel(page, "PatchReadPromptText", At(page, 182, 135, 752, 26),
                                        Tarsel_Strings1::kSelectTests(), Text(kWhite, 16), true);
    // The six test tiles, top to bottom.
    struct Tile {
        const char* rect;
        const char* box;
        const char* title;
        const char* explanation;
        int top;
        QString titleText;
        QString explanationText;
        HelpRectangle** rectOut;
        QCheckBox** boxOut;
    };
    // The tiles stand in screen order, which is not the order of test numbers: tone response is
    // the second tile but test 3. The order that counts for a run is the one in Ticked(). The last
    // two entries of a row name the members that receive the rectangle and the box.
    const Tile tiles[] = {
        {"GamutRect", "chkGamut", "GamutText", "GamutTextExpl", 165, Tarsel_Strings1::kGamut(),
         Tarsel_Strings1::kGamutExpl(), &GamutRect, &chkGamut},
        {"ToneResponseRect", "chkToneResponse", "ToneResponseText", "ToneResponseTextExpl", 235,
         Tarsel_Strings1::kToneResponse(), Tarsel_Strings1::kToneResponseExpl(), &ToneResponseRect, &chkToneResponse},
        {"WhiteLumAndContrastRect", "chkWhiteLuminanceAndContrast", "WhiteLumAndContrastText",
         "WhiteLumAndContrastTextExpl", 305, Tarsel_Strings1::kWhiteLuminanceAndContrast(),
         Tarsel_Strings1::kBrightnessTest(), &WhiteLumAndContrastRect, &chkWhiteLuminanceAndContrast},
        {"WhitePointOSDRect", "chkWhitePointOSDsettings", "WhitePointAtOSDSettingsText",
         "WhitePointAtOSDSettingsTextExpl", 375, Tarsel_Strings1::kWhitePointAtDifferentOSDSettings(),
         Tarsel_Strings1::kWhitePointOnDifferentOSDTest(), &WhitePointOSDRect, &chkWhitePointOSDsettings},
        {"UniformityRect", "chkScreenUniformity", "UniformityText", "UniformityTextExpl", 445,
         Tarsel_Strings1::kScreenUniformity(), Tarsel_Strings1::kUniformityExpl(), &UniformityRect,
         &chkScreenUniformity},
        {"CalibrationAccuracyRect", "chkCalibrationAccuracy", "CalibrationAccuracyText", "CalibrationAccuracyTextExpl",
         515, Tarsel_Strings1::kCalibrationAccuracy(), Tarsel_Strings1::kCalibrationAccuracyExpl(),
         &CalibrationAccuracyRect, &chkCalibrationAccuracy},
    };
    for (const Tile& t : tiles) {
        auto* rect = qui::place(new HelpRectangle(page), t.rect, At(page, 170, t.top, 549, 70));
        rect->setFillColor(qui::rgb(0x4D4D4D));
        rect->setBorderColor(qui::rgb(0x2F2F2F));
        // The box and the labels are children of the rectangle, so they move along when ApplyTheme
        // shifts it. For the first tile, at 170, 165, the box lands at 34, 7 inside the rectangle.
        auto* box = qui::addCheckBox(rect, t.box, At(rect, 204, t.top + 7, 18, 20), QString());
        const bool wideTitle = std::string_view(t.rect) == "WhitePointOSDRect";
        qui::addLabel(rect, t.title, wideTitle ? At(rect, 229, t.top + 6, 503, 24) : At(rect, 229, t.top + 5, 476, 24),
                      t.titleText, Text(kGroupTitle, 16));
        QLabel* explanation = qui::addLabel(rect, t.explanation, At(rect, 229, t.top + 31, 482, 38),
                                            t.explanationText, Text(kGrey, 14), true);
        // This label is kept in a member because Event_Open gives it another text.
        if (std::string_view(t.explanation) == "UniformityTextExpl")
            UniformityTextExpl = explanation;
        rect->MouseDown = [this, box](int, int) { return TileMouseDown(box); };
        *t.rectOut = rect;
        *t.boxOut = box;
    }

    auto* panel = qui::place(new HelpRectangle(page), "Rectangle1", At(page, 719, 165, 252, 420));
    panel->setFillColor(qui::rgb(0x393939));
    panel->setBorderColor(qui::rgb(0x2F2F2F));
    Rectangle1 = panel;
    qui::addLabel(panel, "StaticText2", At(panel, 754, 180, 217, 41), Tarsel_Strings1::kSelectDisplayPrompt(),
                  Text(kGroupTitle, 16), true);
    cmbDisplay = qui::place(new HelpPopupMenu(panel), "cmbDisplay", At(panel, 754, 221, 180, 20));
    qui::addLabel(panel, "Label1", At(panel, 754, 258, 205, 24), wizard::IDS_Backlight(), Text(kGroupTitle, 16));
    BacklightPopup = qui::place(new HelpPopupMenu(panel), "BacklightPopup", At(panel, 754, 298, 180, 20));
    // The list's text has one entry per line. The row number is what IndexBacklightPopupToFirmware
    // and BacklightRowFor work with, so the order of the lines matters, and BacklightPopup_Open
    // has to add its entries after them.
    BacklightPopup->addItems(wizard::IDS_BacklightListX().split(QLatin1Char('\n')));
    BacklightPopup->setCurrentIndex(0);
    ShowPrevious = qui::addButton(panel, "ShowPrevious", At(panel, 754, 368, 183, 22), Tarsel_Strings1::kViewReport());
    Style hidden;
    hidden.visible = false;
    ViewReportButton = qui::addButton(panel, "ViewReportButton", At(panel, 754, 502, 183, 22),
                                      Tarsel_Strings1::kViewReport(), hidden);
    PrintReportButton = qui::addButton(panel, "PrintReportButton", At(panel, 754, 542, 183, 22),
                                       Tarsel_Strings1::kPrintReport(), hidden);
    cmdBeginTests = qui::addButton(page, "cmdBeginTests", At(page, 222, 592, 161, 22), Tarsel_Strings1::kBeginTests());
    Quit = qui::addButton(page, "Quit", At(page, 822, 592, 115, 22), Tarsel_Strings1::kQuit());

    // Handlers last: setting the controls up runs none of them.
    connect(cmdBeginTests, &QPushButton::clicked, this, [this] { cmdBeginTests_Action(); });
    connect(Quit, &QPushButton::clicked, this, [this] { Quit_Action(); });
    connect(ShowPrevious, &QPushButton::clicked, this, [this] { ShowPrevious_Action(); });
    connect(ViewReportButton, &QPushButton::clicked, this, [this] { ViewReportButton_Action(); });
    connect(PrintReportButton, &QPushButton::clicked, this, [this] { PrintReportButton_Action(); });
    // Every choice the user makes runs the change handling, also of the row shown
    // already; code that fills or selects a row never does through the signal.
    connect(cmbDisplay, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        // A choice by the user replaces the memory of a display that went away. Without this,
        // Begin Tests would refuse the display just chosen, and the old one would take the
        // selection back when it returned.
        mGoneDisplayId = 0;
        mGoneDisplayName.clear();
        cmbDisplay_Change();
    });
    connect(BacklightPopup, QOverload<int>::of(&QComboBox::activated), this, [this](int) { BacklightPopup_Change(); });
    // A display plugged in, unplugged or turned off: the toolkit's screens follow the
    // X server's RandR events; the list is made anew once the event has been handled.
    const auto displaysChanged = [this](QScreen*) {
        QMetaObject::invokeMethod(this, [this] { DisplaysChanged(); }, Qt::QueuedConnection);
    };
    connect(qApp, &QGuiApplication::screenAdded, this, displaysChanged);
    connect(qApp, &QGuiApplication::screenRemoved, this, displaysChanged);
    BacklightPopup_Open();
}

void wndMain::CreateTestPages()
{
    // Title and prompt of each page: page, title label, width, multi-line, text;
    // prompt label, top, size, text.
    struct Heading {
        int page;
        const char* title;
        int titleWidth;
        bool titleWraps;
        QString titleText;
        const char* prompt;
        int promptTop;
        int promptWidth;
        int promptHeight;
        QString promptText;
    };
    const Heading headings[] = {
        {1, "StaticText3", 755, true, Tarsel_Strings1::kSensorDarkCalibration(), "StaticText4", 185, 720, 74,
         Tarsel_Strings1::kDarkCalibrationPrompt()},
        {2, "StaticText32", 755, true, Tarsel_Strings1::kGamut(), "StaticText28", 185, 755, 144,
         Tarsel_Strings1::kStartGammaPrompt()},
        {4, "StaticText1", 752, false, Tarsel_Strings1::kScreenUniformity(), "StaticText7", 185, 745, 45,
         Tarsel_Strings1::kStartWhitePrompt()},
        {6, "StaticText34", 752, false, Tarsel_Strings1::kToneResponse(), "StaticText8", 185, 745, 72,
         Tarsel_Strings1::kDifferentGammaSettingsPrompt()},
        {7, "StaticText35", 752, false, Tarsel_Strings1::kToneResponse(), "StaticText10", 185, 745, 38,
         Tarsel_Strings1::kSelectGammaPreset()},
        {8, "StaticText36", 752, false, Tarsel_Strings1::kToneResponse(), "StaticText19", 175, 745, 64,
         Tarsel_Strings1::kGammaMeasurementsCompleted()},
        {9, "StaticText12", 759, false, Tarsel_Strings1::kWhiteLuminanceAndContrast(), "StaticText37", 175, 745, 64,
         Tarsel_Strings1::kStartWhiteLuminanceAndContrastTest()},
        {11, "StaticText39", 752, false, Tarsel_Strings1::kWhitePointAtDifferentOSDSettings(), "StaticText26", 175, 745,
         81, Tarsel_Strings1::kIfDisplayHasDifferentOSD()},
        {12, "StaticText40", 745, false, Tarsel_Strings1::kWhitePointAtDifferentOSDSettings(), nullptr, 0, 0, 0, {}},
    };
    for (const Heading& h : headings) {
        QWidget* page = Page(h.page);
        qui::addLabel(page, h.title, At(page, 182, 135, h.titleWidth, 26), h.titleText, Text(kWhite, 16), h.titleWraps);
        // Page 12 has a null prompt, as its text belongs to the name field created further down.
        if (h.prompt != nullptr)
            qui::addLabel(page, h.prompt, At(page, 189, h.promptTop, h.promptWidth, h.promptHeight), h.promptText,
                          Text(kGrey, 16), true);
    }

    // The bottom buttons: page, name, left, width, caption, handler.
    struct Bottom {
        int page;
        const char* name;
        int left;
        int width;
        QString caption;
        void (wndMain::*action)();
        QPushButton** out;
    };
    const Bottom buttons[] = {
        {2, "cmdNext_Page2", 766, 171, Tarsel_Strings1::kStartTest(), &wndMain::cmdNext_Page2_Action, &cmdNext_Page2},
        {4, "cmdMeasureWhite", 763, 171, Tarsel_Strings1::kStartTest(), &wndMain::cmdMeasureWhite_Action,
         &cmdMeasureWhite},
        {6, "cmdNoGammaSetting", 832, 102, Tarsel_Strings1::kNo(), &wndMain::cmdNoGammaSetting_Action,
         &cmdNoGammaSetting},
        {6, "cmdYesGammaSetting", 708, 102, Tarsel_Strings1::kYes(), &wndMain::cmdYesGammaSetting_Action,
         &cmdYesGammaSetting},
        {8, "cmdNewMeasurentGamma", 643, 156, Tarsel_Strings1::kNewMeasurement(),
         &wndMain::cmdNewMeasurentGamma_Action, &cmdNewMeasurentGamma},
        {8, "cmdNextForLuminance", 818, 116, Tarsel_Strings1::kNext(), &wndMain::cmdNextForLuminance_Action,
         &cmdNextForLuminance},
        {9, "cmdStartContrast", 740, 194, Tarsel_Strings1::kStartTest(), &wndMain::cmdStartContrast_Action,
         &cmdStartContrast},
        {11, "cmdOSDpresent", 708, 102, Tarsel_Strings1::kYes(), &wndMain::cmdOSDpresent_Action, &cmdOSDpresent},
        {11, "cmdMeasureBlack11", 832, 102, Tarsel_Strings1::kNo(), &wndMain::cmdMeasureBlack11_Action,
         &cmdMeasureBlack11},
    };
    for (const Bottom& b : buttons) {
        QWidget* page = Page(b.page);
        QPushButton* button = qui::addButton(page, b.name, At(page, b.left, 579, b.width, 25), b.caption);
        // The handler is copied into the lambda. The table is a local array and is gone by the
        // time a button is pressed, so holding a reference to the entry would not do.
        connect(button, &QPushButton::clicked, this, [this, action = b.action] { (this->*action)(); });
        *b.out = button;
    }

    // Page 1: its button is 22 high at top 580, 13 points.
    QWidget* page1 = Page(1);
    Style thirteen;
    thirteen.pointSize = 13;
    cmdNextForCalibration = qui::addButton(page1, "cmdNextForCalibration", At(page1, 754, 580, 180, 22),
                                           Tarsel_Strings1::kCalibrate(), thirteen);
    connect(cmdNextForCalibration, &QPushButton::clicked, this, [this] { cmdNextForCalibration_Action(); });

    // Page 7: the preset's name, then Measure.
    QWidget* page7 = Page(7);
    qui::addLabel(page7, "StaticText11", At(page7, 189, 233, 343, 72), Tarsel_Strings1::kEnterGammaPresetLabel(),
                  Text(kGrey, 14, Qt::AlignRight | Qt::AlignTop), true);
    txtGamma = qui::place(new qui::CopyPasteTextField(page7), "txtGamma", At(page7, 544, 237, 168, 22));
    cmdMeasureGamma = qui::addButton(page7, "cmdMeasureGamma", At(page7, 778, 579, 156, 25), Tarsel_Strings1::kMeasure());
    connect(cmdMeasureGamma, &QPushButton::clicked, this, [this] { cmdMeasureGamma_Action(); });

    // Page 12: the preset names.
    QWidget* page12 = Page(12);
    qui::addLabel(page12, "lblOSDSetting", At(page12, 182, 181, 341, 46), Tarsel_Strings1::kEnterNameOSDSetting(),
                  Text(kGrey, 16, Qt::AlignRight | Qt::AlignTop), true);
    txtOSDSetting = qui::place(new qui::CopyPasteTextField(page12), "txtOSDSetting", At(page12, 542, 181, 265, 22));
    cmdAddOSDSetting = qui::addButton(page12, "cmdAddOSDSetting", At(page12, 602, 220, 144, 25), Tarsel_Strings1::kAdd());
    connect(cmdAddOSDSetting, &QPushButton::clicked, this, [this] { cmdAddOSDSetting_Action(); });
    // Return in the name field adds the name, as Add does.
    connect(txtOSDSetting, &QLineEdit::returnPressed, this, [this] { cmdAddOSDSetting_Action(); });
    qui::addLabel(page12, "StaticText30", At(page12, 198, 287, 325, 32), Tarsel_Strings1::kOSDSettings(),
                  Text(kGrey, 16, Qt::AlignRight | Qt::AlignTop), true);
    lstOSDSettings = qui::place(new QListWidget(page12), "lstOSDSettings", At(page12, 542, 287, 265, 100));
    lstOSDSettings->setSelectionMode(QAbstractItemView::SingleSelection);
    // Next with no name in the list says so here, under the list.
    lblOSDNoSetting = qui::addLabel(page12, "lblOSDNoSetting", At(page12, 542, 395, 392, 44),
                                    Tarsel_Strings1::kNoOSDSettingNamed(), Text(kWhite, 14), true);
    // Hidden until Next is pressed with an empty list; adding a name or opening the page anew
    // hides it again.
    lblOSDNoSetting->hide();
    cmdNextGotoOSDMeasurement = qui::addButton(page12, "cmdNextGotoOSDMeasurement", At(page12, 790, 579, 144, 25),
                                               Tarsel_Strings1::kNext());
    connect(cmdNextGotoOSDMeasurement, &QPushButton::clicked, this, [this] { cmdNextGotoOSDMeasurement_Action(); });

    // Page 13: the window's one cancel button.
    QWidget* page13 = Page(13);
    Style bold;
    bold.bold = true;
    cmdShowReport = qui::addButton(page13, "cmdShowReport", At(page13, 304, 197, 87, 27), Tarsel_Strings1::kReport(), bold);
    cmdShowReport->setProperty(globals::kCancelButtonProperty, true);
    connect(cmdShowReport, &QPushButton::clicked, this, [this] { cmdShowReport_Action(); });

    // Keyboard order: No before Yes on page 6, Yes before No on page 11, New
    // Measurement before Next on page 8, the name field before Measure on page 7.
    setTabOrder(cmdNoGammaSetting, cmdYesGammaSetting);
    setTabOrder(cmdOSDpresent, cmdMeasureBlack11);
    setTabOrder(cmdNewMeasurentGamma, cmdNextForLuminance);
    setTabOrder(txtGamma, cmdMeasureGamma);
    setTabOrder(txtOSDSetting, cmdAddOSDSetting);
    setTabOrder(cmdAddOSDSetting, lstOSDSettings);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
}

// ---- Opening and closing ----------------------------------------------------------

void wndMain::Event_Open()
{
    // Off during the set-up; ApplyTheme turns it on again together with the theme's background.
    // The order of the steps matters on failure as well: an exception in ReadHandOffFile, for
    // example, leaves the theme and the step bar undone.
    setAutoFillBackground(false);
    try {
        if (globals::kLanguage().toUpper() == QLatin1String("RUS")) {
            QFont f = ShowPrevious->font();
            qui::setLayoutPoints(f, 11);
            ShowPrevious->setFont(f);
        }
        QString title = globals::GetApplicationNameForTitle() + QLatin1Char(' ') + Utils::GetApplicationVersion();
        if (qworld::isVirtual())
            title += QStringLiteral(" (virtual world)");
        setWindowTitle(title);
        UniformityTextExpl->setText(Tarsel_Strings1::kUniformityExpl4());
        ReadHandOffFile();
        ApplyTheme();
        cmdBeginTests->setFocus();
        UpdateProgressStatusBar();
        App::DoActivate(this);
    } catch (...) {
        // The rest of the set-up is skipped; the window shows as far as it got.
    }
}

void wndMain::ReadHandOffFile()
{
    QString requested;
    if (const std::optional<wizard::StartupHandOff> handOff =
            wizard::TakeStartupHandOff(wizard::StartupHandOffPath())) {
        // The parser sets left and top together, and negative values are accepted, since a display
        // can lie to the left of or above the first one. Without them the window keeps its default
        // place.
        if (handOff->left && handOff->top) {
            mHandOffPosition = QPoint(*handOff->left, *handOff->top);
            move(mHandOffPosition);
        }
        if (handOff->displayName)
            requested = *handOff->displayName;
        if (handOff->sensorMode)
            globals::gSensorMode = *handOff->sensorMode;
        if (handOff->reselectBacklight)
            SelectBacklightRow(wizard::BacklightRowFor(globals::gSensorMode, BacklightPopup->count()));
    }
    // This runs with or without a hand-off file, because it is also what fills the display list at
    // the start. Without a requested name RequestedDisplayRow gets an empty string and settles the
    // row.
    FillDisplays(requested);
}

void wndMain::FillDisplays(const QString& requested)
{
    wizard::DisplaySource& source = wizard::Displays();
    mDisplays = source.Displays();
    QStringList names;
    const QSignalBlocker block(cmbDisplay);
    cmbDisplay->clear();
    // Row i of the list belongs to mDisplays[i], and the other methods index by that. A requested
    // name is compared with the stored "DisplayName", while the list shows ShownName, so the two
    // texts may differ for one display.
    for (const std::shared_ptr<Curvant>& display : mDisplays) {
        names << source.GetValue(*display, QStringLiteral("DisplayName"), QString());
        cmbDisplay->addItem(source.ShownName(*display));
    }
    // With no display the list stays empty and gGamma keeps its former value; the row lookup below
    // needs at least one entry.
    if (mDisplays.empty())
        return;
    const int select = wizard::RequestedDisplayRow(names, requested);
    globals::gGamma = mDisplays[static_cast<std::size_t>(select)];
    SelectDisplayRow(select);
}

std::uint32_t wndMain::ChosenDisplayId()
{
    const int row = cmbDisplay->currentIndex();
    // An id of 0 means that no display is known, whether the list is empty or the handle could not
    // be read. DisplaysChanged then has nothing to look for.
    if (row < 0 || static_cast<std::size_t>(row) >= mDisplays.size())
        return 0;
    try {
        return mDisplays[static_cast<std::size_t>(row)]->GetMonitorHandle();
    } catch (...) {
        return 0;
    }
}

void wndMain::DisplaysChanged()
{
    // A run under way keeps its display objects; the list is made anew when the
    // start page shows again (Begin Tests checks the display first).
    if (PagePanel1->currentIndex() != 0)
        return;
    try {
        // A chosen display that went away earlier is still the user's choice when
        // it comes back.
        const std::uint32_t chosen = mGoneDisplayId != 0 ? mGoneDisplayId : ChosenDisplayId();
        const QString chosenName = mGoneDisplayId != 0 ? mGoneDisplayName : cmbDisplay->currentText();
        if (!globals::ReloadDisplays())
            return;
        FillDisplays(QString());
        bool found = false;
        for (std::size_t row = 0; row < mDisplays.size() && !found; ++row)
            if (chosen != 0 && mDisplays[row]->GetMonitorHandle() == chosen) {
                SelectDisplayRow(static_cast<int>(row));
                found = true;
            }
        // Suppose display 7 is chosen and unplugged: no row matches, 7 is remembered, and the list
        // stands on another display. When 7 is plugged in again this method looks for it first,
        // selects it and clears the memory. In between, cmdBeginTests_Action sees the non-zero id
        // and asks for a choice instead of measuring the substitute.
        mGoneDisplayId = found ? 0 : chosen;
        mGoneDisplayName = found ? QString() : chosenName;
    } catch (...) {
        // The list stays as it was; Begin Tests still checks the chosen display.
    }
}

void wndMain::ApplyTheme()
{
    // The search covers the pages and their children as well, so the text and fill colours given
    // at creation are replaced here. The link is a QLabel too and gets its own colour back after
    // the loop.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(control)) {
            qui::setTextColor(label, qui::GetCustomTextColor());
        } else if (auto* rect = dynamic_cast<HelpRectangle*>(control)) {
            rect->setFillColor(rect == Rectangle1 ? qui::GetCustomBackColor() : qui::GetCustomRectColor());
            // The shift is relative to the present place, so a second call would move the tiles
            // another 3 to the right. Event_Open calls this once for a window.
            rect->move(rect->x() + 3, rect->y());
        }
    }
    // The menu bar and the controls on the page take the colours that go with it.
    qui::useFixedBackground(this, qui::GetCustomBackColor());
    setAutoFillBackground(true);
    qui::setTextColor(btn_ClickToLearn, QColor(0, 0, 0));
    UpdateHelpLink();
    btn_ClickToLearn->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The link's right edge is set to that of Quit. With Quit at 822 and 115 wide and the link 280
    // wide, its left edge comes to 822 + 115 - 280 = 657.
    const QRect quit = QRect(Quit->mapTo(this, QPoint(0, 0)), Quit->size());
    btn_ClickToLearn->move(quit.x() + quit.width() - btn_ClickToLearn->width(), btn_ClickToLearn->y());
}

void wndMain::closeEvent(QCloseEvent* event)
{
    // Closed on a test's page after a test finished, the run's results would go
    // unasked.
    if (!gQuitting && !guidance::MayQuit()) {
        event->ignore();
        return;
    }
    guidance::CloseGuidanceOnMainClose();
    event->accept();
    if (!gQuitting) {
        // The flag goes up before the hook runs. If quitting closes this window again, that close
        // event passes without a question and without a second call of the hook.
        gQuitting = true;
        wizard::Hooks().quit();
    }
}

void wndMain::Quit_Action()
{
    // Going through close() makes the button ask the same question in closeEvent as the title
    // bar's close button.
    close();
}

void wndMain::keyPressEvent(QKeyEvent* event)
{
    if (globals::ProcessKeyDown(this, guidance::KeyText(*event)))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// ---- Begin Tests and the sequencer ---------------------------------------------------

wizard::TickedTests wndMain::Ticked() const
{
    // The entries stand by test number, starting with test 1 at index 0. With uniformity and
    // contrast ticked, NextTestAfter gives 2 for 0, then 4 for 2, then 0 for 4, which ends the
    // run. A changed order here would start the wrong tests.
    return {chkGamut->isChecked(),
            chkScreenUniformity->isChecked(),
            chkToneResponse->isChecked(),
            chkWhiteLuminanceAndContrast->isChecked(),
            chkWhitePointOSDsettings->isChecked(),
            chkCalibrationAccuracy->isChecked()};
}

void wndMain::cmdBeginTests_Action()
{
    // The abort flag goes down: a new run in force (the previous run's workers, if
    // any are still alive, end with it).
    measure::BeginRun(globals::gReportXML);
    // The chosen display went away and the list moved on to another: that one was
    // not the user's choice, and is not measured unasked.
    if (mGoneDisplayId != 0) {
        // The name is taken out and the id cleared before the message, so the notice comes once:
        // another press of Begin Tests accepts the display the list now shows.
        const QString gone = std::exchange(mGoneDisplayName, QString());
        mGoneDisplayId = 0;
        qui::MsgBox(kDisplayGone().replace(QStringLiteral("{name}"), gone));
        return;
    }
    // A display unplugged while the list showed it is not measured.
    if (globals::gGamma && !wizard::Displays().IsActive(*globals::gGamma)) {
        // The name has to be read first, since DisplaysChanged refills the list and may select
        // another row.
        const QString gone = cmbDisplay->currentText();
        DisplaysChanged();
        qui::MsgBox(kDisplayGone().replace(QStringLiteral("{name}"), gone));
        return;
    }
    globals::Displayname = cmbDisplay->currentText();
    const wizard::TickedTests ticked = Ticked();
    if (std::none_of(ticked.begin(), ticked.end(), [](bool t) { return t; })) {
        qui::MsgBox(Tarsel_Strings1::kSelectAtLeastOneTest());
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A missing gmeasure counts as a failed opening. The wait cursor is given back before the
    // result is looked at, so both ways out leave the normal one.
    const bool opened = globals::gmeasure && globals::gmeasure->Init();
    QApplication::restoreOverrideCursor();
    if (!opened)
        return;
    // The new document is created after the instrument has opened, so a start that fails earlier
    // leaves the previous results in place. The second BeginRun then puts the run under the new
    // document.
    globals::gReportXML = TarselResultsDocument::Create(globals::Displayname);
    measure::BeginRun(globals::gReportXML);
    // Where the run measures: a display that goes while it measures stops its test.
    guidance::NoteMeasuredDisplay();
    if (globals::gmeasure->NeedsCalibration())
        PagePanel1->setCurrentIndex(1);
    else
        NextTest(0);
}

void wndMain::cmdNextForCalibration_Action()
{
    // If the calibration fails the window stays on page 1, where the button can be pressed again.
    // Success starts the sequence from the beginning, as Begin Tests does when no calibration is
    // needed.
    if (globals::gmeasure && globals::gmeasure->Calibrate())
        NextTest(0);
}

void wndMain::NextTest(int n)
{
    // n is the test just finished, or 0 at the start of a run. The ticks are read afresh at each
    // step. The result leads to one of three ways: a page for 1 to 5, the colour accuracy choice
    // for 6, and the report for 0.
    const int k = wizard::NextTestAfter(n, Ticked());
    measure::PatchWindow& patch = guidance::PatchProperties();
    if (k >= 1 && k <= 5) {
        PagePanel1->setCurrentIndex(wizard::FirstPageOf(k));
        show();
        raise();
        patch.Hide();
        // The buttons stand by test number and must match FirstPages: test 3 begins on page 6, and
        // focus[2] is the Yes button of that page. A button on a page not shown would not take the
        // keyboard.
        QPushButton* focus[] = {cmdNext_Page2, cmdMeasureWhite, cmdYesGammaSetting, cmdStartContrast, cmdOSDpresent};
        focus[k - 1]->setFocus();
        // The button answers Space and Return at once: it shows its focus mark
        // from the start, not only once Tab has been pressed.
        setAttribute(Qt::WA_KeyboardFocusChange);
        // The page's button answers the keyboard only in the active window: the
        // window comes back from behind the test's windows with the keyboard.
        activateWindow();
        return;
    }
    if (k == 6) {
        // Test 6 has no page in this window, so the target and the choice window take its place
        // and the main window hides. MainShow, or NextTest with a page to show, brings it back.
        measure::Windows().TargetShow();
        hide();
        patch.Hide();
        guidance::ShowColorAccuracyChoice();
        return;
    }
    guidance::CloseGuidanceAfterRun();
    measure::RunReported();
    wizard::ReportWindow& report = wizard::Report();
    report.Show();
    patch.Close();
    // The document goes over before ShowModal, which returns when the user has left the report.
    // The main window is shown before the report is hidden, so the screen is not left without a
    // window in between.
    report.SaveAndShowReport(globals::gReportXML, cmbDisplay->currentText());
    report.ShowModal();
    show();
    report.Hide();
}

void wndMain::DoStartingPage()
{
    PagePanel1->setCurrentIndex(0);
    show();
    raise();
    activateWindow();
    cmdBeginTests->setFocus();
    // The run that just ended may have saved a report for this display, so the two buttons are
    // checked again. The ticks of the last run stay as they were.
    ToggleViewPrintReport();
}

// ---- Test pages ------------------------------------------------------------------------

void wndMain::cmdNext_Page2_Action()
{
    measure::StartGamutTest();
}

void wndMain::cmdMeasureWhite_Action()
{
    measure::StartUniformityTest();
}

void wndMain::cmdNoGammaSetting_Action()
{
    // currentthread 3, txtGamma emptied, one set only, a new worker started.
    measure::AnswerToneNo();
}

void wndMain::cmdYesGammaSetting_Action()
{
    PagePanel1->setCurrentIndex(7);
    // False allows several presets to be measured in one test, in contrast to the No button's
    // single set. The preset's name is typed on page 7, which is why the focus goes there.
    globals::MeasureLuminanceOnlyOnce = false;
    // A worker left from an earlier set is dropped so that the next measurement begins without it.
    // One that is still busy is kept, as its object must not be released here while it runs.
    if (!(measure::gLuminanceThread && measure::gLuminanceThread->Busy()))
        measure::gLuminanceThread.reset();
    txtGamma->setFocus();
}

void wndMain::cmdMeasureGamma_Action()
{
    measure::MeasureToneSet();
}

void wndMain::cmdNextForLuminance_Action()
{
    measure::ToneNext();
}

void wndMain::cmdNewMeasurentGamma_Action()
{
    // Just the page and the focus change. Unlike the Yes button this leaves the flag and the
    // worker alone, because the test is already under way.
    PagePanel1->setCurrentIndex(7);
    txtGamma->setFocus();
}

void wndMain::cmdStartContrast_Action()
{
    measure::StartContrastTest();
}

void wndMain::cmdOSDpresent_Action()
{
    PagePanel1->setCurrentIndex(12);
    // False stands for a list of presets named by the user. The names of an earlier run are
    // removed, so the new list starts empty.
    globals::MeasureOSDonce = false;
    lstOSDSettings->clear();
    lblOSDNoSetting->hide();
    txtOSDSetting->setFocus();
}

void wndMain::cmdMeasureBlack11_Action()
{
    if (globals::osd && globals::osd->Busy())
        return; // the earlier worker still runs: the press is ignored
    globals::currentthread = 5;
    globals::MeasureOSDonce = true;
    lstOSDSettings->clear();
    // The test reads its presets from this list through MainSide's OSDRowCount and OSDRowText. The
    // No answer therefore still needs one row, and a fixed name fills it.
    lstOSDSettings->addItem(Tarsel_Strings1::kOSDPreset1());
    measure::StartOSDTest();
}

void wndMain::cmdNextGotoOSDMeasurement_Action()
{
    // With no preset named there is nothing to measure: the page says so, and the
    // test does not start (it would ask for the sensor and then measure nothing).
    if (lstOSDSettings->count() == 0) {
        lblOSDNoSetting->show();
        txtOSDSetting->setFocus();
        return;
    }
    measure::StartOSDTest();
}

void wndMain::cmdAddOSDSetting_Action()
{
    // An empty field is the one thing refused. The text is neither trimmed nor compared with the
    // rows present, so a repeated name gives a second row.
    if (!txtOSDSetting->text().isEmpty()) {
        lstOSDSettings->addItem(txtOSDSetting->text());
        txtOSDSetting->setText(QString());
        lblOSDNoSetting->hide();
    } else {
        qui::MsgBox(Tarsel_Strings1::kEnterOSDSetting());
    }
}

// ---- Tiles and the help link ------------------------------------------------------------

bool wndMain::TileMouseDown(QCheckBox* box)
{
    // The whole tile works as a tick box: a press reverses the state, so a second press takes the
    // tick away again.
    box->setChecked(!box->isChecked());
    return false;
}

void wndMain::btn_ClickToLearn_MouseEnter()
{
    InteractiveHelp::DisplayControlHelp(this, btn_ClickToLearn);
    // The cursor is set for the whole window and not just for the link, so MouseExit has to set
    // the arrow again. The black it restores is the colour ApplyTheme gives the link.
    setCursor(Qt::PointingHandCursor);
    qui::setTextColor(btn_ClickToLearn, qui::rgb(0x66B5FF));
}

void wndMain::btn_ClickToLearn_MouseExit()
{
    setCursor(Qt::ArrowCursor);
    qui::setTextColor(btn_ClickToLearn, QColor(0, 0, 0));
}

QString wndMain::UpdateHelpLink()
{
    // Returns the address it used for the caption, so the press opens the one the label speaks of
    // and does not read the setting twice.
    const QString address = HelpPageAddress();
    btn_ClickToLearn->setText(address.isEmpty() ? Tarsel_StringsCHANGED::IDS_NoHelpAddress()
                                                : Tarsel_StringsCHANGED::IDS_ClickToLearn());
    return address;
}

bool wndMain::btn_ClickToLearn_MouseDown()
{
    // The settings are read again at each press: an address set meanwhile counts.
    if (const QString address = UpdateHelpLink(); !address.isEmpty()) {
        // The suffix is joined to the address as it stands, without a separator: an address ending
        // in "guide" opens "guide-section-tarsel".
        const QString page = address + QStringLiteral("-section-tarsel");
        // Without a web browser the desktop says so only on the terminal.
        if (!wizard::Hooks().openUrl(page))
            qui::MsgBox(QStringLiteral("The help page could not be opened: no web browser started for %1.").arg(page));
    }
    return false;
}

// ---- Display and backlight -----------------------------------------------------------------

void wndMain::SelectDisplayRow(int row)
{
    {
        // The inner block ends the signal blocking before the handler is called. The handler thus
        // runs once, by the call below, and it also runs when the row was selected already, which
        // the first filling of the list needs.
        const QSignalBlocker block(cmbDisplay);
        cmbDisplay->setCurrentIndex(row);
    }
    cmbDisplay_Change();
}

void wndMain::SelectBacklightRow(int row)
{
    {
        const QSignalBlocker block(BacklightPopup);
        BacklightPopup->setCurrentIndex(row);
    }
    BacklightPopup_Change();
}

void wndMain::cmbDisplay_Change()
{
    const int row = cmbDisplay->currentIndex();
    if (row < 0 || static_cast<std::size_t>(row) >= mDisplays.size())
        return;
    // gGamma comes first, because the stored backlight is read from that display.
    globals::gGamma = mDisplays[static_cast<std::size_t>(row)];
    const QString stored = wizard::Displays().GetValue(*globals::gGamma, QStringLiteral("Backlight"), QStringLiteral("-1"));
    // A display with nothing stored gives "-1", hence mode -1. BacklightRowFor turns the mode into
    // a row, and SelectBacklightRow ends in BacklightPopup_Change, which writes gSensorMode again
    // from that row. The value that remains is therefore the row's, not necessarily the stored
    // one.
    globals::gSensorMode = wizard::LeadingWholeNumber(stored);
    SelectBacklightRow(wizard::BacklightRowFor(globals::gSensorMode, BacklightPopup->count()));
    globals::Displayname = cmbDisplay->currentText();
    ToggleViewPrintReport();
}

void wndMain::BacklightPopup_Open()
{
    // The hook may be empty, so it is tested before the call. The two entries are appended at each
    // call, which is why this runs once, when the controls are created. Later lookups pass the
    // list's count and so take the longer list into account.
    const bool extended = wizard::Hooks().hasOledAndMiniLed && wizard::Hooks().hasOledAndMiniLed();
    if (extended) {
        BacklightPopup->addItem(wizard::IDS_Backlight_OLED());
        BacklightPopup->addItem(wizard::IDS_Backlight_MiniLED());
    }
}

void wndMain::BacklightPopup_Change()
{
    globals::gSensorMode = wizard::IndexBacklightPopupToFirmware(BacklightPopup->currentIndex());
}

// ---- Show Previous and the report buttons ------------------------------------------------

void wndMain::ToggleViewPrintReport()
{
    const QString folder = wizard::ReportsFolder();
    // The name comes from the text shown in the list, the same text that NextTest hands to
    // SaveAndShowReport. A folder of that name does not count as a report.
    const bool exists = QFileInfo(QDir(folder).filePath(wizard::SavedReportName(cmbDisplay->currentText()))).isFile();
    ViewReportButton->setEnabled(exists);
    PrintReportButton->setEnabled(exists);
}

void wndMain::ShowPrevious_Action()
{
    wizard::ReportWindow& report = wizard::Report();
    // The report window opens only for a document that was read: after Cancel
    // or a refused file the user stays where they were.
    const QString chosen = wizard::Hooks().chooseXmlFile(this, wizard::ReportsFolder());
    if (chosen.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A file that could not be read says why; one that was read and is not a
    // report says so.
    QString refusal;
    try {
        // LoadFromXML reports failure by throwing. UnreadableFile is itself a std::exception, so
        // its handler has to stand first or the system's reason would be lost. The message waits
        // until the wait cursor has been given back.
        report.LoadFromXML(chosen);
    } catch (const wizard::UnreadableFile& unreadable) {
        refusal = QStringLiteral("The file \"%1\" cannot be opened: %2.")
                      .arg(QFileInfo(chosen).fileName(), QString::fromStdString(unreadable.what()));
    } catch (const std::exception&) {
        refusal = QStringLiteral("The file \"%1\" is not a report that can be shown.").arg(QFileInfo(chosen).fileName());
    }
    QApplication::restoreOverrideCursor();
    if (!refusal.isEmpty()) {
        qui::MsgBox(refusal);
        return;
    }
    report.Show();
    hide();
    // Set before ShowModal, since the report's close runs before that returns. With the flag up
    // the close merely clears it and does not go to the start page, so the user comes back to the
    // page they left.
    report.SetOpenPrev(true);
    report.ShowModal();
    show();
    report.Hide();
}

// ---- Step bar ---------------------------------------------------------------------------------

std::shared_ptr<StatusBar> wndMain::SetStatusIndicatorProgress(const QString& caption, int state, int offset,
                                                               bool visible)
{
    auto step = std::make_shared<StatusBar>();
    step->Caption = caption;
    step->CaptionOffsetX = offset;
    step->ForeColor = qui::rgb(0xBCBCBC);
    step->ForeColorCurrent = qui::rgb(0xFFFFFF);
    step->ProgressBarState = state;
    step->visible = visible;
    const QString language = globals::kLanguage().toUpper();
    // StepFont takes "System" as the default family, so just the size below has an effect. Russian
    // and Japanese captions are one point smaller and stand one pixel lower.
    step->FontName = QStringLiteral("System");
    if (language == QLatin1String("RUS") || language == QLatin1String("JPN")) {
        step->FontSize = 11;
        step->CaptionOffsetY = 1;
    } else {
        step->FontSize = 12;
    }
    return step;
}

void wndMain::UpdateProgressStatusBar()
{
    StatusBar1->Clear();
    // AddStatusBars repaints and Clear does not, so the bar goes from the old steps to the new
    // ones in one paint. The steps are keyed by their lower-cased caption: two captions that read
    // the same in some language would share one entry. The last two are both marked current, and
    // the offset of 8 indents the last.
    StatusBar1->AddStatusBars({
        SetStatusIndicatorProgress(Tarsel_Strings1::kWelcome(), 2, 0, true),
        SetStatusIndicatorProgress(Tarsel_Strings1::kSelectWorkflow(), 2, 0, true),
        SetStatusIndicatorProgress(Tarsel_Strings1::kCalibration(), 2, 0, true),
        SetStatusIndicatorProgress(Tarsel_Strings1::kSave(), 2, 0, true),
        SetStatusIndicatorProgress(Tarsel_Strings1::kViewResults(), 2, 0, true),
        SetStatusIndicatorProgress(Tarsel_Strings1::kOverview(), 1, 0, true),
        SetStatusIndicatorProgress(Tarsel_StringsCHANGED::kAdvancedAnalysis(), 1, 8, true),
    });
}

namespace wizard {

wndMain& OpenMainWindow()
{
    // The first call builds the window and runs its opening steps, so a position from the hand-off
    // file is in place before the window appears. Later calls just show the same window again.
    wndMain& main = wndMain::Instance();
    main.show();
    return main;
}

} // namespace wizard
