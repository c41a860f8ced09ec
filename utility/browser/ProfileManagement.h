#pragma once
// The profile browser window: the ICC profiles of the display the window stands on,
// their filters, sorting and inspection, and the file operations on them. One
// window exists at a time (DoProfileManagement); it holds the system-wide named
// mutex "ProfileManagement" from its opening to its closing.
//
// The list side (layout, opening, list, panel, keys) lives in utility/browser; the
// file operations, the export and the screen tracking in utility/profileops.

#include "shared/ui/Window.h"
#include "utility/browser/ListBox.h"
#include "utility/browser/ProfileListLoader.h"
#include "utility/browser/ProfileRows.h"
#include "utility/profiles/ProfileHandle.h"

#include "platform/timer/TimerService.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qsync {
class NamedMutex;
}
namespace qui {
class Canvas;
}

namespace ProfileBrowser {

// A single-shot timer of the TimerService, stopped when it goes.
class BrowserTimer {
public:
    BrowserTimer(int64_t periodMs, std::function<void()> action);
    ~BrowserTimer();
    void Start();
    void Stop();
    bool isActive() const;

private:
    int64_t period_;
    std::function<void()> action_;
    qtimer::TimerId id_ = 0;
};

class ProfileManagement : public qui::Window {
    Q_OBJECT
public:
    ProfileManagement();
    ~ProfileManagement() override;

    // Localizable texts of the window.
    static QString kExport3DLut();
    static QString kSaveYour3DLutFileAs();
    static QString kWasSavedSuccessfully();

    // Control accessors.
    QPushButton* FinishedButton() const { return mFinishedButton; }
    ListBox* ProfilesListBox() const { return mProfilesListBox; }
    qui::Canvas* IconCanvas() const { return mIconCanvas; }
    QLabel* PromptText() const { return mPromptText; }
    QLabel* TypeFilterLabel() const { return mTypeFilterLabel; }
    QComboBox* TypeFilterPopup() const { return mTypeFilterPopup; }
    QLineEdit* NameFilterField() const { return mNameFilterField; }
    QLabel* NameFilterLabel() const { return mNameFilterLabel; }
    QComboBox* DomainFilterPopup() const { return mDomainFilterPopup; }
    QLabel* DomainFilterLabel() const { return mDomainFilterLabel; }
    QComboBox* CreatorFilterPopup() const { return mCreatorFilterPopup; }
    QLabel* CreatorFilterLabel() const { return mCreatorFilterLabel; }
    QLabel* TypeFilterLabel1() const { return mTypeFilterLabel1; }
    QLabel* TypeFilterLabel2() const { return mTypeFilterLabel2; }
    QLabel* InfoLabel() const { return mInfoLabel; }
    QLabel* InfoText() const { return mInfoText; }
    QPushButton* RenameButton() const { return mRenameButton; }
    QPushButton* DeleteButton() const { return mDeleteButton; }
    QComboBox* AssociatedWithDisplayFilterPopup() const { return mAssociatedWithDisplayFilterPopup; }
    QLabel* FullPathName() const { return mFullPathName; }
    QLabel* BoldLabel() const { return mBoldLabel; }
    QPushButton* SetButton() const { return mSetButton; }
    QLabel* ItalicLabel() const { return mItalicLabel; }
    QLabel* TypeFilterLabel21() const { return mTypeFilterLabel21; }
    QPushButton* ShowOnDiskButton() const { return mShowOnDiskButton; }
    QPushButton* DuplicateButton() const { return mDuplicateButton; }
    QPushButton* RefreshButton() const { return mRefreshButton; }
    QPushButton* ExportButton() const { return mExportButton; }
    // The key line of the marks the keys turned on, under the bold and italic ones.
    QLabel* MarksLabel() const { return mMarksLabel; }

    // Control event handlers.
    void FinishedButton_Action();
    bool ProfilesListBox_CellBackgroundPaint(QPainter& g, const QRect& cell, int row, int column);
    void ProfilesListBox_Change();
    void ProfilesListBox_MouseEnter();
    void ProfilesListBox_MouseExit();
    void ProfilesListBox_MouseMove(int x, int y);
    bool ProfilesListBox_CompareRows(int row1, int row2, int column, int& result);
    bool ProfilesListBox_SortColumn(int column);
    bool ProfilesListBox_HeaderPressed(int column);
    void TypeFilterPopup_Change();
    void NameFilterField_TextChange();
    void DomainFilterPopup_Change();
    void CreatorFilterPopup_Change();
    void RenameButton_Action();
    void DeleteButton_Action();
    void AssociatedWithDisplayFilterPopup_Change();
    void SetButton_Action();
    void ShowOnDiskButton_Action();
    void DuplicateButton_Action();
    void RefreshButton_Action();
    void ExportButton_Action();

