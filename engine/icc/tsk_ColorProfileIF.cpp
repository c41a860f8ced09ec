/*
 * Chooses and creates the concrete profile class for a path, a byte buffer, a built-in resource, a
 * display or an existing profile, and returns null when no valid profile results. Callers own what
 * they receive. Questions about the system's folders and displays are forwarded to the platform
 * class, and profile lists to the ICC class. The remaining functions map colour spaces to channel
 * counts and read or edit tags directly in a profile's bytes, where offsets must be checked
 * against the buffer before use.
 */
#include "engine/icc/tsk_ColorProfileIF.h"

#include <algorithm>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "engine/camera/tsk_ColorProfileDCP.h"
#include "engine/icc/IccRawTags.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/icc/tsk_ColorProfile_OSX.h"

namespace {

// Hands out a new profile only when it is valid.
tsk_ColorProfileIF* validOrNone(tsk_ColorProfileIF* profile) {
    if (profile && !profile->isValid()) {
        delete profile;
        return nullptr;
    }
    return profile;
}

// The first two letters give the byte order, as in TIFF; either order marks a camera profile.
bool isCameraProfileBytes(const QByteArray& bytes) {
    return bytes.startsWith("IIRC") || bytes.startsWith("MMRC");
}

const unsigned char* u8(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

}   // namespace

// The order of the tests matters: a resource path is resolved from built-in data before it could
// be taken for a file name. The suffix test is case-sensitive, so just ".dcp" in lower case
// selects the camera class.
tsk_ColorProfileIF* tsk_ColorProfileIF::createProfile(const QString& path, bool updateVersion) {
    if (path.startsWith(tsk_ColorResource::cICCProfileBasePath, Qt::CaseSensitive))
        return validOrNone(new tsk_ColorProfile_MAX(tsk_ColorResource::ICCProfileBuffer(path)));
    if (path.endsWith(QLatin1String(".dcp"), Qt::CaseSensitive))
        return tsk_ColorProfileDCP::createProfile(path);
    if (path.isEmpty())
        return nullptr;
    return validOrNone(new tsk_ColorProfile_MAX(path, updateVersion));
}

// Bytes carry no file name, so the kind is told from their first four characters; whatever is not
// a camera profile is tried as ICC.
tsk_ColorProfileIF* tsk_ColorProfileIF::createProfile(const QByteArray& bytes) {
    if (isCameraProfileBytes(bytes))
        return tsk_ColorProfileDCP::createProfile(bytes);
    return validOrNone(new tsk_ColorProfile_MAX(bytes));
}

tsk_ColorProfileIF* tsk_ColorProfileIF::createProfile(tsk_ColorResourceIF::eICCProfile id) {
    return validOrNone(new tsk_ColorProfile_MAX(tsk_ColorResource::ICCProfileBuffer(id)));
}

// The copy must be of the same kind as the source, so isDCP decides which class makes it.
tsk_ColorProfileIF* tsk_ColorProfileIF::createProfile(const tsk_ColorProfileIF& other) {
    if (other.isDCP())
        return tsk_ColorProfileDCP::createProfile(other);
    return validOrNone(new tsk_ColorProfile_MAX(other));
}

tsk_ColorProfileIF* tsk_ColorProfileIF::createLabProfile() {
    return createProfile(tsk_ColorResourceIF::eGenericLab);
}
tsk_ColorProfileIF* tsk_ColorProfileIF::createXYZProfile() {
    return createProfile(tsk_ColorResourceIF::eGenericXYZ);
}
tsk_ColorProfileIF* tsk_ColorProfileIF::createAdobeRGBProfile() {
    return createProfile(tsk_ColorResourceIF::eAdobeRGB);
}
tsk_ColorProfileIF* tsk_ColorProfileIF::createSRGBProfile() {
    return createProfile(tsk_ColorResourceIF::eSRGB);
}
tsk_ColorProfileIF* tsk_ColorProfileIF::createKalvexRGBProfile() {
    return createProfile(tsk_ColorResourceIF::eKalvexRGB);
}
tsk_ColorProfileIF* tsk_ColorProfileIF::createDCIP3Profile() {
    return createProfile(tsk_ColorResourceIF::eP3DCI);
}

// Returns null both when the system names no profile for the display and when the named file is
// not valid.
tsk_ColorProfileIF* tsk_ColorProfileIF::createMonitorProfileFromId(unsigned n) {
    QString path;
    int error = 0;
    if (!getSysProfile(n, &path, &error))
        return nullptr;
    return validOrNone(new tsk_ColorProfile_MAX(path, false));
}

tsk_ColorProfileIF* tsk_ColorProfileIF::createSysProfile() { return createMonitorProfileFromId(0); }

// Uses the index of the screen containing the point as the display number. A point outside all
// screens falls back to display 0.
tsk_ColorProfileIF* tsk_ColorProfileIF::createMonitorProfile(QPoint point) {
    unsigned n = 0;
    // Screens exist just under a GUI application. In a console program the cast gives null and
    // display 0 is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const auto screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); i++)
            if (screens[i]->geometry().contains(point))
                n = unsigned(i);
    }
    return createMonitorProfileFromId(n);
}

