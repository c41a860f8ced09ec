/*
 * Checks the spectral routines on small made-up spectra whose answers can be worked out by hand.
 * Two helpers build the frames, and most tests pass one by pointer to a routine that rewrites it
 * in place or fills a separate result. Values are found by index, so wavelength is start + index *
 * step, and each check after a change of grid depends on the new start and step. The integration
 * tests also read the shared light and observer tables directly to work out an expected value of
 * their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/spectral/SpectralFunctions.h"

namespace {

// Both ends count, so 380 to 780 in steps of 5 fills 81 values; the slots after them stay zero.
// The step divides here, so it must not be 0.
SPECTRUM flat(int start, int end, int step, double value)
{
    SPECTRUM s{};
    s.start = start;
    s.end = end;
    s.step = step;
    for (int i = 0; i <= (end - start) / step; ++i)
        s.values[i] = value;
    return s;
}

// Value i is 2 * i whatever the step, so a midpoint is easy to foresee: between samples 0 and 1 it
// is 1.
SPECTRUM ramp(int start, int end, int step)
{
    SPECTRUM s = flat(start, end, step, 0);
    for (int i = 0; i <= (end - start) / step; ++i)
        s.values[i] = i * 2.0;
    return s;
}

TEST(TrelmoSpectralFunctions, HalvingTheStep)
{
    SPECTRUM s = ramp(400, 700, 10);
    Spectral10toSpectral5(&s);
    EXPECT_EQ(s.step, 5);
    EXPECT_EQ((s.end - s.start) / s.step + 1, 61);
    // Index 1 is now 405 nm, midway between the old 0 and 2; index 60 is 700 nm and keeps the old
    // last value, 60.
    EXPECT_EQ(s.values[1], 1.0);
    EXPECT_EQ(s.values[60], 60.0);
    // A spectrum already at 5 nm must not be halved again.
    SPECTRUM five = ramp(400, 700, 5);
    const SPECTRUM before = five;
    Spectral10toSpectral5(&five);
    EXPECT_EQ(five.step, before.step);

    SPECTRUM twenty = ramp(400, 700, 20);
    ASSERT_EQ(Spectral20toSpectral10c(&twenty), 0);
    EXPECT_EQ(twenty.step, 10);
    EXPECT_NEAR(twenty.values[1], 1.0, 0.01);   // a straight line stays straight
    // Index 2 is 420 nm, an original sample, so it must come through exactly, while the new
    // midpoint has a tolerance.
    EXPECT_EQ(twenty.values[2], 2.0);
}

// Halving along the curve costs a table of 65536 entries, so a thread recalls its
// last few halvings. Recalled or worked out afresh on a new thread, a spectrum
// halves to the same numbers, also after more spectra than are recalled.
TEST(TrelmoSpectralFunctions, HalvingARepeatedSpectrumAlongTheCurve)
{
    std::vector<SPECTRUM> spectra;
    for (int k = 0; k < 12; ++k) {
        SPECTRUM s = ramp(380, 780, 20);
        // The 21 samples stay between 10 and 90, and the factor k + 1 gives each spectrum its own
        // frequency.
        for (int i = 0; i <= 20; ++i)
            s.values[i] = 50.0 + 40.0 * std::sin(0.3 * i * (k + 1));
        spectra.push_back(s);
    }
    // These two compare equal number by number but differ in their bits, so a recall that matched
    // by value could return zeros of the wrong sign.
    SPECTRUM zero = flat(380, 780, 20, 0.0);
    SPECTRUM negativeZero = flat(380, 780, 20, -0.0);
    negativeZero.values[3] = 0.0;
    spectra.push_back(zero);
    spectra.push_back(negativeZero);

    // Taking the spectrum by value leaves the stored one at 20 nm, so each call starts from the
    // same input.
    auto halve = [](SPECTRUM s) {
        EXPECT_EQ(Spectral20toSpectral10c(&s), 0);
        return s;
    };
    std::vector<SPECTRUM> first;
    for (const SPECTRUM& s : spectra)
        first.push_back(halve(s));
    for (int round = 0; round < 2; ++round) {
        // The test comes before the decrement, so the unsigned index runs from 13 down to 0 and
        // the loop ends without using a wrapped value.
        for (size_t k = spectra.size(); k-- > 0;) {
            SCOPED_TRACE(k);
            SPECTRUM fresh;
            // The join comes before fresh is read, so the new thread's write is complete by then.
            std::thread([&] { fresh = halve(spectra[k]); }).join();
            const SPECTRUM again = halve(spectra[k]);
            // Comparing bytes tells -0.0 from 0.0, which == would not, and covers the unused slots
            // of the array as well.
            EXPECT_EQ(std::memcmp(first[k].values, fresh.values, sizeof fresh.values), 0);
            EXPECT_EQ(std::memcmp(first[k].values, again.values, sizeof again.values), 0);
        }
    }
    // Two different inputs must differ in their result, or the equalities above would also hold
    // for a routine that ignores its input.
    EXPECT_NE(std::memcmp(first[0].values, first[1].values, sizeof first[0].values), 0);
}

TEST(TrelmoSpectralFunctions, Subsampling)
{
    SPECTRUM s = ramp(400, 700, 5);
    Spectral2Spectral(&s, 400, 700, 10);
    EXPECT_EQ(s.step, 10);
    EXPECT_EQ(s.values[1], 4.0);   // every second value
    // Index 30 is 700 nm, which was index 60 before, so 2 * 60 = 120.
    EXPECT_EQ(s.values[30], 120.0);
    SPECTRUM t = ramp(400, 700, 10);
    Spectral2Spectral(&t, 400, 700, 5);   // smaller step: unchanged
    EXPECT_EQ(t.step, 10);
}

TEST(TrelmoSpectralFunctions, Expanding)
{
    SPECTRUM s = ramp(400, 700, 10);
    // Starting 40 nm lower at a step of 10 shifts the old samples up by 4: 410 nm moves from index
    // 1 to 5. Index 42 is 780 nm and repeats the last value, 60.
    SpectralExpand(&s, 360, 780, 0);
    EXPECT_EQ(s.start, 360);
    EXPECT_EQ(s.end, 780);
    EXPECT_EQ(s.values[0], 0.0);
    EXPECT_EQ(s.values[4], 0.0);
    EXPECT_EQ(s.values[5], 2.0);
    EXPECT_EQ(s.values[42], 60.0);
}

TEST(TrelmoSpectralFunctions, IntegrationOfAPerfectReflector)
{
    SPECTRUM white = flat(380, 780, 5, 100);
    XYZCol table{};
    Spectral2XYZ(&white, &table, Illuminants, 4, Observers, 0);
    // Light-table form: the ȳ-weighted mean of the D50 values.
    double num = 0, den = 0;
    // The observer table holds three weights per 5 nm from 360 nm, the light table one value per 5
    // nm from 300 nm. At 380 nm that makes observer entry 4 and light entry 16.
    for (int w = 380; w <= 780; w += 5) {
        const float* o = Observers[0]->weights + 3 * ((w - 360) / 5);
        num += Illuminants[4]->values[(w - 300) / 5] / 100.0 * o[1];
        den += o[1];
    }
    EXPECT_NEAR(table.Y, 100.0 * num / den, 1e-3);

    XYZCol relative{};
    // Without the table form the result is relative to the light's own white, so a perfect
    // reflector has Y = 100.
    Spectral2XYZ(&white, &relative, false);
    EXPECT_NEAR(relative.Y, 100.0f, 1e-3f);
    LABCol lab;
    XYZCol xyz;
    Spectral2XYZLAB(&white, &xyz, &lab);
    EXPECT_NEAR(lab.L, 100.0f, 1e-3f);
    EXPECT_NEAR(lab.a, 0.0f, 1e-3f);

    XYZCol viaTable{};
    Spectral2XYZ(&white, &viaTable, true);
    EXPECT_NEAR(viaTable.Y, table.Y, 1e-3f);

    // Fixed D50 weights over 400..700 nm.
    float values[31];
    // 400 to 700 nm in steps of 10 makes 31 values; a bare array carries no grid of its own.
    std::fill(values, values + 31, 100.0f);
    XYZCol fixed;
    Spectral2XYZ(values, &fixed, 0);
    EXPECT_NEAR(fixed.X, 96.421f, 1e-3f);
    EXPECT_NEAR(fixed.Y, 99.997f, 1e-3f);
    EXPECT_NEAR(fixed.Z, 82.524f, 1e-3f);
}

TEST(TrelmoSpectralFunctions, UnsupportedGridsAndBadTableIndexes)
{
    SPECTRUM odd = flat(400, 694, 7, 50);
    // Starting from ones shows that the 7 nm grid has zeros written to the result, not that it is
    // left alone.
    XYZCol xyz{1, 1, 1};
    Spectral2XYZ(&odd, &xyz, Illuminants, 4, Observers, 0);
    EXPECT_EQ(xyz.X, 0.0f);
    EXPECT_EQ(xyz.Y, 0.0f);
    SPECTRUM far = flat(800, 900, 5, 50);
    Spectral2XYZ(&far, &xyz, Observers, 0);
    // A grid wholly above 780 nm gives NaN, unlike the unsupported step, which gives zero.
    EXPECT_TRUE(std::isnan(xyz.Y));
    // The sevens are a marker: a table index out of range must return before anything is written.
    xyz = {7, 7, 7};
    SPECTRUM ok = flat(400, 700, 5, 50);
    Spectral2XYZ(&ok, &xyz, Illuminants, 12, Observers, 0);   // no such light: untouched
    EXPECT_EQ(xyz.X, 7.0f);
    Spectral2XYZ(&ok, &xyz, Illuminants, 4, Observers, 2);
    EXPECT_EQ(xyz.X, 7.0f);
    SPECTRUM broken = flat(400, 700, 5, 50);
    // Set after the frame is built, because flat() divides by the step.
    broken.step = 0;   // a frame that holds no values
    Spectral2XYZ(&broken, &xyz, Illuminants, 4, Observers, 0);
    EXPECT_EQ(xyz.X, 0.0f);
}

TEST(TrelmoSpectralFunctions, StatusDensities)
{
    // Density is -log10(reflectance / 100), so 10 percent gives 1 and 1 percent gives 2.
    struct Case {
        double reflectance, density;
    } cases[] = {{100, 0.0}, {10, 1.0}, {1, 2.0}};
    for (const auto& c : cases) {
        for (int step : {5, 10, 20}) {
            // The range of 360 nm divides evenly by 5, 10 and 20, so each grid ends exactly at
            // 740.
            SPECTRUM s = flat(380, 740, step, c.reflectance);
            for (auto f : {&Spectral2StatusT, &Spectral2StatusE, &Spectral2StatusA}) {
                CMYKCol d;
                f(&s, &d);
                EXPECT_NEAR(d.c, c.density, 1e-5) << step;
                EXPECT_NEAR(d.m, c.density, 1e-5) << step;
                EXPECT_NEAR(d.y, c.density, 1e-5) << step;
                EXPECT_NEAR(d.k, c.density, 1e-5) << step;
            }
        }
    }
    SPECTRUM black = flat(400, 700, 10, 0);
    CMYKCol d;
    Spectral2StatusT(&black, &d);
    // No reflected light means the logarithm of zero, which is passed on as infinity.
    EXPECT_TRUE(std::isinf(d.c));
    SPECTRUM grey = flat(400, 700, 10, 10);
    Spectral2StatusI(&grey, &d);   // no Status I weighting in the data
    EXPECT_TRUE(std::isnan(d.c));
    // The k density is still worked out when the colour channels have no weighting.
    EXPECT_NEAR(d.k, 1.0, 1e-5);
}

TEST(TrelmoSpectralFunctions, SpecularExcludedAndDifferences)
{
    SPECTRUM in = flat(380, 780, 5, 100), out{};
    Spin2Spex(&in, &out);
    EXPECT_NEAR(out.values[0], 96.43, 1e-5);
    // Index 80 at 5 nm and index 40 at 10 nm are both 780 nm, so the amount taken off follows the
    // wavelength and not the index.
    EXPECT_NEAR(out.values[80], 96.25, 1e-5);
    SPECTRUM ten = flat(380, 780, 10, 100);
    Spin2Spex(&ten, &out);
    EXPECT_NEAR(out.values[40], 96.25, 1e-5);
    EXPECT_EQ(DeltaSp(&in, &in), 0.0f);
    SPECTRUM other = flat(380, 780, 5, 97);
    EXPECT_FLOAT_EQ(DeltaSp(&in, &other), 3.0f);
}

TEST(TrelmoSpectralFunctions, LabToXYZUnderALightSpectrum)
{
    SPECTRUM d50{};
    Illu2Spectral(&IlluminantD50, &d50);
    // L = 100 with a = b = 0 is the white itself, so Y must equal that of the light integrated
    // directly.
    LABCol lab{100, 0, 0};
    XYZCol xyz;
    Lab2XYZ(&lab, &xyz, &d50, Observers, 0);
    XYZCol white;
    Spectral2XYZ(&d50, &white, Observers, 0);
    EXPECT_NEAR(xyz.Y, white.Y, 1e-3f);
}

TEST(TrelmoSpectralFunctions, MatchingAReflectanceToTheWhite)
{
    SPECTRUM d50{};
    Illu2Spectral(&IlluminantD50, &d50);
    XYZCol white;
    SPECTRUM perfect = flat(400, 700, 10, 100);
    LABCol lab;
    Spectral2XYZLAB(&perfect, &white, &lab, &d50, Observers, 0);
    SPECTRUM out{};
    EXPECT_EQ(XYZ2Spectral_iterate(&white, &out, &d50, Observers, 0), 0);
    EXPECT_EQ(out.start, 400);
    EXPECT_EQ(out.step, 10);
    for (int i = 0; i < 31; ++i)
        EXPECT_NEAR(out.values[i], 100.0, 3.0) << i;
}

}  // namespace