    // Window events the tests and the timers reach.
    void Event_Moved();
    void Event_ScaleFactorChanged();
    bool HandleKey(const QString& key) { return Event_KeyDown(key); }

    // Methods, in the window's alphabetical order.
    // On failure *why (when given) names the file and the system's reason.
    bool DeleteToTrash(const std::string& file, std::string* why = nullptr);
    void DeSelect();
    void DoCenterOnScreen(int screen);
    void DoClearFileListDisplay();
    void DoClearMouseListTracking();
    void DoDeleteSelection();
    void DoDuplicateSelection();
    void DoExport();
    // Empties the list and starts reading it again from the disk (ProfileListLoader):
    // the rows come in while the window stays responsive, and ProfilesListed tells
    // of the end. The row of selectWhenListed, when given, is selected once it
    // comes in, and shown at the end.
    void DoFillProfilesList(const std::string& selectWhenListed = {});
    // True while the list is being read.
    bool ProfilesListLoading() const { return mListLoader->busy(); }
    bool DoFindMyScreen(bool isOpening, bool forceRefresh);
    void DoFixDisplayName();
    // A display came or went: a window left on no display comes onto a remaining
    // one, and the display facts and the title follow the display it now stands on.
    void DoDisplaysChanged();
    std::string DoGetDisplayProfileFolderItem();
    // The ICC data of the colour space of the display that wholly holds the window,
    // else of the main display; empty when neither has a profile.
    static std::vector<uint8_t> DoGetNSColorSpaceForWindow(const QWidget* window);
    std::string DoGetProfileFolderItemFromList(int row) const;
    void DoMakeCubeFile(const std::string& profileFile, const std::string& destination);
    void DoMoved();
    void DoRenameSelection();
    void DoShowOnDisk();
    void DoSwitchProfileToSelection();
    void DoToggleSpecialKeysLegend();
    void DoUpdateTitle();
    void DoWindowsWindowMovedMouseUp();
    void FlagAndClearRLSProfileSet();
    void FlagAndHighlightRLSProfileSet(int row);
    QString GetNumProfilesText() const;
    bool HasProfileFolderItems() const;
    bool InScreenCompletely(int screen) const;
    bool InScreenToLeftPartial(int& screen) const;
    bool InScreenToRightPartial(int& screen) const;
    void InvalidateCurrentProfileList();
    // True when the file is the current profile of any active display, not only of
    // the one the window stands on.
    bool IsCurrentForAnyDisplay(const std::string& file) const;
    bool IsProtectedProfile(const std::string& file) const;
    void RefreshUIFromSelection();
    void RescrollToDisplayProfile(bool toTop);
    // False without a word only when the new file could not be written: *failure
    // then names the file and the reason (the caller words the command).
    bool SaveRenamedProfile(std::string& file, const UtilityProfiles::ProfileHandle& profile, const QString& newName,
                            std::string* failure = nullptr);
    // True when the selected row is in view; else it is brought into view, so that a
    // command acts only on a row the user sees chosen.
    bool SelectionInView();
    void SelectNextItem();
    void SelectPreviousItem();
    void SetButtonsEnabled(bool flag);
    void SetButtonsVisible(bool flag);
    void ShowNumProfiles();
    // The marks' key line follows the marks turned on.
    void ShowMarksKey();
    // "File Name:" and the file's name (its whole path with the f key) under the list.
    void ShowFileName(const std::string& file);
    void UpdateButtons();
    void UpdateDisplayProfileIndex();

    // The screens as the platform display services list them, main first.
    static std::vector<QRect> Screens();

