/*
 * Supplies the fixed light, observer and weighting tables that the spectral integration reads.
 * Some curves are written out or built at compile time here, others come from the generated
 * tables, and small records pair them with a first wavelength, a last wavelength and a step.
 * Pointer arrays then let callers choose a light or observer by position. Readers derive the
 * number of values from range and step, so a record and its array must change together.
 */
#include "engine/spectral/FunctionTables.h"

#include <array>

#include "engine/spectral/SpectralFunctions.h"
#include "engine/spectral/tables/FunctionLayerTables.h"

namespace {

// One value per 5 nm from 300 to 830 nm: 530 / 5 + 1 = 107.
constexpr std::array<float, 107> equalEnergy()
{
    std::array<float, 107> v{};
    for (auto& x : v)
        x = 1.0f;
    return v;
}
constexpr std::array<float, 107> kEqualEnergy = equalEnergy();

// A low-pressure ultraviolet source and a blue-pumped white LED, as measured for the
// engine (380 to 750 and 380 to 780 nm at 5 nm).
constexpr float kUV[75] = {
    10.08f, 7.72f, 6.16f, 5.90f, 7.31f, 9.50f, 12.13f, 15.29f, 17.90f, 19.60f, 20.44f, 20.41f, 19.62f,
    18.03f, 15.45f, 12.82f, 10.60f, 8.83f, 7.82f, 7.15f, 6.46f, 5.62f, 4.89f, 4.30f, 3.78f, 3.16f,
    2.86f, 2.36f, 2.01f, 1.63f, 1.35f, 1.17f, 0.99f, 0.79f, 0.74f, 0.62f, 0.50f, 0.44f, 0.39f,
    0.28f, 0.31f, 0.21f, 0.21f, 0.22f, 0.21f, 0.15f, 0.17f, 0.11f, 0.13f, 0.10f, 0.12f, 0.13f,
    0.16f, 0.21f, 0.15f, 0.16f, 0.16f, 0.12f, 0.14f, 0.16f, 0.13f, 0.11f, 0.13f, 0.17f, 0.15f,
    0.07f, 0.09f, 0.05f, 0.21f, 0.22f, 0.16f, 0.11f, 0.23f, 0.34f, 0.20f,
};
constexpr float kLED_B3[81] = {
    0.00f, 0.00f, 0.01f, 0.02f, 0.05f, 0.11f, 0.25f, 0.56f, 1.20f, 2.37f, 4.24f, 7.17f, 12.11f,
    17.70f, 18.87f, 14.58f, 9.90f, 7.53f, 6.02f, 5.11f, 5.17f, 5.82f, 6.77f, 7.88f, 8.94f, 9.82f,
    10.52f, 11.06f, 11.51f, 11.93f, 12.37f, 12.83f, 13.31f, 13.79f, 14.26f, 14.68f, 15.08f, 15.42f,
    15.72f, 15.97f, 16.18f, 16.37f, 16.50f, 16.55f, 16.50f, 16.32f, 16.00f, 15.54f, 14.96f, 14.27f,
    13.48f, 12.62f, 11.71f, 10.78f, 9.85f, 8.93f, 8.04f, 7.20f, 6.42f, 5.69f, 5.02f, 4.42f, 3.88f,
    3.39f, 2.95f, 2.56f, 2.22f, 1.92f, 1.65f, 1.43f, 1.23f, 1.06f, 0.91f, 0.78f, 0.68f, 0.58f,
    0.50f, 0.43f, 0.37f, 0.32f, 0.28f,
};

ILLUM_COEFFS gSE = {"SE", 300, 830, 5, kEqualEnergy.data()};
ILLUM_COEFFS gA = {"A", 300, 830, 5, cIllum_A};
ILLUM_COEFFS gB = {"B", 320, 780, 5, cIllum_B};
ILLUM_COEFFS gC = {"C", 300, 830, 5, cIllum_C};
ILLUM_COEFFS gD55 = {"D55", 300, 830, 5, cIllum_D55};
ILLUM_COEFFS gD65 = {"D65", 300, 830, 5, cIllum_D65};
ILLUM_COEFFS gD75 = {"D75", 320, 780, 5, cIllum_D75};
// This range gives 370 / 5 + 1 = 75 values, matching kUV; running it on to 780 would read past the
// array.
ILLUM_COEFFS gUV = {"UV", 380, 750, 5, kUV};
ILLUM_COEFFS gF2 = {"F2", 380, 780, 5, cIllum_F2};
ILLUM_COEFFS gF11 = {"F11", 380, 780, 5, cIllum_F11};
ILLUM_COEFFS gLED = {"LED_B3", 380, 780, 5, kLED_B3};

// Weights are read as x, y, z triples, so the sample at 370 nm, index 2, starts at offset 6.
XYZ_COEFFS gObs2 = {"2", 360, 780, 5, nullptr, nullptr, nullptr, cObs_2deg, nullptr};
XYZ_COEFFS gObs10 = {"10", 360, 780, 5, nullptr, nullptr, nullptr, cObs_10deg, nullptr};

constexpr std::array<float, 81> spin2SpexShares()
{
    // Runs of equal shares: (last wavelength of the run, share in percent).
    constexpr float runs[][2] = {
        {410, 3.57f}, {435, 3.58f}, {445, 3.59f}, {465, 3.60f}, {485, 3.61f}, {495, 3.62f},
        {515, 3.63f}, {535, 3.64f}, {545, 3.65f}, {565, 3.66f}, {580, 3.67f}, {600, 3.68f},
        {620, 3.69f}, {635, 3.70f}, {655, 3.71f}, {675, 3.72f}, {685, 3.73f}, {705, 3.74f},
        {780, 3.75f},
    };
    std::array<float, 81> v{};
    int run = 0;
    for (int i = 0; i < 81; ++i) {
        const int nm = 380 + 5 * i;
        // The run index only moves forward, so the runs must ascend and the last must reach 780.
        // At 410 nm the share is still 3.57; 415 nm moves on to 3.58.
        while (nm > runs[run][0])
            ++run;
        v[i] = runs[run][1];
    }
    return v;
}
constexpr std::array<float, 81> kSpin2Spex = spin2SpexShares();

}  // namespace

