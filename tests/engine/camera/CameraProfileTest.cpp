/*
 * Tests camera profiles as byte buffers: what the writer lays out, what the reader accepts from
 * intact and damaged data, and how a profile converts colours. Intact buffers come from a small
 * profile that is filled through setters and serialised by updateBuffer(), which has to run before
 * buffer() is read. Damaged ones are either such a buffer with bytes overwritten or a table
 * assembled entry by entry with counts and offsets of the test's choosing. The tone curve class
 * that profiles carry is tested by itself as well.
 */
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/tsk_ColorProfileDCP.h"
#include "engine/image/tsk_ColorImage.h"

using Dcp = tsk_ColorProfileDCP;
using Cs = tsk_ColorProfileIF;
using C = tsk_ColorimetryIF;

namespace {

// Copies the bytes instead of casting the pointer, because offsets such as 74 are not aligned for
// a 32-bit read. There is no bounds check: `at` must leave four bytes in the buffer. The value is
// in host order, so the expected numbers assume a little-endian host.
uint32_t le32(const QByteArray& b, int at) {
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

TEST(TrelmoGradationCurve, LinearSegmentsAndTables) {
    tsk_GradationCurve c;
    // A curve without points is the identity. The integer overloads scale by their type's maximum
    // first, so 51 / 255 gives 0.2.
    EXPECT_DOUBLE_EQ(c.apply(0.3), 0.3);
    EXPECT_DOUBLE_EQ(c.apply((unsigned char)51), 0.2);
    EXPECT_DOUBLE_EQ(c.apply((unsigned short)65535), 1.0);
    c.addPoint(0, 0);
    c.addPoint(0.5, 1);
    c.addPoint(1, 1);
    // Halfway between (0, 0) and (0.5, 1). Inputs outside the points take the nearest end's value.
    EXPECT_DOUBLE_EQ(c.apply(0.25), 0.5);
    EXPECT_DOUBLE_EQ(c.apply(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(c.apply(2.0), 1.0);
    EXPECT_EQ(c.x(5), 0.0);
    tsk_GradationCurve one;
    one.addPoint(0.5, 0.2);
    // A second point at the same x replaces the first, so one point with y = 0.9 remains, and a
    // single point makes a constant curve.
    one.addPoint(0.5, 0.9);
    EXPECT_EQ(one.size(), 1);
    EXPECT_DOUBLE_EQ(one.apply(0.1), 0.9);
    EXPECT_DOUBLE_EQ(one.apply((unsigned char)255), 0.9);
    tsk_GradationCurve line;
    line.addPoint(0, 0);
    line.addPoint(1, 1);
    for (int i : {0, 17, 255})
        EXPECT_NEAR(line.apply((unsigned char)i), i / 255.0, 1e-12);
}

// Builds the smallest profile the layout test needs. The decimals in the first matrix row are
// chosen to show rounding, and the second light source is left at 0.
Dcp stdProfile() {
    Dcp p{QByteArray()};
    p.setProfileName("Std");
    const double m[3][3] = {{0.12345, -0.56789, 0}, {0, 1, 0}, {0, 0, 1}};
    p.setColorMatrix(1, m);
    p.setLightSources(21, 0);
    p.toneCurve().addPoint(0, 0);
    p.toneCurve().addPoint(1, 1);
    return p;
}

TEST(TrelmoCameraProfile, WritesTheFileLayout) {
    Dcp p = stdProfile();
    ASSERT_TRUE(p.updateBuffer());
    const QByteArray b = p.buffer();
    // 10 bytes of header and 5 entries of 12 bytes put the data at 70. The name takes 4 bytes with
    // its zero, the matrix 9 x 8 = 72 and the curve 2 points x 2 floats = 16, which ends at 162.
    ASSERT_EQ(b.size(), 162);
    EXPECT_EQ(b.left(4), "IIRC");
    EXPECT_EQ(le32(b, 4), 8u);
    EXPECT_EQ(b[8], 5);
    // The order is the writer's own and is not ascending by tag. The third and fourth entries keep
    // their value in the table, as the curve follows the matrix directly at 74 + 72 = 146.
    const uint16_t tags[5] = {50936, 50721, 50778, 51110, 50940};
    for (int i = 0; i < 5; i++) {
        uint16_t t;
        // An entry is tag (2 bytes), type (2), count (4) and value or offset (4), hence the + 4
        // and + 8 used below.
        std::memcpy(&t, b.constData() + 10 + 12 * i, 2);
        EXPECT_EQ(t, tags[i]);
    }
    EXPECT_EQ(le32(b, 10 + 8), 70u);        // name offset
    EXPECT_EQ(le32(b, 10 + 4), 4u);         // name count
    EXPECT_EQ(le32(b, 22 + 8), 74u);        // matrix offset
    EXPECT_EQ(le32(b, 58 + 8), 146u);       // tone curve offset
    // Matrix values are rationals kept to four decimals: 0.12345 becomes 1235 and -0.56789 becomes
    // -5679. Numerator and denominator take 8 bytes together, so the second element starts at 82.
    EXPECT_EQ(int32_t(le32(b, 74)), 1235);  // 0.12345
    EXPECT_EQ(int32_t(le32(b, 82)), -5679); // -0.56789
    // Read back.
    std::unique_ptr<Cs> again(Cs::createProfile(b));
    ASSERT_TRUE(again && again->isDCP());
    EXPECT_EQ(again->description(), "Std");
    EXPECT_EQ(again->lightSource1(), 21);
    EXPECT_EQ(again->dataColorSpace(), Cs::csRGB);
}

TEST(TrelmoCameraProfile, ReadsOnlyWhatLiesInTheData) {
    const QByteArray empty("IIRC\x08\0\0\0\0\0", 10);
    std::unique_ptr<Cs> p(Cs::createProfile(empty + QByteArray(4, '\0')));
    ASSERT_TRUE(p);
    // Without a colour matrix the profile reports grey. MatricesKeepToNumbers relies on this to
    // see that a matrix was rejected.
    EXPECT_EQ(p->dataColorSpace(), Cs::csGray);
    // An entry count far beyond the data reads nothing past it.
    Dcp s = stdProfile();
    s.updateBuffer();
    QByteArray claims = s.buffer();
    // The count at bytes 8 and 9 becomes 0x7FFF, or 32767 entries. They would need 393204 bytes,
    // while the buffer holds 162.
    claims[8] = char(0xFF);
    claims[9] = char(0x7F);
    std::unique_ptr<Cs> q(Cs::createProfile(claims));
    ASSERT_TRUE(q);
    // An offset beyond the data is skipped.
    QByteArray far = s.buffer();
    const uint32_t huge = 0x7FFFFFF0u;
    // Byte 18 is the offset field of the first entry, the name, so the description comes back
    // empty.
    std::memcpy(far.data() + 18, &huge, 4);
    std::unique_ptr<Cs> r(Cs::createProfile(far));
    EXPECT_EQ(r->description(), "");
}

TEST(TrelmoCameraProfile, PatchesTheStoredName) {
    Dcp s = stdProfile();
    s.updateBuffer();
    QByteArray b = s.buffer();
    // The new name cannot fit in the 4 bytes between the old one at 70 and the matrix at 74.
    // Reading the curve afterwards shows that a later entry can still be found.
    ASSERT_TRUE(Dcp::setDescription(b, "A much longer name"));
    std::unique_ptr<Cs> p(Cs::createProfile(b));
    EXPECT_EQ(p->description(), "A much longer name");
    // Ends before the entry count, so there is no table to patch.
    QByteArray bad("IIRC\x08\0\0\0", 8);
    EXPECT_FALSE(Dcp::setDescription(bad, "x"));
    int entries = 0;
    void* curve = nullptr;
    ASSERT_TRUE(Dcp::dataDCPCurve(b, nullptr, &entries, nullptr, nullptr, &curve, nullptr, nullptr));
    EXPECT_EQ(entries, 2);
}

TEST(TrelmoCameraProfile, MapsAndIlluminantWeights) {
    Dcp p{QByteArray("x")};
    // A map needs 3 floats per cell: 6 x 6 x 1 x 3 = 108. A map of 107 is refused and leaves the
    // dimensions unset.
    EXPECT_FALSE(p.setHueSatMap1({6, 6, 1}, QVector<float>(107, 0)));
    EXPECT_TRUE(p.hueSatMapDims().isEmpty());
    EXPECT_TRUE(p.setHueSatMap1({6, 6, 1}, QVector<float>(108, 0)));
    EXPECT_TRUE(p.setHueSatMap2({6, 6, 1}, QVector<float>(108, 0)));
    EXPECT_TRUE(p.hueSatMap1().isEmpty());

    p.setLightSources(17, 21);
    // The first weight agrees with interpolation in 1/T between 3000 K and 6500 K: (1/4000 -
    // 1/6500) / (1/3000 - 1/6500) = 0.5357. Beyond the ends it stays at 1 or 0, and a temperature
    // of 0 gives 0.
    const struct { double t, w; } cases[] = {{4000, 0.5357}, {2500, 1}, {8000, 0}, {0, 0}};
    for (const auto& c : cases) {
        p.setTemperature(c.t);
        EXPECT_NEAR(p.getWeightFromTemperature(), c.w, 1e-4) << c.t;
    }
    // Two equal sources leave no span to interpolate over, so the weight must be 0 and not the
    // result of a division by zero.
    p.setLightSources(21, 21);
    p.setTemperature(4000);
    EXPECT_EQ(p.getWeightFromTemperature(), 0);
}

// A camera whose matrices are the identity sends white to the D50 white of the XYZ image.
TEST(TrelmoCameraProfile, ConvertsImagesToXYZ) {
    Dcp p{QByteArray("x")};
    // The matrix runs from XYZ to camera values, so D50 white becomes (1, 1, 1) and full camera
    // white must come back as D50.
    const double toCamera[3][3] = {{1 / 0.96422, 0, 0}, {0, 1, 0}, {0, 0, 1 / 0.82521}};
    p.setColorMatrix(1, toCamera);
    p.setLightSources(21, 0);
    std::unique_ptr<tsk_ColorImageIF> in(tsk_ColorImageIF::createColorImage(1, 1, Cs::csRGB, 16, 3, 0, false));
    for (int k = 0; k < 3; k++)
        writeWord(in->data(0, 0, k), 65535);
    std::unique_ptr<tsk_ColorImageIF> out8(tsk_ColorImageIF::createColorImage(1, 1, Cs::csXYZ, 8, 3, 0, false));
    EXPECT_FALSE(p.matchImage(*in, *out8, nullptr));
    std::unique_ptr<tsk_ColorImageIF> out(tsk_ColorImageIF::createColorImage(1, 1, Cs::csXYZ, 16, 3, 0, false));
    ASSERT_TRUE(p.matchImage(*in, *out, nullptr));
    // 16-bit XYZ stores 1.0 as 32768: 0.96422 x 32768 rounds to 31596 and 0.82521 x 32768 to
    // 27040.
    EXPECT_EQ(readWord(out->data(0, 0, 0)), 31596);
    EXPECT_EQ(readWord(out->data(0, 0, 1)), 32768);
    EXPECT_EQ(readWord(out->data(0, 0, 2)), 27040);
    std::unique_ptr<tsk_ColorImageIF> grey(tsk_ColorImageIF::createColorImage(1, 1, Cs::csGray, 16, 1, 0, false));
    Dcp g{QByteArray("x")};
    EXPECT_FALSE(g.matchImage(*grey, *out, nullptr));
}

}   // namespace

namespace {

// Little-endian camera-profile bytes; each entry's data follow the table in order, and an
// entry with no data keeps `value` in the entry itself.
struct RawEntry {
    uint16_t tag, type;
    // Written as given and not compared with the size of `data`, so a test can make the two
    // disagree.
    uint32_t count;
    QByteArray data;
    uint32_t value = 0;
};

// Builds the table and the data area side by side and joins them at the end. Offsets can be
// computed at once because the table's size is known from the number of entries: with one entry,
// its data start at 10 + 12 = 22. Data are packed without padding.
QByteArray dcpBytes(const std::vector<RawEntry>& entries) {
    QByteArray table("IIRC\x08\0\0\0", 8), area;
    const uint16_t n = uint16_t(entries.size());
    table.append(reinterpret_cast<const char*>(&n), 2);
    const uint32_t start = 10 + 12 * uint32_t(n);
    for (const RawEntry& e : entries) {
        const uint32_t value = e.data.isEmpty() ? e.value : start + uint32_t(area.size());
        table.append(reinterpret_cast<const char*>(&e.tag), 2);
        table.append(reinterpret_cast<const char*>(&e.type), 2);
        table.append(reinterpret_cast<const char*>(&e.count), 4);
        table.append(reinterpret_cast<const char*>(&value), 4);
        area += e.data;
    }
    return table + area;
}

// The template argument fixes the width of each value: raw<float>({1, 1}) makes 8 bytes whatever
// the literals' own type.
template <typename T>
QByteArray raw(std::initializer_list<T> values) {
    QByteArray b;
    for (T v : values)
        b.append(reinterpret_cast<const char*>(&v), sizeof v);
    return b;
}

// Nine numerator and denominator pairs, row by row: 1/1 on the diagonal and 0/1 elsewhere.
QByteArray identityMatrix() {
    return raw<int32_t>({1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1});
}

}   // namespace

TEST(TrelmoCameraProfileDamaged, TextsAreReadUpToTheFilesEnd) {
    // The writer's own file, whose last data are the camera model and its counted zero.
    Dcp written{QByteArray()};
    written.setCameraModel("Cam");
    ASSERT_TRUE(written.updateBuffer());
    EXPECT_EQ(Dcp(written.buffer()).uniqueCameraModel(), "Cam");

    // The text is the only entry's data and so ends the file. A count of 3 leaves the zero
    // uncounted, which is accepted as long as the zero is there; with nothing after the text, the
    // model reads as empty.
    const struct {
        const char* what;
        QByteArray data;
        uint32_t count;
        const char* model;
    } cases[] = {
        {"counted zero ends the file", QByteArray("Cam\0", 4), 4, "Cam"},
        {"zero after the count", QByteArray("Cam\0", 4), 3, "Cam"},
        {"no byte after the text", QByteArray("Cam"), 3, ""},
    };
    for (const auto& c : cases) {
        const Dcp p(dcpBytes({{Dcp::tagUniqueCameraModel, 2, c.count, c.data}}));
        EXPECT_EQ(p.uniqueCameraModel(), c.model) << c.what;
    }
}

TEST(TrelmoCameraProfileDamaged, MatricesKeepToNumbers) {
    QByteArray zeroDen = identityMatrix();
    // Bytes 4 to 7 are the first element's denominator. One zero denominator discards the whole
    // matrix.
    std::memset(zeroDen.data() + 4, 0, 4);
    const Dcp read(dcpBytes({{Dcp::tagColorMatrix1, 10, 9, zeroDen}}));
    EXPECT_EQ(read.dataColorSpace(), Cs::csGray);   // the matrix was not read

    Dcp p{QByteArray()};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double m[3][3] = {{1e12, -1e12, nan}, {0, 1, 0}, {0, 0, -0.5}};
    p.setColorMatrix(1, m);
    ASSERT_TRUE(p.updateBuffer());
    const QByteArray b = p.buffer();
    const int at = int(le32(b, 10 + 8));
    // Values too large for 32 bits are held at the limits and NaN is written as 0. Element k lies
    // at 8 k, so the last one, -0.5, is at + 64 as -5000.
    EXPECT_EQ(int32_t(le32(b, at)), INT32_MAX);
    EXPECT_EQ(int32_t(le32(b, at + 8)), INT32_MIN);
    EXPECT_EQ(int32_t(le32(b, at + 16)), 0);
    EXPECT_EQ(int32_t(le32(b, at + 64)), -5000);
}

TEST(TrelmoCameraProfileDamaged, HueSatMapsFromTheFileStayInBounds) {
    const C::rgbColor in[2] = {{0.8, 0.3, 0.1}, {0.1, 0.6, 0.3}};
    auto convert = [&](const QByteArray& bytes) {
        Dcp p(bytes);
        std::vector<C::xyzColor> out(2);
        EXPECT_TRUE(p.matchColors(in, out.data(), 2, nullptr));
        return std::make_pair(p.hueSatMap1().size(), out);
    };
    auto profile = [](std::initializer_list<uint32_t> dims, QByteArray map, uint32_t count) {
        return dcpBytes({{Dcp::tagColorMatrix1, 10, 9, identityMatrix()},
                         {Dcp::tagCalibrationIlluminant1, 3, 1, {}, 21},
                         {Dcp::tagProfileHueSatMapDims, 4, 3, raw<uint32_t>(dims)},
                         {Dcp::tagProfileHueSatMapData1, 11, count, map}});
    };
    // 715827883 x 2 x 1 x 3 floats wraps round to 2 in 32 bits: the 2 floats are no such map.
    const auto [wrapSize, wrapOut] =
        convert(profile({715827883u, 2, 1}, raw<float>({1, 1}), 2));
    // The exact product is 4294967298, or 2^32 + 2. The map is dropped, yet convert() still
    // expects the colours to be converted.
    EXPECT_EQ(wrapSize, 0);

    // Hue shifts no real map holds, finite and infinite, give colours, not a stall.
    const float inf = std::numeric_limits<float>::infinity();
    for (float shift : {1e30f, -1e30f, inf}) {
        const auto [size, out] = convert(profile({1, 2, 1}, raw<float>({shift, 1, 1, shift, 1, 1}), 6));
        EXPECT_EQ(size, 6);
        // The range test also fails for NaN, because every comparison with NaN is false.
        for (const C::xyzColor& c : out)
            for (double v : {c.X, c.Y, c.Z})
                EXPECT_TRUE(v >= 0 && v <= 1) << shift;
    }
}

TEST(TrelmoGradationCurve, NoNumberEndsTheSearch) {
    tsk_GradationCurve c;
    for (double x : {0.0, 0.25, 0.5, 1.0})
        c.addPoint(x, x * x);
    // NaN compares false with every point, so a search by comparison alone would find no segment
    // to stop at.
    EXPECT_TRUE(std::isnan(c.apply(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_DOUBLE_EQ(c.apply(0.25), 0.0625);
    // The curve is linear between (0.5, 0.25) and (1, 1), hence 0.625 and not 0.75 squared.
    EXPECT_DOUBLE_EQ(c.apply(0.75), 0.625);
}

TEST(TrelmoCameraProfileDamaged, LightSourcesBeyondExifHaveNoTemperature) {
    Dcp p(dcpBytes({{Dcp::tagCalibrationIlluminant1, 3, 1, {}, 40000},
                    {Dcp::tagCalibrationIlluminant2, 3, 1, {}, 21}}));
    EXPECT_EQ(p.lightSource1(), 40000);   // kept as read, for writing back
    p.setTemperature(4000);
    EXPECT_EQ(p.getWeightFromTemperature(), 0);
}
