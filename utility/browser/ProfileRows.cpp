/*
 * Turns ICC profile files into the rows of the browser's list and words or colours what the window
 * shows about them. A row builder opens each candidate file, drops those that are unreadable, not
 * RGB or filtered out, and records what it learnt as bit flags in the row. Those flags are the
 * link to the rest: the row colours and the information text read them instead of testing the
 * profile again. The builder also keeps one cache of resolved folders, shared by the domain filter
 * and the protection rule, so a long list resolves each folder once. The remaining functions are
 * pure text and number helpers that keep no state.
 */
#include "utility/browser/ProfileRows.h"

#include "shared/texts/LatinDigits.h"
#include "shared/texts/ReadingOrder.h"
#include "utility/browser/ProfileInspection.h"
#include "utility/profiles/ProfileNaming.h"
#include "utility/texts/UtilityTexts.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace ProfileBrowser {

using namespace UtilityProfiles;

namespace {

const QString kBullet = QStringLiteral("  \u2022 ");

// A folder as the comparisons take it: without a trailing "/".
std::string normalisedFolder(std::string p)
{
    // The size test keeps the root folder: "/a/b//" becomes "/a/b", but "/" stays "/" instead of
    // becoming empty.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

} // namespace

// Folder comparisons, each folder resolved once: both sides in one form (the
// absolute path without a trailing "/"), compared exactly (Linux file names tell
// letter case apart), equal texts or equal real paths, as samePath compares.
struct ProfileRowBuilder::Folders {
    explicit Folders(const ProfileFolders& f) : system(f.system), local(f.local), user(f.user) {}

    // The cheap text comparison comes first, so the disk is asked only when the texts differ, as
    // with a symbolic link. Two folders that do not exist can therefore still match by equal text,
    // but never by real path.
    bool same(const std::string& a, const std::string& b)
    {
        // An unset folder matches nothing, not even another unset one; otherwise a file without a
        // parent folder would seem to lie in it.
        if (a.empty() || b.empty())
            return false;
        const std::string na = normalisedFolder(a), nb = normalisedFolder(b);
        if (na == nb)
            return true;
        // This reference stays good across the second real() call, which may insert: an
        // unordered_map keeps its elements in place when it rehashes. A container that moves its
        // elements would leave it dangling.
        const std::optional<std::string>& ra = real(na);
        if (!ra)
            return false;
        const std::optional<std::string>& rb = real(nb);
        return rb && *ra == *rb;
    }

    // Looks the folder up in the cache and resolves it on the first request only. A failure is
    // remembered too, as an empty optional, so a missing folder costs one attempt; a folder
    // created or relinked later goes unnoticed for the life of this object.
    const std::optional<std::string>& real(const std::string& folder)
    {
        auto found = resolved.find(folder);
        if (found == resolved.end()) {
            std::optional<std::string> path;
            // With a null buffer realpath allocates the result itself, so it has to be released
            // with free, after the copy into path.
            if (char* r = ::realpath(folder.c_str(), nullptr)) {
                path = r;
                std::free(r);
            }
            found = resolved.emplace(folder, std::move(path)).first;
        }
        return found->second;
    }

