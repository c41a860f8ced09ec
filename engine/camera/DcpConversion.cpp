// Camera RGB to XYZ through a camera profile: the matrix chosen between the two
// calibration illuminants by the scene's colour temperature, the tone curve and the
// hue/saturation/value map applied in ProPhoto RGB.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/camera/tsk_ColorProfileDCP.h"
#include "engine/image/tsk_ColorImage.h"

namespace {

using C = tsk_ColorimetryIF;

const double kXYZtoProPhoto[3][3] = {{1.3457530096, -0.25560312, -0.0510246682},
                                     {-0.5444259963, 1.5080962194, 0.0204718467},
                                     {0, 0, 1.2119675456}};

// Returns a reference to a static array, inverted from kXYZtoProPhoto on the first call, so both
// directions follow from the one table above.
const double (&proPhotoToXYZ())[3][3] {
    static double inverse[3][3];
    static bool made = false;
    if (!made) {
        C::invert(kXYZtoProPhoto, inverse);
        made = true;
    }
    return inverse;
}

// The white that getCam2xyz adapts to when it has no usable forward matrix.
const double kD50[3] = {0.96422, 1.0, 0.82521};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A file may name any 16-bit light source; numbers beyond the EXIF ones (0..255) have no
// temperature, like the unknown ones.
double lightSourceTemperature(int source) {
    // Rejected before the cast to the enum. The 0 makes getWeightFromTemperature give up on
    // interpolation.
    if (source < 0 || source > 255)
        return 0;
    return C::lightSourceTemperature(C::eExifLightSource(source));
}

}   // namespace

// Returns the share of the first calibration set; the second gets the rest. An unknown scene or
// illuminant temperature gives 0, which puts the whole weight on the second set wherever both are
// present.
double tsk_ColorProfileDCP::getWeightFromTemperature() const {
    const double t1 = lightSourceTemperature(mLightSource1);
    const double t2 = lightSourceTemperature(mLightSource2);
    const double T = mTemperature;
    if (T == 0 || t1 == 0 || t2 == 0)
        return 0;
    // The two illuminants may be stored in either order, so the work is done on the lower and
    // higher temperature. Equal ones are turned away because the interpolation would divide by
    // zero.
    const double lo = std::min(t1, t2), hi = std::max(t1, t2);
    if (lo == hi)
        return 0;
    // Interpolates in reciprocal temperature and holds the end values outside the range. Between
    // 3000 and 6000, a scene at 4000 gives (1/4000 - 1/6000) / (1/3000 - 1/6000) = 0.5, where a
    // linear scale would give 0.67.
    double wLow;
    if (T >= hi)
        wLow = 0;
    else if (T <= lo)
        wLow = 1;
    else
        wLow = (1 / T - 1 / hi) / (1 / lo - 1 / hi);
    // wLow belongs to the lower temperature, so it is turned round when the first illuminant is
    // the higher one.
    return t1 == lo ? wLow : 1 - wLow;
}

// A null matrix counts as absent. With one present it is copied whole, whatever the temperature;
// with none the result is false and m is left alone.
bool tsk_ColorProfileDCP::weightedPair(const double a[3][3], const double b[3][3],
                                       double m[3][3]) const {
    const bool za = C::isNull(a), zb = C::isNull(b);
    if (za && zb)
        return false;
    if (za || zb) {
        C::copy(za ? b : a, m);
        return true;
    }
    const double w = getWeightFromTemperature();
    C::addWeighted(w, a, 1 - w, b, m);
    return true;
}

bool tsk_ColorProfileDCP::getColorMatrix(double m[3][3]) const {
    return weightedPair(mColorMatrix1, mColorMatrix2, m);
}

bool tsk_ColorProfileDCP::getForwardMatrix(double m[3][3]) const {
    return weightedPair(mForwardMatrix1, mForwardMatrix2, m);
}

