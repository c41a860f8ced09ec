// The profile browser window's operations on its screen, its display and the listed
// profile files (the window's class is declared in utility/browser).
#include "utility/app/UtilityApp.h"
#include "utility/browser/BrowserSession.h"
#include "utility/browser/ProfileManagement.h"
#include "utility/displaymonitor/DisplayLookups.h"
#include "utility/monitors/CurveReach.h"
#include "utility/state/Globals.h"
#include "utility/profileops/CubeExport.h"
#include "utility/profileops/ProfileFiles.h"
#include "utility/profileops/ScreenGeometry.h"
#include "utility/profileops/ScreenNames.h"
#include "utility/profiles/ProfileNaming.h"
#include "utility/profiles/ProfileNotStored.h"
#include "utility/texts/UtilityTexts.h"

#include "platform/display/DisplayServices.h"
#include "platform/folders/InstallFolders.h"
#include "platform/profile/Panelo.h"
#include "platform/profile/ProfileServices.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/RuntimeException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace ProfileBrowser {

using namespace UtilityProfiles;

// The library or its function was not found: reported as the framework reports an
// unbound external function, through the utility's unhandled-error handler.
class FunctionNotFoundException : public qui::RuntimeException {
public:
    using qui::RuntimeException::RuntimeException;
    const char* className() const override { return "FunctionNotFoundException"; }
};

namespace {

ProfileOps::Bounds boundsOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

bool exists(const std::string& path) { return !path.empty() && QFileInfo::exists(QString::fromStdString(path)); }

// The file of the selected row when it still exists; "" otherwise.
std::string selectedExistingFile(const ProfileBrowser::ProfileManagement& w)
{
    const int row = w.ProfilesListBox()->listIndex();
    const std::string file = row < 0 ? std::string() : w.DoGetProfileFolderItemFromList(row);
    return exists(file) ? file : std::string();
}

// The names and id of the display that uses the window's display profile file, through
// the utility's own display look-up, made usable by DoFixDisplayName; the look-up's
// outputs are taken whatever they hold (empty names and id 0 when no display uses it).
void takeDisplayFacts(ProfileBrowser::ProfileManagement& w)
{
    QString name, nameUser;
    uint32_t id = 0;
    UtilityDisplays::DoGetThisDisplayInfo(QString::fromStdString(GetNameFromDesc(w.fDisplayProfile, false)),
                                          QString::fromStdString(w.fDisplayProfileFolderItem), name, nameUser, id);
    w.fDisplayName = name;
    w.fDisplayNameUser = nameUser;
    w.fDisplayID = id;
    w.DoFixDisplayName();
}

} // namespace

// ---- Screens ----------------------------------------------------------------

std::vector<QRect> ProfileManagement::Screens()
{
    std::vector<QRect> screens;
    for (const qdisplay::DisplayInfo& d : qdisplay::DisplayServices::instance().activeDisplays())
        screens.emplace_back(d.bounds.x, d.bounds.y, d.bounds.width, d.bounds.height);
    return screens;
}

bool ProfileManagement::InScreenCompletely(int screen) const
{
    const std::vector<QRect> screens = Screens();
    if (screen < 0 || std::size_t(screen) >= screens.size())
        return false;
    return ProfileOps::InScreenCompletely(boundsOf(geometry()), boundsOf(screens[std::size_t(screen)]));
}

bool ProfileManagement::InScreenToLeftPartial(int& screen) const
{
    std::vector<ProfileOps::Bounds> bounds;
    for (const QRect& r : Screens())
        bounds.push_back(boundsOf(r));
    return ProfileOps::InScreenToLeftPartial(boundsOf(geometry()), fLastScreenLeft, bounds, screen);
}

bool ProfileManagement::InScreenToRightPartial(int& screen) const
{
    std::vector<ProfileOps::Bounds> bounds;
    for (const QRect& r : Screens())
        bounds.push_back(boundsOf(r));
    return ProfileOps::InScreenToRightPartial(boundsOf(geometry()), fLastScreenLeft, fLastScreenWidth, bounds,
                                              screen);
}

void ProfileManagement::DoCenterOnScreen(int screen)
{
    const std::vector<QRect> screens = Screens();
    // A screen index past the last screen leaves the window where it is.
    if (screen < 0 || std::size_t(screen) >= screens.size())
        return;
    const ProfileOps::Position p = ProfileOps::CenterOnScreen(boundsOf(geometry()), boundsOf(screens[std::size_t(screen)]));
    setTop(int(p.top));
    setLeft(int(p.left));
}

