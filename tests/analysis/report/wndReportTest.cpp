// The report window driven as a user would: open, resize, tabs, zoom, reference
// check boxes, painting, printing, export and closing.
#include "analysis/report/wndReport.h"
#include "analysis/report/ReportWindowLink.h"
#include "analysis/results/ResultsFile.h"
#include "analysis/wizard/ReportHandOff.h"

#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/globals.h"
#include "tests/analysis/results/PrintSupport.h"
#include "tests/analysis/results/RecordingSections.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QWheelEvent>

#include <deque>
#include <filesystem>

using testsupport::Window;
using testsupport::WindowDriver;

namespace {

// Drives the report window through its own calls and through simulated clicks and keys, with the
// answers from outside scripted. The fixture hands the window dialogs that read a shared script
// and sections that log their fills, so a test sets the answers, acts, and then reads what was
// asked, what was refilled and what reached the disk. openReport gives the usual start: a shown
// window filled from a small run with data for six sections, the seventh being the rating. The
// window is a single instance, so it has to be closed and the events processed before a test can
// have a new one.
const char* const kRun = "<Tarsel><Version>2</Version><DisplayName>Studio 27</DisplayName>"
                         "<gamut><white>95;100;108</white></gamut>"
                         "<tone><set><title>T</title><lum>1;1;1</lum></set></tone>"
                         "<contrast><meas><black>1;1;1</black><white>2;2;2</white></meas></contrast>"
                         "<osd><meas><title>Warm</title></meas></osd>"
                         "<uniformity><bright><title>L</title><lum>1;1;1</lum></bright></uniformity>"
                         "<coloraccuracy><avg>1</avg><sample><name>Red</name></sample></coloraccuracy></Tarsel>";

// What the dialogs answer and what they were asked.
struct DialogScript {
    // Used from the front, one for each Save As. An entry without a value is a cancel, and so is a
    // request that finds the list empty; a failed save that brings the dialog back therefore ends
    // by itself.
    std::deque<std::optional<QString>> saveAnswers;
    QStringList saveRequests; // "folder|name|type|extension"
    QStringList messages;
    QStringList replaceQuestions;
    bool replace = true;
    bool pageSetup = true;
    QString pdfPath; // empty: the printer dialog is cancelled
    bool pdfFileJob = false; // the program's own print to a file rather than a plain PDF writer
    int pageSetups = 0;
    // The answers to the question before a report of an unsaved run goes; Discard
    // once they are used up.
    std::deque<ReportDialogs::UnsavedRun> unsavedAnswers;
    int unsavedQuestions = 0;
};

// Holds no answers of its own. An object made by the dialogs service works on the test's one
// script, so a test may change the answers while the window already has its dialogs.
class ScriptedDialogs : public ReportDialogs {
public:
    explicit ScriptedDialogs(std::shared_ptr<DialogScript> script) : mScript(std::move(script)) {}
    std::optional<QString> chooseSaveFile(const QString& folder, const QString& name, const QString& type,
                                          const QString& extension) override
    {
        // Noted before the answer is looked up, so a cancelled request is counted too. A run of
        // Studio 27 gives "folder|Studio 27.xml|XML|xml".
        mScript->saveRequests << QStringList{folder, name, type, extension}.join('|');
        if (mScript->saveAnswers.empty())
            return std::nullopt;
        auto answer = mScript->saveAnswers.front();
        mScript->saveAnswers.pop_front();
        return answer;
    }
    bool confirmReplace(const QString& path) override
    {
        // The path is kept as the window asks it, which lets a test see that a name typed without
        // its extension was completed before the question.
        mScript->replaceQuestions << path;
        return mScript->replace;
    }
    void showMessage(const QString& text) override { mScript->messages << text; }
    UnsavedRun askUnsavedRun() override
    {
        ++mScript->unsavedQuestions;
        if (mScript->unsavedAnswers.empty())
            return UnsavedRun::Discard;
        const UnsavedRun answer = mScript->unsavedAnswers.front();
        mScript->unsavedAnswers.pop_front();
        return answer;
    }
    bool pageSetup() override
    {
        ++mScript->pageSetups;
        return mScript->pageSetup;
    }
    std::unique_ptr<PrintJob> printerDialog() override
    {
        if (mScript->pdfPath.isEmpty())
            return nullptr;
        // The full disk test takes this branch, since the message and the untouched old file it
        // checks have to come from the program's own job.
        if (mScript->pdfFileJob) {
            QPrinter settings(QPrinter::HighResolution);
            settings.setResolution(150);
            return MakePdfFileJob(settings, mScript->pdfPath);
        }
        return std::make_unique<printtest::PdfJob>(mScript->pdfPath);
    }

private:
    std::shared_ptr<DialogScript> mScript;
};

// The private folder is entered once for the suite, while the script, the call log, the counter
// and the quitting flag are new for each test, because GoogleTest builds a new fixture object
// every time. The services capture that object, so the window must be closed before it goes.
class ReportWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = testsupport::enterPrivateWorld("report-window");
        testsupport::ensureApplication();
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(root); }

    void SetUp() override
    {
        script = std::make_shared<DialogScript>();
        calls = std::make_shared<QStringList>();
        // Starts from an empty set, not from DefaultReportServices, so a service the window needs
        // in these tests has to be given here.
        wndReport::Services services;
        services.sections = [this](ReportContent& content) {
            // The recorder belongs to the window, but the list it reports to belongs to the test.
            // The calls can so be read after the recorder itself is gone.
            auto recorder = std::make_unique<Recorder>(content, calls);
            return std::unique_ptr<ReportSections>(std::move(recorder));
        };
        services.dialogs = [this] { return std::make_unique<ScriptedDialogs>(script); };
        services.startingPage = [this] { ++startingPages; };
        // Reads the flag when the window asks, not when the services are set, so a test can turn
        // quitting on just before it closes the window.
        services.quitting = [this] { return quitting; };
        // A fixed day keeps prints comparable. Its one-digit month and day show the form used in
        // the footer: 2024-3-7, without leading zeros.
        services.today = [] { return QDate(2024, 3, 7); };
        // A plain 40 by 30 picture is enough for tests that look only at the chart file's presence
        // or length. The hand-off test uses the program's own chart instead.
        services.chartPicture = [] {
            QImage chart(40, 30, QImage::Format_RGB32);
            chart.fill(Qt::darkCyan);
            return chart;
        };
        wndReport::SetServices(services);
    }

    void TearDown() override
    {
        // existing() gives null when there is no window, where instance() would make a new one
        // just to close it.
        if (wndReport* report = wndReport::existing()) {
            report->openprev = false;
            // As the program quits: a run left unsaved is not asked about.
            quitting = true;
            report->Close();
        }
        // Outside the condition on purpose: a test that closed the window itself may still have
        // its end pending, and the next test needs a new window.
        WindowDriver::processEvents();
    }

    // Records the calls into a list the test keeps across fills.
    class Recorder : public RecordingSections {
    public:
        Recorder(ReportContent& content, std::shared_ptr<QStringList> log)
            : RecordingSections(content), mLog(std::move(log))
        {
        }
        // The calls reach the test's list only when the recorder is destroyed. They can be read
        // here because a derived destructor runs before the base's members go.
        ~Recorder() override { *mLog << calls; }

    private:
        std::shared_ptr<QStringList> mLog;
    };

    // Brings the window to the state after a run. If the test has put no answer into saveAnswers,
    // the Save As is cancelled and the run stays unsaved, so a test that wants a file must set its
    // answer before calling this. With a window already open the same one is filled again.
    wndReport& openReport(const char* xml = kRun)
    {
        wndReport& report = wndReport::instance();
        report.show();
        WindowDriver::processEvents();
        auto document = std::make_shared<QDomDocument>();
        EXPECT_TRUE(document->setContent(QByteArray(xml)));
        report.SaveAndShowReport(document, QStringLiteral("Studio 27"));
        // The first fill's calls are dropped, so that the log holds just the refills the test
        // causes.
        calls->clear();
        return report;
    }

    static inline std::string root;
    std::shared_ptr<DialogScript> script;
    std::shared_ptr<QStringList> calls;
    int startingPages = 0;
    bool quitting = false;
};