bool tsk_ColorProfileIF::getSysProfile(unsigned n, QString* path, int* error) {
    return tsk_ColorProfile_OSX::getSysProfile(n, path, error);
}

bool tsk_ColorProfileIF::setSysProfile(unsigned display, const QString& path, int* error) {
    return tsk_ColorProfile_OSX::setSysProfile(display, path, error);
}

bool tsk_ColorProfileIF::isMultiChannelSpace(eColorSpace s) {
    switch (s) {
    case cs4CLR: case cs5CLR: case cs6CLR: case cs7CLR: case cs8CLR: case cs9CLR:
    case csACLR: case csBCLR: case csCCLR: case csDCLR: case csECLR: case csFCLR:
    case csMCH5: case csMCH6: case csMCH7: case csMCH8:
        return true;
    default:
        return false;
    }
}

// Returns 0 for a space it does not know, so callers must test for that before dividing or
// allocating by the count.
int tsk_ColorProfileIF::colorChannelsFromSpace(eColorSpace s) {
    switch (s) {
    case csGray: return 1;
    case csXYZ: case csLab: case csRGB: case csCMY: return 3;
    case csCMYK: case cs4CLR: return 4;
    case cs5CLR: case csMCH5: return 5;
    case cs6CLR: case csMCH6: return 6;
    case cs7CLR: case csMCH7: return 7;
    case cs8CLR: case csMCH8: return 8;
    case cs9CLR: return 9;
    case csACLR: return 10;
    case csBCLR: return 11;
    case csCCLR: return 12;
    case csDCLR: return 13;
    case csECLR: return 14;
    case csFCLR: return 15;
    default: return 0;
    }
}

// Gives a space just where the count is mapped to a single one: 3 and 4 channels fit several
// spaces and yield csNone, as do 2 and anything above 15. The table starts at five channels, so n
// = 5 reads entry 0 and n = 15 entry 10.
tsk_ColorProfileIF::eColorSpace tsk_ColorProfileIF::colorSpaceFromChannels(int n) {
    static const eColorSpace many[] = {cs5CLR, cs6CLR, cs7CLR, cs8CLR, cs9CLR, csACLR,
                                       csBCLR, csCCLR, csDCLR, csECLR, csFCLR};
    if (n == 1)
        return csGray;
    if (n >= 5 && n <= 15)
        return many[n - 5];
    return csNone;
}

