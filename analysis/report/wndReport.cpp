#include "analysis/report/wndReport.h"

#include "analysis/charts/NumberFormat.h"
#include "analysis/results/PageDecoration.h"
#include "analysis/results/ResultsFile.h"
#include "analysis/richtext/RichPrinter.h"
#include "analysis/richtext/RtfWriter.h"
#include "analysis/shell/App.h"
#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/WindowPlacement.h"
#include "analysis/state/globals.h"
#include "platform/folders/Folders.h"
#include "shared/settings/XmlPreferences.h"
#include "shared/ui/Controls.h"
#include "shared/ui/Theme.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

#include <stdexcept>

namespace {

constexpr double kZoomStep = 0.25;
constexpr double kActualSize = 1.0;

// The controls of each section, in section order.
struct SectionControls {
    const char* document;
    const char* zoom;
    const char* vertical;
    const char* horizontal;
};
constexpr SectionControls kSections[kReportSectionCount] = {
    {"GammutText", "zpGammut", "FTScrollbar3", "FTScrollbar4"},
    {"ToneText", "zpTone", "FTScrollbar1", "FTScrollbar2"},
    {"ContrastText", "zpContrast", "FTScrollbar8", "FTScrollbar7"},
    {"OSDText", "zpOSD", "FTScrollbar10", "FTScrollbar9"},
    {"UniformityText", "zpUniformity", "FTScrollbar6", "FTScrollbar5"},
    {"CalibrationAccuracyText", "zpCalibrationAccuracy", "FTScrollbar12", "FTScrollbar11"},
    {"MonitorRatingText", "zpMonitorRating", "FTScrollbar13", "FTScrollbar14"},
};

// The gamut selectors in GamutReference order: check box, name label, percentage label.
struct GamutSelector {
    const char* box;
    const char* label;
    const char* percent;
};
constexpr GamutSelector kGamutSelectors[kGamutReferenceCount] = {
    {"sRGBchkbx", "sRGBText", "PercentSRGBText"},
    {"AdobeRGBchkbx", "AdobeRGBText", "PercentAdobeRGBText"},
    {"DCIP3chkbx", "DCIP3Text", "PercentDCIP3Text"},
    {"NTSCchkbx", "NTSCText", "PercentNTSCText"},
    {"Rec2020chkbx", "Rec2020Text", "PercentRec2020Text"},
    {"ACESAP1chkbx", "ACESAP1Text", "PercentACESAP1Text"},
    {"ACESAP0chkbx", "ACESAP0Text", "PercentACESAP0Text"},
    {"Davincichkbx", "DavinciText", "PercentDavinciText"},
};

using Caption = QString (*)(const QString&);
constexpr Caption kTabCaptions[kReportSectionCount] = {
    Tarsel_Strings1::kGamut,           Tarsel_Strings1::kToneResponse,        Tarsel_Strings1::kWhiteLuminanceAndContrast,
    Tarsel_Strings1::kOSDSettings,     Tarsel_Strings1::kScreenUniformity,    Tarsel_Strings1::kCalibrationAccuracy,
    Tarsel_Strings1::kMonitorRating};

const QColor kShadowColour(0x20, 0x20, 0x20);
const QColor kThemeGrey(0x9A, 0x9A, 0x9A);

// A press on a label toggles its check box, as a click on the box does.
class LabelToggle : public QObject {
public:
    LabelToggle(QLabel* label, QCheckBox* box) : QObject(label), mBox(box) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The second press of a double click arrives as a double-click event.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            mBox->setChecked(!mBox->isChecked());
        return false; // the press is not claimed
    }

private:
    QCheckBox* mBox;
};

