#pragma once
// How the profile browser classifies a profile: the fourteen answers about its class
// and tags, its creation date as text and as a sortable number, and the small
// signature helpers of the browser window.

#include "utility/profiles/ProfileHandle.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace ProfileBrowser {

// The answers of DoTestProfile, in its argument order.
struct ProfileTests {
    bool isScannerClass = false;
    bool isDisplayClass = false;     // 'mntr' and no VT04 tag
    bool hasVT04Tag = false;
    bool isPrinterClass = false;
    bool isLinkClass = false;
    bool isAbstractClass = false;
    bool isColorSpaceClass = false;
    bool isNamedColorClass = false;
    bool isVeltranoCopyright = false;
    bool hasVT03Tag = false;         // only with the maker's copyright and a 'vcgt'
    bool hasVcgtTag = false;
    bool hasA2B0Tag = false;
    bool isRLSName = false;
    bool hasVT01Tag = false;
};

ProfileTests DoTestProfile(const UtilityProfiles::ProfileHandle& profile);
// The same for a profile whose shown name (GetNameFromDesc) is already known.
ProfileTests DoTestProfile(const UtilityProfiles::ProfileHandle& profile, const std::string& shownName);

// The header's creation date as "<short date>, <short time>" in the locale's forms
// and, through seconds, its value; "(???)" and 0 when the header holds none.
QString ProfileCreationDateTime(const UtilityProfiles::ProfileHandle& profile, double& seconds);
// Shorter forms of that text for a narrow column, longest first: the short date
// and the time without seconds, then the short date alone; none without a date.
QStringList ProfileCreationDateShorterForms(const UtilityProfiles::ProfileHandle& profile);

// The four characters of a signature's low 32 bits, most significant first.
QString GetStringFrom4ByteInteger(int64_t value);

// Rebuilds a date text whose bytes mix encodings: bytes 0-1 and 2-3 each decoded as
// UTF-16 (Shift-JIS when language is "JPN"), the rest as the system's 8-bit text.
QString GetFixedDateTimeFromMixedString(const QByteArray& text, const QString& language);

uint32_t SwapInt32BigToHost(uint32_t value);
QString SwapOSTypeBigToHost(const QString& code);

} // namespace ProfileBrowser