// Checks the window as a user first sees it after a run: size, captions, ticked references,
// colours, hidden controls and the scroll bars the views took over.
TEST_F(ReportWindowTest, WindowAfterOpen)
{
    wndReport& report = openReport();
    Window w = WindowDriver::find("wndReport");
    EXPECT_EQ(w.title(), globals::GetApplicationName() + " " + Utils::GetApplicationVersion());
    EXPECT_EQ(report.size(), QSize(999, 717));
    EXPECT_EQ(report.tabs()->TabNames(),
              "Gamut,Tone Response,Brightness and Contrast,OSD settings,Screen Uniformity,Color Accuracy,"
              "Monitor Rating");
    struct Box {
        const char* box;
        const char* label;
        bool checked;
    };
    // The box and its label are separate controls and both must show. Three references start
    // ticked, and the other five start clear.
    const Box boxes[] = {{"sRGBchkbx", "sRGBText", true},         {"AdobeRGBchkbx", "AdobeRGBText", true},
                         {"DCIP3chkbx", "DCIP3Text", true},       {"NTSCchkbx", "NTSCText", false},
                         {"Rec2020chkbx", "Rec2020Text", false},  {"ACESAP1chkbx", "ACESAP1Text", false},
                         {"ACESAP0chkbx", "ACESAP0Text", false},  {"Davincichkbx", "DavinciText", false}};
    for (const Box& b : boxes) {
        EXPECT_TRUE(w.isShown(b.box)) << b.box;
        EXPECT_TRUE(w.isShown(b.label)) << b.label;
        EXPECT_EQ(w.isChecked(b.box), b.checked) << b.box;
    }
    for (const char* percent : {"PercentSRGBText", "PercentAdobeRGBText", "PercentDCIP3Text", "PercentNTSCText",
                                "PercentRec2020Text", "PercentACESAP1Text", "PercentACESAP0Text",
                                "PercentDavinciText"})
        EXPECT_FALSE(w.isShown(percent)) << percent;
    for (const char* grey : {"lblShowDisplayName", "lblDisplayName", "StaticText1", "StaticText2", "gamma18text",
                             "gamma22text"})
        EXPECT_EQ(w.textColor(grey), QColor(0, 0, 0)) << grey;
    EXPECT_EQ(w.textColor("NTSCText"), QColor(0xFF, 0x80, 0x40));
    EXPECT_EQ(w.text("StaticText1"), "Reference:");
    EXPECT_EQ(w.text("StaticText2"), "Reference Gamma:");
    EXPECT_EQ(w.text("Close"), "Close");
    EXPECT_EQ(w.text("Print"), "Print");
    EXPECT_FALSE(w.isShown("Save"));
    EXPECT_FALSE(w.isShown("ft"));
    EXPECT_EQ(report.tabs()->Color_BG, QColor(0xD0, 0xD0, 0xD0));
    // The full fill selected the first section present and showed its page.
    EXPECT_EQ(report.tabs()->TabValue(), 0);
    EXPECT_EQ(report.PagePanel1()->currentIndex(), 0);
    EXPECT_EQ(report.content().displayNameText, "Studio 27");
    // The views took their scroll bars: the gamut pair is shown, and each bar
    // runs along its document's edge.
    EXPECT_TRUE(w.isShown("FTScrollbar3"));
    EXPECT_TRUE(w.isShown("FTScrollbar4"));
    // QRect::right() and bottom() name the last pixel inside the rectangle, so equal values mean
    // that the bar and the document end on the same column or row.
    const QRect document = w.geometryOf("GammutText");
    EXPECT_EQ(w.geometryOf("FTScrollbar3").right(), document.right());
    EXPECT_EQ(w.geometryOf("FTScrollbar4").bottom(), document.bottom());
    EXPECT_EQ(report.sectionView(ReportSection::MonitorRating)->verticalScrollBar(),
              report.control<QScrollBar>("FTScrollbar13"));
    EXPECT_TRUE(QFileInfo::exists(wndReport::ChartFilePath()));
}

// Looks at the window before it is shown or filled, then at the chart file's rule: on opening, a
// file of another length is replaced and one of the right length is kept.
TEST_F(ReportWindowTest, NewWindowStateAndChartFileRule)
{
    QFile::remove(wndReport::ChartFilePath());
    {
        // The inner block closes the file, so its five bytes are on the disk before the window
        // looks at its length.
        QFile stale(wndReport::ChartFilePath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }
    wndReport& report = wndReport::instance();
    for (double rating : report.mMonitorRating())
        EXPECT_EQ(rating, -1);
    EXPECT_FALSE(report.openprev);
    EXPECT_EQ(report.content().state.savelumcount, 0);
    // Before it opens the tab bar has no names and stands at its first tab.
    EXPECT_EQ(report.tabs()->TabNames(), "");
    EXPECT_EQ(report.tabs()->TabValue(), 0);
    report.show();
    WindowDriver::processEvents();
    const qint64 written = QFileInfo(wndReport::ChartFilePath()).size();
    // "stale" is five bytes long, so any other length shows that opening the window wrote the file
    // anew.
    EXPECT_NE(written, 5);
    // No run has been handed over yet, so there is nothing to fill from; the call throws instead
    // of leaving empty sections.
    EXPECT_THROW(report.FillAll(FillFlags::all()), std::logic_error);
    report.Close();
    WindowDriver::processEvents();

    // A file of the length this program writes is left alone, whatever it holds.
    const QByteArray sameLength(static_cast<int>(written), 'z');
    {
        QFile file(wndReport::ChartFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sameLength);
    }
    wndReport::instance().show();
    WindowDriver::processEvents();
    QFile file(wndReport::ChartFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), sameLength);
}