// Builders that write nothing, for trying a document before it replaces the one shown.
class TrialSections : public ReportSections {
public:
    void FillGamut(XYZColor, XYZColor, XYZColor, XYZColor, XYZColor) override {}
    void FillTone(const std::vector<XYZColor>&, const QString&, double) override {}
    void FillContrast(const std::vector<XYZColor>&, const std::vector<XYZColor>&) override {}
    void FillOSD(const std::vector<QString>&, const std::vector<XYZColor>&, const std::vector<XYZColor>&) override {}
    void FillUniformity(const QString&, const std::vector<XYZColor>&, bool) override {}
    void FillColorAccuracy(const std::vector<QString>&, const std::vector<Types::LabColor>&,
                           const std::vector<Types::LabColor>&, const std::vector<double>&, double, double, double,
                           const std::vector<std::int64_t>&) override
    {
    }
    void FillMonitorRating() override {}
};

QCursor zoomCursor(bool in)
{
    return QCursor(ZoomPanel::picture(in ? "MagPlus.png" : "MagMinus.png"));
}

} // namespace

void wndReport::SetServices(Services services)
{
    wndReport::services() = std::move(services);
}

wndReport::Services& wndReport::services()
{
    static Services current;
    return current;
}

wndReport::wndReport() : qui::Window(QStringLiteral("wndReport"), qui::WindowKind::Document)
{
    setWindowTitle(Tarsel_Strings1::kAppTitle());
    setContentSize(kDesignWidth, kDesignHeight, true);
    setMinimumSize(650, 500);
    setMaximumSize(32000, 32000);
    setWindowButtons(true, true, true);
    setBackColor(qui::rgb(0x2F2F2F));
    setHasBackColor(true);
    CreateControls();

    for (int i = 0; i < kReportSectionCount; ++i) {
        const auto section = static_cast<ReportSection>(i);
        richtext::RichView* view = control<richtext::RichView>(kSections[i].document);
        mViews[i] = view;
        mZooms[i] = control<ZoomPanel>(kSections[i].zoom);
        view->setDocument(&mContent.section(section));
        connect(view, &richtext::RichView::mouseMoved, this, [this, section] { section_MouseMove(section); });
        connect(view, &richtext::RichView::singleClicked, this, [this, section] { section_SingleClick(section); });
        mZooms[i]->ValueChanged = [this, section](int value) { zoom_ValueChanged(section, value); };
    }
    mCombinedView = control<richtext::RichView>("ft");
    mCombinedView->setDocument(&mContent.combined());

    for (int i = 0; i < kGamutReferenceCount; ++i) {
        mGamutBoxes[i] = control<QCheckBox>(kGamutSelectors[i].box);
        mPercentLabels[i] = control<QLabel>(kGamutSelectors[i].percent);
        new LabelToggle(control<QLabel>(kGamutSelectors[i].label), mGamutBoxes[i]);
        connect(mGamutBoxes[i], &QCheckBox::toggled, this, [this] { referenceBox_Action(false); });
    }
    mGamma18 = control<QCheckBox>("gamma18chkbx");
    mGamma22 = control<QCheckBox>("gamma22chkbx");
    // The reference gammas read as the tab's figures do, in the user's form.
    control<QLabel>("gamma18text")->setText(charts::FormatNumber(1.8, QStringLiteral("#0.0")));
    control<QLabel>("gamma22text")->setText(charts::FormatNumber(2.2, QStringLiteral("#0.0")));
    new LabelToggle(control<QLabel>("gamma18text"), mGamma18);
    new LabelToggle(control<QLabel>("gamma22text"), mGamma22);
    for (QCheckBox* box : {mGamma18, mGamma22})
        connect(box, &QCheckBox::toggled, this, [this] { referenceBox_Action(true); });

    connect(mTabs, &ReportTabBar::ValueChanged, this, [this] { tabs_ValueChanged(); });
    connect(mPages, &QStackedWidget::currentChanged, this, [this] { PagePanel1_Change(); });
    connect(control<QPushButton>("Close"), &QPushButton::clicked, this, [this] { Close_Action(); });
    connect(control<QPushButton>("Print"), &QPushButton::clicked, this, [this] { PrintReports(); });
    connect(control<QPushButton>("Save"), &QPushButton::clicked, this, [this] { SaveReports(); });

    ChainKeyboardOrder();

    // The constructor's own step: no rating is available yet.
    mContent.state.mMonitorRating.fill(-1);
}