// ---- Screen tracking ----------------------------------------------------------

bool ProfileManagement::DoFindMyScreen(bool isOpening, bool forceRefresh)
{
    if (services().MonitorMonitorsUpdate)
        services().MonitorMonitorsUpdate();
    const int oldScreen = fMyScreen;
    const std::vector<QRect> screens = Screens();
    fNumScreens = int(screens.size());
    bool wholly = false;
    if (fNumScreens > 1) {
        for (int i = 0; i < fNumScreens; ++i)
            if (InScreenCompletely(i)) {
                fMyScreen = i;
                wholly = true;
                break;
            }
        if (!wholly) {
            int k = 0;
            if (InScreenToLeftPartial(k))
                fMyScreen = k;
            else if (InScreenToRightPartial(k))
                fMyScreen = k;
        }
    } else {
        fMyScreen = 0;
    }
    // An index left from screens that are gone names the main screen.
    if (fMyScreen >= fNumScreens)
        fMyScreen = 0;
    const bool changed = fMyScreen != oldScreen;
    if (!isOpening && changed && !wholly)
        DoCenterOnScreen(fMyScreen);

    bool reread = false;
    if (isOpening || changed || forceRefresh) {
        fDisplayProfileFolderItem = DoGetDisplayProfileFolderItem();
        // The file opened last is not opened again. On another display the facts are
        // that display's all the same (its id, its names, its own profiles): two
        // displays may share one profile file.
        bool skip = false;
        if (exists(fDisplayProfileFolderItem)) {
            if (exists(fLastDisplayProfileFolderItem) &&
                samePath(fLastDisplayProfileFolderItem, fDisplayProfileFolderItem)) {
                skip = !changed;
            } else {
                fLastDisplayProfileFolderItem = fDisplayProfileFolderItem;
                fDisplayProfile = ProfileHandle();
                fDisplayProfile = ProfileHandle::open(fDisplayProfileFolderItem);
            }
        }
        if (!skip && fDisplayProfile) {
            // The window draws in its display's colour space.
            const ProfileHandle current = ProfileHandle::fromBytes(m_colorspace);
            if (GetNameFromDesc(current, false) != GetNameFromDesc(fDisplayProfile, false))
                m_colorspace = fDisplayProfile.toBytes();
            takeDisplayFacts(*this);
            reread = true;
        }
        // The title names the display under the window also when it has no profile.
        DoFixDisplayName();
    }
    if (reread || forceRefresh)
        DoFillProfilesList();
    if (fMyScreen >= 0 && std::size_t(fMyScreen) < screens.size()) {
        const QRect& s = screens[std::size_t(fMyScreen)];
        fLastScreenLeft = s.x();
        fLastScreenTop = s.y();
        fLastScreenWidth = s.width();
        fLastScreenHeight = s.height();
    }
    fLastTop = Top();
    fLastLeft = Left();
    return changed;
}

std::string ProfileManagement::DoGetDisplayProfileFolderItem()
{
    const uint32_t id = qprofile::panelo::DisplayIDForWindow(Left(), Top(), width(), height());
    std::string path;
    qprofile::panelo::GetProfilePath(id, path);
    return path;
}

std::vector<uint8_t> ProfileManagement::DoGetNSColorSpaceForWindow(const QWidget* window)
{
    auto& profiles = qprofile::ProfileServices::instance();
    const std::vector<qdisplay::DisplayInfo> displays = profiles.displays().activeDisplays();
    if (!window || displays.empty())
        return {};
    const QRect w = window->window()->geometry();
    const qdisplay::DisplayInfo* chosen = &displays.front();
    for (const qdisplay::DisplayInfo& d : displays)
        if (ProfileOps::InScreenCompletely(boundsOf(w), {d.bounds.x, d.bounds.y, d.bounds.width, d.bounds.height})) {
            chosen = &d;
            break;
        }
    return ProfileHandle::open(profiles.currentProfilePath(chosen->uuid)).toBytes();
}

void ProfileManagement::DoFixDisplayName()
{
    // The display under the window is named as the analysis program's display list
    // names it, by the one function both use: the name the user gave it, else its
    // numbered name in the displays' shared order. The look-up's own name (the
    // product name without its number) would call two displays of one model alike.
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    if (fMyScreen < 0 || std::size_t(fMyScreen) >= displays.size())
        return;
    fDisplayName = UtilityDisplays::ShownDisplayName(displays[std::size_t(fMyScreen)].id);
}