// Inverts each colour matrix first and then blends the inverses, whereas getCam2xyz blends first
// and inverts the result; the two orders generally give different matrices. If only one matrix can
// be inverted it is used unweighted. matchColors and matchImage take their matrix from here.
bool tsk_ColorProfileDCP::getCam2xyzOLD(double m[3][3]) const {
    double c1[3][3], c2[3][3];
    const bool ok1 = C::invert(mColorMatrix1, c1), ok2 = C::invert(mColorMatrix2, c2);
    if (ok1 && ok2) {
        const double w = getWeightFromTemperature();
        C::addWeighted(w, c1, 1 - w, c2, m);
    } else if (ok1 || ok2) {
        C::copy(ok1 ? c1 : c2, m);
    } else {
        return false;
    }
    return true;
}

// neutral is the camera's response to the scene white. The forward matrix is preferred, and the
// inverted colour matrix with a Bradford adaptation to D50 is the fallback.
bool tsk_ColorProfileDCP::getCam2xyz(const double* neutral, double m[3][3]) const {
    const double mx = C::maxV(neutral);
    // Written as a negation so that a NaN is turned away as well as zero and negative values.
    if (!(mx > 0))
        return false;
    double n[3];
    C::mult(1.0 / mx, neutral, n);
    double fm[3][3], d[3][3], dInv[3][3];
    C::setDiag(n, d);
    // Dividing by the neutral balances the channels before the forward matrix: (0.5, 1, 0.8) gives
    // gains of 2, 1 and 1.25, so the neutral itself enters as (1, 1, 1). If the diagonal cannot be
    // inverted, the colour matrix is tried instead.
    if (getForwardMatrix(fm) && C::invert(d, dInv)) {
        C::mult(fm, dInv, m);
        return true;
    }
    double cm[3][3], c[3][3];
    if (!getColorMatrix(cm) || !C::invert(cm, c))
        return false;
    double w[3];
    C::mult(c, n, w);
    if (w[1] == 0)
        return false;
    // Scales the matrix so that the normalised neutral gets Y = 1; the test above keeps a zero Y
    // out of this division.
    C::mult(1.0 / w[1], c, c);
    double white[3];
    C::mult(c, neutral, white);
    const double wm = C::maxV(white);
    if (!(wm > 0))
        return false;
    C::mult(1.0 / wm, white, white);
    double bradford[3][3];
    C::getBradfordMapWhite(white, kD50, bradford);
    C::mult(bradford, c, m);
    return true;
}

// Returns a new array the caller must release with delete[], or null when there is no usable map;
// both callers hold it in a unique_ptr. Each call copies the table, so it is made once per batch
// and not per colour.
double* tsk_ColorProfileDCP::createHueSatMap() const {
    // Saturation needs two steps because applyHueSatMap reads entry s0 and its neighbour s0 + 1. A
    // single hue or value step is handled there.
    if (mMapDims.size() != 3 || mMapDims[0] < 1 || mMapDims[1] < 2 || mMapDims[2] < 1)
        return nullptr;
    const QVector<double>* only = nullptr;
    // Declared outside the branches because only may point to it until the copy at the end.
    QVector<double> blended;
    if (mMap1.isEmpty()) {
        if (mMap2.isEmpty())
            return nullptr;
        only = &mMap2;
    } else if (mMap1.size() == mMap2.size()) {
        const double w = getWeightFromTemperature();
        blended.resize(mMap1.size());
        for (int i = 0; i < mMap1.size(); i++)
            blended[i] = w * mMap1[i] + (1 - w) * mMap2[i];
        only = &blended;
    } else {
        only = &mMap1;
    }
    // The map must hold every entry its dimensions address.
    // In double: the dimensions may multiply past any integer.
    const double needed = double(mMapDims[0]) * mMapDims[1] * mMapDims[2] * 3;
    if (only->size() < needed)
        return nullptr;
    auto* out = new double[size_t(only->size())];
    std::copy(only->begin(), only->end(), out);
    return out;
}