void wndReport::ChainKeyboardOrder()
{
    // The controls of the hidden pages are passed over by the focus chain.
    static const char* const kOrder[] = {
        "tabs",
        "sRGBchkbx", "AdobeRGBchkbx", "DCIP3chkbx", "NTSCchkbx", "Rec2020chkbx", "ACESAP1chkbx", "ACESAP0chkbx",
        "Davincichkbx", "GammutText",
        "gamma18chkbx", "gamma22chkbx", "ToneText",
        "ContrastText", "OSDText", "UniformityText", "CalibrationAccuracyText", "MonitorRatingText",
        "Print", "Close"};
    QWidget* previous = nullptr;
    for (const char* name : kOrder) {
        QWidget* next = control(name);
        if (next == nullptr)
            continue;
        if (previous != nullptr)
            setTabOrder(previous, next);
        previous = next;
    }
}

bool wndReport::FileMenuKey(const QKeyEvent& event)
{
    // The File menu by keyboard, as on the menu bar (F10 and the menu's mnemonic,
    // Alt+F): the report stands modal over the window that holds the bar, whose
    // own keys do not reach it.
    const Qt::KeyboardModifiers held =
        event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    QMenu* file = services().fileMenu ? services().fileMenu() : nullptr;
    const QKeySequence pressed(int(held) | event.key());
    if (event.key() == Qt::Key_F10 && held == Qt::NoModifier) {
        OpenFileMenu();
        return true;
    }
    if (file != nullptr && held == Qt::AltModifier && !QKeySequence::mnemonic(file->title()).isEmpty() &&
        pressed == QKeySequence::mnemonic(file->title())) {
        OpenFileMenu();
        return true;
    }
    // A run whose Save As was cancelled: Ctrl+S brings it back.
    if (RunUnsaved() && pressed == QKeySequence(QKeySequence::Save)) {
        SaveRun();
        return true;
    }
    // The keys the menu's items show (Quit's Ctrl+Q) do what the items do.
    if (file != nullptr) {
        for (QAction* item : file->actions()) {
            if (!item->shortcut().isEmpty() && item->shortcut() == pressed && item->isEnabled()) {
                // After the key's own event: the item may end the program.
                QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
                return true;
            }
        }
    }
    return false;
}

void wndReport::OpenFileMenu()
{
    QMenu* file = services().fileMenu ? services().fileMenu() : nullptr;
    if (file == nullptr || file->actions().isEmpty())
        return;
    // The items themselves are the menu bar's, so they do what they do there.
    if (mFileMenu == nullptr) {
        mFileMenu = new QMenu(this);
        mFileMenu->setObjectName(QStringLiteral("FileMenu"));
        // About and Page Setup run their dialogs within the item; once they are
        // closed the keyboard is back here, where the user opened the menu.
        connect(mFileMenu, &QMenu::triggered, this, [this] {
            if (isVisible())
                activateWindow();
        });
    }
    mFileMenu->clear();
    mFileMenu->setTitle(file->title());
    // A run whose Save As was cancelled can be saved from here.
    if (RunUnsaved()) {
        QAction* save = mFileMenu->addAction(Tarsel_Strings1::kSave() + QStringLiteral("..."));
        save->setObjectName(QStringLiteral("FileSaveResults"));
        // Shown in the menu; the window's own Ctrl+S does it.
        save->setShortcut(QKeySequence::Save);
        save->setShortcutContext(Qt::WidgetShortcut);
        connect(save, &QAction::triggered, this, [this] { SaveRun(); });
        mFileMenu->addSeparator();
    }
    mFileMenu->addActions(file->actions());
    mFileMenu->popup(mapToGlobal(QPoint(0, 0)));
    mFileMenu->setActiveAction(mFileMenu->actions().constFirst());
}

