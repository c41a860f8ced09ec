/*
 * Reads DNG camera profile bytes into fields, builds new bytes from fields, and edits stored bytes
 * in place. The constructors hand the bytes to parseTagTable(), which walks the tag directory
 * through DcpReader and skips entries whose type, count or extent does not fit. Setters change
 * fields alone, so updateBuffer() has to run before buffer() shows an edit. The two static
 * functions on stored bytes need no profile object. The listing at the end scans the user's
 * profile folder and filters what it finds by colour space.
 */
#include "engine/camera/tsk_ColorProfileDCP.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// TIFF field type codes as stored in a directory entry. A kSRational value is two signed 32-bit
// integers, numerator first.
constexpr int kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kSRational = 10, kFloat = 11;

// A view of camera-profile bytes in their own byte order, every read checked.
class DcpReader {
public:
    // The header takes eight bytes: two letters for the byte order, the mark RC and a 32-bit
    // directory offset. The reader keeps a reference to the array, which therefore has to outlive
    // it.
    explicit DcpReader(const QByteArray& data) : mData(data) {
        const int n = data.size();
        if (n < 8 || !(data.startsWith("IIRC") || data.startsWith("MMRC")))
            return;
        // Must be set before the first u32() call, which picks its shifts by it.
        mBig = data[0] == 'M';
        mDir = u32(4);
        // There must be room for the 2-byte count and one 12-byte entry: with the directory at 8,
        // at least 22 bytes. The 64-bit mDir keeps the addition from wrapping.
        if (mDir > uint64_t(n) || uint64_t(n) < mDir + 14)
            return;
        mValid = true;
        // Entries that reach past the data are not read.
        uint64_t count = u16(mDir);
        // With 50 bytes and the directory at 8, (50 - 8 - 2) / 12 gives 3, so a stored count of 10
        // is cut to 3.
        uint64_t fit = (uint64_t(n) - mDir - 2) / 12;
        mCount = int(std::min(count, fit));
    }
    bool valid() const { return mValid; }
    bool bigEndian() const { return mBig; }
    int count() const { return mCount; }
    // For i below count() the whole entry lies within the data: tag at +0, type at +2, count at
    // +4, value or offset at +8.
    uint64_t entry(int i) const { return mDir + 2 + 12 * uint64_t(i); }
    // The caller must already know that four bytes are there, from an entry() below count() or
    // from inside(). Putting the value together byte by byte makes it independent of the host's
    // byte order and alignment.
    uint32_t u32(uint64_t at) const {
        const auto* p = reinterpret_cast<const unsigned char*>(mData.constData()) + at;
        return mBig ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                    : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    uint16_t u16(uint64_t at) const {
        const auto* p = reinterpret_cast<const unsigned char*>(mData.constData()) + at;
        return mBig ? uint16_t((p[0] << 8) | p[1]) : uint16_t((p[1] << 8) | p[0]);
    }
    float f32(uint64_t at) const {
        uint32_t v = u32(at);
        float f;
        // Copies the bit pattern; a pointer cast would break the aliasing rules.
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Subtracts rather than adds, so that a huge offset or size cannot wrap. Of 100 bytes, offset
    // 96 with size 4 passes and with size 5 fails.
    bool inside(uint64_t offset, uint64_t size) const {
        return offset <= uint64_t(mData.size()) && size <= uint64_t(mData.size()) - offset;
    }

private:
    const QByteArray& mData;
    bool mValid = false;
    bool mBig = false;
    uint64_t mDir = 0;
    int mCount = 0;
};

void putU16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void putU32(QByteArray& b, int at, uint32_t v) {
    for (int k = 0; k < 4; k++)
        b[at + k] = char((v >> (8 * k)) & 0xFF);
}
// For patching bytes that already have an order: with big set, byte 0 comes from shift 24 and so
// holds the top bits.
void putU32Order(QByteArray& b, int at, uint32_t v, bool big) {
    for (int k = 0; k < 4; k++)
        b[at + k] = char((v >> (big ? 8 * (3 - k) : 8 * k)) & 0xFF);
}

// The numerator over 10000 of a matrix entry. Entries beyond what a signed 32-bit
// numerator holds are stored as the nearest it does; one that is no number as 0.
int32_t rationalNumerator(double v) {
    // Adding a half and rounding down gives the nearest whole number: -0.12346 becomes -1234.6,
    // then -1234.1, then -1235.
    const double n = std::floor(v * 10000 + 0.5);
    // Tested before the conversion, because turning a NaN into an integer is undefined.
    if (std::isnan(n))
        return 0;
    return int32_t(std::clamp(n, double(INT32_MIN), double(INT32_MAX)));
}

// A matrix of zeros stands for one the profile does not have; writing and the reported colour
// space depend on this.
bool allZero(const double m[3][3]) {
    for (int i = 0; i < 9; i++)
        if (m[i / 3][i % 3] != 0)
            return false;
    return true;
}

// The rule for maps that are set or written. It is stricter than the reader's, which also takes a
// second dimension of 1.
bool mapDimsOk(const QVector<int>& d) { return d.size() == 3 && d[0] >= 1 && d[1] >= 2 && d[2] >= 1; }

// The number of floats of a map, or -1 for dimensions that are not positive or address
// more than an int counts: dimensions read from a file may multiply past any integer.
qint64 mapSize(const QVector<int>& d) {
    // Three floats per grid point, so 90 x 30 x 1 gives 8100. The limit is tested before each
    // multiplication: for 65536 x 65536 x 1 the second step finds 196608 above INT32_MAX / 65536 =
    // 32767 and returns -1.
    qint64 n = 3;
    for (int k : d) {
        if (k <= 0 || n > INT32_MAX / k)
            return -1;
        n *= k;
    }
    return n;
}

QVector<double> toDoubles(const QVector<float>& v) {
    QVector<double> out;
    out.reserve(v.size());
    for (float f : v)
        out.push_back(f);
    return out;
}

}   // namespace

// ---- construction ----

tsk_ColorProfileDCP::tsk_ColorProfileDCP(const QByteArray& bytes) : mBuffer(bytes) {
    parseTagTable(mBuffer);
}

tsk_ColorProfileDCP::tsk_ColorProfileDCP(const QString& path) : mPath(path) {
    // The file's base name stands in until a profile name tag replaces it, so it has to be set
    // before parsing.
    mProfileName = QFileInfo(path).completeBaseName();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        parseTagTable(file.readAll());
}

// Copies by parsing the source again: the file if there is a path, the bytes otherwise. Field
// changes that are not in that source are not carried over. A profile of another class, or an
// invalid one, leaves this object empty, and createProfile() turns that into null.
tsk_ColorProfileDCP::tsk_ColorProfileDCP(const tsk_ColorProfileIF& other) {
    const auto* o = dynamic_cast<const tsk_ColorProfileDCP*>(&other);
    if (!o || !o->isValid())
        return;
    if (!o->mPath.isEmpty()) {
        tsk_ColorProfileDCP copy(o->mPath);
        swap(copy);
    } else {
        tsk_ColorProfileDCP copy(o->mBuffer);
        swap(copy);
    }
    // No tag holds these two, so parsing cannot restore them. They are set after swap(), which
    // would overwrite them.
    mTemperature = o->mTemperature;
    mD65_10 = o->mD65_10;
}

namespace {
// Takes ownership of p: an invalid profile is deleted here, a valid one passes to the caller, who
// must delete it.
tsk_ColorProfileIF* validOrNone(tsk_ColorProfileDCP* p) {
    if (!p->isValid()) {
        delete p;
        return nullptr;
    }
    return p;
}
}   // namespace

tsk_ColorProfileIF* tsk_ColorProfileDCP::createProfile(const QByteArray& bytes) {
    return validOrNone(new tsk_ColorProfileDCP(bytes));
}
tsk_ColorProfileIF* tsk_ColorProfileDCP::createProfile(const QString& path) {
    return validOrNone(new tsk_ColorProfileDCP(path));
}
tsk_ColorProfileIF* tsk_ColorProfileDCP::createProfile(const tsk_ColorProfileIF& other) {
    return validOrNone(new tsk_ColorProfileDCP(other));
}

// Exchanges every field this class declares. A new field has to be added here too, or the copying
// constructor loses it.
void tsk_ColorProfileDCP::swap(tsk_ColorProfileDCP& o) {
    std::swap(mBuffer, o.mBuffer);
    std::swap(mPath, o.mPath);
    std::swap(mCopyright, o.mCopyright);
    std::swap(mProfileName, o.mProfileName);
    std::swap(mCameraModel, o.mCameraModel);
    std::swap(mToneCurve, o.mToneCurve);
    std::swap(mDefaultBlackRender, o.mDefaultBlackRender);
    std::swap(mEmbedPolicy, o.mEmbedPolicy);
    std::swap(mMapEncoding, o.mMapEncoding);
    std::swap(mMapDims, o.mMapDims);
    std::swap(mMap1, o.mMap1);
    std::swap(mMap2, o.mMap2);
    std::swap(mLookDims, o.mLookDims);
    std::swap(mLookTable, o.mLookTable);
    std::swap(mColorMatrix1, o.mColorMatrix1);
    std::swap(mColorMatrix2, o.mColorMatrix2);
    std::swap(mForwardMatrix1, o.mForwardMatrix1);
    std::swap(mForwardMatrix2, o.mForwardMatrix2);
    std::swap(mLightSource1, o.mLightSource1);
    std::swap(mLightSource2, o.mLightSource2);
    std::swap(mTemperature, o.mTemperature);
    std::swap(mD65_10, o.mD65_10);
    std::swap(mPrivateData, o.mPrivateData);
}

// A matrix counts only together with its light source: two matrices with a second light source of
// 0 still give false.
bool tsk_ColorProfileDCP::isTwoIlluminant() const {
    return !allZero(mColorMatrix1) && mLightSource1 != 0 && !allZero(mColorMatrix2) &&
           mLightSource2 != 0;
}

// Judges the source, not the tags: an existing file or non-empty bytes are enough, whatever
// parsing found in them.
bool tsk_ColorProfileDCP::isValid() const {
    return mPath.isEmpty() ? !mBuffer.isEmpty() : QFileInfo::exists(mPath);
}

tsk_ColorProfileIF::eColorSpace tsk_ColorProfileDCP::dataColorSpace() const {
    return allZero(mColorMatrix1) ? csGray : csRGB;
}

bool tsk_ColorProfileDCP::getXYZTag(eTagID, xyzColor&, int* error) const {
    if (error)
        *error = -1;
    return false;
}

bool tsk_ColorProfileDCP::setXYZTag(eTagID, const xyzColor&, int* error) {
    if (error)
        *error = -1;
    return false;
}

void tsk_ColorProfileDCP::setColorMatrix(int which, const double m[3][3]) {
    // The parameter m is a pointer here, so the size comes from the member: nine doubles.
    std::memcpy(which == 2 ? mColorMatrix2 : mColorMatrix1, m, sizeof mColorMatrix1);
}

void tsk_ColorProfileDCP::setForwardMatrix(int which, const double m[3][3]) {
    std::memcpy(which == 2 ? mForwardMatrix2 : mForwardMatrix1, m, sizeof mForwardMatrix1);
}

// ---- reading ----

void tsk_ColorProfileDCP::parseTagTable(const QByteArray& data) {
    DcpReader r(data);
    if (!r.valid())
        return;
    // Entries are handled in stored order, which matters for maps and look table: their data is
    // accepted only after the matching dimensions entry.
    for (int i = 0; i < r.count(); i++) {
        const uint64_t e = r.entry(i);
        const int tag = r.u16(e), type = r.u16(e + 2);
        const uint32_t count = r.u32(e + 4);
        // An offset for data kept elsewhere. For a single short or long, the same four bytes hold
        // the value itself, and those cases read it at e + 8.
        const uint32_t offset = r.u32(e + 8);
        // With `terminated`, the byte after the text's characters must lie within the file
        // too. A counted zero is that byte: the count of a written text includes its zero,
        // and such a text ending the file is whole.
        auto text = [&](bool terminated) -> std::optional<QString> {
            // Once this holds, offset and count are no larger than the array's int size, so the
            // casts below lose nothing.
            if (!r.inside(offset, count))
                return std::nullopt;
            QByteArray bytes = data.mid(int(offset), int(count));
            int zero = bytes.indexOf('\0');
            // Five characters without a zero at the very end of the file fail here with
            // `terminated` and pass without it. Profile names are read without it, and
            // setDescription() stores them in that form.
            if (terminated && zero < 0 && !r.inside(offset, uint64_t(count) + 1))
                return std::nullopt;
            return QString::fromLatin1(zero >= 0 ? bytes.left(zero) : bytes);
        };
        auto matrix = [&](double m[3][3]) {
            if (type != kSRational || count != 9 || !r.inside(offset, 72))
                return;
            // A zero denominator makes no number: such a matrix is not read at all.
            double read[9];
            // Collected apart from m, so that a zero denominator in the ninth entry cannot leave m
            // half replaced.
            for (int k = 0; k < 9; k++) {
                int32_t num = int32_t(r.u32(offset + 8 * k)), den = int32_t(r.u32(offset + 8 * k + 4));
                if (den == 0)
                    return;
                read[k] = double(num) / double(den);
            }
            for (int k = 0; k < 9; k++)
                m[k / 3][k % 3] = read[k];
        };
        // Appends without any check: the cases that use it clear the list and verify count and
        // range first.
        auto floats = [&](QVector<double>& out) {
            for (uint32_t k = 0; k < count; k++)
                out.push_back(r.f32(offset + 4ull * k));
        };
        // A value above the maximum falls back to 0, so an embed policy of 4 is read as 0.
        auto longValue = [&](int maximum) {
            uint32_t v = r.u32(e + 8);
            return v > uint32_t(maximum) ? 0 : int(v);
        };
        switch (tag) {
        case tagUniqueCameraModel:
            if (type == kAscii)
                if (auto t = text(true))
                    mCameraModel = *t;
            break;
        case tagProfileCopyright:
            if (type == kAscii || type == kByte)
                if (auto t = text(true))
                    mCopyright = *t;
            break;
        case tagProfileName:
            if (type == kAscii || type == kByte)
                if (auto t = text(false))
                    mProfileName = *t;
            break;
        case tagColorMatrix1: matrix(mColorMatrix1); break;
        case tagColorMatrix2: matrix(mColorMatrix2); break;
        case tagForwardMatrix1: matrix(mForwardMatrix1); break;
        case tagForwardMatrix2: matrix(mForwardMatrix2); break;
        case tagDNGPrivateData:
            if (type == kByte && r.inside(offset, count)) {
                mPrivateData.clear();
                mPrivateData = data.mid(int(offset), int(count));
            }
            break;
        // A single short fills the first two bytes of the value field in either byte order.
        // Big-endian bytes 00 15 00 00 give 21 here, where u32() would give 1376256.
        case tagCalibrationIlluminant1:
            if (type == kShort && count == 1)
                mLightSource1 = r.u16(e + 8);
            break;
        case tagCalibrationIlluminant2:
            if (type == kShort && count == 1)
                mLightSource2 = r.u16(e + 8);
            break;
        // Map data means nothing without its dimensions, so both maps are dropped even when the
        // new entry is then rejected.
        case tagProfileHueSatMapDims:
            mMapDims.clear();
            mMap1.clear();
            mMap2.clear();
            if (type == kLong && count == 3 && r.inside(offset, 12))
                mMapDims = {int(r.u32(offset)), int(r.u32(offset + 4)), int(r.u32(offset + 8))};
            break;
        case tagProfileHueSatMapData1:
        case tagProfileHueSatMapData2: {
            QVector<double>& map = tag == tagProfileHueSatMapData1 ? mMap1 : mMap2;
            map.clear();
            // The count must match the dimensions exactly: 90, 30, 1 takes 8100 floats, or 32400
            // bytes. A mapSize() of -1 equals no count.
            if (type == kFloat && count > 0 && mMapDims.size() == 3 && mMapDims[0] > 0 &&
                mMapDims[1] > 0 && mMapDims[2] > 0 && mapSize(mMapDims) == qint64(count) &&
                r.inside(offset, 4ull * count))
                floats(map);
            break;
        }
        case tagProfileLookTableDims:
            mLookDims.clear();
            mLookTable.clear();
            if (type == kLong && count == 3 && r.inside(offset, 12))
                mLookDims = {int(r.u32(offset)), int(r.u32(offset + 4)), int(r.u32(offset + 8))};
            break;
        case tagProfileLookTableData:
            mLookTable.clear();
            if (type == kFloat && count > 0 && mLookDims.size() == 3 && mLookDims[0] > 0 &&
                mLookDims[1] > 0 && mLookDims[2] > 0 && mapSize(mLookDims) == qint64(count) &&
                r.inside(offset, 4ull * count))
                floats(mLookTable);
            break;
        case tagProfileToneCurve:
            // The floats are x, y pairs. With an odd count the last one is ignored, so 5 floats
            // give 2 points.
            if (type == kFloat && count >= 2 && r.inside(offset, 4ull * count))
                for (uint32_t k = 0; k + 1 < count; k += 2)
                    mToneCurve.addPoint(r.f32(offset + 4ull * k), r.f32(offset + 4ull * k + 4));
            break;
        case tagProfileEmbedPolicy:
            if (type == kLong && count == 1)
                mEmbedPolicy = longValue(3);
            break;
        case tagProfileHueSatMapEncoding:
            if (type == kLong && count == 1)
                mMapEncoding = longValue(1);
            break;
        case tagDefaultBlackRender:
            if (type == kLong && count == 1)
                mDefaultBlackRender = longValue(1);
            break;
        default:
            break;
        }
    }
}

// ---- writing ----

bool tsk_ColorProfileDCP::updateBuffer() {
    std::vector<dcpTagT> entries;
    QByteArray area;
    // Offsets are fixed once the number of entries is known; they are patched at the end.
    std::vector<std::pair<size_t, int>> pending;   // entry index, position in area
    // Index and position are noted before either list grows. Odd data gets a padding zero, not
    // included in the count, so that the next block starts at an even offset: 7 bytes take up 8.
    auto withData = [&](uint16_t tag, uint16_t type, uint32_t count, const QByteArray& bytes) {
        pending.push_back({entries.size(), area.size()});
        entries.push_back({tag, type, count, 0});
        area.append(bytes);
        if (area.size() % 2)
            area.append('\0');
    };
    auto inEntry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        entries.push_back({tag, type, 1, value});
    };
    auto text = [&](uint16_t tag, const QString& s) {
        if (s.isEmpty())
            return;
        QByteArray latin = s.toLatin1();
        // The count includes the closing zero, so a six-character name is stored with count 7.
        withData(tag, kAscii, uint32_t(latin.size() + 1), latin + '\0');
    };
    // The fixed denominator keeps four decimals: 0.41246 is stored as 4125 / 10000.
    auto matrix = [&](uint16_t tag, const double m[3][3]) {
        QByteArray bytes(72, '\0');
        for (int k = 0; k < 9; k++) {
            putU32(bytes, 8 * k, uint32_t(rationalNumerator(m[k / 3][k % 3])));
            putU32(bytes, 8 * k + 4, 10000);
        }
        withData(tag, kSRational, 9, bytes);
    };
    auto floatData = [&](uint16_t tag, const QVector<double>& values) {
        QByteArray bytes(values.size() * 4, '\0');
        for (int k = 0; k < values.size(); k++) {
            float f = float(values[k]);
            uint32_t v;
            std::memcpy(&v, &f, 4);
            putU32(bytes, 4 * k, v);
        }
        withData(tag, kFloat, uint32_t(values.size()), bytes);
    };