void ProfileManagement::DoDisplaysChanged()
{
    if (!isVisible())
        return;
    const std::vector<QRect> screens = Screens();
    if (screens.empty())
        return;
    const QRect frame = geometry();
    int home = -1;
    std::int64_t shared = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (ProfileOps::InScreenCompletely(boundsOf(frame), boundsOf(screens[i]))) {
            home = -1;
            shared = -1;
            break;
        }
        const QRect common = frame.intersected(screens[i]);
        const std::int64_t area = common.isEmpty() ? 0 : std::int64_t(common.width()) * common.height();
        if (area > shared) {
            shared = area;
            home = int(i);
        }
    }
    // The display it stood on went away: onto the remaining display that still shows
    // the most of it, else the main display.
    if (shared >= 0)
        DoCenterOnScreen(home < 0 ? 0 : home);
    DoFindMyScreen(false, true);
    DoFixDisplayName();
    DoUpdateTitle();
}

void ProfileManagement::DoMoved()
{
    DoFindMyScreen(false, false);
    DoUpdateTitle();
}

void ProfileManagement::DoWindowsWindowMovedMouseUp()
{
    DoMoved();
    if (fWindowMovedTimer) {
        fWindowMovedTimer->Stop();
        fWindowMovedTimer.reset();
    }
}

// ---- Room-light sets ----------------------------------------------------------

void ProfileManagement::FlagAndHighlightRLSProfileSet(int row)
{
    ListBox* list = ProfilesListBox();
    bool low = false, med = false, high = false;
    std::string base;
    if (!IsRLSProfileName(list->selectedText().toStdString(), low, med, high, base))
        return;
    fRLSSelectedBaseName = QString::fromStdString(base);
    fRLSSelectedBaseExtension = QString::fromStdString(fileExtension(DoGetProfileFolderItemFromList(row)));
    const bool selectedHasExtension = !fRLSSelectedBaseExtension.isEmpty();
    for (int i = 0; i < list->rowCount(); ++i) {
        std::string rowBase;
        if (!IsRLSProfileName(list->cellText(i, 0).toStdString(), low, med, high, rowBase))
            continue;
        if (!equalsIgnoringCase(rowBase, base))
            continue;
        const bool hasExtension = !fileExtension(DoGetProfileFolderItemFromList(i)).empty();
        if (hasExtension != selectedHasExtension)
            continue;
        // Deleting the set takes every member, so one that any display uses keeps it.
        if (list->cellBold(i, 0) || IsCurrentForAnyDisplay(DoGetProfileFolderItemFromList(i)))
            fRLSSelectedContainsDisplayProfile = true;
        list->setCellTag(i, 0, QVariant::fromValue<qulonglong>(list->cellTag(i, 0).toULongLong() | kFlagRLSSetMember));
        list->invalidateCell(i, -1);
    }
}

void ProfileManagement::FlagAndClearRLSProfileSet()
{
    ListBox* list = ProfilesListBox();
    for (int i = 0; i < list->rowCount(); ++i) {
        const uint64_t flags = list->cellTag(i, 0).toULongLong();
        if (flags & kFlagRLSSetMember) {
            list->setCellTag(i, 0, QVariant::fromValue<qulonglong>(flags & (kFlagRLSSetMember ^ 65535)));
            list->invalidateCell(i, -1);
        }
    }
    fRLSSelectedBaseName.clear();
    fRLSSelectedBaseExtension = QStringLiteral("xxx");
    fRLSSelectedContainsDisplayProfile = false;
}

// ---- Set as display profile -------------------------------------------------

