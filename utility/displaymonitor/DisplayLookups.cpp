/*
 * Answers questions that tie displays, profile files and window rectangles together. Two look-ups
 * walk the shared display tracker, calling UpdateGammaObjects first and then comparing profile
 * paths or monitor ids. The window look-ups ask the platform's display services instead, pick one
 * display by geometry and go on to its current profile. The folder look-ups only compose paths.
 * Failures come back as fixed texts, empty values, closed handles or outputs left alone, so
 * callers have to check what they receive.
 */
#include "utility/displaymonitor/DisplayLookups.h"

#include "utility/displaymonitor/PluginTracker.h"

#include "platform/display/DisplayServices.h"
#include "platform/folders/Folders.h"
#include "platform/profile/ProfileServices.h"
#include "shared/displays/CMSSupport.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/displays/DisplayNaming.h"
#include "utility/state/Globals.h"

#include <QFileInfo>
#include <QStringList>

#include <fstream>
#include <iterator>
#include <vector>

namespace UtilityDisplays {

namespace {

// A path made canonical when the file exists, else cleaned and made absolute, so
// that two spellings of one file compare equal.
QString CanonicalPath(const QString& path)
{
    const QFileInfo info(path);
    // Qt resolves symbolic links and ".." here, and returns an empty string for a file that does
    // not exist, which selects the fallback below.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(info.absoluteFilePath()).absoluteFilePath() : canonical;
}

// A missing or unreadable file raises no error here; it gives an empty vector, which
// GetWindowProfile tests for.
std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::optional<QString> DoGetCSProfileFolderFromParent(const std::optional<QString>& parent)
{
    if (!parent || parent->isEmpty())
        return std::nullopt;
    return *parent + QStringLiteral("/icc");
}

std::optional<QString> DoGetSystemProfilesFolder(std::int64_t domain)
{
    // The low 16 bits are reread as a signed number, so a code passed unsigned still matches:
    // 32773 is 0x8005, which becomes 32773 - 65536 = -32763, the user domain.
    const std::int64_t code = domain == 0 ? kUserDomain : std::int64_t(std::int16_t(std::uint16_t(domain & 0xFFFF)));
    switch (code) {
    case kUserDomain:
        return DoGetCSProfileFolderFromParent(QString::fromStdString(qfolders::dataHome()));
    case kLocalDomain:
        return DoGetCSProfileFolderFromParent(QStringLiteral("/usr/local/share/color"));
    case kSystemDomain:
        return DoGetCSProfileFolderFromParent(QStringLiteral("/usr/share/color"));
    default:
        return std::nullopt;
    }
}

void DoGetThisDisplayInfo(const QString&, const QString& profileFile, QString& displayName, QString& displayNameUser,
                          std::uint32_t& displayID)
{
    // The local shared_ptr keeps the tracker alive for the whole walk, even if the global is
    // replaced meanwhile.
    const std::shared_ptr<CurvantTracker> tracker = Globals::gGammaTracker;
    if (!tracker) {
        displayName = QStringLiteral("Unknown displayName (-1)");
        displayNameUser = QStringLiteral("Unknown displayNameUser (-1)");
        return;
    }
    // Done before the walk begins, so that the object pointers are fetched after the update.
    UpdateGammaObjects(*tracker);
    const QString wanted = CanonicalPath(profileFile);
    for (DisplayInfo::DisplayObject* d = tracker->GetFirstGammaObject(); d; d = tracker->GetNextGammaObject(d)) {
        QString path;
        CMSSupport::GetProfilePath(*d, path);
        // A display whose profile does not open and that has no profile name either leaves the
        // "(-2)" texts behind. The walk goes on, and a later display that matches overwrites them.
        if (!UtilityProfiles::ProfileHandle::open(path.toStdString()).isOpen()) {
            QString name, extension;
            CMSSupport::GetProfileName(*d, name, extension);
            if (name.isEmpty() && extension.isEmpty()) {
                displayName = QStringLiteral("Unknown displayName (-2)");
                displayNameUser = QStringLiteral("Unknown displayNameUser (-2)");
            }
        }
        // The test for an empty path comes first, so a display without a profile cannot match,
        // even when profileFile is empty too.
        if (!path.isEmpty() && CanonicalPath(path) == wanted) {
            GetDisplayNameAndIDConvoluted(d, displayName, displayNameUser, displayID);
            return;
        }
    }
}

void GetDisplayNameAndIDConvoluted(DisplayInfo::DisplayObject* gamma, QString& displayName,
                                   QString& displayNameUser, std::uint32_t& displayID)
{
    if (!gamma) {
        displayName.clear();
        displayNameUser.clear();
        displayID = 0;
        return;
    }
    displayName = gamma->GetMonitorName();
    QStringList pieces = displayName.split(QLatin1Char('-'));
    // Only one trailing piece of at most three characters is dropped: "Studio-Pro-12" becomes
    // "Studio-Pro", while "Studio-2000" stays whole because its last piece has four. A name
    // without "-" is never cut.
    if (pieces.size() >= 2 && pieces.last().size() < 4) {
        pieces.removeLast();
        displayName = pieces.join(QLatin1Char('-'));
    }
    displayNameUser = DisplayInfo::GetValue(*gamma, QStringLiteral("DisplayNameUser"), QString());
    // This text in place of a user name is replaced by displayName, which must therefore already
    // have its final, shortened form.
    if (displayNameUser.compare(QStringLiteral("DisplayInfo.GetValue"), Qt::CaseInsensitive) == 0)
        displayNameUser = displayName;
    displayID = gamma->GetMonitorHandle();
}

QString ShownDisplayName(std::uint32_t displayId)
{
    if (const std::shared_ptr<CurvantTracker> tracker = Globals::gGammaTracker) {
        UpdateGammaObjects(*tracker);
        for (DisplayInfo::DisplayObject* d = tracker->GetFirstGammaObject(); d; d = tracker->GetNextGammaObject(d))
            if (d->GetMonitorHandle() == displayId)
                return DisplayInfo::ShownDisplayName(*d);
    }
    // Reached without a tracker, or when no tracked display has this id; the name is then asked
    // for by id alone.
    return DisplayInfo::ShownDisplayName(displayId, QString(), std::nullopt);
}

namespace {

ColorSpace ColorSpaceOf(const qdisplay::DisplayInfo& display)
{
    return {display.id, QString::fromStdString(qprofile::ProfileServices::instance().currentProfilePath(display.uuid))};
}

} // namespace

ColorSpace DoGetNSColorSpaceForWindow(const WindowRect& window)
{
    qdisplay::DisplayServices& services = qdisplay::DisplayServices::instance();
    for (const qdisplay::DisplayInfo& d : services.activeDisplays()) {
        const qdisplay::Rect& b = d.bounds;
        // The window must fit entirely. On a display spanning 0 to 1920, a window at left 1800
        // with width 200 ends at 2000 and fails, so a window straddling two displays usually ends
        // up with the main one.
        if (b.x <= window.left && b.y <= window.top && window.left + window.width <= b.right() &&
            window.top + window.height <= b.bottom())
            return ColorSpaceOf(d);
    }
    if (const auto main = services.mainDisplay())
        return ColorSpaceOf(*main);
    // Without a main display the result has id 0 and an empty profile path.
    return {};
}

QString GetWindowProfile(std::int64_t, std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
                         UtilityProfiles::ProfileHandle& profile)
{
    qdisplay::DisplayServices& services = qdisplay::DisplayServices::instance();
    // Halving as double keeps the half pixel: left 0 and width 1001 give 500.5. The rectangle is
    // tried only when no display lies under the centre, for example when the window is mostly off
    // screen.
    std::vector<std::uint32_t> ids =
        services.displaysAtPoint(double(left) + double(width) / 2.0, double(top) + double(height) / 2.0);
    if (ids.empty())
        ids = services.displaysInRect({std::int32_t(left), std::int32_t(top), std::int32_t(width), std::int32_t(height)});
    const std::uint32_t chosen = ids.empty() ? 0 : ids.front();
    const std::vector<qdisplay::DisplayInfo> active = services.activeDisplays();
    // Points into active, so that vector must stay unchanged for as long as screen is used.
    const qdisplay::DisplayInfo* screen = nullptr;
    for (const qdisplay::DisplayInfo& d : active)
        if (d.id == chosen) {
            screen = &d;
            break;
        }
    if (!screen)
        return QStringLiteral("(Cannot identify the monitor)");
    const ColorSpace space = ColorSpaceOf(*screen);
    const std::vector<std::uint8_t> bytes = FileBytes(space.profilePath.toStdString());
    // A profile file that is missing or empty gives the same text as an unknown display, and
    // profile is still untouched at this point.
    if (bytes.empty())
        return QStringLiteral("(Cannot identify the monitor)");
    // The caller's handle is replaced before the check, so after "(profile cannot be opened)" it
    // no longer holds the earlier profile.
    profile = UtilityProfiles::ProfileHandle::fromBytes(bytes);
    if (!profile.isOpen())
        return QStringLiteral("(profile cannot be opened)");
    return QString::fromStdString(profile.description());
}

// The text from GetWindowProfile is dropped, so a caller learns of a failure only by testing the
// handle with isOpen.
UtilityProfiles::ProfileHandle DoGetDisplayProfile(const WindowRect* window)
{
    UtilityProfiles::ProfileHandle profile;
    if (!window)
        return profile;
    (void)GetWindowProfile(0, window->left, window->top, window->width, window->height, profile);
    return profile;
}

} // namespace UtilityDisplays