    text(tagUniqueCameraModel, mCameraModel);
    text(tagProfileName, mProfileName);
    text(tagProfileCopyright, mCopyright);
    // A light source is written only along with its colour matrix.
    if (!allZero(mColorMatrix1)) {
        matrix(tagColorMatrix1, mColorMatrix1);
        inEntry(tagCalibrationIlluminant1, kShort, uint32_t(mLightSource1) & 0xFFFF);
    }
    if (!allZero(mColorMatrix2)) {
        matrix(tagColorMatrix2, mColorMatrix2);
        inEntry(tagCalibrationIlluminant2, kShort, uint32_t(mLightSource2) & 0xFFFF);
    }
    if (!mPrivateData.isEmpty())
        withData(tagDNGPrivateData, kByte, uint32_t(mPrivateData.size()), mPrivateData);
    // Written unconditionally, so the directory has at least one entry, as DcpReader requires.
    inEntry(tagDefaultBlackRender, kLong, uint32_t(mDefaultBlackRender));
    if (mToneCurve.size() >= 2) {
        QVector<double> xy;
        for (int i = 0; i < mToneCurve.size(); i++)
            xy << mToneCurve.x(i) << mToneCurve.y(i);
        floatData(tagProfileToneCurve, xy);
    }
    // The dimensions go before the data because parseTagTable() drops map data that it meets
    // first.
    if (mapDimsOk(mMapDims) && (!mMap1.isEmpty() || !mMap2.isEmpty())) {
        QByteArray dims(12, '\0');
        for (int k = 0; k < 3; k++)
            putU32(dims, 4 * k, uint32_t(mMapDims[k]));
        withData(tagProfileHueSatMapDims, kLong, 3, dims);
        if (!mMap1.isEmpty())
            floatData(tagProfileHueSatMapData1, mMap1);
        if (!mMap2.isEmpty())
            floatData(tagProfileHueSatMapData2, mMap2);
    }