// Shrinks the window from 999 by 717 to 650 by 500 and checks where the controls end up. The
// document keeps its left edge at 22 and gives up width, ending at 630, which is 20 pixels short
// of the window's edge.
TEST_F(ReportWindowTest, LayoutFollowsTheLocksOnResize)
{
    wndReport& report = openReport();
    report.resize(650, 500);
    WindowDriver::processEvents();
    Window w = WindowDriver::find("wndReport");
    struct Case {
        const char* control;
        QRect rect;
    };
    const Case cases[] = {
        {"GammutText", QRect(22, 63, 608, 354)},   {"Close", QRect(529, 457, 100, 22)},
        {"Print", QRect(419, 457, 100, 22)},       {"zpGammut", QRect(571, 37, 72, 24)},
        {"tabs", QRect(0, 0, 650, 26)},            {"PagePanel1", QRect(1, 28, 650, 403)},
        {"PercentNTSCText", QRect(1048, 37, 91, 20)}, {"sRGBchkbx", QRect(88, 37, 21, 17)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.geometryOf(c.control), c.rect) << c.control;
    // A QStackedWidget sizes the page that is current, so the tone page takes the new size only
    // once it is brought up. Its zoom panel ends at 558 + 72 = 630, level with its document.
    report.PagePanel1()->setCurrentIndex(1);
    EXPECT_EQ(w.geometryOf("zpTone"), QRect(558, 37, 72, 24));
    EXPECT_EQ(w.geometryOf("ToneText"), QRect(22, 63, 608, 354));
}

// Presses each tab in turn and counts how often every view is composed. The view shown must be
// composed once and the other six not at all, so a needless redraw fails as surely as a wrong
// page.
TEST_F(ReportWindowTest, EachTabShowsItsOwnPage)
{
    wndReport& report = openReport();
    Window w = WindowDriver::find("wndReport");
    for (int tab = 0; tab < kReportSectionCount; ++tab) {
        std::array<int, kReportSectionCount> before{};
        for (int i = 0; i < kReportSectionCount; ++i)
            before[i] = report.sectionView(ReportSection(i))->composeCount();
        // The first pass presses tab 0, which is selected already, and still expects one more
        // composing of its view.
        w.click("tabs", report.tabs()->tabRect(tab).center());
        EXPECT_EQ(report.PagePanel1()->currentIndex(), tab);
        EXPECT_EQ(report.GetPanelID(), tab);
        for (int i = 0; i < kReportSectionCount; ++i)
            EXPECT_EQ(report.sectionView(ReportSection(i))->composeCount(), before[i] + (i == tab ? 1 : 0))
                << "tab " << tab << " view " << i;
    }
    // Setting the same value again still raises the change.
    report.PagePanel1()->setCurrentIndex(0);
    // The bar still stands at 6 after the loop and just the page was moved to 0, so the page
    // follows only if an unchanged value is announced as well.
    report.tabs()->setTabValue(6);
    EXPECT_EQ(report.PagePanel1()->currentIndex(), 6);
    // A caption that differs only in case still finds its page; one that matches none gives 0.
    report.tabs()->setTabText(6, "MONITOR RATING");
    // The page is found through the caption and not the tab's position, which is why changing a
    // caption can change the answer.
    EXPECT_EQ(report.GetPanelID(), 6);
    report.tabs()->setTabText(6, "Elsewhere");
    EXPECT_EQ(report.GetPanelID(), 0);
}

// A QTabBar by default steps to the neighbouring tab when the wheel turns over it. Here neither
// the tab nor the page may move.
TEST_F(ReportWindowTest, TheWheelOverTheTabsLeavesTabAndPageTogether)
{
    wndReport& report = openReport();
    // Tab 3 has a neighbour on both sides, while 0 and 6 have one each, so both ends and the
    // middle are tried. A delta of 120 is one notch of a usual wheel.
    for (int tab : {0, 3, 6}) {
        report.tabs()->setTabValue(tab);
        for (int delta : {-120, 120}) {
            const QPointF at = report.tabs()->tabRect(tab).center();
            QWheelEvent wheel(at, report.tabs()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(report.tabs(), &wheel);
            EXPECT_EQ(report.tabs()->TabValue(), tab) << tab << " " << delta;
            EXPECT_EQ(report.PagePanel1()->currentIndex(), tab) << tab << " " << delta;
        }
    }
}

// Captions of a second language.
class Language : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // Answers for the report's own captions only; a text from another context keeps its source
        // wording.
        if (QByteArray(context) != "Tarsel_Strings1")
            return QString();
        const QString text = QString::fromUtf8(source);
        if (text == "Gamut")
            return "Gamme";
        if (text == "Tone Response")
            return "R\u00e9ponse tonale";
        if (text == "Monitor Rating")
            return "Note de l'\u00e9cran";
        // A null string tells Qt there is no translation, so the four captions not listed above
        // stay in English beside the three translated ones.
        return QString();
    }
    // A QTranslator that has loaded no file calls itself empty, and Qt does not announce the
    // installing of an empty one.
    bool isEmpty() const override { return false; }
};

// Opens the window in the second language and checks that the translated tabs still lead to their
// own pages.
TEST_F(ReportWindowTest, TabsMapToPagesInASecondLanguage)
{
    Language language;
    QCoreApplication::installTranslator(&language);
    wndReport& report = openReport();
    QCoreApplication::removeTranslator(&language);
    // The translator is out at this point, so the names read here are those the bar was given when
    // the window opened.
    EXPECT_TRUE(report.tabs()->TabNames().startsWith("Gamme,R\u00e9ponse tonale,"));
    // Put back for the presses, so that a caption looked up while a tab is pressed is in the same
    // language as the one on the bar.
    QCoreApplication::installTranslator(&language);
    Window w = WindowDriver::find("wndReport");
    // These are the three tabs with translated captions. Tab 0 comes last because a caption that
    // matches nothing also gives 0; pages 1 and 6 are what prove the match.
    for (int tab : {1, 6, 0}) {
        w.click("tabs", report.tabs()->tabRect(tab).center());
        EXPECT_EQ(report.PagePanel1()->currentIndex(), tab);
    }
    QCoreApplication::removeTranslator(&language);
}

// The reference gammas beside their boxes read as the tab's figures do: in the
// user's form, with the digits 0 to 9.
TEST_F(ReportWindowTest, TheReferenceGammasReadInTheUsersForm)
{
    const struct {
        QLocale locale;
        const char* g18;
        const char* g22;
    } cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "1.8", "2.2"},
                 {QLocale(QLocale::German, QLocale::Germany), "1,8", "2,2"},
                 {QLocale(QLocale::Arabic, QLocale::Egypt), "1\u066B8", "2\u066B2"},
                 {QLocale(QLocale::Persian, QLocale::Iran), "1\u066B8", "2\u066B2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Set before the window is opened, as the case checks the labels of a window that opens
        // under this locale.
        QLocale::setDefault(c.locale);
        wndReport& report = openReport();
        EXPECT_EQ(report.control<QLabel>("gamma18text")->text(), QString::fromUtf8(c.g18));
        EXPECT_EQ(report.control<QLabel>("gamma22text")->text(), QString::fromUtf8(c.g22));
        // Closing as if the program quits brings neither the question about the unsaved run nor
        // the start page. The flag goes back at once, since the next case opens a new window.
        quitting = true;
        report.Close();
        quitting = false;
        WindowDriver::processEvents();
    }
    // The default locale belongs to the whole process, so the last case's Persian form would
    // otherwise reach the numbers of later tests.
    QLocale::setDefault(QLocale::c());
}