wndReport::~wndReport() = default;

QString wndReport::ChartFilePath()
{
    const std::string folder = qfolders::preferencesFolder(globals::kCompanyName,
                                                           globals::GetApplicationNameForTarselPrefsFolder().toStdString());
    return QString::fromStdString(folder) + QStringLiteral("/cie_vect.png");
}

void wndReport::WriteChartFile()
{
    Services& s = services();
    if (!s.chartPicture)
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    s.chartPicture().save(&buffer, "PNG");
    // A file of the length this program writes counts as current.
    const QString path = ChartFilePath();
    QFileInfo info(path);
    if (info.exists() && info.size() != png.size())
        QFile::remove(path);
    if (!QFileInfo::exists(path))
        qfolders::writeFileAtomically(path.toStdString(), std::string_view(png.constData(), png.size()));
}

void wndReport::Event_Open()
{
    setHasBackColor(false);
    WriteChartFile();

    QStringList captions;
    for (Caption caption : kTabCaptions)
        captions << caption(QString());
    mTabs->setTabNames(captions.join(QLatin1Char(',')));
    // The keyboard starts on the tab bar: its arrows choose a tab, Tab goes on to
    // the page.
    mTabs->setFocus();

    setWindowTitle(globals::GetApplicationName() + QLatin1Char(' ') + Utils::GetApplicationVersion());

    const QColor lighter = qui::GetCustomLighterUIBackColor();
    for (QLabel* label : findChildren<QLabel*>())
        if (qui::textColorOf(label) == kThemeGrey)
            qui::setTextColor(label, qui::GetCustomTextColor());
    mTabs->Color_BG = lighter;
    mTabs->Color_Border = lighter;
    setBackColor(lighter);

    for (int i = static_cast<int>(GamutReference::Rec2020); i < kGamutReferenceCount; ++i) {
        mGamutBoxes[i]->setVisible(true);
        control<QLabel>(kGamutSelectors[i].label)->setVisible(true);
    }
    for (QLabel* percent : mPercentLabels)
        percent->setVisible(false);

    resize(999, height() + 40);
    const std::uint32_t display = services().displayUnderTest ? services().displayUnderTest() : 0;
    Utils::PositionWindowOnThisDevice(this, display, 1);

    // The views ask for their scroll bars as they open.
    for (int i = 0; i < kReportSectionCount; ++i) {
        auto* vertical = control<QScrollBar>(kSections[i].vertical);
        auto* horizontal = control<QScrollBar>(kSections[i].horizontal);
        if (i == static_cast<int>(ReportSection::Gamut)) {
            vertical->setVisible(true);
            horizontal->setVisible(true);
        }
        mViews[i]->setScrollBars(vertical, horizontal);
    }
}

void wndReport::Event_Paint(QPainter& painter)
{
    paintBackground(painter);
}

void wndReport::paintBackground(QPainter& painter) const
{
    painter.fillRect(QRect(0, 0, width() + 1, height() + 1), qui::GetCustomLighterUIBackColor());
    painter.drawImage(QPoint(10, 0), Draw_BackDrop());
}

QImage wndReport::Draw_BackDrop() const
{
    const int w = width() - 20;
    const int h = height() - 65;
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(255);
    const int y0 = mTabs->height() / 2;
    const QRect panel(0, y0, w, h - y0);

    QPainter g(&picture);
    g.setPen(Qt::NoPen);
    g.setBrush(qui::GetCustomLighterUIBackColor());
    g.drawRoundedRect(QRect(1, y0, w - 2, h - y0), 5, 5);
    g.drawImage(QPoint(0, y0 + 1), Draw_Border_Shadow());
    g.setPen(qui::GetCustomRectColor());
    g.setBrush(Qt::NoBrush);
    g.drawRoundedRect(panel.adjusted(0, 0, -1, -1), 5, 5);
    g.end();

    QPainter m(&mask);
    m.setPen(Qt::black);
    m.setBrush(Qt::black);
    m.drawRoundedRect(panel.adjusted(0, 0, -1, -1), 5, 5);
    m.end();

    // Mask 0 is opaque, 255 transparent.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const uchar* alpha = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), 255 - alpha[x]);
    }
    return result;
}