    const int n = int(entries.size());
    // Eight header bytes, a 2-byte count and 12 bytes per entry come before the area. With 3
    // entries it starts at 46, so data at position 8 gets offset 54.
    const int start = 10 + 12 * n;
    for (const auto& [index, position] : pending)
        entries[index].value = uint32_t(start + position);
    QByteArray out(start + area.size(), '\0');
    std::memcpy(out.data(), "IIRC", 4);
    putU32(out, 4, 8);
    putU16(out, 8, uint16_t(n));
    for (int i = 0; i < n; i++) {
        const dcpTagT& t = entries[size_t(i)];
        putU16(out, 10 + 12 * i, t.tag);
        putU16(out, 12 + 12 * i, t.type);
        putU32(out, 14 + 12 * i, t.count);
        // A short takes the first two bytes of the field; the other two stay zero from the fill
        // above.
        if (t.type == kShort && t.count == 1)
            putU16(out, 18 + 12 * i, uint16_t(t.value));
        else
            putU32(out, 18 + 12 * i, t.value);
    }
    std::memcpy(out.data() + start, area.constData(), size_t(area.size()));
    // Replaces the bytes alone. mPath stays as it was, so a profile read from a file is still
    // judged and copied by that file.
    mBuffer = out;
    return true;
}

// ---- maps ----