// Lists the candidates for a count, including the ambiguous 3 and 4. An unsupported count gives a
// set holding csNone, not an empty set, so testing for emptiness does not detect it.
std::set<tsk_ColorProfileIF::eColorSpace> tsk_ColorProfileIF::colorSpacesFromChannels(int n) {
    switch (n) {
    case 1: return {csGray};
    case 3: return {csXYZ, csLab, csRGB, csCMY};
    case 4: return {csCMYK, cs4CLR};
    case 5: return {csMCH5, cs5CLR};
    case 6: return {csMCH6, cs6CLR};
    case 7: return {csMCH7, cs7CLR};
    case 8: return {csMCH8, cs8CLR};
    default:
        if (n >= 9 && n <= 15)
            return {colorSpaceFromChannels(n)};
        return {csNone};
    }
}

QString tsk_ColorProfileIF::profileBasePath(eProfileDomain domain) {
    return tsk_ColorProfile_OSX::profileBasePath(domain);
}

// With a base, the subfolder is appended without looking at the disk, and base must end in a
// slash. Without one, the user's profile folder is used, and its subfolder just if that exists.
QString tsk_ColorProfileIF::profileBasePath_tsk(eProfileType type, const QString& base) {
    static const char* const folders[] = {
        "Teskaro Profiles/", "Teskaro Profiles/Monitor Profiles/",
        "Teskaro Profiles/Camera Profiles/", "Teskaro Profiles/Scanner Profiles/",
        "Teskaro Profiles/Printer Profiles/", "Teskaro Profiles/ColorSpace Profiles/",
        "Teskaro Profiles/Video Profiles/"};
    int t = int(type);
    // The range test protects the index into the seven folders; a type outside 0..6 gets no
    // subfolder.
    QString sub = (t >= 0 && t <= 6) ? QString::fromLatin1(folders[t]) : QString();
    if (!base.isEmpty())
        return base + sub;
    QString root = profileBasePath(domainUser);
    if (!sub.isEmpty() && QFileInfo(root + sub).isDir())
        return root + sub;
    return root;
}

QString tsk_ColorProfileIF::profileGenericRGBPath() {
    return tsk_ColorProfile_OSX::profileGenericRGBPath();
}

QString tsk_ColorProfileIF::profileIsoCoatedCMYKPath() {
    return tsk_ColorProfile_OSX::profileIsoCoatedCMYKPath();
}

tsk_ColorProfileIF::ProfileList tsk_ColorProfileIF::getColorSpaceProfileList(
    const std::set<eColorSpace>& spaces) {
    return tsk_ColorProfile_MAX::getColorSpaceProfileList(spaces);
}
tsk_ColorProfileIF::ProfileList tsk_ColorProfileIF::getInputProfileList(
    const std::set<eColorSpace>& spaces) {
    return tsk_ColorProfile_MAX::getInputProfileList(spaces);
}
tsk_ColorProfileIF::ProfileList tsk_ColorProfileIF::getOutputProfileList(
    const std::set<eColorSpace>& spaces) {
    return tsk_ColorProfile_MAX::getOutputProfileList(spaces);
}
tsk_ColorProfileIF::ProfileList tsk_ColorProfileIF::getProfileList(
    const std::set<eProfileClass>& classes, const std::set<eColorSpace>& spaces) {
    return tsk_ColorProfile_MAX::getProfileList(classes, spaces);
}

// The list must already be sorted by name, because the position is found by binary search. An
// entry whose name is already present goes in front of its equals.
void tsk_ColorProfileIF::insertSorted(ProfileList& list, const ProfileListEntry& entry) {
    auto at = std::lower_bound(list.begin(), list.end(), entry,
                               [](const ProfileListEntry& a, const ProfileListEntry& b) {
                                   return a.name < b.name;
                               });
    list.insert(at, entry);
}

// Looks for the signature anywhere in the bytes and does not parse the tag table.
bool tsk_ColorProfileIF::isLutType(const QByteArray& bytes) {
    return !bytes.isEmpty() && bytes.contains("A2B0");
}