QImage wndReport::Draw_Border_Shadow() const
{
    const int w = width() - 20;
    QImage strip(w, 3, QImage::Format_ARGB32);
    const int maskGrey[3] = {100, 150, 200};
    for (int y = 0; y < 3; ++y) {
        const QRgb pixel = qRgba(kShadowColour.red(), kShadowColour.green(), kShadowColour.blue(), 255 - maskGrey[y]);
        auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
        std::fill(row, row + w, pixel);
    }
    return strip;
}

void wndReport::resizeEvent(QResizeEvent* event)
{
    qui::Window::resizeEvent(event);
    relayout();
    Event_Resized();
}

void wndReport::Event_Resized()
{
    for (ReportSection section : {ReportSection::Gamut, ReportSection::Uniformity, ReportSection::Tone,
                                  ReportSection::Contrast, ReportSection::OSD, ReportSection::CalibrationAccuracy,
                                  ReportSection::MonitorRating})
        sectionView(section)->resizeContent();
}

bool wndReport::Event_KeyDown(const QString& key)
{
    return globals::ProcessKeyDown(this, key);
}

void wndReport::showEvent(QShowEvent* event)
{
    qui::Window::showEvent(event);
    // The report stands modal over the main window: it takes the keyboard as it
    // comes up, whether or not a window manager hands it over.
    raise();
    activateWindow();
}

void wndReport::keyPressEvent(QKeyEvent* event)
{
    // The keys that switch the tabs of a tabbed window, wherever the focus is:
    // Ctrl+Tab and Ctrl+Page Down to the next, Ctrl+Shift+Tab and Ctrl+Page Up
    // to the one before, round at the ends.
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                                               Qt::AltModifier | Qt::MetaModifier);
    int step = 0;
    if (held == Qt::ControlModifier && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown))
        step = 1;
    else if (held == (Qt::ControlModifier | Qt::ShiftModifier) &&
             (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_Tab))
        step = -1;
    else if (held == Qt::ControlModifier && event->key() == Qt::Key_PageUp)
        step = -1;
    if (step != 0) {
        event->accept();
        mTabs->stepTabValue(step);
        return;
    }
    if (FileMenuKey(*event)) {
        event->accept();
        return;
    }
    qui::Window::keyPressEvent(event);
}

void wndReport::Close_Action()
{
    Close();
}

bool wndReport::Event_CancelClose()
{
    // A quit asked before it began (the menu's Quit goes through MayClose).
    if (openprev || (services().quitting && services().quitting()))
        return false;
    return !MayClose();
}

bool wndReport::MayClose()
{
    if (!RunUnsaved())
        return true;
    EnsureDialogs();
    const ReportDialogs::UnsavedRun answer = mDialogs->askUnsavedRun();
    if (answer == ReportDialogs::UnsavedRun::Discard) {
        mRunUnsaved = false;
        return true;
    }
    if (answer == ReportDialogs::UnsavedRun::Save && SaveRun())
        return true;
    // The report stays: it has the keyboard again, whether or not a window
    // manager hands it back once the question has gone.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    return false;
}

bool wndReport::SaveRun()
{
    if (!RunUnsaved())
        return true;
    EnsureDialogs();
    mRunUnsaved = !SaveRunResults(mSaveFolder, mSaveName);
    if (isVisible())
        activateWindow();
    return !mRunUnsaved;
}

void wndReport::Event_Close()
{
    if (openprev) {
        openprev = false;
        return;
    }
    hide();
    const Services& s = services();
    if (!(s.quitting && s.quitting()) && s.startingPage)
        s.startingPage();
}