// Choosing zoom in or out only sets what a click on the document will do; the click then changes
// the scale. Choosing none is different, as it puts the scale back to 1.0 at once.
TEST_F(ReportWindowTest, ZoomSteps)
{
    wndReport& report = openReport();
    Window w = WindowDriver::find("wndReport");
    richtext::RichView* view = report.sectionView(ReportSection::Gamut);
    // Actual size: a click changes nothing and the pointer is the arrow.
    auto moveOver = [&] {
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
    };
    w.click("GammutText");
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    moveOver();
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);

    // Clicks the document the given number of times and keeps the scale after each, so a run of
    // steps is compared as a whole.
    auto clicks = [&](int count) {
        std::vector<double> scales;
        for (int i = 0; i < count; ++i) {
            w.click("GammutText");
            scales.push_back(view->scale());
        }
        return scales;
    };
    ZoomPanel* panel = report.zoomPanel(ReportSection::Gamut);
    panel->btnZoomIn()->click();
    EXPECT_DOUBLE_EQ(view->scale(), 1.0); // choosing a mode changes no scale
    EXPECT_EQ(clicks(3), (std::vector<double>{1.25, 1.5, 1.75}));
    // Sets the start for the way down, so the four clicks that follow give 1.25, 1.0, 0.75 and
    // then 0.75 again: the smallest scale is reached and held.
    view->setScale(1.5, true);
    panel->btnZoomOut()->click();
    moveOver();
    // Qt reports a pointer made from a picture as BitmapCursor, so this tells the zoom pointer
    // from the plain arrow.
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(clicks(4), (std::vector<double>{1.25, 1.0, 0.75, 0.75}));
    panel->btnZoomIn()->click();
    // From 0.75 the first click inwards lands on 1.25 and passes over 1.0, so stepping in is not
    // the exact reverse of stepping out.
    EXPECT_EQ(clicks(1), (std::vector<double>{1.25}));
    EXPECT_EQ(panel->ZoomValue(), 1);
    panel->btnZoomNone()->click();
    EXPECT_EQ(panel->ZoomValue(), 0);
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    // The other documents kept their scale.
    for (int i = 1; i < kReportSectionCount; ++i)
        EXPECT_DOUBLE_EQ(report.sectionView(ReportSection(i))->scale(), 1.0);
}

// Toggles every reference box, and some labels, and checks that exactly the sections that depend
// on it are filled again, in order: the gamut or the tone first, then colour accuracy, then the
// rating.
TEST_F(ReportWindowTest, EachCheckBoxCausesExactlyItsRefill)
{
    wndReport& report = openReport();
    Window w = WindowDriver::find("wndReport");
    const QString contrastBefore = report.content().section(ReportSection::Contrast).plainText();
    const auto ratingsBefore = report.mMonitorRating();

    // Runs one action on an emptied log and joins the first word of each call, so "FillTone
    // [1;1;1] 'A' 1.8" counts as FillTone and the arguments do not matter here.
    auto refillOf = [&](const std::function<void()>& act) {
        calls->clear();
        act();
        QStringList kinds;
        for (const QString& call : *calls)
            kinds << call.section(' ', 0, 0);
        return kinds.join(',');
    };
    for (const char* box : {"sRGBchkbx", "AdobeRGBchkbx", "DCIP3chkbx", "NTSCchkbx", "Rec2020chkbx",
                            "ACESAP1chkbx", "ACESAP0chkbx", "Davincichkbx"}) {
        const bool was = w.isChecked(box);
        EXPECT_EQ(refillOf([&] { w.press(box); }), "FillGamut,FillColorAccuracy,FillMonitorRating") << box;
        EXPECT_NE(w.isChecked(box), was);
    }
    // The gamma boxes stand on the tone page, which has to be the current one before they can be
    // pressed.
    report.PagePanel1()->setCurrentIndex(1);
    for (const char* box : {"gamma18chkbx", "gamma22chkbx"})
        EXPECT_EQ(refillOf([&] { w.press(box); }), "FillTone,FillColorAccuracy,FillMonitorRating") << box;
    // A press on a label toggles its box with the same refill.
    EXPECT_EQ(refillOf([&] { w.click("gamma18text"); }), "FillTone,FillColorAccuracy,FillMonitorRating");
    // The box was pressed once in the loop and once through its label, so it is back at the ticked
    // state it started with.
    EXPECT_TRUE(w.isChecked("gamma18chkbx"));
    report.PagePanel1()->setCurrentIndex(0);
    EXPECT_EQ(refillOf([&] { w.click("NTSCText"); }), "FillGamut,FillColorAccuracy,FillMonitorRating");

    EXPECT_EQ(report.tabs()->TabValue(), 0);
    EXPECT_EQ(report.content().section(ReportSection::Contrast).plainText(), contrastBefore);
    EXPECT_EQ(report.mMonitorRating(), ratingsBefore);
    // After a partial refill the combined document holds just the sections filled last. Code that
    // needs the whole report has to fill everything first, as printing does.
    EXPECT_FALSE(report.content().combined().plainText().contains("FillContrast"));
}

// Guards against a label that takes the second press of a quick pair as something other than a
// press, which would leave the box toggled once.
TEST_F(ReportWindowTest, EveryPressOfADoubleClickOnALabelToggles)
{
    wndReport& report = openReport();
    // A double click reaches a widget as press, release, double-click, release;
    // both presses toggle the box and refill, so it ends as it was.
    auto doubleClick = [](QWidget* target) {
        const QPointF at(3, 3);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            // The buttons argument is the state after the event, so a release reports none held
            // while both kinds of press report the left one.
            QMouseEvent event(type, at, target->mapToGlobal(at.toPoint()), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        }
    };
    struct Case {
        const char* label;
        const char* box;
        int page;
        const char* refill;
    };
    const Case cases[] = {{"NTSCText", "NTSCchkbx", 0, "FillGamut"},
                          {"DavinciText", "Davincichkbx", 0, "FillGamut"},
                          {"gamma22text", "gamma22chkbx", 1, "FillTone"}};
    for (const Case& c : cases) {
        // The label's page is made current first: the gamma label is on page 1, the other two are
        // on page 0.
        report.PagePanel1()->setCurrentIndex(c.page);
        const bool was = report.control<QCheckBox>(c.box)->isChecked();
        calls->clear();
        doubleClick(report.control<QLabel>(c.label));
        EXPECT_EQ(report.control<QCheckBox>(c.box)->isChecked(), was) << c.label;
        // The ticked state alone cannot tell two toggles from none, so the refills are counted as
        // well.
        EXPECT_EQ(calls->filter(QString::fromLatin1(c.refill)).size(), 2) << c.label;
    }
}

