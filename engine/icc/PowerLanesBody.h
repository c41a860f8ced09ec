// The lanes' code of PowerLanes.cpp, included there once for each instruction set it is
// compiled for; nothing here differs between them but the registers the compiler takes.

#include "engine/icc/LaneTypes.h"

constexpr int kVectors = kPowerLanes / 4;

// ln 2 in two parts, the first with its last 21 bits zero, so that k times it is exact for
// |k| < 2^21 (fdlibm's split); and 1 / ln 2.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;

// 2^52 + 2^51: an integer n of less than 2^51 added to it stands in its low bits, and the
// sum less it is n as a double.
constexpr double kShifter = 0x1.8p52;
constexpr int64_t kShifterBits = 0x4338000000000000;

// ln x for x positive and normal. x = 2^k m with m from sqrt(1/2) to sqrt(2); f = m - 1 is
// exact (m lies within a factor 2 of 1), s = f / (2 + f), ln m = 2 atanh s
// = 2 s (1 + s^2/3 + s^4/5 + ...), with |s| <= 0.1716 and s^2 <= 0.0295: the terms past
// s^20/21 come to under 2^-60 of ln m. s lies within 2^-52 of f / (2 + f) relatively
// (two roundings), the sum within another 2^-52, so ln m within 2^-50.5 relatively and,
// as |ln m| <= 0.347, within 2^-52 absolutely. k ln 2 is exact in its high part; the two
// sums add 2^-53 of |ln m| and 2^-53 of |ln x|: ln x lies within 2^-51 + 2^-53 |ln x|.
// (Each step is taken for every vector before the next step, so that the vectors' chains
// of dependent operations overlap.)
[[gnu::always_inline]] inline void logLanes(const Doubles (&x)[kVectors], Doubles (&out)[kVectors]) {
    Doubles s[kVectors], z[kVectors], sum[kVectors], kd[kVectors];
    for (int v = 0; v < kVectors; v++) {
        const Integers bits = bitsOf(x[v]);
        Integers k = ((bits >> 52) & 0x7ff) - 1023;
        Doubles m = fromBits((bits & 0x000fffffffffffff) | 0x3ff0000000000000);
        const Integers high = m > splat(1.4142135623730951);
        m = high ? m * 0.5 : m;
        k = k - high;
        const Doubles f = m - 1.0;
        s[v] = f / (2.0 + f);
        z[v] = s[v] * s[v];
        sum[v] = splat(1.0 / 21.0);
        kd[v] = fromBits(k + kShifterBits) - kShifter;
    }
    for (double c : {1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0,
                     1.0 / 3.0, 1.0})
        for (int v = 0; v < kVectors; v++)
            sum[v] = sum[v] * z[v] + c;
    for (int v = 0; v < kVectors; v++) {
        const Doubles lnm = 2.0 * s[v] * sum[v];
        out[v] = kd[v] * kLn2High + (kd[v] * kLn2Low + lnm);
    }
}

// e^t for |t| <= 700: t = k ln 2 + r with k the integer nearest t / ln 2 and |r| <= 0.347;
// r is exact but for the low part's product and the last difference (within 2^-52
// absolutely). e^r by its Taylor series to r^13 / 13! (the rest under 2^-57 of it), summed
// within 2^-51 of it relatively; 2^k then goes into the exponent, exactly, the result
// being a normal double. So e^t lies within 2^-50 of the true e^t of the t given.
[[gnu::always_inline]] inline void expLanes(const Doubles (&t)[kVectors], Doubles (&out)[kVectors]) {
    // 1 / n! for n from 13 down to 0.
    constexpr double inverseFactorials[] = {
        1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
        1.0 / 40320.0,      1.0 / 5040.0,      1.0 / 720.0,      1.0 / 120.0,     1.0 / 24.0,
        1.0 / 6.0,          1.0 / 2.0,         1.0,              1.0};
    Doubles r[kVectors], sum[kVectors], scale[kVectors];
    for (int v = 0; v < kVectors; v++) {
        const Doubles shifted = t[v] * kInvLn2 + kShifter;
        const Doubles kd = shifted - kShifter;
        const Integers k = bitsOf(shifted) - kShifterBits;
        r[v] = (t[v] - kd * kLn2High) - kd * kLn2Low;
        scale[v] = fromBits((k + 1023) << 52);
        sum[v] = splat(inverseFactorials[0]);
    }
    for (size_t i = 1; i < sizeof inverseFactorials / sizeof *inverseFactorials; i++)
        for (int v = 0; v < kVectors; v++)
            sum[v] = sum[v] * r[v] + inverseFactorials[i];
    for (int v = 0; v < kVectors; v++)
        out[v] = sum[v] * scale[v];
}

// t = y ln x: with |y| <= 16 and |ln x| <= 20.8 (x from 2^-30 to 16), ln x's error moves t
// by |y| 2^-51 + 2^-53 |t| and the product's rounding by 2^-53 |t|: under
// 2^-47 + 2^-52 |t|, which is e^t's relative error from it; e^t's own adds 2^-50. So each
// power lies within 2^-46.8 + 2^-52 |t| of the true x^y, a quarter of lanesPowBound(t).
void powLanesHere(const double* x, double y, double* out, double* t) {
    Doubles vx[kVectors], vt[kVectors], p[kVectors];
    std::memcpy(vx, x, sizeof vx);
    logLanes(vx, vt);
    for (Doubles& v : vt)
        v = y * v;
    expLanes(vt, p);
    std::memcpy(out, p, sizeof p);
    std::memcpy(t, vt, sizeof vt);
}

// roundsAlike (LcmsFormulas) of each lane, where the float is not zero (a zero is left to
// the scalar guard): |d| below 2^100, and more than gap inside the edges halfway to the
// floats on either side of its float. Round to nearest is symmetric about zero, so |d|
// rounds as d does; the halfway points are exact in doubles.
void roundsAlikeHere(const double* d, const double* gap, float* rounded, int64_t* alike) {
    for (int v = 0; v < kVectors; v++) {
        Doubles vd, vgap;
        std::memcpy(&vd, d + 4 * v, sizeof vd);
        std::memcpy(&vgap, gap + 4 * v, sizeof vgap);
        const Doubles m = fromBits(bitsOf(vd) & 0x7fffffffffffffff);
        const Floats f = __builtin_convertvector(m, Floats);
        Words bits;
        std::memcpy(&bits, &f, sizeof bits);
        const Words belowBits = bits - 1, aboveBits = bits + 1;
        Floats below, above;
        std::memcpy(&below, &belowBits, sizeof below);
        std::memcpy(&above, &aboveBits, sizeof above);
        const Doubles fd = __builtin_convertvector(f, Doubles);
        const Doubles belowD = __builtin_convertvector(below, Doubles), aboveD = __builtin_convertvector(above, Doubles);
        const Integers ok = (m < 0x1p100) & (fd != 0.0) & (m - (fd + belowD) * 0.5 > vgap) &
                            ((fd + aboveD) * 0.5 - m > vgap);
        const Floats signedF = __builtin_convertvector(vd, Floats);
        std::memcpy(rounded + 4 * v, &signedF, sizeof signedF);
        std::memcpy(alike + 4 * v, &ok, sizeof ok);
    }
}