int wndReport::GetPanelID() const
{
    const QString caption = mTabs->TabName(mTabs->TabValue());
    for (int page = 0; page < kReportSectionCount; ++page)
        if (caption.compare(kTabCaptions[page](QString()), Qt::CaseInsensitive) == 0)
            return page;
    return 0;
}

void wndReport::tabs_ValueChanged()
{
    const int page = GetPanelID();
    mPages->setCurrentIndex(page);
    mViews[page]->update(true, true, 0);
}

void wndReport::PagePanel1_Change()
{
    QWidget::update();
}

void wndReport::section_MouseMove(ReportSection section)
{
    richtext::RichView* view = sectionView(section);
    switch (zoomPanel(section)->ZoomValue()) {
    case 1: view->setCursor(zoomCursor(true)); break;
    case 2: view->setCursor(zoomCursor(false)); break;
    default: view->setCursor(Qt::ArrowCursor); break;
    }
}

void wndReport::section_SingleClick(ReportSection section)
{
    richtext::RichView* view = sectionView(section);
    switch (zoomPanel(section)->ZoomValue()) {
    case 1: view->setScale(view->getDisplayScale() + kZoomStep, true); break;
    case 2: view->setScale(view->getDisplayScale() - kZoomStep, true); break;
    default: break;
    }
}

void wndReport::zoom_ValueChanged(ReportSection section, int value)
{
    if (value == 0)
        sectionView(section)->setScale(kActualSize, true);
}

void wndReport::referenceBox_Action(bool gamma)
{
    FillAll(gamma ? FillFlags::toneReference() : FillFlags::gamutReference());
    mPartialFill = true;
    sectionView(gamma ? ReportSection::Tone : ReportSection::Gamut)->update(true, true, 0);
}

void wndReport::readSelectors()
{
    for (int i = 0; i < kGamutReferenceCount; ++i)
        mContent.references.gamut[i] = mGamutBoxes[i]->isChecked();
    mContent.references.gamma18 = mGamma18->isChecked();
    mContent.references.gamma22 = mGamma22->isChecked();
}

bool wndReport::hasResults() const
{
    return mReportXML || mLoadedRoot;
}

void wndReport::FillAll(bool reselect, bool gamut, bool tone, bool uniformity, bool contrast, bool osd,
                        bool accuracy, bool rating)
{
    FillAll(FillFlags{reselect, gamut, tone, uniformity, contrast, osd, accuracy, rating});
}

void wndReport::FillAll(FillFlags flags)
{
    if (!hasResults())
        throw std::logic_error("The report window holds no results document.");
    if (!services().sections)
        throw std::logic_error("The report has no section builders.");
    readSelectors();
    const std::unique_ptr<ReportSections> sections = services().sections(mContent);
    ReportFillHooks hooks;
    hooks.selectTab = [this](int tab) { mTabs->setTabValue(tab); };
    // The fill's wait cursor, taken back exactly once whatever the caller has set.
    auto waiting = std::make_shared<bool>(false);
    hooks.busy = [waiting](bool on) {
        if (on && !*waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!on && *waiting)
            QApplication::restoreOverrideCursor();
        *waiting = on;
    };
    ReportFill fill(mContent, *sections, hooks);
    try {
        // A file's own element tree keeps its attribute order; a run's document
        // is walked into one for the fill.
        if (mLoadedRoot)
            fill.FillAll(*mLoadedRoot, flags);
        else
            fill.FillAll(XmlTreeOfDocument(*mReportXML), flags);
    } catch (...) {
        hooks.busy(false);
        showFillResults();
        throw;
    }
    const bool full = flags.gamut && flags.tone && flags.uniformity && flags.contrast && flags.osd;
    if (full)
        mPartialFill = false;
    showFillResults();
}