void ProfileManagement::DoSwitchProfileToSelection()
{
    // Without a display tracker the utility knows no display to switch.
    if (!Globals::gGammaTracker)
        return;
    ListBox* list = ProfilesListBox();
    BrowserServices& app = services();
    const int row = list->listIndex();
    if (row < 0)
        return;
    const std::string file = DoGetProfileFolderItemFromList(row);
    if (!exists(file)) {
        app.DoAlert(QStringLiteral("Unexpected error: can't get find the selected profile's file."), false, false, true);
        return;
    }
    const ProfileHandle selected = ProfileHandle::open(file);
    if (!selected) {
        app.DoAlert(QStringLiteral("Unexpected error: can't open the selected profile's file."), false, false, true);
        return;
    }
    const std::string newName = GetNameFromDesc(selected, false);
    bool low = false, med = false, high = false;
    std::string base;
    const bool currentIsSet = IsRLSProfileName(GetNameFromDesc(fDisplayProfile, false), low, med, high, base);
    const bool newIsSet = IsRLSProfileName(newName, low, med, high, base);
    if (currentIsSet && !newIsSet) {
        if (app.DoTextPrompt(FennickStrings::kSwitchOutOfRLS(), true, fMyScreen))
            return;
    } else if (!currentIsSet && newIsSet) {
        if (app.DoTextPrompt(FennickStrings::kSwitchIntoRLS(), true, fMyScreen))
            return;
    }
    if (!fHasLUT && app.DoTextPrompt(FennickStrings::kNoCalibrationLUT(), true, fMyScreen))
        return;

    // The window's display: the first display whose current profile file is the
    // window's display profile file. A display whose profile cannot be read is passed
    // over, not the end of the search.
    auto& profiles = qprofile::ProfileServices::instance();
    std::optional<uint32_t> displayId;
    if (!fDisplayProfileFolderItem.empty())
        for (const qdisplay::DisplayInfo& d : profiles.displays().activeDisplays()) {
            const std::string current = profiles.currentProfilePath(d.uuid);
            if (!exists(current) || !ProfileHandle::open(current))
                continue;
            if (samePath(current, fDisplayProfileFolderItem)) {
                displayId = d.id;
                break;
            }
        }
    if (!displayId) {
        app.DoAlert(QStringLiteral("Unexpected error: can't find the display of this window."), false, false, true);
        return;
    }
    const QFileInfo info(QString::fromStdString(file));
    const std::string fullPath = info.absolutePath().toStdString() + "/" + info.fileName().toStdString();
    std::string notStored;
    if (!qprofile::panelo::SetProfile(*displayId, fullPath, &notStored)) {
        app.DoAlert(QStringLiteral("Unexpected error: failed to switch to profile ") + QString::fromStdString(newName),
                    false, false, true);
        return;
    }
    fDisplayProfile = ProfileHandle();
    UpdateDisplayProfileIndex();
    if (fDisplayProfileIndex >= 0 && fDisplayProfileIndex < list->rowCount()) {
        const int old = fDisplayProfileIndex;
        list->setCellBold(old, 0, false);
        list->setCellBold(old, 1, false);
        list->setCellTag(old, 0, QVariant::fromValue<qulonglong>(list->cellTag(old, 0).toULongLong() & (4 ^ 65535)));
        list->invalidateCell(old, -1);
    }
    fDisplayProfile = ProfileHandle::open(file);
    fDisplayProfileFolderItem = file;
    // The file just opened is the one a later screen search compares with: on
    // another display whose profile is the one this display had, it is no longer
    // the same file.
    fLastDisplayProfileFolderItem = file;
    fDisplayProfileIndex = row;
    takeDisplayFacts(*this);
    DoUpdateTitle();
    list->setCellBold(row, 0, true);
    list->setCellBold(row, 1, true);
    list->setCellTag(row, 0, QVariant::fromValue<qulonglong>(list->cellTag(row, 0).toULongLong() | kFlagCurrentDisplay));
    list->invalidateCell(row, -1);
    fIsCurrentDisplayProfile = true;
    RefreshUIFromSelection();
    // The rows still being read are marked after the display's former profile: the
    // list is read again, the chosen row selected as it comes in.
    if (ProfilesListLoading())
        DoFillProfilesList(file);
    if (!notStored.empty())
        app.DoAlert(ProfileNotStoredText(QString::fromStdString(newName), notStored,
                                         qprofile::ProfileServices::instance().storeProblem()),
                    false, false, true);
    // Marked current, yet on a Wayland desktop the screen may not change: the user
    // hears at once where the profile went and what is left to do.
    if (const auto display = profiles.displays().displayById(*displayId)) {
        const QString where = UtilityMonitors::SetAsOnCompositorText(QString::fromStdString(newName), display->uuid);
        if (!where.isEmpty())
            app.DoAlert(where, false, false, true);
    }
}

// ---- Export -----------------------------------------------------------------

