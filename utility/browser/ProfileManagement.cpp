/*
 * Runs the modal window that lists colour profiles and acts on the selected one.
 * DoProfileManagement creates the window, and Open takes a named lock, finds the screen and starts
 * the first filling. DoFillProfilesList reads the filters and starts the loader, whose batches
 * come back through AddListedRows and end in FinishProfilesList. A row's cell tags hold its flags,
 * creation time and file path, and stay right when sorting moves the row. A selection goes through
 * RefreshUIFromSelection, which sets the fields UpdateButtons reads. DoCloseProfileManagement
 * closes and deletes the window.
 */
#include "utility/browser/ProfileManagement.h"

#include "shared/ui/LayoutFont.h"
#include "utility/app/UtilityApp.h"
#include "utility/browser/BrowserSession.h"
#include "utility/browser/ProfileInspection.h"
#include "utility/profiles/ProfileNaming.h"
#include "utility/texts/UtilityTexts.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/Panelo.h"
#include "platform/profile/ProfileServices.h"
#include "platform/sync/NamedMutex.h"
#include "shared/texts/TextCatalogue.h"
#include "shared/ui/Controls.h"
#include "shared/ui/Theme.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace ProfileBrowser {

using namespace UtilityProfiles;

// ---- Timers -----------------------------------------------------------------

BrowserTimer::BrowserTimer(int64_t periodMs, std::function<void()> action)
    : period_(periodMs), action_(std::move(action))
{
}

// The callback given to the timer service holds a bare pointer to this object, so a pending timer
// must not outlive it.
BrowserTimer::~BrowserTimer() { Stop(); }

// Stops a pending timer first, so that one object holds at most one timer id and a second Start
// begins the wait anew.
void BrowserTimer::Start()
{
    Stop();
    id_ = qtimer::TimerService::instance().start(period_, false, [this] {
        // The id is cleared before the action runs, so that the action may call Start again, as
        // the window-moved timer does. Cleared afterwards, it would wipe out the id of the new
        // timer.
        id_ = 0;
        action_();
    });
}

void BrowserTimer::Stop()
{
    if (id_ != 0) {
        qtimer::TimerService::instance().stop(id_);
        id_ = 0;
    }
}

// A cleared id answers false without asking the service.
bool BrowserTimer::isActive() const { return id_ != 0 && qtimer::TimerService::instance().isActive(id_); }

// ---- Texts ------------------------------------------------------------------

QString ProfileManagement::kExport3DLut()
{
    // The English text stands in when the lookup finds no entry; the two texts below work the same
    // way.
    return UtilityTexts::Lookup(QStringLiteral("ProfileManagement"), QStringLiteral("kExport3DLut"))
        .value_or(QStringLiteral("Export 3D LUT\u2026"));
}

QString ProfileManagement::kSaveYour3DLutFileAs()
{
    return UtilityTexts::Lookup(QStringLiteral("ProfileManagement"), QStringLiteral("kSaveYour3DLutFileAs"))
        .value_or(QStringLiteral("Save your 3D LUT file as..."));
}

QString ProfileManagement::kWasSavedSuccessfully()
{
    return UtilityTexts::Lookup(QStringLiteral("ProfileManagement"), QStringLiteral("kWasSavedSuccessfully"))
        .value_or(QStringLiteral("was saved successfully."));
}

// ---- Layout -----------------------------------------------------------------