    // State (see the class's table of properties).
    uint32_t fDisplayID = 0;
    QString fDisplayName;
    QString fDisplayNameUser;
    UtilityProfiles::ProfileHandle fDisplayProfile;
    std::string fDisplayProfileFolderItem;
    int fDisplayProfileIndex = 0;
    bool fHas3DLut = false;
    bool fHasLUT = false;
    bool fIsCrossPlatformProfile = false;
    bool fIsCurrentDisplayProfile = false;
    bool fIsCurrentForAnyDisplay = false; // the selected file is any display's current profile
    bool fIsVeltranoProfile = false;
    bool fIsProtectedProfile = false;
    bool fIsRLSProfile = false;
    bool fIsBrisalProfile = false;
    std::string fLastDisplayProfileFolderItem;
    int fLastIndex = 0;
    int fLastLeft = 0, fLastTop = 0;
    int fLastMouseListIndex = 0, fLastMouseListX = 0, fLastMouseListY = 0;
    int fLastProfileIndex = 0;
    int fLastScreenLeft = 0, fLastScreenTop = 0, fLastScreenWidth = 0, fLastScreenHeight = 0;
    QString fLastSelectedProfileName;
    bool fMouseTrackingList = false;
    std::unique_ptr<qsync::NamedMutex> fMutexPM;
    bool fMutexPMEntered = false;
    bool fStoodDown = false; // another copy holds the mutex: this one is not shown
    int fMyScreen = 0;
    int fNumScreens = 0;
    std::string fOSXUserProfilesFolder, fOSXLocalProfilesFolder, fOSXSystemProfilesFolder;
    std::vector<std::string> fProfileFolderItems;
    std::unique_ptr<BrowserTimer> fRescrollTimer;
    bool fRLSSelected = false;
    QString fRLSSelectedBaseName;
    QString fRLSSelectedBaseExtension = QStringLiteral("xxx");
    bool fRLSSelectedContainsDisplayProfile = false; // of this or any other display
    bool fShow3DLutProfiles = false;
    bool fShowCrossPlatformProfiles = false;
    bool fShowDisplayProfileName = false;
    bool fShowFullPathNames = false;
    bool fShowNoCalibrationLUTProfiles = false;
    bool fShowProtectedProfiles = false;
    bool fShowScreenNumber = false;
    bool fSpecialKeysLegendVisible = false;
    std::unique_ptr<BrowserTimer> fWindowMovedTimer;
    // The ICC data of the colour space the window draws in (empty: none given).
    std::vector<uint8_t> m_colorspace;
    float m_currentScaleFactor = 1.0f, m_lastScaleFactor = 1.0f, m_MainScreenScaleFactor = 1.0f;
    bool mWatchingDisplays = false; // the display signals are connected

    // Runs the Open event now when the window has not been shown yet (tests and the
    // menu command open the window before its modal run).
    void Open();

signals:
    // The list has been read whole (or found empty) and sorted.
    void ProfilesListed();

protected:
    void Event_Open() override;
    void Event_Close() override;
    bool Event_KeyDown(const QString& key) override;
    void Event_Paint(QPainter& g) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void CreateControls();
    void Layout();
    ProfileFolders folders() const;
    MarkOptions marks() const;
    // The list's reading: a batch of rows joins the list, then the end.
    void AddListedRows(std::vector<ProfileRow>&& rows);
    void FinishProfilesList();

    bool opened_ = false;
    ProfileListLoader* mListLoader = nullptr;
    std::string mSelectWhenListed;

    QPushButton* mFinishedButton = nullptr;
    ListBox* mProfilesListBox = nullptr;
    qui::Canvas* mIconCanvas = nullptr;
    QLabel* mPromptText = nullptr;
    QLabel* mTypeFilterLabel = nullptr;
    QComboBox* mTypeFilterPopup = nullptr;
    QLineEdit* mNameFilterField = nullptr;
    QLabel* mNameFilterLabel = nullptr;
    QComboBox* mDomainFilterPopup = nullptr;
    QLabel* mDomainFilterLabel = nullptr;
    QComboBox* mCreatorFilterPopup = nullptr;
    QLabel* mCreatorFilterLabel = nullptr;
    QLabel* mTypeFilterLabel1 = nullptr;
    QLabel* mTypeFilterLabel2 = nullptr;
    QLabel* mInfoLabel = nullptr;
    QLabel* mInfoText = nullptr;
    QPushButton* mRenameButton = nullptr;
    QPushButton* mDeleteButton = nullptr;
    QComboBox* mAssociatedWithDisplayFilterPopup = nullptr;
    QLabel* mFullPathName = nullptr;
    QLabel* mBoldLabel = nullptr;
    QPushButton* mSetButton = nullptr;
    QLabel* mItalicLabel = nullptr;
    QLabel* mTypeFilterLabel21 = nullptr;
    QPushButton* mShowOnDiskButton = nullptr;
    QPushButton* mDuplicateButton = nullptr;
    QPushButton* mRefreshButton = nullptr;
    QPushButton* mExportButton = nullptr;
    QLabel* mMarksLabel = nullptr;
};

// The status menu's "Profile Management..." command: one window at a time, shown
// modally, closed and dropped when its modal run ends.
void DoProfileManagement();
void DoCloseProfileManagement();

} // namespace ProfileBrowser
