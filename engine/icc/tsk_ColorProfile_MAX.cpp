/*
 * Opens a profile from bytes or from a file through Little CMS and answers queries from the open
 * handle, mProfile. A constructor fills either mBuffer or mPath and a failed open clears it again,
 * which is why isValid tests only those two. The typed getters fetch a tag with rawTag, check its
 * type and length and decode the big-endian bytes themselves, while getProfileTag and
 * setProfileTag go to the file. The list functions walk the user's profile folder, open what they
 * find and filter it by class and colour space, using the conversions near the end to turn engine
 * values into ICC signatures.
 */
#include "engine/icc/tsk_ColorProfile_MAX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/icc/IccRawTags.h"
#include "engine/icc/LcmsContext.h"
#include "engine/icc/tsk_ColorProfile_OSX.h"

namespace {

const unsigned kTypeXYZ = tskSig('X', 'Y', 'Z', ' ');
const unsigned kTypeSf32 = tskSig('s', 'f', '3', '2');
const unsigned kTypeText = tskSig('t', 'e', 'x', 't');
const unsigned kTypeDesc = tskSig('d', 'e', 's', 'c');
const unsigned kTypeMluc = tskSig('m', 'l', 'u', 'c');

const unsigned char* u8(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// A tag begins with a four-byte type signature and four reserved bytes. Anything shorter gives 0,
// which equals none of the kType constants, so a missing tag fails the same type checks as one of
// the wrong type.
unsigned typeOf(const QByteArray& tag) { return tag.size() >= 8 ? icsBe32(u8(tag)) : 0; }

double s15Fixed16(const unsigned char* p) { return int32_t(icsBe32(p)) / 65536.0; }

// Text up to the first zero byte within [from, from + length) of the tag.
QByteArray zeroEnded(const QByteArray& tag, int from, int length) {
    if (from < 0 || from > tag.size())
        return {};
    // The stated length is cut to the bytes present: 20 characters claimed at offset 12 of a
    // 24-byte tag become 12.
    length = std::min(length, tag.size() - from);
    QByteArray text = tag.mid(from, length);
    int zero = text.indexOf('\0');
    return zero >= 0 ? text.left(zero) : text;
}

// The en-US record of a multi-localized text, else the first English one (en-GB, en-CA
// ...), else the first record: the choice Little CMS makes when asked for en-US.
QString mlucText(const QByteArray& tag) {
    if (tag.size() < 16)
        return {};
    const unsigned char* p = u8(tag);
    uint32_t records = icsBe32(p + 8), recordSize = icsBe32(p + 12);
    // A record needs 12 bytes: language and country, text length, text offset. Refusing smaller
    // sizes also makes each step move forward; with size 0 the loop would reread the record at 16
    // as often as the count says.
    if (recordSize < 12)
        return {};
    int chosen = -1, english = -1;
    for (uint32_t i = 0; i < records; i++) {
        // Worked out in 64 bits, since count times size, both taken from the tag, can exceed 32
        // bits.
        const qint64 at = 16 + qint64(i) * recordSize;
        if (at + 12 > tag.size())
            break;
        if (chosen < 0)
            chosen = int(at);
        // An exact match ends the search and overrides an earlier English record. With deDE, enGB
        // and enUS in 12-byte records, `chosen` is 16, `english` becomes 28 and then 40, and the
        // record at 40 is used.
        if (std::memcmp(p + at, "enUS", 4) == 0) {
            english = int(at);
            break;
        }
        if (english < 0 && std::memcmp(p + at, "en", 2) == 0)
            english = int(at);
    }
    if (english >= 0)
        chosen = english;
    if (chosen < 0)
        return {};
    // The text offset counts from the start of the tag, not from the record. The check subtracts
    // instead of adding, so a huge length cannot wrap round and pass.
    uint32_t length = icsBe32(p + chosen + 4), offset = icsBe32(p + chosen + 8);
    if (offset > uint32_t(tag.size()) || length > uint32_t(tag.size()) - offset)
        return {};
    QString text;
    // Reads big-endian UTF-16 units and drops an odd last byte: length 5 yields two units, length
    // 0 none.
    for (uint32_t k = 0; k + 1 < length; k += 2)
        text.append(QChar(icsBe16(p + offset + k)));
    return text;
}

}   // namespace

// The bytes are dropped when Little CMS rejects them, so a non-empty mBuffer implies an open
// profile.
tsk_ColorProfile_MAX::tsk_ColorProfile_MAX(const QByteArray& bytes) : mBuffer(bytes) {
    if (!mBuffer.isEmpty())
        mProfile = cmsOpenProfileFromMemTHR(trelmo::lcmsContext(), mBuffer.constData(),
                                            cmsUInt32Number(mBuffer.size()));
    if (!mProfile)
        mBuffer.clear();
}

// With `updateVersion` set, opening also writes: the version is changed in the open profile, which
// is then serialised, first to learn the size and then for the bytes, and stored over the same
// file. If serialising fails, the file is left alone and the object stays usable.
tsk_ColorProfile_MAX::tsk_ColorProfile_MAX(const QString& path, bool updateVersion) {
    readFile(path);
    if (mProfile && updateVersion) {
        cmsSetEncodedICCversion(mProfile, 0x04300000);
        cmsUInt32Number size = 0;
        if (cmsSaveProfileToMem(mProfile, nullptr, &size) && size > 0) {
            QByteArray bytes(int(size), '\0');
            if (cmsSaveProfileToMem(mProfile, bytes.data(), &size))
                writeProfileFile(mPath, bytes);
        }
    }
}

// Opens a second handle from the source's bytes or path, because each object closes its own in the
// destructor and a shared one would be closed twice. The result is empty if the source is invalid
// or of another implementation. Passing false keeps a copy from rewriting the file.
tsk_ColorProfile_MAX::tsk_ColorProfile_MAX(const tsk_ColorProfileIF& other) {
    const auto* o = dynamic_cast<const tsk_ColorProfile_MAX*>(&other);
    if (!o || !o->isValid())
        return;
    if (!o->mBuffer.isEmpty()) {
        tsk_ColorProfile_MAX copy(o->mBuffer);
        swap(copy);
    } else {
        tsk_ColorProfile_MAX copy(o->mPath, false);
        swap(copy);
    }
}

tsk_ColorProfile_MAX::~tsk_ColorProfile_MAX() {
    if (mProfile)
        cmsCloseProfile(mProfile);
}

// Also used to reopen, so the old handle is closed first. If the open fails, mPath ends up empty
// and isValid turns false.
void tsk_ColorProfile_MAX::readFile(const QString& path) {
    if (mProfile) {
        cmsCloseProfile(mProfile);
        mProfile = nullptr;
    }
    mPath = path;
    QByteArray native = QFile::encodeName(path);
    if (!path.isEmpty())
        mProfile = cmsOpenProfileFromFileTHR(trelmo::lcmsContext(), native.constData(), "r");
    if (!mProfile)
        mPath.clear();
}

void tsk_ColorProfile_MAX::swap(tsk_ColorProfile_MAX& other) {
    std::swap(mBuffer, other.mBuffer);
    std::swap(mPath, other.mPath);
    std::swap(mProfile, other.mProfile);
}

void swap(tsk_ColorProfile_MAX& a, tsk_ColorProfile_MAX& b) { a.swap(b); }

bool tsk_ColorProfile_MAX::isValid() const { return !mBuffer.isEmpty() || !mPath.isEmpty(); }

// The profile's own signature, cast without ColorSpace(). The list filter compares such raw
// values, which is why its sets are translated to ICC signatures first.
tsk_ColorProfileIF::eColorSpace tsk_ColorProfile_MAX::dataColorSpace() const {
    return mProfile ? eColorSpace(unsigned(cmsGetColorSpace(mProfile))) : csNone;
}

tsk_ColorProfileIF::eColorSpace tsk_ColorProfile_MAX::profileConnectionSpace() const {
    return mProfile ? eColorSpace(unsigned(cmsGetPCS(mProfile))) : csNone;
}

tsk_ColorProfileIF::eProfileClass tsk_ColorProfile_MAX::profileClass() const {
    return mProfile ? eProfileClass(unsigned(cmsGetDeviceClass(mProfile))) : pcNone;
}

// Asks for the size, then for the data; a read that returns a different count is discarded.
// Callers therefore see either the whole tag or an empty array.
QByteArray tsk_ColorProfile_MAX::rawTag(unsigned signature) const {
    if (!mProfile)
        return {};
    auto sig = cmsTagSignature(signature);
    if (!cmsIsTag(mProfile, sig))
        return {};
    cmsUInt32Number size = cmsReadRawTag(mProfile, sig, nullptr, 0);
    if (size == 0)
        return {};
    QByteArray bytes(int(size), '\0');
    if (cmsReadRawTag(mProfile, sig, bytes.data(), size) != size)
        return {};
    return bytes;
}

QString tsk_ColorProfile_MAX::description() const {
    QByteArray tag = rawTag(tagDesc);
    switch (typeOf(tag)) {
    case kTypeDesc: {
        if (tag.size() < 12)
            return {};
        // This type holds a character count at byte 8 and the text from byte 12; zeroEnded limits
        // a count that runs past the tag.
        uint32_t count = icsBe32(u8(tag) + 8);
        return QString::fromUtf8(zeroEnded(tag, 12, int(count)));
    }
    case kTypeMluc:
        return mlucText(tag);
    case kTypeText:
        return QString::fromUtf8(zeroEnded(tag, 8, tag.size()));
    default:
        return {};
    }
}

QByteArray tsk_ColorProfile_MAX::buffer() const {
    if (!mBuffer.isEmpty())
        return mBuffer;
    QFile file(mPath);
    if (mPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool tsk_ColorProfile_MAX::getMatrixTag(eTagID tag, double m[3][3]) const {
    QByteArray raw = rawTag(TagID(tag));
    if (!m || typeOf(raw) != kTypeSf32 || raw.size() < 8 + 36)
        return false;
    // Nine values follow the 8-byte header row by row: i = 5 is read from byte 28 and goes to
    // m[1][2].
    for (int i = 0; i < 9; i++)
        m[i / 3][i % 3] = s15Fixed16(u8(raw) + 8 + 4 * i);
    return true;
}

bool tsk_ColorProfile_MAX::getTextTag(eTagID tag, QString& text) const {
    QByteArray raw = rawTag(TagID(tag));
    if (typeOf(raw) != kTypeText)
        return false;
    text = QString::fromUtf8(zeroEnded(raw, 8, raw.size()));
    return true;
}

bool tsk_ColorProfile_MAX::getXYZTag(eTagID tag, tsk_ColorimetryIF::xyzColor& value, int*) const {
    QByteArray raw = rawTag(TagID(tag));
    if (typeOf(raw) != kTypeXYZ || raw.size() < 20)
        return false;
    value.X = s15Fixed16(u8(raw) + 8);
    value.Y = s15Fixed16(u8(raw) + 12);
    value.Z = s15Fixed16(u8(raw) + 16);
    return true;
}

// Replaces an existing XYZ tag and does not add one. The value goes into the open mProfile;
// mBuffer is not touched here.
bool tsk_ColorProfile_MAX::setXYZTag(eTagID tag, const tsk_ColorimetryIF::xyzColor& value, int*) {
    QByteArray raw = rawTag(TagID(tag));
    if (typeOf(raw) != kTypeXYZ || raw.size() < 20)
        return false;
    // Little CMS stores s15Fixed16 as floor(v * 65536 + 0.5), the rounding wanted here.
    cmsCIEXYZ xyz{value.X, value.Y, value.Z};
    return cmsWriteTag(mProfile, cmsTagSignature(TagID(tag)), &xyz);
}

bool tsk_ColorProfile_MAX::getProfileTag(unsigned signature, unsigned* size, void* buffer,
                                         int* error) const {
    if (mPath.isEmpty()) {
        if (error)
            *error = kIcsError;
        return false;
    }
    return ICC_PB_getProfileTag(QFile::encodeName(mPath).constData(), signature, size, buffer,
                                error);
}

bool tsk_ColorProfile_MAX::setProfileTag(unsigned signature, unsigned* size, void* data,
                                         int* error) {
    if (mPath.isEmpty()) {
        if (error)
            *error = kIcsError;
        return false;
    }
    if (!ICC_PB_setProfileTag(QFile::encodeName(mPath).constData(), signature, size, data, error))
        return false;
    // The object follows its file, so later queries see the new tag.
    QString path = mPath;
    // Reopening is needed because mProfile was opened on the file before the change. A separate
    // string is passed since readFile takes a reference and itself assigns, and may clear, mPath.
    readFile(path);
    return true;
}

// ---- profile lists ----

QStringList tsk_ColorProfile_MAX::getProfilePathList(const QString& folder) {
    QStringList result;
    QDir dir(folder);
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        result << getProfilePathList(sub.absoluteFilePath());
    // Set only after the subfolder loop, because QDir applies name filters to directories as well
    // under QDir::Dirs, and ordinary subfolders would then be skipped.
    dir.setNameFilters({QStringLiteral("*.icc"), QStringLiteral("*.icm")});
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Unsorted | QDir::IgnoreCase))
        result << file.absoluteFilePath();
    return result;
}

QStringList tsk_ColorProfile_MAX::getProfilePathList(const std::set<unsigned>& classes,
                                                     const std::set<unsigned>& spaces) {
    QStringList result;
    QString root = tsk_ColorProfile_OSX::profileBasePath_User();
    // An empty folder name must not go further: QDir would take it as the current directory.
    if (root.isEmpty())
        return result;
    for (const QString& path : getProfilePathList(root)) {
        tsk_ColorProfile_MAX profile(path, false);
        if (!profile.isValid())
            continue;
        // An empty set means no restriction, here and for the spaces below; otherwise the profile
        // must pass both tests.
        if (!classes.empty() && !classes.count(unsigned(profile.profileClass())))
            continue;
        if (!spaces.empty() && !spaces.count(unsigned(profile.dataColorSpace())))
            continue;
        // Inserting at the lower bound keeps the result sorted by path, whatever order the
        // unsorted folder walk delivers.
        auto at = std::lower_bound(result.begin(), result.end(), path);
        result.insert(at, path);
    }
    return result;
}

tsk_ColorProfileIF::ProfileList tsk_ColorProfile_MAX::getProfileList(
    const std::set<unsigned>& classes, const std::set<unsigned>& spaces) {
    ProfileList list;
    for (const QString& path : getProfilePathList(classes, spaces)) {
        tsk_ColorProfile_MAX profile(path, false);
        QString name = profile.isValid() ? profile.description() : QString();
        // baseName stops at the first dot, so "Press.v2.icc" is listed as "Press".
        if (name.isEmpty())
            name = QFileInfo(path).baseName();
        insertSorted(list, {name, path});
    }
    return list;
}

tsk_ColorProfileIF::ProfileList tsk_ColorProfile_MAX::getProfileList(
    const std::set<eProfileClass>& classes, const std::set<eColorSpace>& spaces) {
    return getProfileList(ProfileClasses(classes), ColorSpaces(spaces));
}

tsk_ColorProfileIF::ProfileList tsk_ColorProfile_MAX::getColorSpaceProfileList(
    const std::set<eColorSpace>& spaces) {
    // Display profiles are accepted along with colour-space ones, so a monitor's profile in the
    // folder can appear in this list.
    return getProfileList(std::set<eProfileClass>{pcColorSpace, pcDisplay}, spaces);
}

tsk_ColorProfileIF::ProfileList tsk_ColorProfile_MAX::getInputProfileList(
    const std::set<eColorSpace>& spaces) {
    return getProfileList(std::set<eProfileClass>{pcInput}, spaces);
}

tsk_ColorProfileIF::ProfileList tsk_ColorProfile_MAX::getOutputProfileList(
    const std::set<eColorSpace>& spaces) {
    return getProfileList(std::set<eProfileClass>{pcOutput}, spaces);
}

// ---- conversions between the engine's enumerations and ICC signatures ----

namespace {

// The flag decides whether '1CLR' and '2CLR' count; '3CLR' to '9CLR' and 'ACLR' to 'FCLR' pass
// either way, and '0CLR' never does.
bool isPlainColorSpace(unsigned s, bool withOneAndTwo) {
    static const unsigned plain[] = {
        tskSig('C', 'M', 'Y', ' '), tskSig('C', 'M', 'Y', 'K'), tskSig('G', 'R', 'A', 'Y'),
        tskSig('H', 'L', 'S', ' '), tskSig('H', 'S', 'V', ' '), tskSig('L', 'a', 'b', ' '),
        tskSig('L', 'u', 'v', ' '), tskSig('R', 'G', 'B', ' '), tskSig('X', 'Y', 'Z', ' '),
        tskSig('Y', 'C', 'b', 'r'), tskSig('Y', 'x', 'y', ' ')};
    if (std::find(std::begin(plain), std::end(plain), s) != std::end(plain))
        return true;
    // nCLR with n = 1..9, A..F
    if ((s & 0x00FFFFFFu) == (tskSig(0, 'C', 'L', 'R') & 0x00FFFFFFu)) {
        char n = char(s >> 24);
        bool digit = n >= (withOneAndTwo ? '1' : '3') && n <= '9';
        return digit || (n >= 'A' && n <= 'F');
    }
    return false;
}

// Rewrites the engine's own codes: 'MCH6' becomes '6CLR' and 'NAME' becomes 'nmcl'. Anything
// unrecognised, csNone included, gives 0.
unsigned spaceToIcc(unsigned s, bool withOneAndTwo) {
    if (isPlainColorSpace(s, withOneAndTwo))
        return s;
    if ((s & 0xFFFFFF00u) == (tskSig('M', 'C', 'H', 0) & 0xFFFFFF00u)) {
        char n = char(s & 0xFF);
        if (n >= '5' && n <= '8')
            return tskSig(n, 'C', 'L', 'R');
    }
    if (s == tskSig('N', 'A', 'M', 'E'))
        return tskSig('n', 'm', 'c', 'l');
    return 0;
}

}   // namespace

tsk_ColorProfileIF::eColorSpace tsk_ColorProfile_MAX::ColorSpace(cmsColorSpaceSignature sig) {
    unsigned s = unsigned(sig);
    if (isPlainColorSpace(s, true))
        return eColorSpace(s);
    if (s == tskSig('n', 'm', 'c', 'l'))
        return csNamed;
    return csNone;
}

unsigned tsk_ColorProfile_MAX::ColorSpace(eColorSpace space) { return spaceToIcc(space, true); }
// The overloads differ for one and two channels: '2CLR' passed as an eColorSpace stays as it is,
// but as a plain number it gives 0. The argument's type therefore matters.
unsigned tsk_ColorProfile_MAX::ColorSpace(unsigned space) { return spaceToIcc(space, false); }

tsk_ColorProfileIF::eProfileClass tsk_ColorProfile_MAX::ProfileClass(cmsProfileClassSignature sig) {
    unsigned s = unsigned(sig);
    static const unsigned same[] = {pcAbstract, pcLink, pcMid,    pcMlnk,  pcDisplay,
                                    pcMvis,     pcNamedColor, pcOutput, pcInput, pcColorSpace};
    if (std::find(std::begin(same), std::end(same), s) != std::end(same))
        return eProfileClass(s);
    if (s == tskSig('c', 'e', 'n', 'c'))
        return pcColorEncoding;
    return pcNone;
}

unsigned tsk_ColorProfile_MAX::ProfileClass(eProfileClass cls) {
    static const unsigned same[] = {pcAbstract, pcLink, pcMid,    pcMlnk,  pcDisplay,
                                    pcMvis,     pcNamedColor, pcOutput, pcInput, pcColorSpace};
    if (std::find(std::begin(same), std::end(same), unsigned(cls)) != std::end(same))
        return cls;
    if (cls == pcColorEncoding)
        return tskSig('c', 'e', 'n', 'c');
    return 0;
}

// Narrower than the enum overload: 'mid ', 'mlnk', 'mvis' and the colour-encoding class all give 0
// here.
unsigned tsk_ColorProfile_MAX::ProfileClass(unsigned cls) {
    static const unsigned same[] = {pcAbstract, pcLink,  pcDisplay,   pcNamedColor,
                                    pcOutput,   pcInput, pcColorSpace};
    return std::find(std::begin(same), std::end(same), cls) != std::end(same) ? cls : 0;
}

std::set<unsigned> tsk_ColorProfile_MAX::ColorSpaces(const std::set<eColorSpace>& spaces) {
    std::set<unsigned> out;
    for (eColorSpace s : spaces)
        out.insert(ColorSpace(s));
    // Several inputs may collapse into one signature, as csMCH5 and cs5CLR do, so the result can
    // be smaller than the input.
    return out;
}

std::set<unsigned> tsk_ColorProfile_MAX::ProfileClasses(const std::set<eProfileClass>& classes) {
    std::set<unsigned> out;
    for (eProfileClass c : classes)
        out.insert(ProfileClass(c));
    return out;
}

unsigned tsk_ColorProfile_MAX::TagID(eTagID tag) {
    return tag == tagNcol ? tskSig('n', 'm', 'c', 'l') : unsigned(tag);
}

// Accepts the tags in the table, some of which, such as 'gamt', have no enumerator and come back
// as their bare number. 'nmcl' is handled first because it maps to a different code, and any other
// signature gives tagNone.
tsk_ColorProfileIF::eTagID tsk_ColorProfile_MAX::TagID(cmsTagSignature sig) {
    static const char* const known[] = {
        "A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "bTRC", "bXYZ", "bfd ", "bkpt",
        "calt", "chad", "cprt", "desc", "dmdd", "dmnd", "gTRC", "gXYZ", "gamt", "kTRC",
        "lumi", "meas", "ncl2", "pre0", "pre1", "pre2", "ps2i", "ps2s", "psd0", "psd1",
        "psd2", "psd3", "pseq", "rTRC", "rXYZ", "scrd", "scrn", "targ", "tech", "view",
        "vued", "wtpt"};
    unsigned s = unsigned(sig);
    if (s == tskSig('n', 'm', 'c', 'l'))
        return tagNcol;
    for (const char* k : known)
        if (tskSig(k[0], k[1], k[2], k[3]) == s)
            return eTagID(s);
    return tagNone;
}

// The result is the number displayAtPoint returns for the point, not an open profile, so there is
// nothing to close.
unsigned tsk_ColorProfile_MAX::getMonitorProfileRef(QPoint point) {
    return tsk_ColorProfile_OSX::displayAtPoint(point);
}
