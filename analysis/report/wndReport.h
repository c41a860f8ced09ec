#pragma once
// The report window: the seven sections of a results document on a tab bar, each
// in its own rich-text view with outside scroll bars and a zoom panel, the
// reference-gamut and reference-gamma check boxes, and Print and Close. A run's
// document arrives through SaveAndShowReport, a saved one through LoadFromXML;
// every rebuild goes through FillAll. One implicit instance
// (wndReport::instance()); closing it ends the object.

#include "analysis/report/ReportTabBar.h"
#include "analysis/results/ReportContent.h"
#include "analysis/results/ReportDialogs.h"
#include "analysis/results/ReportFill.h"
#include "analysis/richtext/RichView.h"
#include "analysis/shell/ZoomPanel.h"
#include "shared/ui/Window.h"

#include <QDate>
#include <QDomDocument>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;

class wndReport : public qui::Window, public qui::ImplicitInstance<wndReport> {
    Q_OBJECT
public:
    // What the report takes from the rest of the program; set once at start-up
    // (and by tests).
    struct Services {
        // The section builders; required before the first fill.
        ReportSectionsFactory sections;
        // The dialogs of saving, exporting and printing.
        std::function<std::unique_ptr<ReportDialogs>()> dialogs = MakeQtReportDialogs;
        // The main window's start page (wndMain.DoStartingPage).
        std::function<void()> startingPage;
        // True while the program quits.
        std::function<bool()> quitting = [] { return false; };
        // Writes and sends the share record of a saved run.
        std::function<void(const QDomDocument&)> shareRun;
        // The date printed in the page footer.
        std::function<QDate()> today = [] { return QDate::currentDate(); };
        // The logo of the printed page header.
        std::function<QImage()> logo;
        // The built-in chromaticity chart written as "cie_vect.png".
        std::function<QImage()> chartPicture;
        // The display id of the display under test (0: the main screen).
        std::function<std::uint32_t()> displayUnderTest;
        // The program's File menu (the menu bar's). The report, modal over the
        // window that holds the bar, opens its items by the menu's mnemonic
        // (Alt+F) and F10.
        std::function<QMenu*()> fileMenu;
    };
    static void SetServices(Services services);
    static Services& services();

    wndReport();
    ~wndReport() override;
    // The callers show the window themselves.
    static bool initiallyVisible() { return false; }

    // A finished run: keeps the document, offers to save it, fills the report
    // and shares the run when the user allows it. Never throws.
    void SaveAndShowReport(std::shared_ptr<QDomDocument> document, QString displayName);
    // A saved document. A file that cannot be read, is no XML or has entries of
    // the wrong shape shows a message and leaves the report as it was.
    void LoadFromXML(const QString& path);
    // The same without the message: the reason, or an empty text when the
    // document was opened and filled. unreadable, when given, gets the system's
    // words when the file could not be read at all (and stays empty otherwise).
    QString OpenResultsFile(const QString& path, QString* unreadable = nullptr);
    void FillAll(FillFlags flags);
    void FillAll(bool reselect, bool gamut, bool tone, bool uniformity, bool contrast, bool osd, bool accuracy,
                 bool rating);
    void PrintReports();
    void SaveReports();
    // Whether the run shown was never saved (its Save As cancelled or failed).
    bool RunUnsaved() const { return mReportXML && mRunUnsaved; }
    // The run's Save As again, as at the end of the run; answers whether the run
    // is saved now.
    bool SaveRun();
    // Before the report goes (Close, Quit): an unsaved run is saved, dropped or
    // kept on screen, as the user answers. Answers whether the report may go.
    bool MayClose();
    int GetPanelID() const;

    // Painting helpers, public for the paint tests.
    QImage Draw_BackDrop() const;
    QImage Draw_Border_Shadow() const;
    void paintBackground(QPainter& painter) const;