// Checks the two pictures on their own, then the window painted from them, pixel by pixel at the
// default size on which all the coordinates here depend.
TEST_F(ReportWindowTest, BackdropAndShadowPaint)
{
    wndReport& report = openReport();
    ASSERT_EQ(report.size(), QSize(999, 717));
    const QImage shadow = report.Draw_Border_Shadow();
    // 979 is the window's 999 less 10 on either side. The three rows lose 50 of opacity each: 155,
    // 105, 55.
    EXPECT_EQ(shadow.size(), QSize(979, 3));
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 155);
    EXPECT_EQ(qAlpha(shadow.pixel(500, 1)), 105);
    EXPECT_EQ(qAlpha(shadow.pixel(978, 2)), 55);
    // QColor::rgb() gives an opaque value, so the mask takes its alpha off before the comparison
    // with the plain colour.
    EXPECT_EQ(QColor(shadow.pixel(0, 0)).rgb() & 0xFFFFFF, 0x202020u);

    const QImage backdrop = report.Draw_BackDrop();
    EXPECT_EQ(backdrop.size(), QSize(979, 652));
    // The panel's top edge is row 13: row 12 is still empty, and in row 13 the outline shows in
    // the middle but not at the rounded corner.
    EXPECT_EQ(qAlpha(backdrop.pixel(500, 12)), 0);   // above the panel: transparent
    EXPECT_EQ(qAlpha(backdrop.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(backdrop.pixel(0, 13)), 0);     // a rounded corner
    EXPECT_EQ(QColor(backdrop.pixel(500, 13)), QColor(0xC6, 0xC6, 0xC6)); // the outline
    EXPECT_EQ(QColor(backdrop.pixel(500, 300)), QColor(0xD0, 0xD0, 0xD0));

    QImage window(report.size(), QImage::Format_RGB32);
    // Magenta is no colour of the window, so a pixel the painting misses cannot pass for the
    // background.
    window.fill(Qt::magenta);
    QPainter painter(&window);
    report.paintBackground(painter);
    painter.end();
    EXPECT_EQ(QColor(window.pixel(0, 0)), QColor(0xD0, 0xD0, 0xD0));
    EXPECT_EQ(QColor(window.pixel(998, 716)), QColor(0xD0, 0xD0, 0xD0));
    // Column 510 here is column 500 of the backdrop, since the backdrop starts 10 pixels in from
    // the left. The rows are the same in both.
    EXPECT_EQ(QColor(window.pixel(510, 13)), QColor(0xC6, 0xC6, 0xC6));
    // The shadow rows fade from the panel's edge inwards.
    const int rows[] = {qRed(window.pixel(510, 14)), qRed(window.pixel(510, 15)), qRed(window.pixel(510, 16))};
    // The shadow's 32 is laid over the panel's 208 by its opacity: 208 - 176 * 155 / 255 = 102,
    // then 136 and 171 for the next two rows. The 2 allows for rounding in the painter.
    EXPECT_NEAR(rows[0], 208 - (208 - 32) * 155 / 255, 2);
    EXPECT_NEAR(rows[1], 208 - (208 - 32) * 105 / 255, 2);
    EXPECT_NEAR(rows[2], 208 - (208 - 32) * 55 / 255, 2);
    EXPECT_EQ(QColor(window.pixel(510, 17)), QColor(0xD0, 0xD0, 0xD0));
}

// The start page comes up only when both flags are false; either one alone is enough to keep it
// away.
TEST_F(ReportWindowTest, ClosingReturnsToTheStartPageAsTheWayInSays)
{
    struct Case {
        bool openprev;
        bool quitting;
        int startingPages;
    };
    const Case cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        startingPages = 0;
        quitting = c.quitting;
        // Each pass gets a new window because the one before has gone. Its run is unsaved, but the
        // script has no answer left, so the question is answered with Discard and the close goes
        // through.
        wndReport& report = openReport();
        report.openprev = c.openprev;
        Window w = WindowDriver::find("wndReport");
        w.press("Close");
        WindowDriver::processEvents();
        EXPECT_EQ(startingPages, c.startingPages) << c.openprev << c.quitting;
        EXPECT_FALSE(wndReport::exists());
    }
    quitting = false;
    // Return, Enter and Escape push nothing.
    wndReport& report = openReport();
    Window w = WindowDriver::find("wndReport");
    w.pressReturn();
    w.pressEscape();
    EXPECT_TRUE(wndReport::exists());
    EXPECT_TRUE(report.isVisible());
}