namespace {

// The window's controls in creation order: name, place, font size, bold, italic,
// alignment, several lines, visible.
struct ControlRow {
    const char* name;
    // Left, top, width and height. Layout sets the content to a height of 592, so controls with a
    // top of 659 or more lie below its edge: their filters are still read by DoFillProfilesList,
    // but are out of sight at that size.
    qui::Place place;
    int pointSize;
    bool bold;
    // Used by label() alone, since styleOf does not carry it.
    bool italic;
    Qt::Alignment alignment;
    // For labels this also turns word wrap on.
    bool multiline;
    // The state at creation. ExportButton starts hidden here, but SetButtonsVisible shows it
    // together with the other command buttons.
    bool visible;
};

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kTopLeft = Qt::AlignLeft | Qt::AlignTop;

// clang-format off
const ControlRow kLayout[] = {
    // name                                 left  top  width height  pt  bold   italic align    lines  visible
    {"FinishedButton",                   {864, 544, 119, 20},    0, false, false, kLeft,    false, true},
    {"ProfilesListBox",                  { 20, 123, 435, 320},  12, false, false, kLeft,    false, true},
    {"IconCanvas",                       { 20,  14,  64,  64},   0, false, false, kLeft,    false, true},
    {"PromptText",                       { 96,  14, 884,  71},  14, false, false, kTopLeft, true,  true},
    {"TypeFilterLabel",                  {384, 659, 181,  20},  14, false, false, kRight,   false, true},
    {"TypeFilterPopup",                  {575, 659, 172,  20},   0, false, false, kLeft,    false, true},
    {"NameFilterField",                  {576, 743, 172,  20},  12, false, false, kLeft,    false, true},
    {"NameFilterLabel",                  {376, 742, 191,  20},  12, false, false, kRight,   false, true},
    {"DomainFilterPopup",                {576, 717, 172,  20},  12, false, false, kLeft,    false, true},
    {"DomainFilterLabel",                {384, 716, 183,  20},  12, false, false, kRight,   false, true},
    {"CreatorFilterPopup",               {576, 688, 172,  20},  12, false, false, kLeft,    false, true},
    {"CreatorFilterLabel",               {376, 687, 192,  20},  12, false, false, kRight,   false, true},
    {"TypeFilterLabel1",                 { 20,  91, 427,  20},  14, false, false, kCentre,  false, true},
    {"TypeFilterLabel2",                 {  9, 496,  77,  20},  14, true,  false, kRight,   false, true},
    {"InfoLabel",                        {476,  97, 507,  20},  14, false, false, kCentre,  false, true},
    {"InfoText",                         {476, 132, 507, 194},  12, false, false, kTopLeft, true,  true},
    {"RenameButton",                     {476, 386, 245,  20},   0, false, false, kLeft,    false, true},
    {"DeleteButton",                     {738, 386, 245,  20},   0, false, false, kLeft,    false, true},
    {"AssociatedWithDisplayFilterPopup", { 96, 496, 335,  20},   0, false, false, kLeft,    false, true},
    {"FullPathName",                     { 20, 453, 411,  38},  12, false, false, kTopLeft, true,  true},
    {"BoldLabel",                        { 96, 530, 405,  20},  13, true,  false, kLeft,    false, true},
    {"SetButton",                        {476, 353, 245,  20},   0, false, false, kLeft,    false, true},
    {"ItalicLabel",                      { 96, 552, 588,  20},  13, false, true,  kLeft,    false, true},
    {"TypeFilterLabel21",                {  9, 530,  77,  20},  14, true,  false, kRight,   false, true},
    {"ShowOnDiskButton",                 {738, 353, 245,  20},   0, false, false, kLeft,    false, true},
    {"DuplicateButton",                  {476, 419, 245,  20},   0, false, false, kLeft,    false, true},
    {"RefreshButton",                    {476, 496, 245,  20},   0, false, false, kLeft,    false, true},
    {"ExportButton",                     {738, 419, 245,  20},   0, false, false, kLeft,    false, false},
    {"MarksLabel",                       { 96, 572, 760,  20},  12, false, false, kLeft,    false, false},
};
// clang-format on

const ControlRow& row(const char* name)
{
    // A plain search by name, first match taken; the table is short and is searched while the
    // window is built.
    for (const ControlRow& r : kLayout)
        if (qstrcmp(r.name, name) == 0)
            return r;
    // A name missing from the table ends the window's construction here, so a control and its row
    // must be added or renamed together.
    throw std::logic_error("no layout row");
}

// Carries the table's values over except italic, the place and the line mode, which the callers
// handle themselves.
qui::Style styleOf(const ControlRow& r)
{
    qui::Style s;
    s.pointSize = r.pointSize;
    s.bold = r.bold;
    s.alignment = r.alignment;
    s.visible = r.visible;
    return s;
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    const ControlRow& r = row(name);
    QLabel* l = qui::addLabel(parent, name, r.place, text, styleOf(r), r.multiline);
    l->setAlignment(r.alignment);
    l->setWordWrap(r.multiline);
    // Plain text keeps a file or profile name that holds "<" or "&" from being read as markup.
    // MarksLabel is switched to rich text after it is made.
    l->setTextFormat(Qt::PlainText);
    // Done on the finished label's own font, so that the size and weight given by the style stay.
    if (r.italic) {
        QFont f = l->font();
        f.setItalic(true);
        l->setFont(f);
    }
    qui::setTextColor(l, QColor(255, 255, 255));
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    const ControlRow& r = row(name);
    QPushButton* b = qui::addButton(parent, name, r.place, caption, styleOf(r));
    // In a Qt dialog an auto-default button answers the Enter key. With both properties off, Enter
    // does not set off a command such as Delete.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QComboBox* popup(QWidget* parent, const char* name, const QStringList& rows, int selected)
{
    const ControlRow& r = row(name);
    QComboBox* p = qui::addPopup(parent, name, r.place, rows, styleOf(r));
    // The row is chosen before the caller connects the change signal, so this first choice starts
    // no filling of the list.
    p->setCurrentIndex(selected);
    return p;
}

} // namespace

ProfileManagement::ProfileManagement() : qui::Window(QStringLiteral("ProfileManagement"), qui::WindowKind::MovableModal)
{
    // The controls come before the loader, because its two handlers work on them. No reading
    // starts until Open.
    Layout();
    CreateControls();
    // As a child of the window the loader goes with it, and so do the handlers below, which hold
    // the window's pointer.
    mListLoader = new ProfileListLoader(this);
    mListLoader->onRows = [this](std::vector<ProfileRow>&& rows) { AddListedRows(std::move(rows)); };
    mListLoader->onFinished = [this] { FinishProfilesList(); };
}

ProfileManagement::~ProfileManagement() = default;

void ProfileManagement::Layout()
{
    setWindowTitle(FennickStrings::kProfileManagement());
    setContentSize(1000, 592, false);
    setWindowButtons(true, false, false);
    setBackColor(qui::rgb(0x2D2D2D));
    setHasBackColor(true);
}

void ProfileManagement::CreateControls()
{
    mFinishedButton = button(this, "FinishedButton", FennickStrings::kFennickClose());
    connect(mFinishedButton, &QPushButton::clicked, this, [this] { FinishedButton_Action(); });

    // The handlers are set before Open gives the list its columns and rows, so that the first
    // paint and the first sort already go through them.
    mProfilesListBox = qui::place(new ListBox(this), "ProfilesListBox", row("ProfilesListBox").place,
                                  styleOf(row("ProfilesListBox")));
    mProfilesListBox->onCellBackgroundPaint = [this](QPainter& g, const QRect& r, int rw, int c) {
        return ProfilesListBox_CellBackgroundPaint(g, r, rw, c);
    };
    mProfilesListBox->onChange = [this] { ProfilesListBox_Change(); };
    mProfilesListBox->onMouseEnter = [this] { ProfilesListBox_MouseEnter(); };
    mProfilesListBox->onMouseExit = [this] { ProfilesListBox_MouseExit(); };
    mProfilesListBox->onMouseMove = [this](int x, int y) { ProfilesListBox_MouseMove(x, y); };
    mProfilesListBox->onCompareRows = [this](int a, int b, int c, int& r) {
        return ProfilesListBox_CompareRows(a, b, c, r);
    };
    mProfilesListBox->onSortColumn = [this](int c) { return ProfilesListBox_SortColumn(c); };
    mProfilesListBox->onHeaderPressed = [this](int c) { return ProfilesListBox_HeaderPressed(c); };

    mIconCanvas = qui::addCanvas(this, "IconCanvas", row("IconCanvas").place);
    mIconCanvas->setFocusPolicy(Qt::NoFocus);
    mPromptText = label(this, "PromptText", FennickStrings::kProfileManagerPrompt());
    mTypeFilterLabel = label(this, "TypeFilterLabel", FennickStrings::kShow());
    // Starts at row 1, display profiles only. DoFillProfilesList passes the row number on as the
    // type filter, so these texts cannot be reordered without changing what the filter means.
    mTypeFilterPopup = popup(this, "TypeFilterPopup",
                             {FennickStrings::kAllProfiles(), FennickStrings::kDisplayProfilesOnly(),
                              FennickStrings::kPrinterProfilesOnly(), FennickStrings::kTabletProfilesOnly()},
                             1);
    connect(mTypeFilterPopup, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { TypeFilterPopup_Change(); });
    mNameFilterField = qui::addTextField(this, "NameFilterField", row("NameFilterField").place, QString(),
                                         styleOf(row("NameFilterField")));
    qui::setTextColor(mNameFilterField, QColor(0, 0, 0));
    qui::setBackColor(mNameFilterField, QColor(255, 255, 255));
    connect(mNameFilterField, &QLineEdit::textChanged, this, [this] { NameFilterField_TextChange(); });
    mNameFilterLabel = label(this, "NameFilterLabel", FennickStrings::kName());
    // The row number is the domain filter: 0 all, 1 system, 2 local, 3 user.
    mDomainFilterPopup = popup(this, "DomainFilterPopup",
                               {FennickStrings::kDomainsAll(), FennickStrings::kDomainSystem(),
                                FennickStrings::kDomainLocal(), FennickStrings::kDomainUser()},
                               0);
    connect(mDomainFilterPopup, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { DomainFilterPopup_Change(); });
    mDomainFilterLabel = label(this, "DomainFilterLabel", FennickStrings::kDomain());
    // The row number is the creator filter: 0 any, 1 the maker's profiles, 2 the others.
    mCreatorFilterPopup = popup(this, "CreatorFilterPopup",
                                {FennickStrings::kAny(), FennickStrings::kVeltranoOnly(), FennickStrings::kNonVeltranoOnly()},
                                0);
    connect(mCreatorFilterPopup, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { CreatorFilterPopup_Change(); });
    mCreatorFilterLabel = label(this, "CreatorFilterLabel", FennickStrings::kCreator());
    mTypeFilterLabel1 = label(this, "TypeFilterLabel1", FennickStrings::kDisplayProfilesHeader());
    mTypeFilterLabel2 = label(this, "TypeFilterLabel2", FennickStrings::kShow());
    mInfoLabel = label(this, "InfoLabel", FennickStrings::kProfileInformation());
    mInfoText = label(this, "InfoText", QString());
    mRenameButton = button(this, "RenameButton", FennickStrings::kRename());
    connect(mRenameButton, &QPushButton::clicked, this, [this] { RenameButton_Action(); });
    mDeleteButton = button(this, "DeleteButton", FennickStrings::kDelete());
    connect(mDeleteButton, &QPushButton::clicked, this, [this] { DeleteButton_Action(); });
    // Row 1 makes DoFillProfilesList take its candidates from the display's associations; row 0
    // leaves them to the loader, which walks the folders.
    mAssociatedWithDisplayFilterPopup = popup(this, "AssociatedWithDisplayFilterPopup",
                                              {FennickStrings::kAllDisplayProfiles(), FennickStrings::kOnlyThisDisplayProfiles()},
                                              0);
    connect(mAssociatedWithDisplayFilterPopup, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { AssociatedWithDisplayFilterPopup_Change(); });
    mFullPathName = label(this, "FullPathName", QString());
    mBoldLabel = label(this, "BoldLabel", FennickStrings::kBoldCurrentDisplayProfile());
    mSetButton = button(this, "SetButton", FennickStrings::kSetAsDisplayProfile());
    connect(mSetButton, &QPushButton::clicked, this, [this] { SetButton_Action(); });
    mItalicLabel = label(this, "ItalicLabel", FennickStrings::kItalicRLSProfile());
    mTypeFilterLabel21 = label(this, "TypeFilterLabel21", FennickStrings::kKey());
    mShowOnDiskButton = button(this, "ShowOnDiskButton", FennickStrings::kShowOnDisk());
    connect(mShowOnDiskButton, &QPushButton::clicked, this, [this] { ShowOnDiskButton_Action(); });
    mDuplicateButton = button(this, "DuplicateButton", FennickStrings::kDuplicate());
    connect(mDuplicateButton, &QPushButton::clicked, this, [this] { DuplicateButton_Action(); });
    mRefreshButton = button(this, "RefreshButton", FennickStrings::kRefreshList());
    connect(mRefreshButton, &QPushButton::clicked, this, [this] { RefreshButton_Action(); });
    mExportButton = button(this, "ExportButton", FennickStrings::kExport());
    connect(mExportButton, &QPushButton::clicked, this, [this] { ExportButton_Action(); });
    mMarksLabel = label(this, "MarksLabel", QString());
    // The text from MarksKeyText is shown with its markup, unlike the plain text label() sets.
    mMarksLabel->setTextFormat(Qt::RichText);

    // The tab order of the layout table (15, 17 and 21 are not given).
    QWidget* order[] = {mFinishedButton, mProfilesListBox, mPromptText, mTypeFilterLabel, mTypeFilterPopup,
                        mNameFilterField, mNameFilterLabel, mDomainFilterPopup, mDomainFilterLabel,
                        mCreatorFilterPopup, mCreatorFilterLabel, mTypeFilterLabel1, mTypeFilterLabel2,
                        mAssociatedWithDisplayFilterPopup, mInfoLabel, mInfoText, mRenameButton, mDeleteButton,
                        mFullPathName, mBoldLabel, mSetButton, mItalicLabel, mTypeFilterLabel21,
                        mShowOnDiskButton, mDuplicateButton, mRefreshButton, mExportButton};
    // Links each control to the one before it in the array, so a new control gets its place in the
    // tab order by its place there. IconCanvas and MarksLabel are not part of the chain.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// ---- Opening ----------------------------------------------------------------

void ProfileManagement::Event_Open() { Open(); }

// Prepares the window and starts the first filling. The order matters: the lock comes first, then
// folders, columns and sort state, then the screen, and the list last, as its filling uses all of
// them.
void ProfileManagement::Open()
{
    // Event_Open and DoProfileManagement both lead here; the second call must do nothing, since
    // the steps below take a lock, connect signals and append to the prompt.
    if (opened_)
        return;
    opened_ = true;
    setHasBackColor(false);
    mIconCanvas->setBackdrop(qui::GetQuelloIcon());

    fMutexPM = std::make_unique<qsync::NamedMutex>("ProfileManagement");
    std::string lockFailure;
    switch (fMutexPM->tryEnter(&lockFailure)) {
    case qsync::NamedMutex::Entry::HeldElsewhere:
        // Tells DoProfileManagement to skip the modal loop. The return leaves out the columns, the
        // screen search and the loader, and fMutexPMEntered is not set, so closing releases no
        // lock.
        fStoodDown = true;
        hide();
        return;
    case qsync::NamedMutex::Entry::Unavailable:
        // No lock file can be had at all: the browser the user asked for still
        // opens, and the user learns why a second one would not be kept out.
        (void)services().DoAlert(
            QStringLiteral("Profile Management cannot keep a second copy of itself out: %1. It opens all the same.")
                .arg(QString::fromStdString(lockFailure)),
            false, false, true);
        // Goes on without fMutexPMEntered, so that Event_Close does not unlock what was not
        // entered.
        break;
    case qsync::NamedMutex::Entry::Entered:
        // Event_Close releases the lock on the strength of this flag.
        fMutexPMEntered = true;
        break;
    }

    // Remembered for the screenChanged handler below, which compares the new screen's factor with
    // it.
    m_currentScaleFactor = float(devicePixelRatioF());
    m_MainScreenScaleFactor = m_currentScaleFactor;

    const std::vector<std::string> domainFolders = qprofile::ProfileServices::instance().profileFolders();
    // The platform's folders, user first; a domain without a folder stays empty.
    fOSXSystemProfilesFolder = domainFolders.size() > 2 ? domainFolders[2] : std::string();
    // The size is checked before each index: a list of one folder fills the user's and leaves the
    // local and system ones empty.
    fOSXLocalProfilesFolder = domainFolders.size() > 1 ? domainFolders[1] : std::string();
    fOSXUserProfilesFolder = domainFolders.size() > 0 ? domainFolders[0] : std::string();

    // Replaces the white that label() gave with the theme's text colour. Labels nested inside
    // other controls are not reached.
    for (QLabel* l : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        qui::setTextColor(l, qui::GetCustomTextColor());
    setBackColor(qui::GetCustomBackColor());

    // The command buttons stay hidden until AddListedRows has real rows to act on.
    SetButtonsVisible(false);

    // Name, date and a third column without a heading, whose cell tag holds the file path. With no
    // stored widths, ",,0%" gives that column no width and lets the first two share the rest, so
    // the path stays out of sight.
    mProfilesListBox->setColumns(3);
    mProfilesListBox->setHasHeading(true);
    mProfilesListBox->setHeading(0, Merlo3_10_Strings::IDS_Name());
    mProfilesListBox->setHeading(1, UtilityStrings::kDate());
    mProfilesListBox->setHeading(2, QString());
    mProfilesListBox->setColumnsResizable(true);
    UtilityApp& app = App();
    if (!app.fProfileListWidths.isEmpty())
        mProfilesListBox->setColumnWidths(app.fProfileListWidths);
    else
        mProfilesListBox->setColumnWidths(QStringLiteral(",,0%"));
    // The sort choice lives on the application object, which outlives the window, so a new window
    // starts with the last one's order. It is set before any row arrives, because addRowsInOrder
    // places rows by it.
    mProfilesListBox->setSortedColumn(int(app.fSortColumn));
    mProfilesListBox->setColumnSortDirection(int(app.fSortColumn), sortDirectionOf(app.fSortDirection));

    fRescrollTimer.reset();
    fSpecialKeysLegendVisible = false;
    fRLSSelected = false;
    fRLSSelectedBaseName.clear();
    // The same value that RefreshUIFromSelection puts back when the selection leaves the RLS
    // profiles.
    fRLSSelectedBaseExtension = QStringLiteral("xxx");
    fRLSSelectedContainsDisplayProfile = false;
    fShowDisplayProfileName = fShowProtectedProfiles = fShowNoCalibrationLUTProfiles = false;
    fShowFullPathNames = fShowCrossPlatformProfiles = false;
    ShowMarksKey();
    fDisplayProfile = ProfileHandle();
    fMyScreen = 0;

    // Comes before the title, the centring and the filling, which use the screen number, display
    // name and display profile.
    DoFindMyScreen(true, false);
    DoUpdateTitle();
    fLastTop = Top();
    fLastLeft = Left();
    DoCenterOnScreen(fMyScreen);
    // Appends to the text already there, so a second pass would add the sentence twice; the check
    // at the top of Open prevents that.
    if (fNumScreens > 1)
        mPromptText->setText(mPromptText->text() + QLatin1Char(' ') + FennickStrings::kProfileManagerPrompt2());
    mExportButton->setText(kExport3DLut());
    // The list is always filled once more at the end of the opening, as on the
    // newer systems the browser follows.
    DoFillProfilesList();
    show();
    // A display unplugged, turned off or added while the window is open. The signals
    // come from the toolkit's own RandR events, after the server has changed.
    if (!mWatchingDisplays) {
        mWatchingDisplays = true;
        // Queued, so that DoDisplaysChanged runs from the event loop once Qt has finished its own
        // handling of the change, not from inside the signal. A call still waiting when the window
        // is deleted is dropped with it.
        const auto changed = [this](QScreen*) { QMetaObject::invokeMethod(this, [this] { DoDisplaysChanged(); }, Qt::QueuedConnection); };
        // One change can raise more than one of these signals, and each queues its own call, so
        // DoDisplaysChanged has to bear being run several times in a row.
        connect(qApp, &QGuiApplication::screenRemoved, this, changed);
        connect(qApp, &QGuiApplication::screenAdded, this, changed);
        connect(qApp, &QGuiApplication::primaryScreenChanged, this, changed);
    }
    // The backing scale factor changes with the screen the window is on.
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, [this] {
            // A move between screens of equal scale needs no work. The connection is made after
            // show, when the native window exists.
            if (float(devicePixelRatioF()) != m_currentScaleFactor)
                Event_ScaleFactorChanged();
        });
}

// ---- Events -----------------------------------------------------------------

void ProfileManagement::Event_Close()
{
    UtilityApp& app = App();
    app.fDoingProfileManagement = false;
    // Read while the list still has its columns, and kept on the application for the next Open.
    app.fProfileListWidths = mProfilesListBox->columnWidths();
    // Must come before the rows are deleted: a batch still queued for this window would otherwise
    // fill the emptied list again.
    mListLoader->cancel();
    mSelectWhenListed.clear();
    mProfilesListBox->deleteAllRows();
    fProfileFolderItems.clear();
    fDisplayProfile = ProfileHandle();
    fDisplayProfileFolderItem.clear();
    fLastDisplayProfileFolderItem.clear();
    fOSXLocalProfilesFolder.clear();
    fOSXSystemProfilesFolder.clear();
    fOSXUserProfilesFolder.clear();
    // A move still being followed would otherwise run its action on a closed window.
    if (fWindowMovedTimer) {
        fWindowMovedTimer->Stop();
        fWindowMovedTimer.reset();
    }
    // Releases the lock where this window entered it. Dropping the pointer as well keeps a second
    // close from unlocking twice.
    if (fMutexPM && fMutexPMEntered) {
        fMutexPM->unlock();
        fMutexPM.reset();
    }
    hide();
}

bool ProfileManagement::Event_KeyDown(const QString& key)
{
    // Lower case makes "D" and "d" the same command. The answer is true for a key used here and
    // false for one left to others.
    const QString k = key.toLower();
    if (k == QLatin1String("d")) {
        fShowDisplayProfileName = !fShowDisplayProfileName;
        DoUpdateTitle();
    } else if (k == QLatin1String("s")) {
        fShowScreenNumber = !fShowScreenNumber;
        DoUpdateTitle();
    } else if (k == QLatin1String("p")) {
        fShowProtectedProfiles = !fShowProtectedProfiles;
        // The marks are looked up while a cell is painted, from flags already in its tag, so a
        // repaint is enough and the profiles need not be read again.
        InvalidateCurrentProfileList();
        ShowMarksKey();
    } else if (k == QLatin1String("x")) {
        fShowCrossPlatformProfiles = !fShowCrossPlatformProfiles;
        InvalidateCurrentProfileList();
        ShowMarksKey();
    } else if (k == QLatin1String("3")) {
        fShow3DLutProfiles = !fShow3DLutProfiles;
        InvalidateCurrentProfileList();
        ShowMarksKey();
    } else if (k == QLatin1String("l")) {
        fShowNoCalibrationLUTProfiles = !fShowNoCalibrationLUTProfiles;
        InvalidateCurrentProfileList();
        ShowMarksKey();
    } else if (k == QLatin1String("?")) {
        DoToggleSpecialKeysLegend();
    } else if (k == QLatin1String("f")) {
        // Takes effect the next time ShowFileName runs; the text already under the list is left as
        // it is.
        fShowFullPathNames = !fShowFullPathNames;
    } else {
        return false;
    }
    return true;
}

void ProfileManagement::Event_Paint(QPainter& g)
{
    g.fillRect(QRect(0, 0, width() + 1, height() + 1), qui::GetCustomBackColor());
}

void ProfileManagement::moveEvent(QMoveEvent* event)
{
    qui::Window::moveEvent(event);
    // Moves before Open, or while the window is hidden, are not followed; the centring in Open,
    // which comes before show, is one of them.
    if (opened_ && isVisible())
        Event_Moved();
}

void ProfileManagement::Event_Moved()
{
    // A drag raises many move events; while a timer object exists, it stands for all of them.
    if (fWindowMovedTimer)
        return;
    // Looks at the mouse button every 50 ms and acts once it is up: a drag let go after 180 ms is
    // noticed at the check near 200 ms. Where no MouseDown service is set, the first check acts.
    fWindowMovedTimer = std::make_unique<BrowserTimer>(50, [this] {
        if (services().MouseDown && services().MouseDown()) {
            fWindowMovedTimer->Start();
            return;
        }
        DoWindowsWindowMovedMouseUp();
    });
    fWindowMovedTimer->Start();
}

void ProfileManagement::Event_ScaleFactorChanged()
{
    // The old factor is saved before it is overwritten, so both are at hand after the change.
    m_lastScaleFactor = m_currentScaleFactor;
    m_currentScaleFactor = float(devicePixelRatioF());
}

// ---- Control handlers -------------------------------------------------------

void ProfileManagement::FinishedButton_Action()
{
    // The window is hidden here and not deleted; DoCloseProfileManagement does that once ShowModal
    // has returned, when none of the window's own handlers is running.
    App().fDoingProfileManagement = false;
    hide();
}

// Goes by way of the screen search, as the refresh button does, where the four filters below go
// straight to the filling.
void ProfileManagement::TypeFilterPopup_Change() { DoFindMyScreen(false, true); }
// Every change of the text starts a new reading, which abandons the one before, so typing quickly
// does not pile up readings.
void ProfileManagement::NameFilterField_TextChange() { DoFillProfilesList(); }
void ProfileManagement::DomainFilterPopup_Change() { DoFillProfilesList(); }
void ProfileManagement::CreatorFilterPopup_Change() { DoFillProfilesList(); }
void ProfileManagement::AssociatedWithDisplayFilterPopup_Change() { DoFillProfilesList(); }
// The commands on the selected row act only while the user sees which row that is.
void ProfileManagement::RenameButton_Action()
{
    // If the row is out of sight, this press merely scrolls to it, and a second press carries out
    // the command. The other commands below follow the same rule.
    if (SelectionInView())
        DoRenameSelection();
}
void ProfileManagement::DeleteButton_Action()
{
    if (SelectionInView())
        DoDeleteSelection();
}
void ProfileManagement::SetButton_Action()
{
    if (SelectionInView())
        DoSwitchProfileToSelection();
}
void ProfileManagement::ShowOnDiskButton_Action()
{
    if (SelectionInView())
        DoShowOnDisk();
}
void ProfileManagement::DuplicateButton_Action()
{
    if (SelectionInView())
        DoDuplicateSelection();
}
void ProfileManagement::RefreshButton_Action() { DoFindMyScreen(false, true); }
void ProfileManagement::ExportButton_Action()
{
    if (SelectionInView())
        DoExport();
}

// ---- The list's handlers ----------------------------------------------------

MarkOptions ProfileManagement::marks() const
{
    // The switches go in by position, so their order must match that of MarkOptions.
    return MarkOptions{fShowProtectedProfiles, fShowCrossPlatformProfiles, fShow3DLutProfiles,
                       fShowNoCalibrationLUTProfiles};
}

bool ProfileManagement::ProfilesListBox_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int)
{
    // The list calls this for the empty area below the last row too, where no tag exists; the
    // flags then stay unset and RowBackground gets the row number and the marks.
    std::optional<uint64_t> flags;
    if (row < mProfilesListBox->rowCount())
        flags = mProfilesListBox->cellTag(row, 0).toULongLong();
    g.fillRect(cell, RowBackground(flags, row, marks()));
    // Lets the list go on with its own drawing on top of the fill.
    return false;
}

void ProfileManagement::ProfilesListBox_Change()
{
    const int selected = mProfilesListBox->listIndex();
    if (mProfilesListBox->rowCount() == 0 || selected < 0)
        return;
    // The placeholder row cannot be chosen. Setting -1 raises this handler once more, and that
    // call ends at the check above.
    if (!HasProfileFolderItems()) {
        mProfilesListBox->setListIndex(-1);
        return;
    }
    // A row the user chose while the list comes in is the one chosen: the row a
    // command asked for is no longer selected when it arrives.
    if (!mSelectWhenListed.empty() && DoGetProfileFolderItemFromList(selected) != mSelectWhenListed)
        mSelectWhenListed.clear();
    // DeSelect sets fLastIndex to -1, so the first choice after a filling gets through even when
    // it is row 0. The check also stops the call that RefreshUIFromSelection causes when it
    // selects the last row again.
    if (selected != fLastIndex)
        RefreshUIFromSelection();
}

void ProfileManagement::ProfilesListBox_MouseEnter() { fMouseTrackingList = true; }

void ProfileManagement::ProfilesListBox_MouseExit() { DoClearMouseListTracking(); }

void ProfileManagement::ProfilesListBox_MouseMove(int x, int y)
{
    if (y == fLastMouseListY)
        return;
    const int row = mProfilesListBox->rowFromXY(x, y);
    if (row >= 0 && HasProfileFolderItems()) {
        const std::string file = DoGetProfileFolderItemFromList(row);
        // A file removed since it was listed leaves the text under the list unchanged.
        if (file.empty() || !QFileInfo::exists(QString::fromStdString(file)))
            return;
        ShowFileName(file);
        return;
    }
    // Over the header or below the last row the count comes back. Over the placeholder row the
    // text stays as it is.
    if (row < 0)
        ShowNumProfiles();
}

void ProfileManagement::ShowFileName(const std::string& file)
{
    // The label's alignment doubles as its mode: left for a file name, centred for the count.
    // AddListedRows, FinishProfilesList and RefreshUIFromSelection read it to learn which text
    // they may replace, so a change of alignment here must be made there too. A name may wrap
    // within 38 pixels of height; the count has 20.
    if (!(mFullPathName->alignment() & Qt::AlignLeft)) {
        mFullPathName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        mFullPathName->setWordWrap(true);
        QFont f = mFullPathName->font();
        qui::setLayoutPoints(f, 12);
        mFullPathName->setFont(f);
        mFullPathName->resize(mFullPathName->width(), 38);
    }
    // Full paths are longer, so they get 11 points where a bare name gets 12. The font is set
    // again just when the size differs.
    const int size = fShowFullPathNames ? 11 : 12;
    if (qui::layoutPoints(mFullPathName->font()) != size) {
        QFont f = mFullPathName->font();
        qui::setLayoutPoints(f, size);
        mFullPathName->setFont(f);
    }
    if (fShowFullPathNames)
        mFullPathName->setText(QFileInfo(QString::fromStdString(file)).absoluteFilePath());
    else
        mFullPathName->setText(FennickStrings::kFileName() + QLatin1Char(' ') + QString::fromStdString(fileName(file)));
}

bool ProfileManagement::ProfilesListBox_CompareRows(int row1, int row2, int column, int& result)
{
    // Leaves the other columns to the list's own comparison.
    if (column != 1)
        return false;
    // The creation times are compared as numbers, never through their text.
    const double ta = mProfilesListBox->cellTag(row1, 1).toDouble();
    const double tb = mProfilesListBox->cellTag(row2, 1).toDouble();
    // Times of 100 and 200 give -1, equal times 0. A profile without a date has 0 seconds, so in
    // ascending order it comes before those dated after the epoch. The list applies the direction
    // itself, so it must not be applied here.
    result = tb > ta ? -1 : (ta > tb ? 1 : 0);
    return true;
}

bool ProfileManagement::ProfilesListBox_SortColumn(int column)
{
    // One timer serves several presses within its 100 ms. RescrollToDisplayProfile removes it,
    // after which the next press makes a new one.
    if (!fRescrollTimer) {
        fRescrollTimer = std::make_unique<BrowserTimer>(100, [this] {
            // The timer may fire after the browser has gone.
            UtilityApp* app = AppOrNull();
            // The window must still be the application's current one and in use, not one already
            // closed or replaced.
            if (app && app->fProfileManagement == this && app->fDoingProfileManagement)
                RescrollToDisplayProfile(true);
        });
        fRescrollTimer->Start();
    }
    // Kept on the application for the next window and for FinishProfilesList. On a user's click
    // the list has set the new direction before this runs.
    App().fSortColumn = column;
    App().fSortDirection = sortDirectionValue(mProfilesListBox->columnSortDirection(column));
    return false;
}

bool ProfileManagement::ProfilesListBox_HeaderPressed(int)
{
    // Passing true scrolls to row 0, not to the display profile.
    RescrollToDisplayProfile(true);
    return false;
}

// ---- List methods -----------------------------------------------------------

ProfileFolders ProfileManagement::folders() const
{
    return ProfileFolders{fOSXSystemProfilesFolder, fOSXLocalProfilesFolder, fOSXUserProfilesFolder};
}

void ProfileManagement::DeSelect()
{
    // The list is touched only when a row is selected. Events may be handled during the short wait
    // below, so callers should not count on the window standing still across this call.
    if (mProfilesListBox->listIndex() >= 0) {
        mProfilesListBox->setListIndex(-1);
        qtimer::TimerService::instance().allowEventsFor(5 * 1000 / 60);
    }
    // Reset even when nothing was selected, so that RefreshUIFromSelection does not bring back an
    // old row.
    fLastIndex = -1;
}

void ProfileManagement::DoClearFileListDisplay()
{
    mProfilesListBox->deleteAllRows();
    mProfilesListBox->viewport()->update();
    fLastIndex = -1;
    // Comes after the rows are gone, because it shows the count taken from the list.
    DoClearMouseListTracking();
}

void ProfileManagement::DoClearMouseListTracking()
{
    fMouseTrackingList = false;
    // With -1 stored, the next pointer move at a y of 0 or more passes the check in
    // ProfilesListBox_MouseMove.
    fLastMouseListIndex = fLastMouseListX = fLastMouseListY = -1;
    mFullPathName->setText(QString());
    ShowNumProfiles();
}

void ProfileManagement::DoFillProfilesList(const std::string& selectWhenListed)
{
    // First of all the old reading is abandoned: DeSelect below may let events run, and a late
    // batch would then add rows that the new filters do not ask for.
    mListLoader->cancel();
    Filters filters;
    filters.name = mNameFilterField->text();
    DeSelect();
    filters.source = mAssociatedWithDisplayFilterPopup->currentIndex();
    filters.domain = mDomainFilterPopup->currentIndex();
    filters.creator = mCreatorFilterPopup->currentIndex();
    filters.type = mTypeFilterPopup->currentIndex();

    ProfileListLoader::Request request;
    // A display's own profiles are a few, from the association store; the installed
    // ones are listed on the worker, from the folders.
    if (filters.source == 1)
        request.candidates = qprofile::panelo::GetAssociatedProfilePathsArray(fDisplayID);
    // The rows, the paths and the pending selection belong to one filling and are replaced
    // together before the next starts.
    mProfilesListBox->deleteAllRows();
    fProfileFolderItems.clear();
    // The path of a file to select when its row arrives, such as one a command has just made;
    // empty when none is wanted.
    mSelectWhenListed = selectWhenListed;

    // The worker gets plain values about the display profile, so the reading does not depend on
    // the window's own handle, which may change meanwhile.
    request.display.hasProfile = fDisplayProfile.isOpen();
    request.display.shownName = GetNameFromDesc(fDisplayProfile, false);
    request.display.path = fDisplayProfileFolderItem;
    request.filters = filters;
    request.folders = folders();

    // Centred for this short notice; RefreshUIFromSelection puts it back to the left for the
    // details.
    mInfoText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    mInfoText->setText(FennickStrings::kNoProfileSelected());
    SetButtonsVisible(false);
    ShowNumProfiles();
    // Comes last, with the window already in its empty state. The rows arrive through the event
    // loop, after this function has returned.
    mListLoader->start(std::move(request));
}

void ProfileManagement::AddListedRows(std::vector<ProfileRow>&& rows)
{
    // Must be read before the rows go in: it is true for the first batch of a filling, when the
    // list holds no file yet.
    const bool first = !HasProfileFolderItems();
    std::vector<ListRow> listed;
    listed.reserve(rows.size());
    bool selectHere = false;
    for (ProfileRow& r : rows) {
        // The third column gets no text; its tag set below carries the path, by which the other
        // methods find the file of a row.
        ListRow row({r.name, r.dateText});
        row.setShorterForms(1, r.shorterDateForms);
        // Stored as an unsigned 64-bit number, so that toULongLong gives back all the flags when a
        // cell is painted or a row selected.
        row.setTag(0, QVariant::fromValue<qulonglong>(r.flags));
        row.setTag(1, r.seconds);
        row.setTag(2, QString::fromStdString(r.path));
        row.setBold(0, r.bold);
        row.setBold(1, r.bold);
        row.setItalic(0, r.italic);
        listed.push_back(std::move(row));
        // The comparison has to stand before the next line, which moves the path out of the row.
        selectHere = selectHere || (!mSelectWhenListed.empty() && r.path == mSelectWhenListed);
        fProfileFolderItems.push_back(std::move(r.path));
    }
    mProfilesListBox->addRowsInOrder(std::move(listed));
    fLastProfileIndex = mProfilesListBox->rowCount() - 1;
    // The buttons appear with the first real rows but stay disabled until a selection lets
    // UpdateButtons decide.
    if (first) {
        mProfilesListBox->setEnabled(true);
        SetButtonsVisible(true);
        SetButtonsEnabled(false);
    }
    if (selectHere) {
        // The rows went in at their sorted places, so the position in the batch says nothing about
        // the row; the path is searched for over the whole list.
        for (int i = 0; i < mProfilesListBox->rowCount(); ++i)
            if (DoGetProfileFolderItemFromList(i) == mSelectWhenListed) {
                // Cleared before the selection, whose change handler would otherwise still see a
                // pending request. The loop ends right after, so the emptied path is not compared
                // again.
                mSelectWhenListed.clear();
                mProfilesListBox->setListIndex(i);
                break;
            }
    }
    // The count grows with the list, unless the pointer shows a file's name there.
    if (mFullPathName->alignment() & Qt::AlignHCenter)
        ShowNumProfiles();
}

void ProfileManagement::FinishProfilesList()
{
    // A file asked for but not found in this reading, perhaps because a filter left it out, is
    // forgotten.
    mSelectWhenListed.clear();
    if (!HasProfileFolderItems()) {
        SetButtonsVisible(false);
        // This row gets no path tag, so HasProfileFolderItems goes on answering false and the row
        // cannot be chosen.
        mProfilesListBox->addRow({FennickStrings::kNoProfiles()});
    } else {
        mProfilesListBox->setEnabled(true);
        // Sorts all rows once more in the stored column, by way of the same handlers as a user's
        // click but without turning the direction round.
        if (mProfilesListBox->columnCount() > 1)
            mProfilesListBox->pressHeader(int(App().fSortColumn));
        SetButtonsVisible(true);
        // Also stops the timer that the header press just started through
        // ProfilesListBox_SortColumn; left running, it would scroll the list back to the top 100
        // ms later.
        RescrollToDisplayProfile(false);
        // A row chosen while the list came in (by the user, or the file a command
        // just made) is kept in view rather than the display profile's, and its
        // panel, buttons and room-light set take in the rows that came after it.
        const int chosen = mProfilesListBox->listIndex();
        if (chosen >= 0) {
            RefreshUIFromSelection();
            mProfilesListBox->setScrollPosition(
                FirstVisibleRowFor(chosen, mProfilesListBox->height(), mProfilesListBox->defaultRowHeight()));
        }
    }
    if (mFullPathName->alignment() & Qt::AlignHCenter)
        ShowNumProfiles();
    fLastSelectedProfileName = mProfilesListBox->selectedText();
    // Sent last, so that a receiver finds the rows, the selection and the scroll position settled.
    emit ProfilesListed();
}

std::string ProfileManagement::DoGetProfileFolderItemFromList(int row) const
{
    // A cell without a tag gives an empty path, which callers take to mean that the row has no
    // file.
    return mProfilesListBox->cellTag(row, 2).toString().toStdString();
}

void ProfileManagement::DoToggleSpecialKeysLegend()
{
    // The one call serves both ways: it shows the legend, or puts the selected profile's details
    // back.
    fSpecialKeysLegendVisible = !fSpecialKeysLegendVisible;
    RefreshUIFromSelection();
}

void ProfileManagement::DoUpdateTitle()
{
    // Stays unset without an open display profile, which WindowTitle can tell apart from a profile
    // with an empty name.
    std::optional<QString> profileName;
    if (fDisplayProfile)
        profileName = QString::fromStdString(GetNameFromDesc(fDisplayProfile, false));
    setWindowTitle(WindowTitle(fDisplayName, fShowDisplayProfileName, profileName, fShowScreenNumber, fMyScreen));
    mProfilesListBox->viewport()->update();
}

QString ProfileManagement::GetNumProfilesText() const
{
    // The placeholder makes the row count 1 when there are no profiles, so the second value says
    // whether the rows are files at all.
    return NumProfilesText(mProfilesListBox->rowCount(), HasProfileFolderItems());
}

bool ProfileManagement::HasProfileFolderItems() const
{
    // The placeholder row "No Profiles" carries no file.
    return mProfilesListBox->rowCount() > 0 && !DoGetProfileFolderItemFromList(0).empty();
}

void ProfileManagement::InvalidateCurrentProfileList()
{
    for (int i = 0; i < mProfilesListBox->rowCount(); ++i)
        mProfilesListBox->invalidateCell(i, -1);
    // The area below the last row has a painted background too, which the calls for single rows do
    // not cover.
    mProfilesListBox->viewport()->update();
}

bool ProfileManagement::IsProtectedProfile(const std::string& file) const
{
    // The namespace is spelled out because the bare name would find this method instead of the
    // function that takes the folders.
    return ProfileBrowser::IsProtectedProfile(file, folders());
}

// Rebuilds the information panel, the selection's flags and the buttons from the selected row.
// Most flags come from the row's tag; the file is opened again for the details text.
void ProfileManagement::RefreshUIFromSelection()
{
    // Cleared first, so that a return further down leaves no details of another profile in the
    // panel.
    mInfoText->setText(QString());
    if (fSpecialKeysLegendVisible) {
        if (mInfoLabel->text() != QLatin1String("Special Keys"))
            mInfoLabel->setText(QStringLiteral("Special Keys"));
        mInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        mInfoText->setText(SpecialKeysLegendText());
        UpdateButtons();
        return;
    }
    if (mInfoLabel->text() != FennickStrings::kProfileInformation())
        mInfoLabel->setText(FennickStrings::kProfileInformation());
    // Cleared before the returns below, so that UpdateButtons does not work with the flags of the
    // file selected before.
    fHasLUT = fIsVeltranoProfile = fIsCurrentDisplayProfile = fIsRLSProfile = false;
    fIsProtectedProfile = fIsCrossPlatformProfile = fIsBrisalProfile = fHas3DLut = false;
    fIsCurrentForAnyDisplay = false;

    int row = mProfilesListBox->listIndex();
    if (row < 0) {
        if (fLastIndex < 0) {
            UpdateButtons();
            return;
        }
        row = fLastIndex;
        // With nothing selected, the last row is taken again. This raises the change handler, but
        // the row equals fLastIndex there, so it does not call back into this method.
        mProfilesListBox->setListIndex(row);
    }
    const std::string file = DoGetProfileFolderItemFromList(row);
    if (file.empty() || !QFileInfo::exists(QString::fromStdString(file)))
        return;
    // A file's name under the list (the row the pointer showed) follows the
    // selection moved by keys, so that it never names another file than the
    // details beside it; the count stays the count.
    if (mFullPathName->alignment() & Qt::AlignLeft)
        ShowFileName(file);
    const ProfileHandle profile = ProfileHandle::open(file);
    if (!profile)
        return;
    // The flags were worked out when the list was read, so the tests are not run again here.
    const uint64_t flags = mProfilesListBox->cellTag(row, 0).toULongLong();
    fHasLUT = flags & kFlagHasLUT;
    fIsVeltranoProfile = flags & kFlagVeltrano;
    fIsCurrentDisplayProfile = flags & kFlagCurrentDisplay;
    fIsRLSProfile = flags & kFlagRLS;
    fIsProtectedProfile = flags & kFlagProtected;
    fIsCrossPlatformProfile = flags & kFlagCrossPlatform;
    fIsBrisalProfile = flags & kFlagBrisal;
    fHas3DLut = flags & kFlagHas3DLut;
    // Asked for at each selection, as it is not among the flags taken from the tag.
    fIsCurrentForAnyDisplay = IsCurrentForAnyDisplay(file);
    const QString text =
        ProfileInformationText(profile, flags, QFileInfo(QString::fromStdString(file)).size());

    if (fIsRLSProfile) {
        // Moving within one set keeps its marks. If the base name or the file extension differs,
        // letter case aside, the old set is cleared before the new one is highlighted.
        if (fRLSSelected) {
            bool low = false, med = false, high = false;
            std::string base;
            IsRLSProfileName(mProfilesListBox->selectedText().toStdString(), low, med, high, base);
            if (!equalsIgnoringCase(base, fRLSSelectedBaseName.toStdString()))
                FlagAndClearRLSProfileSet();
            else if (!equalsIgnoringCase(fileExtension(file), fRLSSelectedBaseExtension.toStdString()))
                FlagAndClearRLSProfileSet();
        }
        fRLSSelected = true;
        fRLSSelectedContainsDisplayProfile = false;
        FlagAndHighlightRLSProfileSet(row);
    } else if (fRLSSelected) {
        fRLSSelected = false;
        fRLSSelectedBaseName.clear();
        fRLSSelectedBaseExtension = QStringLiteral("xxx");
        fRLSSelectedContainsDisplayProfile = false;
        FlagAndClearRLSProfileSet();
    }
    // Undoes the centring that DoFillProfilesList set for its notice.
    mInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mInfoText->setText(text);
    // Has to come last, since it reads the flags and the RLS state set above.
    UpdateButtons();
}

void ProfileManagement::RescrollToDisplayProfile(bool toTop)
{
    // Sorting and newly added rows move the display profile, so its row is looked up before each
    // scroll.
    UpdateDisplayProfileIndex();
    int target = 0;
    if (!toTop && fDisplayProfileIndex >= 0)
        target = fDisplayProfileIndex;
    mProfilesListBox->setScrollPosition(
        FirstVisibleRowFor(target, mProfilesListBox->height(), mProfilesListBox->defaultRowHeight()));
    // This scroll does what a waiting timer would have done, so the timer is dropped. That also
    // lets ProfilesListBox_SortColumn start a new one.
    if (fRescrollTimer) {
        fRescrollTimer->Stop();
        fRescrollTimer.reset();
    }
}

bool ProfileManagement::SelectionInView()
{
    // With no selection or a hidden list there is nothing to scroll to, so the command goes ahead
    // and must deal with a missing selection itself.
    const int selected = mProfilesListBox->listIndex();
    if (selected < 0 || !mProfilesListBox->isVisible())
        return true;
    // Rows are as wide as their columns, which may reach past the list's edge.
    const QRect shown = mProfilesListBox->visualItemRect(mProfilesListBox->topLevelItem(selected));
    // Both edges must be inside. In a viewport 290 pixels high, whose last line is 289, a row at
    // 265 to 288 passes, while one at 270 to 293 is cut off and counts as out of view.
    if (shown.top() >= 0 && shown.bottom() <= mProfilesListBox->viewport()->rect().bottom())
        return true;
    mProfilesListBox->setScrollPosition(
        FirstVisibleRowFor(selected, mProfilesListBox->height(), mProfilesListBox->defaultRowHeight()));
    // Tells the caller to leave the command undone this time, now that the row has been brought
    // into view.
    return false;
}

void ProfileManagement::ShowMarksKey()
{
    const QString text = MarksKeyText(marks());
    mMarksLabel->setText(text);
    // An empty key hides the label instead of leaving a blank line in the window.
    mMarksLabel->setVisible(!text.isEmpty());
}

void ProfileManagement::SelectNextItem()
{
    const int selected = mProfilesListBox->listIndex();
    // Stops at the last row; with nothing selected the first row is taken.
    if (selected + 1 < mProfilesListBox->rowCount())
        mProfilesListBox->setListIndex(selected + 1);
}

void ProfileManagement::SelectPreviousItem()
{
    const int selected = mProfilesListBox->listIndex();
    // From row 0 this gives -1, which clears the selection. With nothing selected the call has no
    // effect.
    if (selected >= 0)
        mProfilesListBox->setListIndex(selected - 1);
}

void ProfileManagement::SetButtonsEnabled(bool flag)
{
    for (QPushButton* b : {mSetButton, mRenameButton, mDeleteButton, mShowOnDiskButton, mDuplicateButton, mExportButton})
        if (b->isEnabled() != flag)
            b->setEnabled(flag);
}

void ProfileManagement::SetButtonsVisible(bool flag)
{
    // Asks whether a button would show along with the window. isVisible would answer false for all
    // of them while the window is hidden, and the hiding in Open, which comes before show, would
    // be skipped.
    for (QPushButton* b : {mSetButton, mRenameButton, mDeleteButton, mShowOnDiskButton, mDuplicateButton, mExportButton})
        if (b->isVisibleTo(this) != flag)
            b->setVisible(flag);
}

void ProfileManagement::ShowNumProfiles()
{
    // The counterpart of ShowFileName: one centred line, 20 pixels high, in the application's
    // default size. The layout is changed when the label leaves the file-name mode, the text on
    // each call.
    if (!(mFullPathName->alignment() & Qt::AlignHCenter)) {
        mFullPathName->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        mFullPathName->setWordWrap(false);
        QFont f = mFullPathName->font();
        qui::setLayoutPoints(f, qui::layoutPoints(QFont()));
        mFullPathName->setFont(f);
        mFullPathName->resize(mFullPathName->width(), 20);
    }
    mFullPathName->setText(GetNumProfilesText());
}

void ProfileManagement::UpdateButtons()
{
    // The flags go in by position, so their order must match that of SelectionFlags.
    SelectionFlags s{fIsCurrentDisplayProfile, fIsRLSProfile, fIsProtectedProfile, fRLSSelectedContainsDisplayProfile,
                     fIsCurrentForAnyDisplay};
    // The look for running programs is handed over as a function, so ButtonStatesFor can leave it
    // out where the flags alone settle the answer.
    const ButtonStates b = ButtonStatesFor(s, [] {
        return services().MerloIsRunning() || services().TarselIsRunning();
    });
    mSetButton->setEnabled(b.set);
    mRenameButton->setEnabled(b.rename);
    mDeleteButton->setEnabled(b.remove);
    mShowOnDiskButton->setEnabled(b.showOnDisk);
    mDuplicateButton->setEnabled(b.duplicate);
    mExportButton->setEnabled(b.exportLut);
}

void ProfileManagement::UpdateDisplayProfileIndex()
{
    // Bold in column 0 marks the display's current profile, as set in AddListedRows; the first
    // such row is taken.
    for (int i = 0; i < mProfilesListBox->rowCount(); ++i)
        if (mProfilesListBox->cellBold(i, 0)) {
            fDisplayProfileIndex = i;
            return;
        }
}

// ---- The menu command -------------------------------------------------------

void DoProfileManagement()
{
    UtilityApp& app = App();
    // The command does nothing while the browser is in use, so a second window cannot be opened
    // from the same program.
    if (app.fDoingProfileManagement)
        return;
    app.fDoingProfileManagement = true;
    // Removes a window left from an earlier run. The pointer is cleared at once, so that nothing
    // finds the deleted window while the new one is being built.
    delete app.fProfileManagement;
    app.fProfileManagement = nullptr;
    auto* window = new ProfileManagement();
    // Set before Open, because the rescroll timer checks that this pointer is its own window, and
    // events can already run during the opening.
    app.fProfileManagement = window;
    window->Open();
    // A window that met another copy stood down in its opening; one that could not
    // be kept alone opens all the same, as its box said.
    if (!window->fStoodDown)
        window->ShowModal();
    // Reached by a window that stood down as well, so that it too is closed and deleted and the
    // command can be used again.
    DoCloseProfileManagement();
}

void DoCloseProfileManagement()
{
    UtilityApp& app = App();
    auto* window = qobject_cast<ProfileManagement*>(app.fProfileManagement);
    if (!app.fProfileManagement)
        return;
    // Cleared before Close, so that a call that comes back here during the closing ends at the
    // check above and the window is not deleted twice.
    app.fProfileManagement = nullptr;
    if (window)
        window->Close();
    delete window;
    app.fDoingProfileManagement = false;
    // The style's pixmaps of the window's headers, buttons and boxes, keyed by its own
    // palette, which the next window does not share: left in the cache, they grew by
    // some 200 KB an opening up to the cache's 10 MB.
    QPixmapCache::clear();
    // Follows the delete, so that the memory of the window and its list can be handed back along
    // with the rest.
    ProfileListLoader::giveBackMemory();
}

} // namespace ProfileBrowser