bool tsk_ColorProfileDCP::setMaps(const QVector<int>& dimensions, const QVector<float>* data1,
                                  const QVector<float>* data2) {
    // Cleared before the checks, so a rejected call leaves no map at all. The dimensions argument
    // must not be the reference from hueSatMapDims(), which this would empty.
    mMapDims.clear();
    mMap1.clear();
    mMap2.clear();
    if (!mapDimsOk(dimensions) || (data1 && data1->size() != mapSize(dimensions)) ||
        (data2 && data2->size() != mapSize(dimensions)))
        return false;
    mMapDims = dimensions;
    if (data1)
        mMap1 = toDoubles(*data1);
    if (data2)
        mMap2 = toDoubles(*data2);
    return true;
}

// Drops any second map as well, since setMaps() clears both before storing one.
bool tsk_ColorProfileDCP::setHueSatMap1(const QVector<int>& dimensions, const QVector<float>& data) {
    return setMaps(dimensions, &data, nullptr);
}

bool tsk_ColorProfileDCP::setHueSatMap2(const QVector<int>& dimensions, const QVector<float>& data) {
    return setMaps(dimensions, nullptr, &data);
}

bool tsk_ColorProfileDCP::setHueSatMaps(const QVector<int>& dimensions, const QVector<float>& data1,
                                        const QVector<float>& data2) {
    return setMaps(dimensions, &data1, &data2);
}