void wndReport::showFillResults()
{
    control<QLabel>("lblShowDisplayName")->setText(mContent.showDisplayNameText);
    control<QLabel>("lblDisplayName")->setText(mContent.displayNameText);
    for (int i = 0; i < kGamutReferenceCount; ++i)
        mPercentLabels[i]->setText(mContent.percentTexts[i]);
}

void wndReport::SaveAndShowReport(std::shared_ptr<QDomDocument> document, QString displayName)
{
    try {
        mReportXML = std::move(document);
        // The element tree kept from an opened file belongs to that file only.
        mLoadedRoot.reset();
        const QString folder = globals::GetFolderItemForTarselReports(QString::fromLatin1(globals::kCompanyName),
                                                                      globals::GetApplicationNameForTarselPrefsFolder());
        const QString suggested = FreshResultsFileName(folder, SuggestedResultsFileName(displayName));
        EnsureDialogs();
        mSaveFolder = folder;
        mSaveName = suggested;
        // Cancel writes nothing; the report is still filled, and offers the Save
        // As again until the run is saved or dropped.
        mRunUnsaved = true;
        mRunUnsaved = !SaveRunResults(folder, suggested);
        FillAll(FillFlags::all());
        if (globals::gNewPrefs && globals::gNewPrefs->GetValueBoolean(QStringLiteral("shareInformation")) &&
            services().shareRun)
            services().shareRun(*mReportXML);
    } catch (...) {
        Utils::DebugMsgBox(QStringLiteral("DebugBuild: wndReport.SaveAndShowReport-UnhandledException"));
    }
}

void wndReport::EnsureDialogs()
{
    if (mDialogs)
        return;
    mDialogs = services().dialogs();
    mDialogs->setOwner(this);
}

std::optional<QString> wndReport::ChooseResultsFile(const QString& folder, const QString& name)
{
    // The name is completed before the question whether to replace: the file
    // asked about is the one that will be written.
    const auto choose = [this](const QString& in, const QString& proposed) {
        std::optional<QString> chosen =
            mDialogs->chooseSaveFile(in, proposed, QStringLiteral("XML"), QStringLiteral("xml"));
        if (chosen)
            *chosen = ResultsTargetPath(*chosen);
        return chosen;
    };
    std::optional<QString> path = choose(folder, name);
    // As file dialogs do: an existing file is replaced only when the user says
    // so, and otherwise the dialog comes back for another name or Cancel.
    while (path && QFileInfo::exists(*path) && !mDialogs->confirmReplace(*path)) {
        const QFileInfo chosen(*path);
        path = choose(chosen.absolutePath(), chosen.fileName());
    }
    return path;
}

bool wndReport::SaveRunResults(const QString& folder, const QString& suggested)
{
    // The run exists only in this document until it is saved: a write that fails
    // is said, with the file and the reason, and the dialog comes back until the
    // results are saved or the user cancels it.
    for (std::optional<QString> path = ChooseResultsFile(folder, suggested); path;) {
        QString error;
        if (SaveResultsFile(*mReportXML, *path, &error)) {
            // Saved again later, the run goes where it went this time.
            mSaveFolder = QFileInfo(*path).absolutePath();
            mSaveName = QFileInfo(*path).fileName();
            return true;
        }
        mDialogs->showMessage(QStringLiteral("The results could not be saved to \"%1\": %2.\n\n"
                                             "Choose another folder or name to keep them.")
                                  .arg(QDir::toNativeSeparators(*path), error));
        const QFileInfo failed(*path);
        path = ChooseResultsFile(failed.absolutePath(), failed.fileName());
    }
    return false;
}

void wndReport::LoadFromXML(const QString& path)
{
    const QString error = OpenResultsFile(path);
    if (!error.isEmpty()) {
        EnsureDialogs();
        mDialogs->showMessage(error);
    }
}

