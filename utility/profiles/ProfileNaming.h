#pragma once
// The utility's rules for naming profiles: the short name shown for a profile, its
// copyright text and the room-light-switching names ("_low", "_med", "_high").

#include "utility/profiles/ProfileHandle.h"

#include <string>

namespace UtilityProfiles {

// The name shown for a profile. A closed handle gives "". Unless skipFileName, a
// profile whose file exists and whose file name splits at "-" into exactly six parts
// is named by the first part; otherwise by its description.
std::string GetNameFromDesc(const ProfileHandle& profile, bool skipFileName);

// The profile's copyright text; "" for a closed handle.
std::string GetCopyrightFromProfile(const ProfileHandle& profile);

// The room-light-switching name test: true when the name ends in "_low", "_med" or
// "_high" (any letter case); then the matching flag is set and baseName becomes the
// name without its suffix. Otherwise false, and baseName is left as it was.
bool IsRLSProfileName(const std::string& name, bool& isLow, bool& isMed, bool& isHigh, std::string& baseName);

// Whether two paths name the same file. File names on Linux tell letter case apart,
// so the paths are compared exactly: equal texts, or, when both exist, equal paths
// once links and "." or ".." are resolved. Empty paths name no file.
bool samePath(const std::string& a, const std::string& b);

// Letter-case-blind comparisons of ASCII texts.
bool equalsIgnoringCase(const std::string& a, const std::string& b);
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix);
bool containsIgnoringCase(const std::string& text, const std::string& part);
std::string lowerCase(std::string text);

// The file name of a path (after the last '/'), its extension without the dot ("" when
// none) and the name without its extension.
std::string fileName(const std::string& path);
std::string fileExtension(const std::string& path);
std::string fileBaseName(const std::string& path);
std::string parentFolder(const std::string& path);

} // namespace UtilityProfiles