void ProfileManagement::DoExport()
{
    const std::string file = selectedExistingFile(*this);
    if (file.empty())
        return;
    // A new user's home may have no documents folder yet; the dialog would then open in
    // the working folder, so the folder is made first.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        QDir().mkpath(documents);
    const QString chosen = services().SaveAsDialog(QString::fromStdString(fileBaseName(file)) + QStringLiteral(".cube"),
                                                   kSaveYour3DLutFileAs(), documents);
    if (chosen.isEmpty())
        return;
    // An existing table is replaced only by a table that was written (DoMakeCubeFile).
    DoMakeCubeFile(file, chosen.toStdString());
}

void ProfileManagement::DoMakeCubeFile(const std::string& profileFile, const std::string& destination)
{
    UtilityApp& app = App();
    if (services().Read3DLutSettings)
        services().Read3DLutSettings(app);
    if (app.fWorkingSpacesFolder.isEmpty())
        app.fWorkingSpacesFolder =
            QString::fromStdString(qfolders::workingSpacesFolder(qfolders::runningProgramFolder()));
    ProfileOps::LutSettings settings;
    settings.res = int(app.f3DLutRes);
    settings.colorSpace = int(app.f3DLutColorSpace);
    settings.useCalibration = app.f3DLutUseCalibrationLUTs;
    settings.useLightness = app.f3DLutUseLightnessMapping;
    settings.chromaPercent = int32_t(app.f3DLutChromaPercent);
    const ProfileOps::LutArguments arguments =
        ProfileOps::ExportArguments(profileFile, destination, settings, app.fWorkingSpacesFolder.toStdString());
    ProfileOps::ExportResult result;
    std::string why;
    try {
        result = ProfileOps::ExportCube(ProfileOps::TrelmoLibraryPath(), arguments, &why);
    } catch (const ProfileOps::FunctionNotFound& e) {
        throw FunctionNotFoundException(e.what());
    }
    if (result == ProfileOps::ExportResult::Written) {
        qui::MsgBox(QString::fromStdString(fileName(destination)) + QLatin1Char(' ') + kWasSavedSuccessfully());
    } else {
        // The alert's own text stays; a file that could not be written gets its path
        // and the system's reason on a second line.
        QString text = QStringLiteral("Unexpected error exporting 3D lut file!");
        if (!why.empty())
            text += QLatin1Char('\n') + QString::fromStdString(why);
        services().DoAlert(text, false, false, true);
    }
}

// ---- Delete and show on disk --------------------------------------------------

bool ProfileManagement::DeleteToTrash(const std::string& file, std::string* why)
{
    return ProfileOps::MoveToTrash(file, why);
}

bool ProfileManagement::IsCurrentForAnyDisplay(const std::string& file) const
{
    auto& profiles = qprofile::ProfileServices::instance();
    for (const qdisplay::DisplayInfo& d : profiles.displays().activeDisplays())
        if (samePath(profiles.currentProfilePath(d.uuid), file))
            return true;
    return false;
}

namespace {

// A file operation changed the files behind the list: the list is read again from
// the disk (sorted, counted, nothing selected), and the row of `file`, when given, is
// selected as it comes in, which refreshes the information panel and the buttons
// from that row. So the selection, the panel, the buttons and the counter always
// describe one row.
void rebuildAndSelect(ProfileManagement& w, const std::string& file) { w.DoFillProfilesList(file); }

// A profile that is current for a display and the protected (system and standard)
// profiles are never deleted, whatever state the buttons were left in.
bool mayDelete(const ProfileManagement& w, int row, const std::string& file)
{
    const uint64_t flags = w.ProfilesListBox()->cellTag(row, 0).toULongLong();
    if (flags & (kFlagCurrentDisplay | kFlagProtected))
        return false;
    if (samePath(file, w.fDisplayProfileFolderItem) || w.IsCurrentForAnyDisplay(file))
        return false;
    return !w.IsProtectedProfile(file);
}

// Why a profile stays: "Error: couldn't delete. (current display profile)".
QString refusedDeletionText()
{
    return FennickStrings::kErrCouldntDelete() + QLatin1Char(' ') + FennickStrings::kParenCurrentDisplayProfile();
}

} // namespace

