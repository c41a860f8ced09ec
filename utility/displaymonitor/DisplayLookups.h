#pragma once
// The display and profile look-ups the rest of the utility asks: the profile
// folders of a domain, which display uses a profile file (with its names and id),
// and which display, colour space and profile lie under a window.

#include "shared/displays/DisplayObject.h"
#include "utility/profiles/ProfileHandle.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace UtilityDisplays {

// Domain codes of the profile folders.
inline constexpr std::int64_t kUserDomain = -32763;
inline constexpr std::int64_t kLocalDomain = -32765;
inline constexpr std::int64_t kSystemDomain = -32766;

// The profile folder below a domain's base folder ("<parent>/icc"); none for none.
// Nothing is tested for existence.
std::optional<QString> DoGetCSProfileFolderFromParent(const std::optional<QString>& parent);
// The domain's profile folder: user $XDG_DATA_HOME/icc, local /usr/local/share/color/icc,
// system /usr/share/color/icc. Only the low 16 bits count (signed); 0 is the user
// domain; any other code gives none.
std::optional<QString> DoGetSystemProfilesFolder(std::int64_t domain);

// Which display uses the profile file: its display name, user display name and id.
// Without a tracker the two texts become the "(-1)" texts and the id stays. When no
// display uses the file the outputs keep what they held. Paths compare after being
// made canonical, exactly (file names are case-sensitive here). name takes no part.
void DoGetThisDisplayInfo(const QString& name, const QString& profileFile, QString& displayName,
                          QString& displayNameUser, std::uint32_t& displayID);

// A display's name (its product name without a short trailing "-" piece), the
// user's name for it from the display database (its own name without a record)
// and its id. A null display gives two empty texts and 0.
void GetDisplayNameAndIDConvoluted(DisplayInfo::DisplayObject* gamma, QString& displayName,
                                   QString& displayNameUser, std::uint32_t& displayID);

// The name the utility shows for an active display, as the analysis program's
// display list shows it: the user's name for it from its record, else its composed
// name, or its connector for a display that names itself nowhere; see
// DisplayInfo::ShownDisplayName.
QString ShownDisplayName(std::uint32_t displayId);

// A window's rectangle in global coordinates.
struct WindowRect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The colour space of a screen: the display it shows on and that display's
// current profile.
struct ColorSpace {
    std::uint32_t displayID = 0;
    QString profilePath;
};

// The colour space of the first display (in list order) that holds the whole
// window, edges included; the main display's when none does.
ColorSpace DoGetNSColorSpaceForWindow(const WindowRect& window);

// The profile of the display under the window's centre (else of the first display
// meeting the window) is opened into profile; answers its description, "(profile
// cannot be opened)", or "(Cannot identify the monitor)" when no display was found
// (profile then keeps what it held). The handle takes no part.
QString GetWindowProfile(std::int64_t windowHandle, std::int64_t left, std::int64_t top, std::int64_t width,
                         std::int64_t height, UtilityProfiles::ProfileHandle& profile);
// GetWindowProfile's profile for a window; a closed handle for no window.
UtilityProfiles::ProfileHandle DoGetDisplayProfile(const WindowRect* window);

} // namespace UtilityDisplays
