#pragma once
// The profile list's rows and the rules the browser window applies to them, kept
// apart from the window so that they read (and test) on their own: the row flag
// word, the filters, protection, the row colours, the count, the title, the
// information panel and the button states.

#include "utility/profiles/ProfileHandle.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ProfileBrowser {

// Bits of the row flag word (the tag of column 0).
enum RowFlag : uint64_t {
    kFlagHasLUT = 1,             // calibration curves ('vcgt')
    kFlagVeltrano = 2,           // made by the maker's software
    kFlagCurrentDisplay = 4,     // the display's current profile
    kFlagRLS = 8,                // room-light-switching name
    kFlagRLSSetMember = 16,      // member of the highlighted room-light set
    kFlagProtected = 32,
    kFlagCrossPlatform = 64,     // header platform "MSFT"
    kFlagBrisal = 128,           // the maker's display-tuning tag VT01
    kFlagHas3DLut = 256,         // 'A2B0'
};

// The selected rows of the four filter pop-ups and the name text.
struct Filters {
    int source = 0;   // 0 all installed, 1 associated with the display
    int domain = 0;   // 0 all, 1 system, 2 local, 3 user
    int creator = 0;  // 0 any, 1 maker only, 2 others only
    int type = 1;     // 0 all, 1 display, 2 printer, 3 tablet
    QString name;
};

// The three profile folders of the domains; "" when a domain has none.
struct ProfileFolders {
    std::string system;
    std::string local;
    std::string user;
};

// What the list knows of the display's current profile.
struct DisplayProfileRef {
    bool hasProfile = false;    // fDisplayProfile is set
    std::string shownName;      // its shown name
    std::string path;           // fDisplayProfileFolderItem; "" when none
};

struct ProfileRow {
    QString name;
    QString dateText;
    QStringList shorterDateForms; // for a date column too narrow for dateText
    uint64_t flags = 0;
    double seconds = 0;
    std::string path;
    bool bold = false;      // columns 0 and 1
    bool italic = false;    // column 0
};

struct ProfileRows {
    std::vector<ProfileRow> rows;
    std::optional<int> displayProfileIndex; // the display profile's row, when one matched
};

// The rows for the candidate files in their order, after the filters. A file that
// Little CMS cannot read, or shorter than a profile header, is not listed; a
// profile is listed only when it is RGB and passes every filter.
ProfileRows BuildProfileRows(const std::vector<std::string>& candidates, const Filters& filters,
                             const ProfileFolders& folders, const DisplayProfileRef& display);

// The same one candidate at a time, for a list read in parts. A list's files lie in
// a handful of folders: each folder is resolved to its real path once, not once a
// file, and each file is opened and read once. Not shared between threads.
class ProfileRowBuilder {
public:
    ProfileRowBuilder(Filters filters, ProfileFolders folders, DisplayProfileRef display);
    ~ProfileRowBuilder();
    ProfileRowBuilder(const ProfileRowBuilder&) = delete;
    ProfileRowBuilder& operator=(const ProfileRowBuilder&) = delete;

    // The candidate's row; none when it is not listed.
    std::optional<ProfileRow> row(const std::string& path);

    // The folders' comparisons, each folder resolved once.
    struct Folders;

private:
    Filters filters_;
    DisplayProfileRef display_;
    bool displayFileExists_ = false;
    std::unique_ptr<Folders> folders_;
};

// The protection rule: a file in the system's or the computer's folder, or whose base
// name has six "-"-separated parts or begins with a standard space's name.
bool IsProtectedProfile(const std::string& path, const ProfileFolders& folders);

// The four mark options of the keys p, x, 3 and l.
struct MarkOptions {
    bool protectedProfiles = false;
    bool crossPlatformProfiles = false;
    bool lut3DProfiles = false;
    bool noCalibrationLUTProfiles = false;
};
// A cell's background; flags are none for the area below the last row.
QColor RowBackground(std::optional<uint64_t> flags, int row, const MarkOptions& marks);
// The key line of the marks that are on, each in its colour with its meaning and its
// key (rich text); "" when no mark is on.
QString MarksKeyText(const MarkOptions& marks);

// "<n> profiles", "1 profile", or "" when the list holds no profile row.
QString NumProfilesText(int rowCount, bool hasProfiles);

// "Veltrano Profile Management [<display>]" with the optional profile name and screen.
QString WindowTitle(const QString& displayName, bool showProfileName, const std::optional<QString>& profileName,
                    bool showScreenNumber, int screen);

// The first visible row that puts target about in the middle of the visible rows.
int FirstVisibleRowFor(int targetRow, int listHeight, int rowHeight);

// The information panel's text for a profile and its row flag word.
QString ProfileInformationText(const UtilityProfiles::ProfileHandle& profile, uint64_t flags, int64_t fileBytes);
// The legend of the special keys.
QString SpecialKeysLegendText();

// The enabled states of the six action buttons in their order (Set, Rename, Delete,
// Show On Disk, Duplicate, Export).
struct SelectionFlags {
    bool isCurrentDisplayProfile = false;
    bool isRLSProfile = false;
    bool isProtectedProfile = false;
    bool rlsSetContainsDisplayProfile = false;
    // The profile is current for some display, perhaps not the window's own: it is
    // not deleted, though it may be set here, renamed (its displays follow the new
    // name) and duplicated.
    bool isCurrentForAnyDisplay = false;
};
struct ButtonStates {
    bool set = false, rename = false, remove = false, showOnDisk = false, duplicate = false, exportLut = false;
    bool operator==(const ButtonStates&) const = default;
};
// otherProgramRunning is asked only when the Set rule needs it.
template <class Running>
ButtonStates ButtonStatesFor(const SelectionFlags& s, Running otherProgramRunning)
{
    ButtonStates b;
    b.set = !s.isCurrentDisplayProfile && !otherProgramRunning();
    b.rename = !s.isCurrentDisplayProfile && !s.isRLSProfile && !s.isProtectedProfile;
    b.remove = !s.isCurrentDisplayProfile && !s.isCurrentForAnyDisplay && !s.rlsSetContainsDisplayProfile &&
               !s.isProtectedProfile;
    b.showOnDisk = true;
    b.duplicate = !s.isRLSProfile && !s.isProtectedProfile;
    b.exportLut = true;
    return b;
}

} // namespace ProfileBrowser