QString wndReport::OpenResultsFile(const QString& path, QString* unreadable)
{
    LoadedResults loaded = LoadResultsFile(path);
    if (unreadable)
        *unreadable = loaded.unreadable;
    if (!loaded.ok())
        return loaded.error;
    // Try the document before it replaces the one shown, so that a document the
    // readers cannot take leaves the report as it was.
    const QString name = globals::Displayname;
    const bool firstPage = globals::gbFirstPage;
    QString error;
    try {
        ReportContent trial;
        TrialSections sections;
        ReportFill(trial, sections).FillAll(loaded.root, FillFlags::all());
    } catch (const std::exception& failure) {
        error = QStringLiteral("The file is not a results document: %1").arg(QString::fromStdString(failure.what()));
    }
    globals::Displayname = name;
    globals::gbFirstPage = firstPage;
    if (!error.isEmpty())
        return error;
    // The file is shown from its element tree; it is never written back.
    mReportXML.reset();
    mLoadedRoot = std::move(loaded.root);
    FillAll(FillFlags::all());
    return QString();
}

void wndReport::PrintReports()
{
    EnsureDialogs();
    // After a reference refill the combined document lacks sections: fill it whole first.
    if (mPartialFill && hasResults())
        FillAll(FillFlags{false, true, true, true, true, true, true, true});
    if (mDialogs->pageSetup()) {
        if (std::unique_ptr<PrintJob> job = mDialogs->printerDialog()) {
            const Services& s = services();
            PageDecorationTexts texts;
            texts.title = Tarsel_Strings1::kTarselName();
            texts.displayNameCaption = Tarsel_Strings1::kDisplayName();
            texts.displayName = globals::Displayname;
            texts.dateCaption = Tarsel_Strings1::kDate();
            const QImage logo = s.logo ? s.logo() : QImage();
            // The paper is the one of the page setup kept for the run, which the
            // printer dialog started from; the report is laid out on it.
            QPagedPaintDevice& device = job->device();
            if (const QPageLayout* setup = App::getPrinter())
                device.setPageLayout(*setup);
            richtext::Document printed = mContent.combined();
            const QSizeF paper = richtext::devicePaperInches(device);
            printed.page.width = paper.width();
            printed.page.height = paper.height();
            QString error;
            try {
                richtext::printDocument(
                    printed, device, job->firstPage, job->lastPage,
                    [&](QPainter& painter, const richtext::PageDrawnEvent& page) {
                        texts.date = s.today ? s.today() : QDate::currentDate();
                        DrawPageDecoration(painter, page, texts, logo);
                    },
                    [&](const QPaintDevice& surface, double scale) { return PageDecorationBands(surface, scale, logo); });
            } catch (const std::exception& failure) {
                error = QString::fromStdString(failure.what());
            }
            if (!error.isEmpty())
                job->abandon();
            else if (job->finish(&error))
                error.clear();
            if (!error.isEmpty())
                mDialogs->showMessage(QStringLiteral("The report could not be printed: %1.").arg(error));
        }
    }
    FillAll(FillFlags::all());
    sectionView(static_cast<ReportSection>(GetPanelID()))->update(true, true, 0);
}

void wndReport::SaveReports()
{
    EnsureDialogs();
    const std::optional<QString> chosen =
        mDialogs->chooseSaveFile(QString(), QStringLiteral("TQ_Reports.rtf"), QStringLiteral("text/rtf"),
                                 QStringLiteral("rtf"));
    if (!chosen)
        return;
    const QString target = RtfTargetPath(*chosen);
    if (QFileInfo::exists(target) && !mDialogs->confirmReplace(target))
        return;
    if (mPartialFill && hasResults())
        FillAll(FillFlags{false, true, true, true, true, true, true, true});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool written = WriteChosenFile(target, richtext::writeRtf(mContent.combined()), &error);
    QApplication::restoreOverrideCursor();
    if (!written)
        mDialogs->showMessage(QStringLiteral("The report could not be saved to \"%1\": %2.")
                                  .arg(QDir::toNativeSeparators(target), error));
}
