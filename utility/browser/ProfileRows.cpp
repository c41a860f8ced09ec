#include "utility/browser/ProfileRows.h"

#include "utility/browser/ProfileInspection.h"
#include "utility/profiles/ProfileNaming.h"
#include "utility/texts/UtilityTexts.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <unistd.h>

namespace ProfileBrowser {

using namespace UtilityProfiles;

namespace {

const QString kBullet = QStringLiteral("  \u2022 ");

// A folder's path as written: absolute, without empty, "." and ".." steps, and
// without a trailing "/". Worked on the bytes, so that any file name survives.
std::string writtenForm(const std::string& folder)
{
    std::string path = folder;
    if (path.empty() || path.front() != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        path = std::string(cwd ? cwd : "") + "/" + path;
        std::free(cwd);
    }
    std::vector<std::string> steps;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string step = path.substr(from, slash - from);
        if (step == "..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        from = slash + 1;
    }
    std::string out;
    for (const std::string& step : steps)
        out += "/" + step;
    return out.empty() ? std::string("/") : out;
}

// A folder's path with its links resolved; "" when it does not exist.
std::string realForm(const std::string& folder)
{
    char* real = ::realpath(folder.c_str(), nullptr);
    const std::string out = real ? real : "";
    std::free(real);
    return out;
}

// True when path is folder or lies below it, comparing whole steps exactly, so that
// /a/icc2 does not lie in /a/icc.
bool liesIn(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;
    if (folder == "/")
        return path.front() == '/';
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool domainPasses(int domain, const std::string& path, const ProfileFolders& folders)
{
    return domain == 0 || int(ProfileDomainOf(path, folders)) == domain;
}

bool creatorPasses(int creator, bool makerCopyright)
{
    switch (creator) {
    case 1: return makerCopyright;
    case 2: return !makerCopyright;
    default: return true;
    }
}

bool typePasses(int type, const ProfileTests& t)
{
    switch (type) {
    case 1: return t.isDisplayClass;
    case 2: return t.isPrinterClass;
    case 3: return t.hasVT04Tag;
    default: return true;
    }
}

bool namePasses(const QString& filter, const QString& name)
{
    return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive);
}

bool isCrossPlatform(const std::string& path)
{
    return GetStringFrom4ByteInteger(platformFromHeader(path)) == QLatin1String("MSFT");
}

} // namespace

ProfileDomain ProfileDomainOf(const std::string& path, const ProfileFolders& folders)
{
    if (path.empty())
        return ProfileDomain::None;
    const std::string parent = parentFolder(path);
    const std::pair<ProfileDomain, const std::string*> domains[] = {
        {ProfileDomain::System, &folders.system}, {ProfileDomain::Local, &folders.local}, {ProfileDomain::User, &folders.user}};
    // The paths as written first, since the list names files through the folders'
    // own paths; then with links resolved, for a file named through another path.
    for (auto form : {writtenForm, realForm}) {
        const std::string at = form(parent);
        ProfileDomain found = ProfileDomain::None;
        std::size_t depth = 0;
        for (const auto& [domain, folder] : domains) {
            if (folder->empty())
                continue;
            const std::string in = form(*folder);
            // The deepest folder wins; of two equal folders the earlier (more protected) one.
            if (liesIn(at, in) && in.size() > depth) {
                found = domain;
                depth = in.size();
            }
        }
        if (found != ProfileDomain::None)
            return found;
    }
    return ProfileDomain::None;
}

bool IsProtectedProfile(const std::string& path, const ProfileFolders& folders)
{
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return false;
    const ProfileDomain domain = ProfileDomainOf(path, folders);
    if (domain == ProfileDomain::System || domain == ProfileDomain::Local)
        return true;
    const std::string base = lowerCase(fileBaseName(path));
    if (std::count(base.begin(), base.end(), '-') == 5)
        return true;
    for (const char* prefix : {"srgb", "adobe", "colormatch", "prophoto", "applergb", "widegamutrgb"})
        if (base.rfind(prefix, 0) == 0)
            return true;
    return false;
}

ProfileRows BuildProfileRows(const std::vector<std::string>& candidates, const Filters& filters,
                             const ProfileFolders& folders, const DisplayProfileRef& display)
{
    ProfileRows out;
    for (const std::string& path : candidates) {
        const ProfileHandle profile = ProfileHandle::open(path);
        ProfileRow row;
        row.path = path;
        // A file that is no readable profile is left out without a word.
        if (!profile)
            continue;
        const ProfileTests tests = DoTestProfile(profile);
        row.name = QString::fromStdString(GetNameFromDesc(profile, false));
        if (profile.colorSpace() != signature("RGB "))
            continue;
        if (!domainPasses(filters.domain, path, folders) || !creatorPasses(filters.creator, tests.isVeltranoCopyright) ||
            !typePasses(filters.type, tests) || !namePasses(filters.name, row.name))
            continue;
        const bool crossPlatform = isCrossPlatform(path);
        row.dateText = ProfileCreationDateTime(profile, row.seconds);
        row.shorterDateForms = ProfileCreationDateShorterForms(profile);
        if (tests.isVeltranoCopyright)
            row.flags |= kFlagVeltrano;
        if (tests.hasVT01Tag)
            row.flags |= kFlagBrisal;
        if (tests.hasVcgtTag)
            row.flags |= kFlagHasLUT;
        if (tests.hasA2B0Tag)
            row.flags |= kFlagHas3DLut;
        if (display.hasProfile && equalsIgnoringCase(row.name.toStdString(), display.shownName)) {
            const bool otherFile = !display.path.empty() && QFileInfo::exists(QString::fromStdString(display.path)) &&
                                   !samePath(display.path, path);
            if (!otherFile) {
                row.flags |= kFlagCurrentDisplay;
                row.bold = true;
                out.displayProfileIndex = int(out.rows.size());
            }
        }
        if (tests.isRLSName) {
            row.italic = true;
            row.flags |= kFlagRLS;
        }
        if (IsProtectedProfile(path, folders))
            row.flags |= kFlagProtected;
        if (crossPlatform)
            row.flags |= kFlagCrossPlatform;
        out.rows.push_back(std::move(row));
    }
    return out;
}

QColor RowBackground(std::optional<uint64_t> flags, int row, const MarkOptions& marks)
{
    if (flags) {
        const uint64_t f = *flags;
        if (f & kFlagRLSSetMember)
            return QColor(255, 255, 176);
        if ((f & kFlagProtected) && marks.protectedProfiles)
            return QColor(255, 198, 138);
        if ((f & kFlagCrossPlatform) && marks.crossPlatformProfiles)
            return QColor(255, 96, 96);
        if ((f & kFlagHas3DLut) && marks.lut3DProfiles)
            return QColor(0, 192, 255);
        if (!(f & kFlagHasLUT) && marks.noCalibrationLUTProfiles)
            return QColor(198, 138, 255);
    }
    return row % 2 != 0 ? QColor(243, 246, 250) : QColor(255, 255, 255);
}

QString NumProfilesText(int rowCount, bool hasProfiles)
{
    if (!hasProfiles)
        return {};
    return QString::number(rowCount) + QLatin1Char(' ') +
           (rowCount > 1 ? FennickStrings::kProfiles() : FennickStrings::kProfile());
}

QString WindowTitle(const QString& displayName, bool showProfileName, const std::optional<QString>& profileName,
                    bool showScreenNumber, int screen)
{
    QString title = QStringLiteral("Veltrano ") + FennickStrings::kProfileManagement() + QStringLiteral(" [") +
                    displayName + QStringLiteral("]");
    if (showProfileName)
        title += profileName ? QStringLiteral(" (") + *profileName + QStringLiteral(")")
                             : QStringLiteral(" (? No display profile found ?)");
    if (showScreenNumber)
        title += QStringLiteral(" <") + QString::number(screen) + QStringLiteral(">");
    return title;
}

int FirstVisibleRowFor(int targetRow, int listHeight, int rowHeight)
{
    if (rowHeight <= 0)
        return 0;
    const int visible = int(double(listHeight) / double(rowHeight));
    const int half = int(visible / 2.0);
    return std::max(0, targetRow - half);
}

QString ProfileInformationText(const ProfileHandle& profile, uint64_t flags, int64_t fileBytes)
{
    const QString lf = QStringLiteral("\n");
    QString text = QString::fromStdString(GetNameFromDesc(profile, false));
    if (flags & kFlagCurrentDisplay)
        text += QLatin1Char(' ') + FennickStrings::kParenCurrentDisplayProfile();
    text += lf + lf;
    text += kBullet + ((flags & kFlagVeltrano) ? FennickStrings::kVeltranoProfile() : FennickStrings::kNonVeltranoProfile()) + lf;
    const QString copyright = QString::fromStdString(GetCopyrightFromProfile(profile));
    if (!copyright.isEmpty())
        text += kBullet + copyright + lf;
    if (flags & kFlagBrisal)
        text += kBullet + FennickStrings::kBrisalAdjustments() + lf;

    QString version = QString::number(profile.version(), 'f', 1);
    if (version.startsWith(QLatin1String("0.")))
        version.remove(0, 1);
    QString created;
    double seconds = 0;
    const QString when = ProfileCreationDateTime(profile, seconds);
    if (profile.creationDate())
        created = FennickStrings::kCreated() + QLatin1Char(' ') + when + QStringLiteral(", ");
    else
        created = FennickStrings::kCreated() + QStringLiteral("(\?\?\?), ");
    text += QStringLiteral("  \u2022 ICCv ") + version + QStringLiteral(", ") + created + QString::number(fileBytes) +
            QLatin1Char(' ') + FennickStrings::kBytes() + lf;

    QString kind;
    const bool matrix = profile.isMatrixShaper();
    if (matrix && (flags & kFlagHas3DLut))
        kind = FennickStrings::kHasMatrixAnd3DClut();
    else if (matrix)
        kind = FennickStrings::kHasMatrix();
    else if (flags & kFlagHas3DLut)
        kind = FennickStrings::kHas3DClut();
    text += kBullet + kind + lf;
    text += kBullet + ((flags & kFlagHasLUT) ? FennickStrings::kHasCalibrationLUTs() : FennickStrings::kNoCalibrationLUTs()) + lf;
    if (flags & kFlagRLS)
        text += kBullet + FennickStrings::kRoomLightSwitchingProfile() + lf;
    return text;
}

QString SpecialKeysLegendText()
{
    struct Entry {
        const char* key;
        const char* description;
    };
    static const Entry entries[] = {
        {"l", "Profiles with no calibration LUTs highlighted purple"},
        {"3", "3D LUT profiles highlighted blue"},
        {"p", "Protected profiles highlighted orange"},
        {"x", "Cross platform profiles highlighted red"},
        {"f", "Full paths shown below profile list"},
        {"d", "Display profile name shown in window title"},
        {"s", "Screen number shown in window title"},
        {"?", "Show Special Key descriptions in Profile Information area"},
    };
    QString text;
    for (const Entry& e : entries) {
        const QString key = QString::fromLatin1(e.key);
        text += QLatin1Char('\t') + key.toUpper() + QLatin1Char('\t') + QString::fromLatin1(e.description);
        if (key != QLatin1String("?"))
            text += QLatin1Char('\n');
        if (key == QLatin1String("x") || key == QLatin1String("s"))
            text += QLatin1Char('\n');
    }
    return text;
}

} // namespace ProfileBrowser