// ---- stored bytes ----

bool tsk_ColorProfileDCP::setDescription(QByteArray& bytes, const QString& text) {
    // Rewrites the first ASCII profile name entry whose data lies within the bytes. Without one,
    // the bytes stay unchanged and the result is false.
    const QByteArray latin = text.toLatin1();
    const int L = latin.size();
    DcpReader r(bytes);
    if (!r.valid())
        return false;
    for (int i = 0; i < r.count(); i++) {
        const uint64_t e = r.entry(i);
        if (r.u16(e) != tagProfileName || r.u16(e + 2) != kAscii)
            continue;
        const uint32_t c = r.u32(e + 4), o = r.u32(e + 8);
        if (!r.inside(o, c))
            continue;
        const bool big = r.bigEndian();
        const int length = bytes.size();
        // The old text is wiped in full, as a shorter text, or one moved to the end, would leave
        // parts of it behind.
        std::memset(bytes.data() + o, 0, c);
        int at = o;
        // Text that ends the file can grow or shrink where it is: at offset 190 of 200 bytes, 4
        // new characters cut the file to 194 and 15 extend it to 205.
        if (qint64(o) + c == length) {
            bytes.resize(o + L);
        } else if (L > int(c)) {
            // Data follows the old text and must not move, so a longer text goes to the end of the
            // file and the entry is pointed there.
            at = length;
            bytes.append(QByteArray(L, '\0'));
        }
        std::memcpy(bytes.data() + at, latin.constData(), size_t(L));
        // The count leaves out any closing zero. Both fields must be written in the file's own
        // byte order to stay readable.
        putU32Order(bytes, int(e + 4), uint32_t(L), big);
        putU32Order(bytes, int(e + 8), uint32_t(at), big);
        return true;
    }
    return false;
}

