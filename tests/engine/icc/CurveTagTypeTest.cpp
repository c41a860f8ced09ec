// The engine's context reads a 'curv' tag as Little CMS does wherever Little CMS reads it
// (every word evaluated alike, the tag written back alike), and also where Little CMS
// refuses it: a table past 32,767 entries, evaluated within its table in floating point
// and at every 16-bit word. A 'para' tag is read as Little CMS reads it, whether its curve
// was made before or not, from any number of threads at once.

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/LcmsContext.h"
#include "engine/icc/ToneCurveReverse.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/engine/icc/LcmsProfileSupport.h"
#include "tests/engine/lut/ExportProfiles.h"

namespace curvetagtypetest {
namespace {

using lcmsprofiles::LcmsProfile;
using lcmsprofiles::open;
using lcmsprofiles::savedBytes;

const cmsToneCurve* greenCurve(const LcmsProfile& p) {
    return p ? static_cast<const cmsToneCurve*>(cmsReadTag(p.get(), cmsSigGreenTRCTag)) : nullptr;
}

// The made display's green curve as a tag of `entries` words, with a count that may claim
// more than the tag holds.
QByteArray withGreenCurve(unsigned entries, unsigned claimed) {
    QByteArray bytes = exportprofiles::tabulatedRgb(1024);
    std::vector<uint16_t> t(entries);
    for (unsigned i = 0; i < entries; i++)
        t[i] = uint16_t(std::lround(std::pow(double(i) / (entries - 1), 2.4) * 65535.0));
    QByteArray tag = exportprofiles::curvTag(t);
    for (int k = 0; k < 4; k++)
        tag[8 + k] = char(claimed >> (24 - 8 * k));
    exportprofiles::replaceTag(bytes, cmsSigGreenTRCTag, tag);
    return bytes;
}

TEST(TrelmoCurveTagType, ReadsShortTablesAsLittleCmsDoesAndLongOnesWithinThem) {
    // Tables Little CMS reads, and a gamma: every word and the bytes written back as
    // Little CMS's own reader gives them.
    for (unsigned entries : {2u, 256u, 4096u, 32767u}) {
        SCOPED_TRACE(entries);
        const QByteArray bytes = withGreenCurve(entries, entries);
        const LcmsProfile ours = open(trelmo::lcmsContext(), bytes), theirs = open(nullptr, bytes);
        const cmsToneCurve *a = greenCurve(ours), *b = greenCurve(theirs);
        ASSERT_TRUE(a && b);
        int differ = 0;
        for (uint32_t w = 0; w < 65536; w++)
            differ += cmsEvalToneCurve16(a, uint16_t(w)) != cmsEvalToneCurve16(b, uint16_t(w));
        EXPECT_EQ(differ, 0);
        for (float x : {0.0f, 0.1f, 0.5f, 0.999f, 1.0f})
            EXPECT_EQ(cmsEvalToneCurveFloat(a, x), cmsEvalToneCurveFloat(b, x)) << x;
        cmsUInt32Number sizeA = 0, sizeB = 0;
        ASSERT_TRUE(cmsSaveProfileToMem(ours.get(), nullptr, &sizeA) && cmsSaveProfileToMem(theirs.get(), nullptr, &sizeB));
        QByteArray savedA(int(sizeA), '\0'), savedB(int(sizeB), '\0');
        ASSERT_TRUE(cmsSaveProfileToMem(ours.get(), savedA.data(), &sizeA) &&
                    cmsSaveProfileToMem(theirs.get(), savedB.data(), &sizeB));
        EXPECT_TRUE(savedA == savedB);
    }
    // Longer tables: read, and evaluated within them (ASan watches the reads) at every
    // word and along the floats, to within the tables' own steps of the gamma.
    for (unsigned entries : {32768u, 32769u, 40000u, 65535u, 100000u}) {
        SCOPED_TRACE(entries);
        const QByteArray bytes = withGreenCurve(entries, entries);
        EXPECT_FALSE(greenCurve(open(nullptr, bytes))) << "Little CMS reads it itself now";
        const LcmsProfile ours = open(trelmo::lcmsContext(), bytes);
        const cmsToneCurve* curve = greenCurve(ours);
        ASSERT_TRUE(curve);
        double worst16 = 0, worstFloat = 0;
        for (uint32_t w = 0; w < 65536; w++) {
            const double x = w / 65535.0, exact = std::pow(x, 2.4);
            worst16 = std::max(worst16, std::fabs(cmsEvalToneCurve16(curve, uint16_t(w)) / 65535.0 - exact));
            worstFloat = std::max(worstFloat, std::fabs(double(cmsEvalToneCurveFloat(curve, float(x))) - exact));
        }
        EXPECT_LT(worst16, 2e-4);
        EXPECT_LT(worstFloat, 2e-5);
        // Its inverse is made once, as a table.
        cmsToneCurve* reverse = trelmo::reverseToneCurve(trelmo::lcmsContext(), curve);
        ASSERT_TRUE(reverse);
        EXPECT_NEAR(cmsEvalToneCurveFloat(reverse, float(std::pow(0.5, 2.4))), 0.5, 1e-3);
        cmsFreeToneCurve(reverse);
    }
    // A count that claims more than the tag holds is refused, however long; a short one
    // that runs past the end of the file, as Little CMS's own reader refuses it.
    EXPECT_FALSE(greenCurve(open(trelmo::lcmsContext(), withGreenCurve(40000, 4000000))));
    EXPECT_FALSE(greenCurve(open(nullptr, withGreenCurve(400, 30000))));
    EXPECT_FALSE(greenCurve(open(trelmo::lcmsContext(), withGreenCurve(400, 30000))));
}


// A 'para' tag of the function and its s15.16 parameters.
QByteArray paraTag(unsigned function, const std::vector<int32_t>& parameters) {
    QByteArray tag("para\0\0\0\0", 8);
    tag.append(char(function >> 8)).append(char(function)).append('\0').append('\0');
    for (int32_t p : parameters)
        for (int k = 0; k < 4; k++)
            tag.append(char(uint32_t(p) >> (24 - 8 * k)));
    return tag;
}

// Both curves alike: the function and parameters, the table of words, every word's
// value and the floats'.
void expectSameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
    ASSERT_EQ(cmsGetToneCurveParametricType(a), cmsGetToneCurveParametricType(b));
    EXPECT_EQ(std::memcmp(cmsGetToneCurveParams(a), cmsGetToneCurveParams(b), 10 * sizeof(double)), 0);
    const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(a);
    ASSERT_EQ(n, cmsGetToneCurveEstimatedTableEntries(b));
    EXPECT_EQ(std::memcmp(cmsGetToneCurveEstimatedTable(a), cmsGetToneCurveEstimatedTable(b), n * 2), 0);
    int differ = 0;
    for (uint32_t w = 0; w < 65536; w += 7)
        differ += cmsEvalToneCurve16(a, uint16_t(w)) != cmsEvalToneCurve16(b, uint16_t(w));
    for (float x : {-0.5f, 0.0f, 0.001f, 0.04045f, 0.3f, 0.5f, 0.999f, 1.0f, 1.5f}) {
        const float fa = cmsEvalToneCurveFloat(a, x), fb = cmsEvalToneCurveFloat(b, x);
        differ += std::memcmp(&fa, &fb, sizeof fa) != 0;
    }
    EXPECT_EQ(differ, 0);
}

struct Parametric {
    const char* name;
    unsigned function;
    std::vector<int32_t> parameters;
    bool read = true;
};

const std::vector<Parametric> kParametric = {
    {"a gamma of 2.2", 0, {0x23333}},
    {"a gamma of one (two entries)", 0, {0x10000}},
    {"a gamma with a threshold", 1, {0x20000, 0x10000, 0}},
    {"the same with an offset above it", 2, {0x20000, 0xf000, 0x1000, 0x800}},
    {"the sRGB formula", 3, {0x26666, 0xf2a7, 0xd59, 0x13d0, 0xa5b}},
    {"both offsets", 4, {0x1cccd, 0xf000, 0x1000, 0x1000, 0x1000, 0x200, 0x100}},
    {"a function the type has not", 5, {0x10000, 0, 0, 0, 0, 0, 0, 0}, false},
    {"parameters that end early", 3, {0x26666, 0xf2a7}, false},
};

QByteArray withGreenTag(const QByteArray& tag) {
    return exportprofiles::withTag(exportprofiles::tabulatedRgb(1024), cmsSigGreenTRCTag, tag);
}

TEST(TrelmoParametricCurveTagType, ReadsEveryFunctionAsLittleCmsDoesWhetherMadeBeforeOrNot) {
    for (const Parametric& p : kParametric) {
        SCOPED_TRACE(p.name);
        const QByteArray bytes = withGreenTag(paraTag(p.function, p.parameters));
        const LcmsProfile theirs = open(nullptr, bytes);
        const cmsToneCurve* b = greenCurve(theirs);
        EXPECT_EQ(bool(b), p.read) << "Little CMS reads it otherwise now";
        // The first reading makes the curve, the second is given a copy of it; closing the
        // first profile leaves the second's curve whole.
        LcmsProfile first = open(trelmo::lcmsContext(), bytes);
        const LcmsProfile second = open(trelmo::lcmsContext(), bytes);
        ASSERT_EQ(bool(greenCurve(first)), bool(b));
        ASSERT_EQ(bool(greenCurve(second)), bool(b));
        if (!b)
            continue;
        expectSameCurve(greenCurve(first), b);
        first.reset();
        expectSameCurve(greenCurve(second), b);
        EXPECT_TRUE(savedBytes(second) == savedBytes(theirs));
    }
}

TEST(TrelmoParametricCurveTagType, ManyThreadsReadingMoreCurvesThanAreKeptEachGetTheirOwn) {
    // Twenty gammas, more than are kept, read over and over from eight threads.
    std::vector<QByteArray> profiles;
    std::vector<LcmsProfile> theirs;
    for (int g = 0; g < 20; g++) {
        profiles.push_back(withGreenTag(paraTag(0, {0x18000 + g * 0x1000})));
        theirs.push_back(open(nullptr, profiles.back()));
        ASSERT_TRUE(greenCurve(theirs.back()));
    }
    std::vector<int> differing(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; round++) {
                const int g = (t * 7 + round * 3) % 20;
                const LcmsProfile ours = open(trelmo::lcmsContext(), profiles[size_t(g)]);
                const cmsToneCurve* a = greenCurve(ours);
                const cmsToneCurve* b = greenCurve(theirs[size_t(g)]);
                if (!a || std::memcmp(cmsGetToneCurveParams(a), cmsGetToneCurveParams(b), sizeof(double)) != 0 ||
                    std::memcmp(cmsGetToneCurveEstimatedTable(a), cmsGetToneCurveEstimatedTable(b),
                                cmsGetToneCurveEstimatedTableEntries(b) * 2) != 0)
                    differing[size_t(t)]++;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(differing, std::vector<int>(8, 0));
}

TEST(TrelmoParametricCurveTagType, WritesACurveAsLittleCmsDoes) {
    auto saved = [](cmsContext context, const cmsToneCurve* curve) {
        LcmsProfile h(cmsCreateProfilePlaceholder(context));
        cmsSetProfileVersion(h.get(), 4.3);
        cmsSetDeviceClass(h.get(), cmsSigDisplayClass);
        cmsSetColorSpace(h.get(), cmsSigGrayData);
        cmsSetPCS(h.get(), cmsSigXYZData);
        if (!cmsWriteTag(h.get(), cmsSigGrayTRCTag, curve))
            return QByteArray();
        return savedBytes(h);
    };
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* formula = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* reversed = cmsReverseToneCurve(formula);
    const double gamma = 1.8;
    cmsToneCurve* power = cmsBuildParametricToneCurve(nullptr, 1, &gamma);
    for (const cmsToneCurve* c : {formula, power}) {
        const QByteArray ours = saved(trelmo::lcmsContext(), c);
        EXPECT_FALSE(ours.isEmpty());
        EXPECT_TRUE(ours == saved(nullptr, c));
    }
    // A reversed function goes to a 'curv' tag in both contexts, alike.
    EXPECT_TRUE(saved(trelmo::lcmsContext(), reversed) == saved(nullptr, reversed));
    cmsFreeToneCurve(formula);
    cmsFreeToneCurve(reversed);
    cmsFreeToneCurve(power);
}

}   // namespace
}   // namespace curvetagtypetest