// Looks up a hue shift, a saturation factor and a value factor by interpolating between
// neighbouring entries, and applies them in ProPhoto HSV. The map must hold H * S * V * 3 numbers,
// as createHueSatMap checks.
void tsk_ColorProfileDCP::applyHueSatMap(unsigned H, unsigned S, unsigned V, const double* map,
                                         xyzColor& colour) const {
    double xyz[3] = {colour.X, colour.Y, colour.Z}, p[3];
    C::mult(kXYZtoProPhoto, xyz, p);
    // Components outside 0 to 1 are clipped here, so a colour beyond ProPhoto loses its excess
    // even under a neutral map.
    rgbColor rgb{clamp01(p[0]), clamp01(p[1]), clamp01(p[2])};
    double h, s, v;
    rgb.setToHsv(&h, &s, &v);
    // A colour that is no number (a damaged tone curve or matrix made it so)
    // has no place in the map: it passes through as it is.
    if (!std::isfinite(h) || !std::isfinite(s) || !std::isfinite(v))
        return;

    // Hue runs from 0 to 6, one unit per 60 degrees. With H = 90, a hue of 5.99 scales to 89.85,
    // between entry 89 and entry 0.
    const double hScaled = H < 2 ? 0.0 : h * (H / 6.0);
    const double sScaled = s * (S - 1);
    const int hTrunc = int(hScaled);
    const int h0 = std::min(hTrunc, int(H) - 1);
    // Hue is circular, so the last entry's neighbour is the first. Saturation has no such wrap.
    const int h1 = hTrunc < int(H) - 1 ? hTrunc + 1 : 0;
    // Stops one short of the last entry so that s0 + 1 exists. With S = 30 and s = 1, s0 is 28 and
    // fs is 1, which reads entry 29 in full.
    const int s0 = std::min(int(sScaled), int(S) - 2);
    const double fh = hScaled - h0, fs = sScaled - s0;
    // Value varies slowest, then hue, then saturation, with the three corrections side by side.
    // dumpHueSatMap indexes the same layout.
    auto entry = [&](int vi, int hi, int si, int k) {
        return map[((size_t(vi) * H + hi) * S + si) * 3 + k];
    };
    // Blends the four hue and saturation neighbours within one value step; the code below blends
    // two such layers along the value axis.
    auto layer = [&](int vi, int k) {
        return (1 - fs) * ((1 - fh) * entry(vi, h0, s0, k) + fh * entry(vi, h1, s0, k)) +
               fs * ((1 - fh) * entry(vi, h0, s0 + 1, k) + fh * entry(vi, h1, s0 + 1, k));
    };
    double vEnc = v, corr[3];
    if (V < 2) {
        for (int k = 0; k < 3; k++)
            corr[k] = layer(0, k);
    } else {
        // With encoding 1 the value axis is spaced in sRGB-encoded values, so v is encoded before
        // the lookup and its factor applies to the encoded value.
        if (mMapEncoding == 1)
            vEnc = C::sRGB_Gamma_forward(clamp01(v));
        const double vScaled = vEnc * (V - 1);
        const int vIdx = std::min(int(vScaled), int(V) - 2);
        const double fv = vScaled - vIdx;
        for (int k = 0; k < 3; k++)
            corr[k] = (1 - fv) * layer(vIdx, k) + fv * layer(vIdx + 1, k);
    }
    // A map from a damaged file may shift the hue by any amount, even an infinite one (that
    // becomes no hue at all), so the hue is wrapped by division, not by one turn.
    double h2 = std::fmod(h + corr[0] / 60.0, 6.0);
    // fmod keeps the sign of its first argument: hue 0.5 shifted by -60 degrees gives -0.5, which
    // becomes 5.5.
    if (h2 < 0)
        h2 += 6;
    const double s2 = std::min(s * corr[1], 1.0);
    double v2 = clamp01(vEnc * corr[2]);
    if (mMapEncoding == 1)
        v2 = C::sRGB_Gamma_inverse(v2);
    rgbColor out;
    out.setFromHsv(h2, s2, v2);
    const double q[3] = {out.r, out.g, out.b};
    double r[3];
    C::mult(proPhotoToXYZ(), q, r);
    colour = {clamp01(r[0]), clamp01(r[1]), clamp01(r[2])};
}

// The order is fixed: matrix, optional X and Z scaling, tone curve, then map. The curve works on
// X, Y and Z separately, not on the camera channels.
tsk_ColorimetryIF::xyzColor tsk_ColorProfileDCP::cameraToXYZ(const double M[3][3],
                                                             const double* map,
                                                             const double* rgb) const {
    double x[3];
    C::mult(M, rgb, x);
    if (mD65_10) {
        x[0] *= 1.0169;
        x[2] *= 0.769;
    }
    if (!mToneCurve.isEmpty())
        for (double& v : x)
            v = mToneCurve.apply(v);
    xyzColor xyz{x[0], x[1], x[2]};
    // A map that is not null has passed createHueSatMap, so the three dimensions exist and are
    // positive, as the unsigned casts need.
    if (map)
        applyHueSatMap(unsigned(mMapDims[0]), unsigned(mMapDims[1]), unsigned(mMapDims[2]), map,
                       xyz);
    return xyz;
}