// Locates the 16-bit input curves of a lookup-table tag and returns pointers into bytes itself, so
// they stay usable just until the array is resized or reallocated. Each output pointer may be
// null, and on failure none of the outputs is written.
bool tsk_ColorProfileIF::dataA2BxCurve(QByteArray& bytes, eTagID tag, int* channels, int* entries,
                                       int* bits, bool* is16Bit, void** curve1, void** curve2,
                                       void** curve3) {
    // Offsets and counts from the file are unsigned 32-bit numbers: sums of them are taken
    // in 64 bits, so no value can wrap round to a place inside the bytes.
    const qint64 size = bytes.size();
    char sig[4];
    icsPutBe32(reinterpret_cast<unsigned char*>(sig), tag);
    // The first occurrence is taken as the tag-table entry: 4 bytes of signature, 4 of offset and
    // 4 of size. Hence the test for 12 bytes.
    int p = bytes.indexOf(QByteArray(sig, 4));
    if (p < 0 || p + 12 > size)
        return false;
    const unsigned char* b = u8(bytes);
    const qint64 o = icsBe32(b + p + 4);
    if (o + 12 > size)
        return false;
    const unsigned type = icsBe32(b + o);
    int n = 0;
    qint64 count = 0, first = 0, stride = 0;
    if (type == tskSig('m', 'A', 'B', ' ')) {
        if (o + 32 > size)
            return false;
        n = b[o + 8];
        // The field at 28 holds the offset of the A curves, counted from the start of the tag and
        // not of the file.
        const qint64 a = o + icsBe32(b + o + 28);
        if (a + 12 > size || icsBe32(b + a) != tskSig('c', 'u', 'r', 'v'))
            return false;
        // A 'curv' element has 12 bytes before its entries, the last four being the count. Later
        // curves are taken to have the same count: with 256 entries the next one's data starts 524
        // bytes further on.
        count = icsBe32(b + a + 8);
        first = a + 12;
        stride = 12 + 2 * count;   // the next curve's header and entries
    } else if (type == tskSig('m', 'f', 't', '2')) {
        if (o + 52 > size)
            return false;
        n = b[o + 8];
        // In 'mft2' the entry count is at 48 and the input tables start at 52. They follow each
        // other without headers, so the stride is the data alone.
        count = icsBe16(b + o + 48);
        first = o + 52;
        stride = 2 * count;
    } else {
        return false;
    }
    // Every curve handed out must lie within the bytes; the first is handed out always.
    const int used = std::clamp(n, 1, 3);
    // The last curve starts (used - 1) strides after the first. Three 'mft2' tables of 256 entries
    // thus need 2 * 512 + 512 = 1536 bytes from first on.
    if (first + (used - 1) * stride + 2 * count > size)
        return false;
    if (channels) *channels = n;
    if (entries) *entries = int(count);
    if (bits) *bits = 16;
    if (is16Bit) *is16Bit = true;
    // The non-const data() detaches a shared array, so writing through the returned curves changes
    // the caller's bytes and not another copy. It may move the data, so pointers are formed from d
    // and no longer from b.
    char* d = bytes.data();
    if (curve1) *curve1 = d + first;
    // With fewer channels the second and third pointers are left untouched, so the caller should
    // set them to null beforehand.
    if (curve2 && n > 1) *curve2 = d + first + stride;
    if (curve3 && n > 2) *curve3 = d + first + 2 * stride;
    return true;
}

bool tsk_ColorProfileIF::dataDCPCurve(QByteArray& bytes, int* channels, int* entries, int* bits,
                                      bool* is16Bit, void** curve1, void** curve2, void** curve3) {
    return tsk_ColorProfileDCP::dataDCPCurve(bytes, channels, entries, bits, is16Bit, curve1,
                                             curve2, curve3);
}

