/*
 * Builds a 256-level drive table that holds greys at the target white while following the target
 * tone curve. The setters store the ramps; GetCorrection then expresses the measured greys as
 * amounts of the three primaries and finds the channel that limits white. That channel gets its
 * drives from the target curve, and the other two are searched for drives that keep the same
 * proportions. The table also feeds the correction curves. Measurements of the corrected display
 * take a separate route through SetCorrectedRGB, which stores and fits them.
 */
#include "plugins/calibration/variants/CCalGB.h"

#include "plugins/calibration/math/CurveFits.h"
#include "plugins/calibration/model/Services.h"
#include "plugins/calibration/variants/CCalRGB.h"

#include <cmath>
#include <vector>

namespace curvant {

namespace {

constexpr int kLevels = 256;

// Truncation toward zero; a value that is not finite or beyond int gives -1, a drive
// level that the caller's range check refuses.
int truncate(double v)
{
    // The negated test also catches NaN, for which both comparisons are false.
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return -1;
    return static_cast<int>(v);
}

// Triple product of the vectors; it is 0 when they lie in one plane, and then the quotients below
// are not finite.
double det(const VEC3& a, const VEC3& b, const VEC3& c)
{
    return a.n[0] * (b.n[1] * c.n[2] - b.n[2] * c.n[1]) - a.n[1] * (b.n[0] * c.n[2] - b.n[2] * c.n[0]) +
           a.n[2] * (b.n[0] * c.n[1] - b.n[1] * c.n[0]);
}

// Amounts of P, Q, S in V (Cramer's rule).
double fr(const VEC3& V, const VEC3& P, const VEC3& Q, const VEC3& S) { return det(V, Q, S) / det(P, Q, S); }
double fg(const VEC3& V, const VEC3& P, const VEC3& Q, const VEC3& S) { return det(P, V, S) / det(P, Q, S); }
double fb(const VEC3& V, const VEC3& P, const VEC3& Q, const VEC3& S) { return det(P, Q, V) / det(P, Q, S); }

VEC3 vec(const xyzColor& c)
{
    VEC3 v;
    _cmsVEC3init(&v, c.X, c.Y, c.Z);
    return v;
}

// Linear interpolation between the anchors 0, 15, 31, ..., 255.
void InterpArray(double* a)
{
    // The first gap is 15 wide and the others 16, hence q - p instead of a constant. With a[0] = 0
    // and a[15] = 0.3, a[5] becomes 0.1. The anchors themselves stay as they are.
    int p = 0;
    for (int q = 15; q < kLevels; q += 16) {
        for (int k = 1; k < q - p; ++k)
            a[p + k] = a[p] + (static_cast<double>(k) / (q - p)) * (a[q] - a[p]);
        p = q;
    }
}

// Binary search for the index whose value lies nearest v; the values must not decrease. The loop
// ends with mid next to v on one side, and the neighbour on the other side is then compared. In
// {0, 0.2, 0.6, 1}, 0.5 stops at index 2 and stays there, as 0.6 is nearer than 0.2.
int Lookup(double v, const double* a, int n)
{
    if (v == 0.0)
        return 0;
    int lo = 0, hi = n - 1, mid = 0;
    while (hi - lo > 1) {
        mid = (lo + hi) / 2;
        if (v >= a[mid])
            lo = mid;
        else
            hi = mid;
    }
    // Moves to the first index of a run of equal values, so a flat stretch answers with its lowest
    // drive.
    auto stepDown = [&]() {
        while (mid > 0 && a[mid - 1] == a[mid])
            --mid;
    };
    if (a[mid] == v) {
        stepDown();
        return mid;
    }
    if (a[mid] > v) {
        stepDown();
        if (mid == 0)
            return 0;
        return (v - a[mid - 1] > a[mid] - v) ? mid : mid - 1;
    }
    stepDown();
    if (mid == n - 1)
        return n - 1;
    return (a[mid + 1] - v > v - a[mid]) ? mid : mid + 1;
}

// Inverts the measured response: for each input level it looks up the drive whose response, scaled
// to 0..1, is nearest the target. If the target at level 128 is 0.2 and drive 100 responds with
// 0.2, level 128 gets 100 before smoothing.
void CalcGj(const double* f, int jmax, const CSpline* target, int* out, int n)
{
    std::vector<double> t(n), y(n), z(n);
    for (int i = 0; i < n; ++i) {
        double ti = target->GetYValX(static_cast<double>(i) / (n - 1));
        t[i] = ti < 0.0 ? 0.0 : ti > 1.0 ? 1.0 : ti;
        double yi = (f[i] - f[0]) / (f[n - 1] - f[0]);
        y[i] = yi < 0.0 ? 0.0 : yi > 1.0 ? 1.0 : yi;
    }
    for (int i = 0; i < n; ++i)
        z[i] = static_cast<double>(Lookup(t[i], y.data(), n)) / jmax;
    // Smoothing works on drives divided by jmax, and the next loop scales back. That step
    // truncates, so 99.9 becomes 99, and a value that is not finite turns into -1 for the caller
    // to refuse.
    SmoothDataB(z.data(), n, z.data(), n);
    for (int i = 0; i < n; ++i)
        out[i] = truncate(z[i] * jmax);
}

// Climbs from the given index while the next value is no farther from the target, and never goes
// down, so the start is also the lowest possible answer. With 0.78, 0.80, 0.83 and target 0.81 it
// stops at 0.80.
void SetWhiteIndex(int* index, const double* f, double target)
{
    int i = *index;
    while (i < kLevels - 1 && !(std::fabs(f[i + 1] - target) > std::fabs(f[i] - target)))
        ++i;
    *index = i;
}

// Matches two channels to the leading one. For each level, r is the leading channel's amount
// relative to its full drive, and the drive with the nearest relative amount is taken for the
// others. With r = 0.5 and an amount of 0.8 at Mmax, the search seeks 0.4. The last entries of Gm
// and Gn are inputs and must be set beforehand.
void CalcGmn(const int* Gj, int* Gm, int* Gn, int n, const double* fjk, const double* fmk, const double* fnk)
{
    const int Mmax = Gm[n - 1], Nmax = Gn[n - 1];
    int kM = 0, kN = 0;
    for (int i = n - 2; i >= 0; --i) {
        const double r = fjk[Gj[i]] / fjk[n - 1];
        double best = 32767.0;
        // Scans every drive up to the white drive, so the amounts need not rise steadily; among
        // equal distances the lowest drive wins.
        for (int k = 0; k <= Mmax; ++k) {
            const double d = std::fabs(fmk[k] / fmk[Mmax] - r);
            if (d < best) {
                best = d;
                kM = k;
            }
        }
        best = 32767.0;
        for (int k = 0; k <= Nmax; ++k) {
            const double d = std::fabs(fnk[k] / fnk[Nmax] - r);
            if (d < best) {
                best = d;
                kN = k;
            }
        }
        Gm[i] = kM;
        Gn[i] = kN;
    }
    std::vector<double> z(n);
    for (int* G : {Gm, Gn}) {
        const int top = G[n - 1];
        if (top == 0)
            continue;   // every level is 0 already
        for (int i = 0; i < n; ++i)
            z[i] = static_cast<double>(G[i]) / top;
        SmoothDataC(z.data(), n, z.data(), n);
        for (int i = 0; i < n; ++i)
            G[i] = truncate(z[i] * top);
    }
}

// Replaces levels 0 to 14 by a straight line from 0 to level 15, dropping what the search gave
// there. With a[15] = 30, level 7 gets 14.
void Fill014(int* a)
{
    a[0] = 0;
    for (int k = 1; k <= 14; ++k)
        a[k] = truncate(a[0] + (k / 15.0) * (a[15] - a[0]) + 0.5);
}

void ScaleArray(int* a, double s)
{
    for (int i = 0; i < kLevels; ++i)
        a[i] = truncate(a[i] * s + 0.5);
}

// Writes 17 points, at levels 0, 15, 31 and so on to 255, from the Y component scaled between the
// first and last grid level. The curve must already have that many points.
void LoadSpline(const VEC3* grid, CSpline* curve)
{
    const double y0 = grid[0].n[1];
    const double range = grid[kLevels - 1].n[1] - y0;
    int p = 0;
    for (int L = 0; L < kLevels; L = (L == 0 ? 15 : L + 16)) {
        double y = (grid[L].n[1] - y0) / range;
        y = y < 0.0 ? 0.0 : y > 1.0 ? 1.0 : y;
        curve->SetXY(p++, L / 255.0, y);
    }
}

bool finite(double v)
{
    return std::isfinite(v);
}

} // namespace

CCalGB::CCalGB()
{
    mCalType = kGTCalGB;
}

CCalGB::~CCalGB() = default;

bool CCalGB::CanCreateCalibration()
{
    // GetCorrection is stricter: it wants exactly kGreyBalanceSteps + 1 entries per ramp.
    for (int k = 0; k < 4; ++k)
        if (mUncorrectedRamps.mCount[k] <= 0)
            return false;
    return true;
}

int16_t CCalGB::SetSamplesRGBG(int num, xyzColor* red, xyzColor* grn, xyzColor* blu, xyzColor* gra)
{
    if (num < 0 || num > kRampEntries - 1)
        return kCurvantParamErr;
    const int64_t now = CurrentTime();
    storeRamp(mUncorrectedRamps, kGA_Red, num, red, mUncorrectedBlack, now);
    storeRamp(mUncorrectedRamps, kGA_Grn, num, grn, mUncorrectedBlack, now);
    storeRamp(mUncorrectedRamps, kGA_Blu, num, blu, mUncorrectedBlack, now);
    storeRamp(mUncorrectedRamps, kGA_Gra, num, gra, mUncorrectedBlack, now);
    return 0;
}

int16_t CCalGB::SetSamplesG(int num, xyzColor* gra)
{
    if (num < 0 || num > kRampEntries - 1)
        return kCurvantParamErr;
    // Renews the grey ramp alone and leaves the channel ramps in place.
    storeRamp(mUncorrectedRamps, kGA_Gra, num, gra, mUncorrectedBlack, CurrentTime());
    return 0;
}

int16_t CCalGB::SetCorrectedRGB(int num, xyzColor* red, xyzColor* grn, xyzColor* blu)
{
    if (num < 0 || num > 32)
        return kCurvantParamErr;
    StoreChannelRamps(mCorrectedRamps, num, red, grn, blu, mCorrectedBlack, mCorrectedWhite, CurrentTime());
    InitRGB2XYZ(&mCorrectedRed, &mCorrectedGreen, &mCorrectedBlue, &mCorrectedWhite);
    // The curves get their 256 points before the fit fills them; the fit is given num + 1 entries
    // because the black precedes the samples.
    const int16_t result = ResizeCorrected(256);
    if (result != 0)
        return result;
    // A ramp too short or too flat to fit is refused; the ramps stay stored.
    return CalcCorrectedFromChannelRamps(num + 1);
}

int16_t CCalGB::CalcSamples(MAT3*)
{
    // Nothing to derive at this stage: GetCorrection works from the stored ramps and fills the
    // uncorrected curves itself.
    return 0;
}

int16_t CCalGB::CalcSamplesRGB(MAT3*)
{
    return 0;
}

// Refusals up to the drive curves leave the table untouched. The last checks, -2 and -3, come
// after table and curves have been written, so those answers do not mean that nothing changed. The
// two integers are ignored.
int64_t CCalGB::GetCorrection(GammaTable* table, int, int)
{
    // The level grid places entry k at drive 16k - 1: the ramps must hold exactly the
    // 16 steps 15 .. 255, or entries would land beyond the grid.
    for (int k = 0; k < 4; ++k)
        if (mUncorrectedRamps.mCount[k] != kGreyBalanceSteps + 1)
            return kCurvantParamErr;
    if (!mRedCorrection || !mGreenCorrection || !mBlueCorrection)
        return kCurvantParamErr;

    // 1. Target white.
    xyzColor Wc = GetTargetKelvin() == kTGT_WhitePointNative
                      ? xyzColor{mUncorrectedWhite.X / mUncorrectedWhite.Y, 1.0,
                                 mUncorrectedWhite.Z / mUncorrectedWhite.Y}
                      : GetTargetWhitePoint();
    const VEC3 W = vec(Wc);

    // 2. Level grids.
    std::vector<VEC3> grey(kLevels), red(kLevels), green(kLevels), blue(kLevels), greyK(kLevels);
    // Level 0 stays at zero in these grids, because the loop below starts with the first step
    // after the black.
    for (auto* grid : {&grey, &red, &green, &blue, &greyK})
        for (auto& v : *grid)
            _cmsVEC3init(&v, 0, 0, 0);
    const int cR = mUncorrectedRamps.mCount[kGA_Red];
    for (int k = 1; k <= cR - 1; ++k) {
        grey[16 * k - 1] = vec(mUncorrectedRamps.mGraRaw[k]);
        red[16 * k - 1] = vec(mUncorrectedRamps.mRedRaw[k]);
        green[16 * k - 1] = vec(mUncorrectedRamps.mGrnRaw[k]);
        blue[16 * k - 1] = vec(mUncorrectedRamps.mBluRaw[k]);
    }

    // 3-5. Primaries, white amounts and the limiting channel.
    VEC3 R = vec(mUncorrectedRed), G = vec(mUncorrectedGreen), B = vec(mUncorrectedBlue);
    // Each quotient is the inverse of a primary's amount in the target white, so the smallest
    // marks the channel that runs out first. If white needs 0.25 red, 0.8 green and 0.1 blue, they
    // are 4, 1.25 and 10, and green becomes J.
    double tr = det(R, G, B) / det(W, G, B);
    double tg = det(R, G, B) / det(R, W, B);
    double tb = det(R, G, B) / det(R, G, W);
    // Negative quotients and NaN both become 0 here.
    if (!(tr > 0.0)) tr = 0.0;
    if (!(tg > 0.0)) tg = 0.0;
    if (!(tb > 0.0)) tb = 0.0;
    // Exact comparison works because T is a copy of one of the three; ties go to red, then green.
    auto chooseJ = [](double tr_, double tg_, double T) { return T == tr_ ? 0 : T == tg_ ? 1 : 2; };
    double T = tr < tg ? tr : tg;
    if (!(tb > T))
        T = tb;
    int J = chooseJ(tr, tg, T);
    auto roles = [](int j, int* m, int* n) {
        *m = j == 0 ? 1 : 0;
        *n = j == 2 ? 1 : 2;
    };
    int M, N;
    // M and N are the two remaining channels in red, green, blue order: J = 1 gives 0 and 2.
    roles(J, &M, &N);

    // 6. Relative white drives.
    double a, b;
    // Amounts of M and N in the white relative to J's; the common determinant cancels. In the
    // example above, a = 0.25 / 0.8 = 0.3125 and b = 0.1 / 0.8 = 0.125.
    if (J == 0) {
        a = det(R, W, B) / det(W, G, B);
        b = det(R, G, W) / det(W, G, B);
    } else if (J == 1) {
        a = det(W, G, B) / det(R, W, B);
        b = det(R, G, W) / det(R, W, B);
    } else {
        a = det(G, B, W) / det(R, G, W);
        b = det(R, W, B) / det(R, G, W);
    }
    a = a < 0.0 ? 0.0 : a > 1.0 ? 1.0 : a;
    b = b < 0.0 ? 0.0 : b > 1.0 ? 1.0 : b;

    // 7. White-point-scale mode.
    const bool scaleMode = mWhitePointScaleRed != -1;
    double scaleJ = 0, scaleM = 0, scaleN = 0;
    if (scaleMode) {
        tr = mWhitePointScaleRed;
        tg = mWhitePointScaleGrn;
        tb = mWhitePointScaleBlu;
        T = tr > tg ? tr : tg;
        T = T > tb ? T : tb;
        J = chooseJ(tr, tg, T);
        roles(J, &M, &N);
        const double s[3] = {tr, tg, tb};
        scaleJ = s[J];
        scaleM = s[M];
        scaleN = s[N];
        if (!(scaleJ > 0.0))
            return kCurvantParamErr;
    }

    // 8. Black estimate, taken off the primaries and the grey.
    VEC3 Xk;
    // The estimate has to come off before the amounts are solved, since primaries and greys must
    // share the same zero for them to add up.
    simplex(red.data(), green.data(), blue.data(), &Xk);
    VEC3 t;
    _cmsVEC3minus(&t, &R, &Xk);
    R = t;
    _cmsVEC3minus(&t, &G, &Xk);
    G = t;
    _cmsVEC3minus(&t, &B, &Xk);
    B = t;
    for (int k = 1; k <= cR - 1; ++k)
        _cmsVEC3minus(&greyK[16 * k - 1], &grey[16 * k - 1], &Xk);

    // 9-11. Channel amounts of every grey level, relative to J's at white.
    std::vector<double> amounts[3] = {std::vector<double>(kLevels, 0.0), std::vector<double>(kLevels, 0.0),
                                      std::vector<double>(kLevels, 0.0)};
    for (int L = 15; L < kLevels; L += 16) {
        amounts[0][L] = fr(greyK[L], R, G, B);
        amounts[1][L] = fg(greyK[L], R, G, B);
        amounts[2][L] = fb(greyK[L], R, G, B);
    }
    // Only the anchor levels were solved; the drives between them are filled here, because the
    // searches below index the amounts by any drive.
    for (auto& f : amounts)
        InterpArray(f.data());
    // Dividing by this value makes J's amount 1 at full drive and puts the other channels on the
    // same scale as a and b.
    const double top = amounts[J][255];
    if (!finite(top) || top == 0.0)
        return kCurvantParamErr;
    for (auto& f : amounts)
        for (double& v : f)
            v /= top;
    // A singular set of primaries shows up here as infinite or NaN amounts, before they can
    // mislead the searches.
    for (const auto& f : amounts)
        for (double v : f)
            if (!finite(v))
                return kCurvantParamErr;
    const double* fjk = amounts[J].data();
    const double* fmk = amounts[M].data();
    const double* fnk = amounts[N].data();

    // 12-15. Drive curves.
    int curves[3][kLevels] = {};
    int* Gj = curves[J];
    int* Gm = curves[M];
    int* Gn = curves[N];
    const CSpline* jTarget = targetCurve(J);
    if (!jTarget)
        return kCurvantParamErr;
    CalcGj(fjk, 255, jTarget, Gj, kLevels);
    int Mmax = 128, Nmax = 128;
    if (scaleMode) {
        // White drives for a J that still peaks at 255: scales of 192 for M and 240 for J give 0.8
        // x 255 = 204. The scaling after the curves are built brings them to 192 and 240.
        Mmax = truncate((scaleM / scaleJ) * 255 + 0.5);
        Nmax = truncate((scaleN / scaleJ) * 255 + 0.5);
    } else {
        SetWhiteIndex(&Mmax, fmk, a);
        SetWhiteIndex(&Nmax, fnk, b);
    }
    // Drive levels index the amount curves: they must lie on the grid.
    for (int i = 0; i < kLevels; ++i)
        if (Gj[i] < 0 || Gj[i] > 255)
            return kCurvantParamErr;
    // The range tests must come first, as they protect the array reads that follow; the amounts
    // tested for zero are divisors in CalcGmn.
    if (Mmax < 0 || Mmax > 255 || Nmax < 0 || Nmax > 255 || fmk[Mmax] == 0.0 || fnk[Nmax] == 0.0 ||
        fjk[kLevels - 1] == 0.0)
        return kCurvantParamErr;
    // CalcGmn reads these top entries as its search limits.
    Gm[255] = Mmax;
    Gn[255] = Nmax;
    CalcGmn(Gj, Gm, Gn, kLevels, fjk, fmk, fnk);
    for (auto& curve : curves)
        Fill014(curve);
    // Catches the -1 that truncate gives for unusable values, before the cast to an unsigned word
    // would turn it into 65535.
    for (const auto& curve : curves)
        for (int v : curve)
            if (v < 0 || v > 255)
                return kCurvantParamErr;
    if (scaleMode)
        for (auto& curve : curves)
            ScaleArray(curve, scaleJ / 255.0);

    // 18. The table.
    int entries = 0, bits = 0;
    GetGammaTableSize(&entries, &bits);
    table->count = kLevels;
    // Column 0 is unused and set to 0; red, green and blue follow as drives of 0 to 255, not
    // stretched to 16 bits.
    for (int i = 0; i < kLevels; ++i) {
        table->entries[i][0] = 0;
        table->entries[i][1] = static_cast<uint16_t>(curves[0][i]);
        table->entries[i][2] = static_cast<uint16_t>(curves[1][i]);
        table->entries[i][3] = static_cast<uint16_t>(curves[2][i]);
    }

    // 19-20. Uncorrected and correction curves.
    const int16_t resized = ResizeUncorrected(17);
    if (resized != 0)
        return resized;
    LoadSpline(red.data(), uncRed.get());
    LoadSpline(green.data(), uncGrn.get());
    LoadSpline(blue.data(), uncBlu.get());
    const int count = table->count;
    for (int k = 0; k < kLevels; ++k) {
        // With 256 entries, e equals k, and dividing by 255 brings the drives to 0..1.
        const int e = k * (count - 1) / 255;
        mRedCorrection->SetY(k, table->entries[e][1] / static_cast<double>(count - 1));
        mGreenCorrection->SetY(k, table->entries[e][2] / static_cast<double>(count - 1));
        mBlueCorrection->SetY(k, table->entries[e][3] / static_cast<double>(count - 1));
    }

    // 21. Mean of the green words.
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += table->entries[i][2];
    // A plausibility check on overall brightness: a straight ramp has a mean of 127, well inside
    // 64 to 192. Lower gives -2, higher -3.
    const unsigned m = sum / static_cast<unsigned>(count);
    if (m < 64)
        return -2;
    if (m > 192)
        return -3;
    return 0;
}

} // namespace curvant