    std::string system, local, user;
    std::unordered_map<std::string, std::optional<std::string>> resolved;
};

namespace {

using FolderMatch = ProfileRowBuilder::Folders;

// Compares the file's immediate parent only, so a profile in a subfolder of a domain folder passes
// just under choice 0. An unknown choice passes nothing, unlike the creator and type filters,
// where it passes everything.
bool domainPasses(int domain, const std::string& path, FolderMatch& folders)
{
    const std::string parent = parentFolder(path);
    switch (domain) {
    case 0: return true;
    case 1: return folders.same(parent, folders.system);
    case 2: return folders.same(parent, folders.local);
    case 3: return folders.same(parent, folders.user);
    default: return false;
    }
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

// The protection rule for a file known to exist.
bool protectedByRule(const std::string& path, FolderMatch& folders)
{
    // Location decides first: whatever lies directly in the system or local folder is protected,
    // whatever its name. The name rules below matter for files elsewhere, such as the user's
    // folder.
    const std::string parent = parentFolder(path);
    if (folders.same(parent, folders.system) || folders.same(parent, folders.local))
        return true;
    // Lower case makes the prefix test ignore case: "AdobeRGB1998" matches "adobe". The hyphen
    // count must be exactly five; four or six do not protect.
    const std::string base = lowerCase(fileBaseName(path));
    if (std::count(base.begin(), base.end(), '-') == 5)
        return true;
    // rfind with position 0 can match only at the start, so "my srgb" is not protected by this
    // rule.
    for (const char* prefix : {"srgb", "adobe", "colormatch", "prophoto", "applergb", "widegamutrgb"})
        if (base.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace

// For a single file: the folder cache is made anew on each call, so nothing resolved here is
// reused. An empty path or a missing file counts as not protected.
bool IsProtectedProfile(const std::string& path, const ProfileFolders& folders)
{
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return false;
    FolderMatch match(folders);
    return protectedByRule(path, match);
}

ProfileRowBuilder::ProfileRowBuilder(Filters filters, ProfileFolders folders, DisplayProfileRef display)
    : filters_(std::move(filters)), display_(std::move(display)), folders_(std::make_unique<Folders>(folders))
{
    // Asked once here rather than per row. It reads the member display_, since the parameter has
    // already been moved from.
    displayFileExists_ = !display_.path.empty() && QFileInfo::exists(QString::fromStdString(display_.path));
}

// Defined here, where Folders is a complete type, because the owning pointer needs that to delete
// it.
ProfileRowBuilder::~ProfileRowBuilder() = default;

// Gives the finished row, or nothing when the file is unreadable, not RGB or stopped by a filter.
// The filters run before the dates and flags are worked out, so a rejected file costs no more than
// its tests.
std::optional<ProfileRow> ProfileRowBuilder::row(const std::string& path)
{
    const ProfileHandle profile = ProfileHandle::open(path);
    // A file that is no readable profile is left out without a word.
    if (!profile)
        return std::nullopt;
    ProfileRow row;
    row.path = path;
    const std::string name = GetNameFromDesc(profile, false);
    if (profile.colorSpace() != signature("RGB "))
        return std::nullopt;
    row.name = QString::fromStdString(name);
    const ProfileTests tests = DoTestProfile(profile, name);
    if (!domainPasses(filters_.domain, path, *folders_) ||
        !creatorPasses(filters_.creator, tests.isVeltranoCopyright) || !typePasses(filters_.type, tests) ||
        !namePasses(filters_.name, row.name))
        return std::nullopt;
    // The list draws its cells left to right: a date in a right-to-left
    // language is isolated, so that it reads in its own order.
    row.dateText = quello::texts::Isolated(ProfileCreationDateTime(profile, row.seconds));
    // Isolated like the full date, so that a shorter form put in its place reads in the same
    // order.
    for (const QString& form : ProfileCreationDateShorterForms(profile))
        row.shorterDateForms.push_back(quello::texts::Isolated(form));
    if (tests.isVeltranoCopyright)
        row.flags |= kFlagVeltrano;
    if (tests.hasVT01Tag)
        row.flags |= kFlagBrisal;
    if (tests.hasVcgtTag)
        row.flags |= kFlagHasLUT;
    if (tests.hasA2B0Tag)
        row.flags |= kFlagHas3DLut;
    // The name has to match first. If the display's profile file is known to exist, the path must
    // match as well, so a duplicate with the same inner name is not marked; if it is not, the name
    // alone decides and several rows may be marked.
    if (display_.hasProfile && equalsIgnoringCase(row.name.toStdString(), display_.shownName)) {
        const bool otherFile = displayFileExists_ && !samePath(display_.path, path);
        if (!otherFile) {
            row.flags |= kFlagCurrentDisplay;
            row.bold = true;
        }
    }
    if (tests.isRLSName) {
        row.italic = true;
        row.flags |= kFlagRLS;
    }
    // The file was read just now: it exists.
    if (protectedByRule(path, *folders_))
        row.flags |= kFlagProtected;
    if (GetStringFrom4ByteInteger(profile.headerPlatform()) == QLatin1String("MSFT"))
        row.flags |= kFlagCrossPlatform;
    return row;
}

// Keeps the order of the candidates and uses one builder for them all, so that they share its
// folder cache.
ProfileRows BuildProfileRows(const std::vector<std::string>& candidates, const Filters& filters,
                             const ProfileFolders& folders, const DisplayProfileRef& display)
{
    ProfileRows out;
    ProfileRowBuilder builder(filters, folders, display);
    for (const std::string& path : candidates)
        if (std::optional<ProfileRow> row = builder.row(path)) {
            // The index is taken before the row is added, so it is the position the row is about
            // to get. When several rows are flagged, the last one wins.
            if (row->flags & kFlagCurrentDisplay)
                out.displayProfileIndex = int(out.rows.size());
            out.rows.push_back(std::move(*row));
        }
    return out;
}

namespace {

// The marks of the keys, in the order a row's colour is taken (the first that holds).
struct Mark {
    // A pointer to the switch in MarkOptions that turns this mark on, which lets one loop test
    // every mark.
    bool MarkOptions::*on;
    RowFlag flag;
    bool whenFlagged; // the row is marked where the flag is set (else where it is clear)
    QColor colour;
    const char* colourName;
    const char* meaning;
    char key;
};

// The order is the priority: with both marks on, a protected cross platform profile is orange, and
// turns red once the protected mark is off. Only the last mark looks for a clear flag, as it
// points out profiles lacking a calibration LUT.
const Mark kMarks[] = {
    {&MarkOptions::protectedProfiles, kFlagProtected, true, QColor(255, 198, 138), "orange", "protected", 'P'},
    {&MarkOptions::crossPlatformProfiles, kFlagCrossPlatform, true, QColor(255, 96, 96), "red", "cross platform", 'X'},
    {&MarkOptions::lut3DProfiles, kFlagHas3DLut, true, QColor(0, 192, 255), "blue", "3D LUT", '3'},
    {&MarkOptions::noCalibrationLUTProfiles, kFlagHasLUT, false, QColor(198, 138, 255), "purple",
     "no calibration LUT", 'L'},
};

} // namespace

// Membership of the RLS set beats every mark. Without flags, or when no mark applies, the row gets
// the plain striping, with odd rows tinted.
QColor RowBackground(std::optional<uint64_t> flags, int row, const MarkOptions& marks)
{
    if (flags) {
        const uint64_t f = *flags;
        if (f & kFlagRLSSetMember)
            return QColor(255, 255, 176);
        for (const Mark& m : kMarks)
            if (marks.*m.on && bool(f & m.flag) == m.whenFlagged)
                return m.colour;
    }
    return row % 2 != 0 ? QColor(243, 246, 250) : QColor(255, 255, 255);
}

// Rich text with one entry per mark that is on, joined by spacing; empty when none is. The swatch
// colour comes from the same table as the row colours, so the two cannot drift apart: orange is
// written as "#ffc68a".
QString MarksKeyText(const MarkOptions& marks)
{
    QStringList shown;
    // In the order the special keys' legend lists them.
    for (char key : {'L', '3', 'P', 'X'})
        for (const Mark& m : kMarks)
            if (m.key == key && marks.*m.on)
                shown << QStringLiteral("<span style=\"background-color:%1;color:#000000\">&nbsp;%2&nbsp;</span> %3 "
                                        "(key %4)")
                             .arg(m.colour.name(), QString::fromLatin1(m.colourName), QString::fromLatin1(m.meaning),
                                  QString(QLatin1Char(key)));
    return shown.join(QStringLiteral("&nbsp;&nbsp; "));
}

// Empty when there are no profiles at all, which differs from filters leaving no rows: that still
// gives a count of 0. The plural word starts at 2.
QString NumProfilesText(int rowCount, bool hasProfiles)
{
    if (!hasProfiles)
        return {};
    return QString::number(rowCount) + QLatin1Char(' ') +
           (rowCount > 1 ? FennickStrings::kProfiles() : FennickStrings::kProfile());
}

// An empty optional for profileName means that no display profile was found and puts the notice in
// the title; it matters only when showProfileName is set.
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

// Puts the target row about halfway down the list. With a height of 210 and rows of 20, 10 whole
// rows fit and half is 5, so target 20 gives first row 15, while target 3 would give -2 and is
// held at 0. The end of the list is not considered here, as the row count is not known.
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

    // "#.0" in the user's number format: 4.3 reads "4,3" in a German session,
    // "4٫3" in an Arabic one.
    QLocale numbers;
    // The leading zero is dropped below, so 0.5 reads ".5" while 4.3 stays whole. The digits are
    // made Latin first, so that the test for '0' also holds in languages with digits of their own.
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    QString version = quello::texts::LatinDigits(numbers.toString(profile.version(), 'f', 1));
    if (version.startsWith(QLatin1Char('0') + numbers.decimalPoint()))
        version.remove(0, 1);
    QString created;
    double seconds = 0;
    const QString when = ProfileCreationDateTime(profile, seconds);
    if (profile.creationDate())
        created = FennickStrings::kCreated() + QLatin1Char(' ') + quello::texts::Isolated(when) + QStringLiteral(", ");
    else
        created = FennickStrings::kCreated() + QStringLiteral("(\?\?\?), ");
    // Each field a unit of its own: an Arabic date, set right to left, would take
    // the size after it for a part of it.
    text += QStringLiteral("  \u2022 ICCv ") + quello::texts::Isolated(version) + QStringLiteral(", ") + created +
            QString::number(fileBytes) + QLatin1Char(' ') + FennickStrings::kBytes() + lf;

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

// Each line is a tab, the key in upper case, a tab and the description. An extra line break after
// "x" and "s" sets the groups apart, and the last entry, "?", ends without one so that no blank
// line trails.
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