ILLUM_COEFFS IlluminantD50 = {"D50", 300, 830, 5, cIllum_D50};

// The order is fixed by callers that pass positions: the default Spectral2XYZ forms use light 4,
// which is D50, and observer 0, the 2° one.
ILLUM_COEFFS* Illuminants[kIlluminantCount] = {&gSE, &gA, &gB, &gC, &IlluminantD50, &gD55,
                                               &gD65, &gD75, &gUV, &gF2, &gF11, &gLED};
XYZ_COEFFS* Observers[kObserverCount] = {&gObs2, &gObs10};

// Row k belongs to 400 + 10 * k nm. The float form of Spectral2XYZ divides by 100000, so values of
// 1.0 throughout give Y = 0.99997.
const float Ill_D50_2deg_400_700[31][3] = {
    {76, 2, 361},       {234, 6, 1113},    {775, 23, 3723},   {1610, 66, 7862},
    {2453, 162, 12309}, {2777, 313, 14647}, {2500, 514, 14346}, {1717, 798, 11299},
    {861, 1239, 7309},  {283, 1839, 4128}, {40, 2948, 2466},  {88, 4632, 1447},
    {593, 6587, 736},   {1590, 8308, 401}, {2799, 9197, 196}, {4207, 9650, 85},
    {5657, 9471, 37},   {7132, 8902, 20},  {8540, 8112, 15},  {9255, 6829, 10},
    {9835, 5838, 7},    {9469, 4753, 4},   {8009, 3573, 2},   {5926, 2443, 1},
    {4171, 1629, 0},    {2609, 984, 0},    {1541, 570, 0},    {855, 313, 0},
    {434, 158, 0},      {194, 70, 0},      {191, 68, 0},
};

// Spin2Spex takes these shares off the sample: at 380 nm a value of 50 becomes (100 - 3.57) * 50 /
// 100 = 48.215.
ILLUM_COEFFS Spin2Spex_Coeffs = {"Spin2Spex", 380, 780, 5, kSpin2Spex.data()};
ILLUM_COEFFS* Spin2Spex_tbl = &Spin2Spex_Coeffs;
