/*
 * Cuts paths into folder, name and extension, compares paths and ASCII texts, and works out the
 * name shown for a profile. The letter-case-blind comparisons all rest on lowerCase, so they agree
 * on which letters are the same; samePath does not use it and keeps letter case apart. The
 * path-cutting functions work on the text alone, while samePath and GetNameFromDesc may also ask
 * the file system.
 */
#include "utility/profiles/ProfileNaming.h"

#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <cstdlib>

#include <sys/stat.h>

namespace UtilityProfiles {

namespace {

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool samePath(const std::string& a, const std::string& b)
{
    // Without this test two empty paths would pass as equal texts in the next comparison.
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    // realpath allocates its result when given no buffer and gives null for a path it cannot
    // resolve, so both results are freed below; free accepts null.
    char* ra = ::realpath(a.c_str(), nullptr);
    char* rb = ra ? ::realpath(b.c_str(), nullptr) : nullptr;
    const bool same = ra && rb && std::string(ra) == std::string(rb);
    std::free(ra);
    std::free(rb);
    return same;
}

// File names and extensions compare in ASCII case: under tr_TR the C library does not
// lower "I" to "i".
std::string lowerCase(std::string text) { return qascii::lowered(text); }

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && lowerCase(a) == lowerCase(b);
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool containsIgnoringCase(const std::string& text, const std::string& part)
{
    return lowerCase(text).find(lowerCase(part)) != std::string::npos;
}

std::string fileName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string fileExtension(const std::string& path)
{
    const std::string name = fileName(path);
    const auto dot = name.rfind('.');
    // A dot in first place marks a hidden file, not an extension: ".icc" has none, while "a.b.icc"
    // gives "icc".
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string fileBaseName(const std::string& path)
{
    const std::string name = fileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string parentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/x.icc" the cut would leave an empty text, so the root is named outright.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string GetNameFromDesc(const ProfileHandle& profile, bool skipFileName)
{
    if (!profile)
        return {};
    if (!skipFileName) {
        // The name is looked at first: the file is asked for only when its name
        // could give the shown name.
        const std::string name = fileName(profile.path());
        // Five hyphens make six parts: "A-B-C-D-E-F.icc" gives "A". Hyphens in folder names do not
        // count.
        if (std::count(name.begin(), name.end(), '-') == 5 && fileExists(profile.path()))
            return name.substr(0, name.find('-'));
    }
    return profile.description();
}

std::string GetCopyrightFromProfile(const ProfileHandle& profile) { return profile.copyright(); }

bool IsRLSProfileName(const std::string& name, bool& isLow, bool& isMed, bool& isHigh, std::string& baseName)
{
    isLow = endsWithIgnoringCase(name, "_low");
    isMed = endsWithIgnoringCase(name, "_med");
    isHigh = endsWithIgnoringCase(name, "_high");
    // "Room_Low" gives "Room"; a name that is nothing but the suffix gives an empty baseName.
    if (isLow || isMed)
        baseName = name.substr(0, name.size() - 4);
    else if (isHigh)
        baseName = name.substr(0, name.size() - 5);
    return isLow || isMed || isHigh;
}

} // namespace UtilityProfiles