bool tsk_ColorProfileDCP::matchColors(const rgbColor* in, xyzColor* out, int count,
                                      const double*) const {
    if (dataColorSpace() != csRGB || profileConnectionSpace() != csXYZ || !isValid())
        return false;
    double M[3][3];
    if (!getCam2xyzOLD(M))
        return count <= 0;
    std::unique_ptr<double[]> map(createHueSatMap());
    for (int i = 0; i < count; i++) {
        const double v[3] = {in[i].r, in[i].g, in[i].b};
        out[i] = cameraToXYZ(M, map.get(), v);
    }
    return true;
}

bool tsk_ColorProfileDCP::matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out,
                                     const double*) const {
    if (in.width() != out.width() || in.height() != out.height() ||
        in.colorSpace() != dataColorSpace() || out.colorSpace() != csXYZ || !isValid())
        return false;
    const int c = in.channels();
    double M[3][3];
    // Only three-channel input needs the matrix. A missing one is reported at the first pixel,
    // before anything is written, so an image without pixels still succeeds.
    const bool haveM = c == 3 && getCam2xyzOLD(M);
    std::unique_ptr<double[]> map(createHueSatMap());
    if (!out.isWordEntry() || out.channels() < 3)
        return false;
    for (int r = 0; r < in.height(); r++) {
        for (int col = 0; col < in.width(); col++) {
            double s[3] = {0, 0, 0};
            for (int k = 0; k < c && k < 3; k++) {
                const unsigned char* p = in.data(r, col, k);
                if (in.isByteEntry())
                    s[k] = *p / 255.0;
                else if (in.isWordEntry())
                    s[k] = readWord(p) / 65535.0;
                else
                    return false;
            }
            xyzColor xyz;
            if (c == 3 && haveM) {
                // Full scale is 1.0 for both depths here, so byte and word input yield the same
                // colours.
                xyz = cameraToXYZ(M, map.get(), s);
            } else if (c == 1) {
                if (mToneCurve.isEmpty())
                    return false;
                // A single channel has no matrix to go through: the curve's output is taken as
                // lightness, so 0.5 becomes L = 50 with a and b zero, relative to the D50 white.
                C::LabColor lab{100.0 * mToneCurve.apply(s[0]), 0, 0};
                xyz = lab.toxyz(C::cD50xyz);
            } else {
                return false;
            }
            const double v[3] = {xyz.X, xyz.Y, xyz.Z};
            // The three words are written by the image's channel step.
            for (int k = 0; k < 3; k++) {
                // 1.0 is stored as 32768, which leaves room up to just under 2.0 in a word.
                // Rounding goes half away from zero, and clamping comes before the cast so that it
                // cannot wrap.
                double x = v[k] * 32768.0;
                x = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
                writeWord(out.data(r, col, k), uint16_t(std::clamp(x, 0.0, 65535.0)));
            }
        }
    }
    return true;
}

// ---- debug printers ----

void tsk_ColorProfileDCP::dumpCurve(const tsk_GradationCurve& curve, const char* name) {
    if (curve.isEmpty())
        return;
    const QByteArray first = name ? name : "toneCurve";
    const QByteArray blank(first.size(), ' ');
    const int n = curve.size();
    for (int i = 0; i < n; i++) {
        // Curves of 33 or more points are thinned to every sixteenth plus the last: 40 points
        // print 0, 16, 32 and 39.
        if (i > 0 && n >= 33 && i % 16 != 0 && i != n - 1)
            continue;
        const double x = curve.x(i), y = curve.y(i);
        std::fprintf(stderr, "%s[%10.6lf] = %10.6lf", (i == 0 ? first : blank).constData(), x, y);
        // The slope is taken from the origin, so x = 0 would divide by zero; values of 1 and above
        // are left out too.
        if (x > 0 && y > 0 && y < 1)
            std::fprintf(stderr, " - approx.slope = %10.6lf", y / x);
        std::fprintf(stderr, "\n");
    }
}