// A run whose Save As was cancelled is not dropped unasked: Close asks whether to
// save it. Stay keeps the report; Save brings the same Save As, and the report
// goes once the run is saved (a Save As cancelled again keeps it); Discard lets
// it go. Saved later (the File menu's item, Ctrl+S), the run is not asked about.
TEST_F(ReportWindowTest, AReportOfARunNeverSavedAsksBeforeItGoes)
{
    using Answer = ReportDialogs::UnsavedRun;
    QTemporaryDir folder;
    // After Stay, or a Save whose Save As is cancelled, the window must remain; after a successful
    // save or Discard it must go.
    const struct {
        const char* what;
        std::vector<Answer> answers;
        std::vector<std::optional<QString>> saveAs; // after the first, cancelled, one
        bool closed;
    } cases[] = {
        {"stay", {Answer::Stay}, {}, false},
        {"save", {Answer::Save}, {folder.filePath("saved.xml")}, true},
        {"save, its Save As cancelled", {Answer::Save}, {std::nullopt}, false},
        {"discard", {Answer::Discard}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first answer is for the Save As that openReport brings. Cancelling it is what leaves
        // the run unsaved; the case's own answers follow for the one that the question may bring.
        script->saveAnswers = {std::nullopt};
        script->saveAnswers.insert(script->saveAnswers.end(), c.saveAs.begin(), c.saveAs.end());
        script->unsavedAnswers.assign(c.answers.begin(), c.answers.end());
        script->unsavedQuestions = 0;
        startingPages = 0;
        wndReport& report = openReport();
        ASSERT_TRUE(report.RunUnsaved());
        WindowDriver::find("wndReport").press("Close");
        WindowDriver::processEvents();
        EXPECT_EQ(script->unsavedQuestions, 1);
        EXPECT_EQ(wndReport::exists(), !c.closed);
        // The start page belongs to a close that went through, so a report that stays must not
        // bring it up behind itself.
        EXPECT_EQ(startingPages, c.closed ? 1 : 0);
        // The inner test leaves out the case whose second Save As is cancelled too: it has an
        // entry, but no path to load.
        if (!c.saveAs.empty() && c.saveAs.front()) {
            EXPECT_TRUE(LoadResultsFile(*c.saveAs.front()).ok()) << "the run saved from the question";
        }
        // A report that was kept is closed as if the program quits, without a second question, so
        // the next case begins with a new window.
        if (wndReport* left = wndReport::existing()) {
            quitting = true;
            left->Close();
            quitting = false;
            WindowDriver::processEvents();
        }
    }

    const QString saved = folder.filePath("by-key.xml");
    // The cancel is for the end of the run, and the path for the Save As that Ctrl+S brings
    // afterwards.
    script->saveAnswers = {std::nullopt, saved};
    script->unsavedQuestions = 0;
    wndReport& report = openReport();
    Window w = WindowDriver::find("wndReport");
    // Ctrl+S arrives from a keyboard with the control character 0x13 as its text, not the letter
    // s, so the event is made the same way.
    w.key({}, Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"));
    EXPECT_FALSE(report.RunUnsaved()) << "Ctrl+S brought no Save As";
    EXPECT_TRUE(LoadResultsFile(saved).ok());
    w.press("Close");
    WindowDriver::processEvents();
    EXPECT_EQ(script->unsavedQuestions, 0);
    EXPECT_FALSE(wndReport::exists());
}

// A good save first, then a cancelled one and a failing one. The report must be filled from the
// run in each case, saved or not.
TEST_F(ReportWindowTest, SavingAtTheEndOfARun)
{
    QTemporaryDir folder;
    script->saveAnswers = {folder.filePath("run.xml")};
    wndReport& report = openReport();
    EXPECT_EQ(script->saveRequests.size(), 1);
    // The file name is proposed from the display's name. The folder before it is left unchecked.
    EXPECT_TRUE(script->saveRequests.front().endsWith("|Studio 27.xml|XML|xml"));
    EXPECT_EQ(report.mReportXML->toString(), LoadResultsFile(folder.filePath("run.xml")).document()->toString());

    // Cancel, and a save that fails: the report is filled all the same.
    for (std::optional<QString> answer : {std::optional<QString>(), std::optional<QString>("/no/such/dir/x.xml")}) {
        // One answer only: after the failing path the dialog comes back, finds the list empty and
        // counts as cancelled, which ends the attempt.
        script->saveAnswers = {answer};
        script->messages.clear();
        auto document = std::make_shared<QDomDocument>();
        document->setContent(QByteArray(kRun));
        // Emptied by hand so that text found later must come from this fill and not from the one
        // before.
        report.content().section(ReportSection::Gamut).clear();
        report.SaveAndShowReport(document, "Studio 27");
        // Compares the pointers: the window keeps the very document it was given, even when no
        // file was written.
        EXPECT_EQ(report.mReportXML, document);
        EXPECT_FALSE(report.content().section(ReportSection::Gamut).empty());
        EXPECT_EQ(script->messages.size(), answer ? 1 : 0);
    }
}

// The bytes of a file; empty when it cannot be read.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names a folder holds, hidden ones too, but the small disk's filler.
QStringList FolderEntries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

// A save at the end of a run that cannot be written: the user is told the file and
// the system's reason, the Save As dialog comes back on the same folder and name,
// and the next choice saves the run, which reads back. Nothing is left where the
// write failed.
TEST_F(ReportWindowTest, AFailedSaveIsSaidAndTheDialogComesBackUntilTheRunIsSaved)
{
    // Every case ends with a good save into this folder, next to the places where the first save
    // fails.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testsupport::SmallDisk disk(folder.filePath("small"), 256);
    struct Case {
        const char* what;
        QString bad;        // where the first save goes
        const char* reason; // the system's words in the message
        // Left empty, the save goes to the bad path as it stands. In the case without extension
        // the user types "locked/run", while the message and the next dialog must speak of
        // "locked/run.xml".
        QString typed = {}; // the name chosen, when the save goes to it completed
    };
    std::vector<Case> cases = {{"a read-only folder", folder.filePath("locked/run.xml"), "Permission denied"},
                               {"no such folder", folder.filePath("gone/run.xml"), "No such file or directory"},
                               {"a name without extension", folder.filePath("locked/run.xml"), "Permission denied",
                                folder.filePath("locked/run")}};
    ASSERT_TRUE(QDir().mkpath(folder.filePath("locked")));
    // The folder may be read and entered but not written, so creating a file in it is refused
    // although the folder is there.
    ASSERT_TRUE(QFile::setPermissions(folder.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // A full disk is a file system of its own, which only root can mount: the
    // other cases still run, and the test then says what it left out.
    QString noFullDisk;
    if (disk.mounted() && disk.fill())
        cases.push_back({"a full disk", disk.folder() + "/run.xml", "No space left on device"});
    else if (disk.mounted())
        ADD_FAILURE() << "the small disk could not be filled";
    else
        noFullDisk = disk.why();

    wndReport& report = openReport();
    int saves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case, so the second choice never meets an earlier file and no
        // question about replacing it comes between.
        const QString good = folder.filePath(QStringLiteral("saved-%1.xml").arg(++saves));
        // The first answer fails and the second works. The loop of dialog, message and dialog must
        // use both, in this order.
        script->saveAnswers = {c.typed.isEmpty() ? c.bad : c.typed, good};
        script->saveRequests.clear();
        script->messages.clear();
        auto document = std::make_shared<QDomDocument>();
        ASSERT_TRUE(document->setContent(QByteArray(kRun)));
        {
            // As an ordinary user: root would write into the read-only folder.
            testsupport::ObeyFileModes user;
            report.SaveAndShowReport(document, "Studio 27");
        }
        ASSERT_EQ(script->messages.size(), 1);
        EXPECT_TRUE(script->messages.front().contains(QStringLiteral("\"%1\"").arg(c.bad)))
            << script->messages.front().toStdString();
        EXPECT_TRUE(script->messages.front().contains(c.reason)) << script->messages.front().toStdString();
        ASSERT_EQ(script->saveRequests.size(), 2) << "the Save As dialog came back";
        const QFileInfo bad(c.bad);
        // The dialog has to come back with the completed name. For "locked/run" the second request
        // ends in "locked|run.xml|XML|xml".
        EXPECT_EQ(script->saveRequests.back(), QStringList({bad.absolutePath(), bad.fileName(), "XML", "xml"}).join('|'));
        const LoadedResults saved = LoadResultsFile(good);
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
        EXPECT_EQ(saved.document()->toString(), document->toString());
        EXPECT_FALSE(QFileInfo::exists(c.bad));
        // In the case of the missing folder there is nothing to list. Elsewhere an empty list also
        // rules out a partial file under some other name.
        if (bad.dir().exists()) {
            EXPECT_EQ(FolderEntries(bad.absolutePath()), QStringList()) << "nothing is left where the save failed";
        }
        EXPECT_FALSE(report.content().section(ReportSection::Gamut).empty()) << "the report is shown";
    }
    // Declining after a failure: one message, and the report is still filled.
    script->saveAnswers = {folder.filePath("gone/run.xml")};
    script->messages.clear();
    auto document = std::make_shared<QDomDocument>();
    ASSERT_TRUE(document->setContent(QByteArray(kRun)));
    report.SaveAndShowReport(document, "Studio 27");
    EXPECT_EQ(script->messages.size(), 1);
    EXPECT_EQ(report.mReportXML, document);
    QFile::setPermissions(folder.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
    // The skip is given only when the cases that ran have passed, so it cannot stand in the place
    // of a failure.
    if (!noFullDisk.isEmpty() && !HasFailure())
        GTEST_SKIP() << "no save on a full disk was tried: " << noFullDisk.toStdString();
}

// Replacing a results file, exporting the RTF over an old export and printing over
// an old PDF on a full disk: each old file stays byte for byte with no partial file
// beside it, the user is told the file and the reason, and once there is room again
// the same print is whole.
TEST_F(ReportWindowTest, WritesOnAFullDiskKeepTheOldFilesAndSayWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testsupport::SmallDisk disk(folder.filePath("small"), 1024);
    // Every check below needs the full disk, so unlike in the test before there is nothing left to
    // run without it.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString results = disk.folder() + "/Studio 27.xml";
    const QString rtf = disk.folder() + "/report.rtf";
    const QString pdf = disk.folder() + "/report.pdf";
    const QByteArray old = "<Tarsel><Version>2</Version><DisplayName>Earlier run</DisplayName></Tarsel>\n";
    // The three old files are written while there is still room. The disk is filled only
    // afterwards, so each of the three writes has an old file to keep.
    for (const QString& path : {results, rtf, pdf}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    ASSERT_TRUE(disk.fill());

    // The path is for the save that fails and the empty answer for the dialog that comes back
    // after it.
    script->saveAnswers = {results, std::nullopt};
    script->replace = true;
    wndReport& report = openReport();
    // The question about replacing comes once, for the first choice; the later cancel names no
    // file to ask about.
    ASSERT_EQ(script->replaceQuestions, QStringList{results});
    script->saveAnswers = {rtf};
    report.SaveReports();
    script->pdfPath = pdf;
    // Takes the program's own print to a file, as the old PDF's safety and the message are what is
    // tested.
    script->pdfFileJob = true;
    report.PrintReports();

    const QStringList files = {results, rtf, pdf};
    // One message for each write, in the order of the writes, which is what lets the loop match
    // message i with file i.
    ASSERT_EQ(script->messages.size(), 3) << script->messages.join('\n').toStdString();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_EQ(FileBytes(files[i]), old) << "the old file stays as it was";
        EXPECT_TRUE(script->messages[i].contains(files[i])) << script->messages[i].toStdString();
        EXPECT_TRUE(script->messages[i].contains("No space left on device")) << script->messages[i].toStdString();
    }
    // Sorted by name with capitals first, hence Studio before report. A temporary file left by any
    // of the three writes would show up as a further entry.
    EXPECT_EQ(FolderEntries(disk.folder()), QStringList({"Studio 27.xml", "report.pdf", "report.rtf"}));

    // Room again: the next print from the same report is whole.
    disk.release();
    script->messages.clear();
    report.PrintReports();
    EXPECT_TRUE(script->messages.isEmpty()) << script->messages.join('\n').toStdString();
    const QString text = printtest::pdfText(pdf);
    // The recording sections write the names of their calls into the report, so the first and the
    // last fill can be found in the printed text.
    for (const char* section : {"FillGamut", "FillMonitorRating", "p. 1", "Date: 2024-3-7"})
        EXPECT_TRUE(text.contains(section)) << section;
}

// A file that cannot be used must change nothing: the document, the text shown and the global
// display name stay as they were, and the user gets one message.
TEST_F(ReportWindowTest, ShowPreviousOfABadFileKeepsTheReport)
{
    QTemporaryDir folder;
    wndReport& report = openReport();
    const auto shown = report.mReportXML;
    const QString gamutBefore = report.content().section(ReportSection::Gamut).plainText();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Three ways to fail: no content, content that is not XML, and well-formed XML whose
    // measurement has text where its values belong.
    const Case cases[] = {{"empty", ""},
                          {"not xml", "hello"},
                          {"wrong shape", "<r><Version>2</Version><contrast><meas>x</meas></contrast></r>"}};
    for (const Case& c : cases) {
        script->messages.clear();
        const QString path = folder.filePath("bad.xml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closed before loading, so the bytes are on the disk and not still in the file's buffer
        // when the window reads it.
        file.close();
        report.LoadFromXML(path);
        EXPECT_EQ(script->messages.size(), 1) << c.what;
        EXPECT_EQ(report.mReportXML, shown) << c.what;
        EXPECT_EQ(report.content().section(ReportSection::Gamut).plainText(), gamutBefore) << c.what;
        EXPECT_EQ(globals::Displayname, "Studio 27") << c.what;
    }
}

// The older form keeps its values in attributes under another root element, and has to arrive at
// the same fills as a file of the present form.
TEST_F(ReportWindowTest, ShowPreviousOpensALegacyDocument)
{
    QTemporaryDir folder;
    wndReport& report = openReport();
    const QString path = folder.filePath("legacy.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<TarselReport title=\"Old Display\"><tone title=\"A\" tgamma=\"1.8\"><s X=\"1\" Y=\"1\" Z=\"1\"/>"
               "</tone></TarselReport>");
    file.close();
    report.LoadFromXML(path);
    EXPECT_TRUE(script->messages.isEmpty());
    // The sample's X, Y and Z become "1;1;1", followed by the title and the gamma. Sections
    // without data are not filled, but the rating is.
    EXPECT_EQ(*calls, (QStringList{"FillTone [1;1;1] 'A' 1.8", "FillMonitorRating"}));
    // The gamut is missing from this file, so the first section present is the tone response, and
    // the window opens on tab 1.
    EXPECT_EQ(report.tabs()->TabValue(), 1);
    EXPECT_EQ(report.PagePanel1()->currentIndex(), 1);
    EXPECT_EQ(report.content().displayNameText, "Old Display");
    // A section the file does not hold gets this sentence, so nothing of the run shown before
    // remains under its tab.
    EXPECT_EQ(report.content().section(ReportSection::Gamut).plainText(), "Test was not performed.\n");
}

// Takes one run along two ways, straight from the measurement and through its file in a new
// window, and expects the same text on the screen and in print.
TEST_F(ReportWindowTest, SaveReopenAndPrintGiveTheSameContent)
{
    QTemporaryDir folder;
    script->saveAnswers = {folder.filePath("run.xml")};
    wndReport& report = openReport();
    const QString combined = report.content().combined().plainText();
    script->pdfPath = folder.filePath("first.pdf");
    report.PrintReports();
    const QString firstPrint = printtest::pdfText(script->pdfPath);
    // Keeps the start page away. The run was saved when the window opened, so the close asks
    // nothing either.
    report.openprev = true;
    report.Close();
    WindowDriver::processEvents();

    wndReport& reopened = wndReport::instance();
    reopened.show();
    WindowDriver::processEvents();
    reopened.LoadFromXML(folder.filePath("run.xml"));
    EXPECT_TRUE(script->messages.isEmpty());
    EXPECT_EQ(reopened.content().combined().plainText(), combined);
    script->pdfPath = folder.filePath("second.pdf");
    reopened.PrintReports();
    // The dates match as well, because the test's fixed day is used for both prints.
    EXPECT_EQ(printtest::pdfText(script->pdfPath), firstPrint);
    EXPECT_TRUE(firstPrint.contains("p. 1"));
    EXPECT_TRUE(firstPrint.contains("Date: 2024-3-7"));
}

// A toggle leaves the combined document with just the refilled sections, so Print has to fill the
// whole report again before it writes a page.
TEST_F(ReportWindowTest, PrintingAfterAReferenceToggleHasEverySection)
{
    QTemporaryDir folder;
    wndReport& report = openReport();
    Window w = WindowDriver::find("wndReport");
    w.press("NTSCchkbx");
    EXPECT_FALSE(report.content().combined().plainText().contains("FillContrast"));
    script->pdfPath = folder.filePath("print.pdf");
    w.press("Print");
    const QString text = printtest::pdfText(script->pdfPath);
    for (const char* section : {"FillGamut", "FillTone", "FillContrast", "FillOSD", "FillUniformity",
                                "FillColorAccuracy", "FillMonitorRating"})
        EXPECT_TRUE(text.contains(section)) << section;
    // Cancelling the page setup prints nothing and still refills.
    script->pageSetup = false;
    // The log still holds the fills of the first print. Without clearing it the check below would
    // pass even if nothing were filled.
    calls->clear();
    w.press("Print");
    EXPECT_TRUE(calls->contains("FillMonitorRating"));
    EXPECT_EQ(report.tabs()->TabValue(), 0);
}

// Covers a refused replacement, an accepted one and a folder that does not exist, in that order on
// one window.
TEST_F(ReportWindowTest, RtfExportAsksBeforeReplacing)
{
    QTemporaryDir folder;
    wndReport& report = openReport();
    const QString existing = folder.filePath("report.rtf");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    script->replace = false;
    script->saveAnswers = {folder.filePath("report")};
    report.SaveReports();
    // The answer was "report", but the question names report.rtf: the extension is added before
    // the window looks for an existing file, so an old export cannot be overwritten unasked.
    EXPECT_EQ(script->replaceQuestions, QStringList{existing});
    // Three bytes is the length of "old", so the refused export did not touch the file.
    EXPECT_EQ(QFileInfo(existing).size(), 3);
    EXPECT_TRUE(script->saveRequests.back().endsWith("|TQ_Reports.rtf|text/rtf|rtf"));

    script->replace = true;
    script->saveAnswers = {existing};
    report.SaveReports();
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.contains("FillOSD"));

    // A folder that cannot be written: a message instead of an end of the program.
    script->saveAnswers = {QStringLiteral("/no/such/folder/out.rtf")};
    report.SaveReports();
    // The count covers all three exports: neither the refusal nor the successful one may have said
    // anything.
    EXPECT_EQ(script->messages.size(), 1);
}

// The program's own save dialog and question, answered with real keys and clicks:
// saving onto an existing result asks; Cancel goes back to the dialog and keeps
// the old file byte for byte, Replace writes the new result.
TEST_F(ReportWindowTest, SavingOntoAnExistingResultAsksFirst)
{
    // The real dialogs are put into the services next, and a window left from before could already
    // hold the scripted ones.
    ASSERT_EQ(wndReport::existing(), nullptr);
    wndReport::services().dialogs = MakeQtReportDialogs;
    QTemporaryDir folder;
    const QString existing = folder.filePath("Studio 27.xml");
    const QByteArray old = "<Tarsel><Version>2</Version><DisplayName>Earlier run</DisplayName></Tarsel>\n";
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    const auto read = [&] {
        QFile file(existing);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Types the full path in place of the proposed name, so the choice does not depend on the
    // folder the dialog opens in.
    const auto chooseExisting = [&](Window& w) {
        EXPECT_EQ(w.text("fileNameEdit"), "Studio 27.xml") << "the proposed name";
        w.control<QLineEdit>("fileNameEdit")->clear();
        w.type("fileNameEdit", existing);
        w.pressReturn();
    };
    QString asked;

    WindowDriver driver;
    // The answers are queued before the window is opened, since the dialogs run inside that call
    // and it does not return until they are closed. They are used in order: dialog, question, and
    // the dialog again after Cancel.
    driver.whenModal("SaveFileDialog", chooseExisting);
    driver.whenModal("ReplaceFileAlert", [&](Window& w) {
        asked = w.widget()->property("text").toString();
        w.press("CancelButton");
    });
    driver.whenModal("SaveFileDialog", [](Window& w) { w.pressEscape(); });
    wndReport& report = openReport();
    // Shows that each queued window really came; a dialog that was never brought up would leave
    // its answer unused.
    EXPECT_TRUE(driver.allAnswered());
    // The question gives the file's name without its folder.
    EXPECT_EQ(asked, "\"Studio 27.xml\" already exists. Do you want to replace it?");
    EXPECT_EQ(read(), old) << "Cancel kept the old file";
    EXPECT_FALSE(report.content().section(ReportSection::Gamut).empty()) << "the report is shown all the same";

    driver.whenModal("SaveFileDialog", chooseExisting);
    // Replace ends the exchange, so no third answer is queued: the dialog must not come back after
    // it.
    driver.whenModal("ReplaceFileAlert", [](Window& w) { w.press("ReplaceButton"); });
    auto document = std::make_shared<QDomDocument>();
    ASSERT_TRUE(document->setContent(QByteArray(kRun)));
    report.SaveAndShowReport(document, "Studio 27");
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_EQ(LoadResultsFile(existing).document()->toString(), document->toString()) << "Replace wrote the new result";

    // The name typed without its extension is the same file: asked about under
    // its whole name, and after Cancel the dialog proposes that name.
    const QByteArray replaced = read();
    driver.whenModal("SaveFileDialog", [&](Window& w) {
        w.control<QLineEdit>("fileNameEdit")->clear();
        w.type("fileNameEdit", folder.filePath("Studio 27"));
        w.pressReturn();
    });
    asked.clear();
    driver.whenModal("ReplaceFileAlert", [&](Window& w) {
        asked = w.widget()->property("text").toString();
        w.press("CancelButton");
    });
    driver.whenModal("SaveFileDialog", [](Window& w) {
        EXPECT_EQ(w.text("fileNameEdit"), "Studio 27.xml") << "the name proposed again";
        w.pressEscape();
    });
    report.SaveAndShowReport(document, "Studio 27");
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_EQ(asked, "\"Studio 27.xml\" already exists. Do you want to replace it?");
    EXPECT_EQ(read(), replaced) << "Cancel kept the file";
    // A file without the extension would mean that the name was completed for the question but not
    // for the save.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Studio 27"))) << "nothing under the name as typed";
}

// Reaches the report through the link the main window uses, and checks that both sides mean the
// same window and the same document.
TEST_F(ReportWindowTest, MainWindowHandOffReachesTheReportWindow)
{
    // A copy, because InstallReportWindow puts the program's own services in place. The scripted
    // dialogs are then put back, so no real dialog can open and wait for a user.
    const wndReport::Services testServices = wndReport::services();
    InstallReportWindow();
    wndReport::services().dialogs = testServices.dialogs;
    wizard::ReportWindow& report = wizard::Report();
    QTemporaryDir folder;
    // Through the link a missing file is thrown to the caller, while the window itself tells the
    // user of a bad file with a message.
    EXPECT_THROW(report.LoadFromXML(folder.filePath("missing.xml")), std::runtime_error);
    report.SetOpenPrev(true);
    EXPECT_TRUE(wndReport::instance().openprev);
    EXPECT_EQ(report.Widget(), &wndReport::instance());
    auto document = std::make_shared<QDomDocument>();
    document->setContent(QByteArray(kRun));
    report.Show();
    report.SaveAndShowReport(document, "Studio 27");
    EXPECT_EQ(wndReport::instance().mReportXML, document);
    EXPECT_FALSE(wndReport::instance().content().section(ReportSection::Gamut).empty());
    // The program's own chromaticity chart, drawn for real, is in the chart file.
    EXPECT_EQ(QImage(wndReport::ChartFilePath()).size(), QSize(327, 367));
    // The link is held outside the fixture, so it is taken away here and does not reach the tests
    // that follow.
    wizard::SetReportWindow(nullptr);
}

} // namespace
