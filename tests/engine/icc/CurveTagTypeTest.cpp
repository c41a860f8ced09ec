// The engine's context reads a 'curv' tag as Little CMS does wherever Little CMS reads it
// (every word evaluated alike, the tag written back alike), and also where Little CMS
// refuses it: a table past 32,767 entries, evaluated within its table in floating point
// and at every 16-bit word.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/LcmsContext.h"
#include "engine/icc/ToneCurveReverse.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/engine/lut/ExportProfiles.h"

namespace curvetagtypetest {
namespace {

struct LcmsProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using LcmsProfile = std::unique_ptr<void, LcmsProfileClose>;

LcmsProfile open(cmsContext context, const QByteArray& bytes) {
    return LcmsProfile(cmsOpenProfileFromMemTHR(context, bytes.constData(), cmsUInt32Number(bytes.size())));
}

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

}   // namespace
}   // namespace curvetagtypetest