void ProfileManagement::DoDeleteSelection()
{
    ListBox* list = ProfilesListBox();
    const int row = list->listIndex();
    if (row < 0)
        return;
    const std::string file = DoGetProfileFolderItemFromList(row);
    if (!exists(file))
        return;
    if (!mayDelete(*this, row, file)) {
        services().DoTextPrompt(refusedDeletionText(), false, fMyScreen);
        return;
    }
    const QString name = list->cellText(row, 0);
    const bool setMember = list->cellTag(row, 0).toULongLong() & kFlagRLS;
    QString prompt = setMember ? FennickStrings::kPromptRLSProfileDelete() : FennickStrings::kPromptProfileDelete();
    prompt.replace(QLatin1Char('@'), name);
    prompt.replace(QLatin1Char('#'), FennickStrings::kTrash());
    if (services().DoTextPrompt(prompt, true, fMyScreen))
        return;

    // After the deletion the row that followed the deleted one (for a set, the set's
    // first row) is selected; past the end of the list, the row before it.
    std::string follower;
    {
        const auto deleted = [&](int i) {
            return i == row || (setMember && (list->cellTag(i, 0).toULongLong() & kFlagRLSSetMember));
        };
        int first = row;
        if (setMember)
            for (int i = 0; i < list->rowCount(); ++i)
                if (deleted(i)) {
                    first = i;
                    break;
                }
        for (int i = first + 1; i < list->rowCount() && follower.empty(); ++i)
            if (!deleted(i))
                follower = DoGetProfileFolderItemFromList(i);
        for (int i = first - 1; i >= 0 && follower.empty(); --i)
            if (!deleted(i))
                follower = DoGetProfileFolderItemFromList(i);
    }

    bool ok = false;
    // Each failed move's file and reason, said under the catalogue's text.
    QStringList reasons;
    const auto trash = [&](const std::string& member) {
        std::string why;
        const bool moved = DeleteToTrash(member, &why);
        if (!moved && !why.empty())
            reasons << QString::fromStdString(why);
        return moved;
    };
    if (!setMember) {
        ok = trash(file);
    } else {
        std::vector<std::string> files;
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->cellTag(i, 0).toULongLong() & kFlagRLSSetMember) {
                const std::string member = DoGetProfileFolderItemFromList(i);
                if (!mayDelete(*this, i, member)) {
                    files.clear();
                    break;
                }
                files.push_back(member);
            }
        if (files.size() == 3) {
            ok = true;
            for (const std::string& member : files)
                ok = trash(member) && ok;
        }
    }
    if (ok) {
        rebuildAndSelect(*this, follower);
        return;
    }
    QString text = FennickStrings::kErrCouldntDelete();
    for (const QString& reason : reasons)
        text += QLatin1Char('\n') + reason + QLatin1Char('.');
    services().DoTextPrompt(text, false, fMyScreen);
    if (setMember)
        RefreshButton()->click();
}

void ProfileManagement::DoShowOnDisk()
{
    const std::string file = selectedExistingFile(*this);
    if (!file.empty() && !ProfileOps::ShowFileOnDisk(file))
        services().DoTextPrompt(QStringLiteral("The profile can't be shown on disk: no file manager could be opened."),
                                false, fMyScreen);
}

// ---- Rename and duplicate ---------------------------------------------------

namespace {

// Where rename and duplicate start: the selected row, its file, the profile opened
// from it and its shown name; none when no row is selected, the file is gone or it
// is no profile.
struct NamingStart {
    int row = -1;
    std::string file;
    ProfileHandle profile;
    QString name;
};

std::optional<NamingStart> namingStart(ProfileManagement& w)
{
    NamingStart start;
    start.row = w.ProfilesListBox()->listIndex();
    start.file = selectedExistingFile(w);
    if (start.file.empty())
        return std::nullopt;
    start.profile = ProfileHandle::open(start.file);
    if (!start.profile)
        return std::nullopt;
    start.name = QString::fromStdString(GetNameFromDesc(start.profile, false));
    return start;
}

// The name the Rename and Duplicate prompts offer: "<name>-1", or the first
// "<name>-N" that neither a listed profile nor a file beside the profile already has.
QString OfferedName(const ProfileManagement& w, const NamingStart& start)
{
    const ListBox* list = w.ProfilesListBox();
    const QDir folder = QFileInfo(QString::fromStdString(start.file)).absoluteDir();
    const auto taken = [&](const QString& name) {
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->cellText(i, 0).compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return QFileInfo::exists(folder.filePath(ProfileOps::ProfileFileNameFor(name)));
    };
    for (int n = 1;; ++n) {
        const QString name = start.name + QLatin1Char('-') + QString::number(n);
        if (!taken(name) || n >= 9999)
            return name;
    }
}

} // namespace

