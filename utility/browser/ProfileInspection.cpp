/*
 * Turns an open ICC profile into the flags and texts the browser shows. The shorter DoTestProfile
 * works out the shown name and hands it to the longer one, which checks the tags and the device
 * class. The two creation-date functions read the same header date, so that the shorter texts can
 * stand in for the full one. The remaining functions convert four-byte codes, mixed text bytes and
 * byte orders without a profile. No state is kept between calls.
 */
#include "utility/browser/ProfileInspection.h"

#include "shared/texts/LatinDigits.h"
#include "utility/profiles/ProfileNaming.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTime>

#include <lcms2.h>

#include <algorithm>

namespace ProfileBrowser {

using UtilityProfiles::signature;

namespace {

// The maker's name in the 'cprt' text, any letter case.
bool copyrightNamesMaker(const UtilityProfiles::ProfileHandle& profile)
{
    // Little CMS answers every text type allowed for 'cprt' as a multi-localized
    // text; a tag of another type does not read at all.
    if (!profile.hasTag(signature("cprt")))
        return false;
    // The text belongs to the open profile, so it is not freed here and must not be used once the
    // profile is closed.
    const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile.get(), cmsSigCopyrightTag));
    if (!mlu)
        return false;
    // Called without a buffer, this returns the size needed, closing zero included; c_str() below
    // stops at that zero. A size of 0 leaves the text empty.
    const cmsUInt32Number size = cmsMLUgetASCII(mlu, cmsNoLanguage, cmsNoCountry, nullptr, 0);
    std::string text(size, '\0');
    if (size > 0)
        cmsMLUgetASCII(mlu, cmsNoLanguage, cmsNoCountry, text.data(), size);
    return UtilityProfiles::containsIgnoringCase(text.c_str(), "Veltrano");
}

} // namespace

ProfileTests DoTestProfile(const UtilityProfiles::ProfileHandle& profile)
{
    return DoTestProfile(profile, UtilityProfiles::GetNameFromDesc(profile, false));
}

ProfileTests DoTestProfile(const UtilityProfiles::ProfileHandle& profile, const std::string& shownName)
{
    ProfileTests t;
    bool low = false, med = false, high = false;
    std::string base;
    // The call also fills the three level flags and the base name, which are dropped here.
    t.isRLSName = UtilityProfiles::IsRLSProfileName(shownName, low, med, high, base);
    t.hasVT01Tag = profile.hasTag(signature("VT01"));
    const bool makerCopyright = copyrightNamesMaker(profile);
    t.hasVcgtTag = profile.hasTag(signature("vcgt"));
    t.hasA2B0Tag = profile.hasTag(signature("A2B0"));
    // VT03 is looked up after both the maker's text and 'vcgt' were found, so a false hasVT03Tag
    // does not prove that the tag is absent.
    if (makerCopyright) {
        t.isVeltranoCopyright = true;
        if (t.hasVcgtTag)
            t.hasVT03Tag = profile.hasTag(signature("VT03"));
    }
    switch (profile.deviceClass()) {
    case signature("scnr"): t.isScannerClass = true; break;
    case signature("mntr"): t.isDisplayClass = true; break;
    case signature("prtr"): t.isPrinterClass = true; break;
    case signature("link"): t.isLinkClass = true; break;
    case signature("abst"): t.isAbstractClass = true; break;
    case signature("spac"): t.isColorSpaceClass = true; break;
    case signature("nmcl"): t.isNamedColorClass = true; break;
    default: break;
    }
    // Must follow the switch: a 'mntr' profile with a VT04 tag gets isDisplayClass there and loses
    // it here, ending with no class flag at all.
    t.hasVT04Tag = profile.hasTag(signature("VT04"));
    if (t.hasVT04Tag)
        t.isDisplayClass = false;
    return t;
}

QString ProfileCreationDateTime(const UtilityProfiles::ProfileHandle& profile, double& seconds)
{
    seconds = 0;
    const auto date = profile.creationDate();
    if (!date)
        return QStringLiteral("(\?\?\?)");
    seconds = date->secondsSinceEpoch();
    // The language's order and words, the digits 0 to 9 of every figure shown.
    const QLocale locale;
    // A leap second, 60, is shown as 59, since QTime takes seconds from 0 to 59 and would be
    // invalid otherwise.
    return quello::texts::LatinDigits(
        locale.toString(QDate(date->year, date->month, date->day), QLocale::ShortFormat) + QStringLiteral(", ") +
        locale.toString(QTime(date->hour, date->minute, date->second == 60 ? 59 : date->second), QLocale::ShortFormat));
}

QStringList ProfileCreationDateShorterForms(const UtilityProfiles::ProfileHandle& profile)
{
    const auto date = profile.creationDate();
    if (!date)
        return {};
    const QLocale locale;
    const QString day = locale.toString(QDate(date->year, date->month, date->day), QLocale::ShortFormat);
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Cuts the seconds and the separator before them out of the locale's pattern: "HH:mm:ss"
    // becomes "HH:mm", and a pattern without seconds stays as it is.
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    const QString time = locale.toString(QTime(date->hour, date->minute), timeFormat);
    return {quello::texts::LatinDigits(day + QStringLiteral(", ") + time), quello::texts::LatinDigits(day)};
}

QString GetStringFrom4ByteInteger(int64_t value)
{
    // The mask drops the higher bits: 0x16D6E7472 gives "mntr", just as 0x6D6E7472 does.
    const std::string bytes = UtilityProfiles::signatureText(uint32_t(value & 0xFFFFFFFF));
    return QString::fromLatin1(bytes.data(), 4);
}

QString GetFixedDateTimeFromMixedString(const QByteArray& text, const QString& language)
{
    // Decodes the two bytes at a position: 0x00 0x41 gives "A". Past the end it gives an empty
    // text, and a lone last byte is read as Latin-1.
    auto piece = [&](int at) -> QString {
        const QByteArray two = text.mid(at, 2);
        if (two.isEmpty())
            return {};
        if (language == QLatin1String("JPN")) {
            // Without this codec in Qt, Japanese text falls through to the UTF-16 reading below.
            if (QTextCodec* codec = QTextCodec::codecForName("Shift-JIS"))
                return codec->toUnicode(two);
        }
        if (two.size() < 2)
            return QString::fromLatin1(two);
        return QString(QChar(ushort((uchar(two[0]) << 8) | uchar(two[1]))));
    };
    return piece(0) + piece(2) + QString::fromLocal8Bit(text.mid(4));
}

uint32_t SwapInt32BigToHost(uint32_t value)
{
    // On a little-endian machine 0x11223344 becomes 0x44332211.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | ((value >> 24) & 0xFF);
    return value;
}

QString SwapOSTypeBigToHost(const QString& code)
{
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        QString out = code;
        // Reverses the whole text, whatever its length: "mntr" becomes "rtnm".
        std::reverse(out.begin(), out.end());
        return out;
    }
    return code;
}

} // namespace ProfileBrowser