// Replaces the description tag in a profile's bytes, keeping the tag's existing type. The new tag
// is built separately, then placed, and the table entry and profile size are updated to match.
bool tsk_ColorProfileIF::setDescription(QByteArray& bytes, const QString& text) {
    if (isCameraProfileBytes(bytes))
        return tsk_ColorProfileDCP::setDescription(bytes, text);
    int p = bytes.indexOf("desc");
    const int size = bytes.size();
    if (p < 0 || p + 12 >= size)
        return false;
    // Unsigned in the file and summed in 64 bits: a huge offset or size cannot pass as a
    // small or negative one.
    const qint64 tagOffset = icsBe32(u8(bytes) + p + 4), tagSize = icsBe32(u8(bytes) + p + 8);
    // At least 8 bytes must be present at the offset so that the type can be read, and the whole
    // old tag must lie inside, as it is cleared below.
    if (tagOffset + 8 > size || tagOffset + tagSize > size)
        return false;
    const int o = int(tagOffset), s = int(tagSize);
    const unsigned type = icsBe32(u8(bytes) + o);
    QByteArray tag;
    if (type == tskSig('d', 'e', 's', 'c')) {
        QByteArray latin = text.toLatin1();   // characters outside Latin-1 become "?"
        int L = latin.size();
        // The fixed part is 12 bytes before the text, its terminator, and 78 bytes for the Unicode
        // and ScriptCode sections, which stay zero and so empty. A four-letter text makes 95
        // bytes.
        tag = QByteArray(L + 91, '\0');
        auto* t = reinterpret_cast<unsigned char*>(tag.data());
        icsPutBe32(t, tskSig('d', 'e', 's', 'c'));
        icsPutBe32(t + 8, uint32_t(L + 1));
        std::memcpy(t + 12, latin.constData(), size_t(L));
    } else if (type == tskSig('m', 'l', 'u', 'c')) {
        int U = text.size();
        // One record: a 16-byte header and 12 bytes of language, country, length and offset, so
        // the text begins at 28. Four UTF-16 units give a length of 8 and a tag of 36 bytes.
        tag = QByteArray(2 * U + 28, '\0');
        auto* t = reinterpret_cast<unsigned char*>(tag.data());
        icsPutBe32(t, tskSig('m', 'l', 'u', 'c'));
        icsPutBe32(t + 8, 1);
        icsPutBe32(t + 12, 12);
        std::memcpy(t + 16, "enUS", 4);
        icsPutBe32(t + 20, uint32_t(2 * U));
        icsPutBe32(t + 24, 28);
        // The text is stored as big-endian UTF-16. The loop and U count code units, so a surrogate
        // pair is written as two.
        for (int i = 0; i < U; i++) {
            t[28 + 2 * i] = uchar(text[i].unicode() >> 8);
            t[29 + 2 * i] = uchar(text[i].unicode() & 0xFF);
        }
    } else {
        return false;
    }
    const int n = tag.size();
    // Clears the old tag so that no remainder of a longer description survives, whether the new
    // one is written over it or elsewhere.
    std::memset(bytes.data() + o, 0, size_t(s));
    int at = o;
    // A tag at the end of the data can grow or shrink in place. Elsewhere, a longer tag is
    // appended at the end, because enlarging it would shift the tags behind it and invalidate
    // their offsets; one that fits overwrites the old.
    if (o + s == size) {
        bytes.resize(o + n);
    } else if (s < n) {
        at = size;
        bytes.append(QByteArray(n, '\0'));
    }
    std::memcpy(bytes.data() + at, tag.constData(), size_t(n));
    // Taken just now because resize and append may have moved the data.
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    icsPutBe32(b + p + 4, uint32_t(at));
    icsPutBe32(b + p + 8, uint32_t(n));
    // The first four header bytes hold the total size, which has to follow any change in length.
    icsPutBe32(b, uint32_t(bytes.size()));
    return true;
}

// The argument is ignored, so a call has no effect on how profiles are opened.
void tsk_ColorProfileIF::setOpenModeReadOnly(bool) {}