    // State.
    // The document of the run last handed over; null while a file is shown.
    std::shared_ptr<QDomDocument> mReportXML;
    // A run's document or a file is shown.
    bool hasResults() const;
    bool openprev = false;
    ReportContent& content() { return mContent; }
    std::array<double, 8>& mMonitorRating() { return mContent.state.mMonitorRating; }

    // Controls by name, as the layout table names them.
    template <class T = QWidget>
    T* control(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }
    ReportTabBar* tabs() const { return mTabs; }
    QStackedWidget* PagePanel1() const { return mPages; }
    richtext::RichView* ft() const { return mCombinedView; }
    richtext::RichView* sectionView(ReportSection section) const { return mViews[static_cast<int>(section)]; }
    ZoomPanel* zoomPanel(ReportSection section) const { return mZooms[static_cast<int>(section)]; }
    QCheckBox* gamutCheckBox(GamutReference reference) const { return mGamutBoxes[static_cast<int>(reference)]; }
    QCheckBox* gamma18chkbx() const { return mGamma18; }
    QCheckBox* gamma22chkbx() const { return mGamma22; }

    // The size the layout table is written for.
    static constexpr int kDesignWidth = 1230;
    static constexpr int kDesignHeight = 677;

    // The name of the chart picture file in the preferences folder, and its path.
    static QString ChartFilePath();

    // The File menu as this window opens it from the keyboard; null before the
    // first opening.
    QMenu* fileMenuShown() const { return mFileMenu; }

protected:
    void Event_Open() override;
    void Event_Close() override;
    bool Event_CancelClose() override;
    void Event_Paint(QPainter& painter) override;
    bool Event_KeyDown(const QString& key) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    // The keyboard's way through the window: the tab bar, the chosen page's
    // reference boxes left to right and its report, then Print and Close.
    void ChainKeyboardOrder();
    void OpenFileMenu();
    // F10, Alt+F, Ctrl+S and the keys the File menu's items show (Ctrl+Q); true when
    // the key was one of them.
    bool FileMenuKey(const QKeyEvent& event);
    void relayout();
    void Event_Resized();
    void WriteChartFile();

    void tabs_ValueChanged();
    void PagePanel1_Change();
    void Close_Action();
    void referenceBox_Action(bool gamma);
    void section_MouseMove(ReportSection section);
    void section_SingleClick(ReportSection section);
    void zoom_ValueChanged(ReportSection section, int value);

    // The Save As dialog for the run's results, asking before an existing file
    // is replaced; nothing when the user cancels.
    std::optional<QString> ChooseResultsFile(const QString& folder, const QString& name);
    // Saves the run's document where the user chooses, until it is saved or the
    // user cancels.
    bool SaveRunResults(const QString& folder, const QString& suggested);
    void readSelectors();
    void showFillResults();

    ReportContent mContent;
    ReportTabBar* mTabs = nullptr;
    QStackedWidget* mPages = nullptr;
    richtext::RichView* mCombinedView = nullptr;
    std::array<richtext::RichView*, kReportSectionCount> mViews{};
    std::array<ZoomPanel*, kReportSectionCount> mZooms{};
    std::array<QCheckBox*, kGamutReferenceCount> mGamutBoxes{};
    std::array<QLabel*, kGamutReferenceCount> mPercentLabels{};
    QCheckBox* mGamma18 = nullptr;
    QCheckBox* mGamma22 = nullptr;
    std::unique_ptr<ReportDialogs> mDialogs;
    // Makes the dialogs on first use, owned by this window.
    void EnsureDialogs();
    QMenu* mFileMenu = nullptr;

    // The element tree of a document read from a file, which keeps the file's
    // attribute order; set while the report shows that file (mReportXML is then
    // null).
    std::optional<quello::XmlNode> mLoadedRoot;
    // A reference box changed since the last full fill: the combined document
    // lacks sections.
    bool mPartialFill = false;
    // The run handed over has not been saved; where its Save As starts.
    bool mRunUnsaved = false;
    QString mSaveFolder;
    QString mSaveName;
    bool mLaidOut = false;
};