bool tsk_ColorProfileDCP::dataDCPCurve(QByteArray& bytes, int* channels, int* entries, int* bits,
                                       bool* is16Bit, void** curve1, void** curve2, void** curve3) {
    DcpReader r(bytes);
    if (!r.valid())
        return false;
    for (int i = 0; i < r.count(); i++) {
        const uint64_t e = r.entry(i);
        if (r.u16(e) != tagProfileToneCurve || r.u16(e + 2) != kFloat)
            continue;
        const uint32_t count = r.u32(e + 4), o = r.u32(e + 8);
        if (!r.inside(o, 4ull * count))
            continue;
        // Each output is optional, and none is touched unless a curve is found.
        if (channels) *channels = 1;
        if (entries) *entries = int(count / 2);
        if (bits) *bits = 32;
        if (is16Bit) *is16Bit = false;
        // Points into the caller's array, so it holds only until that array is changed or
        // destroyed. The floats, x and y in turn, stay in the file's byte order.
        if (curve1) *curve1 = bytes.data() + o;
        if (curve2) *curve2 = nullptr;
        if (curve3) *curve3 = nullptr;
        return true;
    }
    return false;
}

// ---- the user's camera profiles ----

QString tsk_ColorProfileDCPIF::dcpProfileBasePath() {
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    if (homes.isEmpty() || homes.first().isEmpty())
        return {};
    return homes.first() + QStringLiteral("/Library/Application Support") +
           QStringLiteral("/Adobe/CameraRaw/CameraProfiles/");
}

tsk_ColorProfileIF::ProfileList tsk_ColorProfileDCPIF::getDcpProfileList(
    const std::set<eColorSpace>& spaces) {
    ProfileList list;
    QDir dir(dcpProfileBasePath());
    // An empty path would make QDir list the current directory.
    if (dcpProfileBasePath().isEmpty())
        return list;
    dir.setNameFilters({QStringLiteral("*.dcp")});
    // Left unsorted because insertSorted() decides each item's place.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Unsorted)) {
        std::unique_ptr<tsk_ColorProfileIF> p(
            tsk_ColorProfileIF::createProfile(info.absoluteFilePath(), false));
        if (!p || !p->isDCP())
            continue;
        // An empty set means no filter. The listed name is the file's base name, not the name
        // stored in the profile.
        if (spaces.empty() || spaces.count(p->dataColorSpace()))
            insertSorted(list, {info.completeBaseName(), info.absoluteFilePath()});
    }
    return list;
}