void tsk_ColorProfileDCP::dumpMatrix(const double m[3][3], const char* name) {
    if (!m)
        return;
    const QByteArray first = name ? name : "matrix";
    // Blanks as long as the name keep the later rows aligned under the first.
    const QByteArray blank(first.size(), ' ');
    for (int r = 0; r < 3; r++) {
        std::fprintf(stderr, r == 0 ? "%s =" : "%s  ", (r == 0 ? first : blank).constData());
        for (int c = 0; c < 3; c++)
            std::fprintf(stderr, " %10.6lf", m[r][c]);
        std::fprintf(stderr, "\n");
    }
}

void tsk_ColorProfileDCP::dumpVector(const double* v, const char* name) {
    if (!v)
        return;
    const QByteArray first = name ? name : "vector";
    const QByteArray blank(first.size(), ' ');
    std::fprintf(stderr, "%s =", first.constData());
    std::fprintf(stderr, " %10.6lf\n", v[0]);
    for (int k = 1; k < 3; k++) {
        std::fprintf(stderr, "%s  ", blank.constData());
        std::fprintf(stderr, " %10.6lf\n", v[k]);
    }
}

// Prints the dimensions even without a map, then a sample of entries from the start, middle and
// end of each axis.
void tsk_ColorProfileDCP::dumpHueSatMap(const double* map, int H, int S, int V, const char* name) {
    const QByteArray first = name ? name : "hueSatMap";
    const QByteArray blank(first.size(), ' ');
    std::fprintf(stderr, "%s           :   hueDim = %d   satDim = %d   valDim = %d\n",
                 first.constData(), H, S, V);
    if (!map || H <= 0 || S <= 0 || V <= 0)
        return;
    // std::unique drops only adjacent repeats, which is enough because the lists ascend. A single
    // value step turns {0, 0, 0} into {0}, so no entry prints twice.
    auto unique = [](std::initializer_list<int> values) {
        std::vector<int> v(values);
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    };
    for (int v : unique({0, (V - 1) / 2, V - 1}))
        for (int h : unique({0, (H - 1) / 3, 2 * (H - 1) / 3, H - 1}))
            for (int s : unique({0, (S - 1) / 2, S - 1})) {
                const double* e = map + ((size_t(v) * H + h) * S + s) * 3;
                std::fprintf(stderr,
                             "%s[%2d,%2d,%2d] :   hDelta = %10.6lf   sScale = %10.6lf   vScale = "
                             "%10.6lf\n",
                             blank.constData(), h, s, v, e[0], e[1], e[2]);
            }
}

void tsk_ColorProfileDCP::dumpHueSatMap(const QVector<double>& map, const QVector<int>& dims,
                                        const char* name) {
    if (dims.size() != 3)
        return dumpHueSatMap(nullptr, 0, 0, 0, name);
    // An incomplete map is passed on as null, so its dimensions are printed but no entry is read.
    const bool complete = map.size() >= int(dims[0]) * dims[1] * dims[2] * 3;
    dumpHueSatMap(complete ? map.constData() : nullptr, dims[0], dims[1], dims[2], name);
}

void tsk_ColorProfileDCP::fillHueSatMap(double* map, int H, int S, int V) {
    if (!map || H <= 0 || S <= 0 || V <= 0)
        return;
    // Every entry neutral: no hue shift, saturation and value unchanged.
    for (size_t i = 0; i < size_t(H) * S * V; i++) {
        map[3 * i] = 0;
        map[3 * i + 1] = 1;
        map[3 * i + 2] = 1;
    }
}

void tsk_ColorProfileDCP::fillHueSatMap(QVector<double>& map, const QVector<int>& dims) {
    // Unusable dimensions leave the caller's map as it was, neither resized nor cleared.
    if (dims.size() != 3 || dims[0] <= 0 || dims[1] <= 0 || dims[2] <= 0)
        return;
    map.resize(int(dims[0]) * dims[1] * dims[2] * 3);
    fillHueSatMap(map.data(), dims[0], dims[1], dims[2]);
}