namespace {

// Says why a new name was not taken; true only for Saved. Failed says nothing here:
// the caller words the command with the file and the reason.
bool taken(ProfileOps::SaveResult result, int screen)
{
    switch (result) {
    case ProfileOps::SaveResult::Saved:
        return true;
    case ProfileOps::SaveResult::Exists:
        services().DoTextPrompt(FennickStrings::kProfileAlreadyExists(), false, screen);
        return false;
    case ProfileOps::SaveResult::Refused:
        services().DoTextPrompt(QStringLiteral("That name can't be used for a profile; please choose another name."),
                                false, screen);
        return false;
    case ProfileOps::SaveResult::Failed:
        return false;
    }
    return false;
}

bool isLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

bool ProfileManagement::SaveRenamedProfile(std::string& file, const ProfileHandle&, const QString& newName,
                                           std::string* failure)
{
    std::string newPath;
    if (!taken(ProfileOps::WriteRenamedProfile(file, newName, newPath, failure), fMyScreen))
        return false;
    file = newPath;
    return true;
}

void ProfileManagement::DoRenameSelection()
{
    std::optional<NamingStart> start = namingStart(*this);
    if (!start)
        return;
    QString reply = OfferedName(*this, *start);
    if (services().DoTextPromptWithReply(FennickStrings::kRenameTo(), reply, true, fMyScreen))
        return;
    // Blanks around a typed name are no part of it; names that differ only in letter
    // case are different names, as their files are.
    reply = reply.trimmed();
    if (reply.isEmpty() || reply == start->name)
        return;
    const auto sayFailure = [&](const std::string& failure) {
        if (!failure.empty())
            services().DoTextPrompt(
                QStringLiteral("The profile could not be renamed: ") + QString::fromStdString(failure) + QLatin1Char('.'),
                false, fMyScreen);
    };
    const std::string old = start->file;
    // A profile kept as a link (into a dotfiles folder, say) stays one: the link takes
    // the new name, and the file it names stays where it is, with the new description.
    const bool linked = isLink(old);
    std::string file = start->file;
    std::string failure;
    if (linked) {
        if (!taken(ProfileOps::LinkRenamedProfile(old, reply, file, &failure), fMyScreen)) {
            sayFailure(failure);
            return;
        }
    } else if (!SaveRenamedProfile(file, start->profile, reply, &failure)) {
        sayFailure(failure);
        return;
    }
    // The displays' association history follows the file to its new name. When that
    // cannot be written, the new file goes again and the old one stays with its
    // associations, so that no display loses its profile.
    auto& profiles = qprofile::ProfileServices::instance();
    if (!profiles.renameProfilePath(old, file, &failure)) {
        QFile::remove(QString::fromStdString(file));
        services().DoTextPrompt(
            QStringLiteral("The profile could not be renamed: the displays' profile settings could not be written (") +
                QString::fromStdString(failure) + QStringLiteral(")."),
            false, fMyScreen);
        return;
    }
    // Only now the linked file gets its new description; when it cannot, the rename is
    // taken back whole.
    if (linked && !ProfileOps::WriteProfileDescription(file, reply, &failure)) {
        std::string ignored;
        profiles.renameProfilePath(file, old, &ignored);
        ::unlink(file.c_str());
        sayFailure(failure);
        return;
    }
    if (linked)
        ::unlink(old.c_str());
    else if (exists(old))
        QFile::remove(QString::fromStdString(old));
    rebuildAndSelect(*this, file);
}

void ProfileManagement::DoDuplicateSelection()
{
    std::optional<NamingStart> start = namingStart(*this);
    if (!start)
        return;
    QString reply = OfferedName(*this, *start);
    for (;;) {
        if (services().DoTextPromptWithReply(FennickStrings::kDuplicateTo(), reply, true, fMyScreen))
            return;
        reply = reply.trimmed();
        if (reply.isEmpty())
            return;
        if (reply != start->name)
            break;
        services().DoTextPrompt(FennickStrings::kProfileAlreadyExists(), false, fMyScreen);
    }
    std::string file = start->file;
    std::string failure;
    if (!SaveRenamedProfile(file, start->profile, reply, &failure)) {
        if (!failure.empty())
            services().DoTextPrompt(QStringLiteral("The profile could not be duplicated: ") +
                                        QString::fromStdString(failure) + QLatin1Char('.'),
                                    false, fMyScreen);
        return;
    }
    rebuildAndSelect(*this, file);
}

} // namespace ProfileBrowser
