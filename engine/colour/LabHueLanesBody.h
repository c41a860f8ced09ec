// The hue functions for as many colours as a float register holds, written once for each
// width of register. Included (on purpose more than once, with no include guard) inside a
// namespace that first defines the register types and the lane-by-lane operations below;
// each inclusion compiles the same steps for its own registers.
//
// Each lane does the scalar replicas' IEEE operations (FloatTrig.h) in their order, and
// where they branch, both ways are worked out and each lane takes its own; so each lane's
// result is bit for bit the scalar one. Lanes outside the replicas' domains (a NaN ratio,
// an angle below +0 or past 2 pi, a NaN) are marked and worked out by the scalar functions
// afterwards.
//   F: kFloats floats; D: half as many doubles.
//   F loadF(const float*), void storeF(float*, F), F setF(float)
//   F addF, subF, mulF, divF(F, F), F sqrtF(F), F absF(F), F negF(F)
//   F lessF, lessEqualF, greaterF, greaterEqualF, equalF(F, F)   masks, false for a NaN
//   F selectF(F mask, F yes, F no), int maskBits(F)
//   F minF, maxF(F, F): the second operand unless the first wins the comparison (NaN too)
//   F bitsWithinF(F, int32_t last): a mask of the lanes whose bits, as int32, are 0 to last
//   D halfD(F, int half): the floats of half 0 or 1 as doubles; F joinF(D, D): back
//   D setD(double), addD, subD, mulD(D, D), D negD(D), D selectD(D mask, D yes, D no)
//   D greaterEqualD(D, D): a mask, false for a NaN; D andNotD(D m, D x): x where m is
//   clear; D andD, xorD(D, D)
//   F andF, orF(F, F), F andNotF(F m, F x): x where m is clear

inline F atanNonNegativeLanes(F x0) {
    using namespace floattrig::atanconst;
    using floattrig::bitsFloat;
    const F one = setF(1.0f);
    // The interval of each lane: id -1 below 0.4375, 0 below 0.6875, 1 below 1.1875,
    // 2 below 2.4375, 3 from there; each reduction as numerator over denominator (for id
    // -1, x over 1: x itself).
    const F in0 = greaterEqualF(x0, setF(0.4375f)), in1 = greaterEqualF(x0, setF(0.6875f)),
            in2 = greaterEqualF(x0, setF(1.1875f)), in3 = greaterEqualF(x0, setF(2.4375f));
    F num = selectF(in0, subF(addF(x0, x0), one), x0);
    F den = selectF(in0, addF(x0, setF(2.0f)), one);
    num = selectF(in1, subF(x0, one), num);
    den = selectF(in1, addF(x0, one), den);
    num = selectF(in2, subF(x0, setF(1.5f)), num);
    den = selectF(in2, addF(mulF(x0, setF(1.5f)), one), den);
    num = selectF(in3, setF(-1.0f), num);
    den = selectF(in3, x0, den);
    const F x = divF(num, den);
    const F z = mulF(x, x), w = mulF(z, z);
    F s1 = addF(mulF(setF(bitsFloat(kT[10])), w), setF(bitsFloat(kT[8])));
    s1 = addF(mulF(s1, w), setF(bitsFloat(kT[6])));
    s1 = addF(mulF(s1, w), setF(bitsFloat(kT[4])));
    s1 = addF(mulF(s1, w), setF(bitsFloat(kT[2])));
    s1 = mulF(addF(mulF(s1, w), setF(bitsFloat(kT[0]))), z);
    F s2 = addF(mulF(setF(bitsFloat(kT[9])), w), setF(bitsFloat(kT[7])));
    s2 = addF(mulF(s2, w), setF(bitsFloat(kT[5])));
    s2 = addF(mulF(s2, w), setF(bitsFloat(kT[3])));
    s2 = mulF(addF(mulF(s2, w), setF(bitsFloat(kT[1]))), w);
    const F t = mulF(addF(s1, s2), x);
    F hi = andF(in0, setF(bitsFloat(kHi[0]))), lo = andF(in0, setF(bitsFloat(kLo[0])));
    hi = selectF(in1, setF(bitsFloat(kHi[1])), hi);
    lo = selectF(in1, setF(bitsFloat(kLo[1])), lo);
    hi = selectF(in2, setF(bitsFloat(kHi[2])), hi);
    lo = selectF(in2, setF(bitsFloat(kLo[2])), lo);
    hi = selectF(in3, setF(bitsFloat(kHi[3])), hi);
    lo = selectF(in3, setF(bitsFloat(kLo[3])), lo);
    // Below 0.4375 hi and lo are +0 and the result x - t: 0 - ((t - 0) - x) is that float
    // (t - +0 is t, and a rounded difference negated is the negated one rounded).
    const F v = subF(hi, subF(subF(t, lo), x));
    // Below 2^-29 x0 itself, from 2^25 on pi/2.
    const F huge = greaterEqualF(x0, setF(bitsFloat(0x4c000000u)));
    const F ends = selectF(huge, setF(bitsFloat(kLo[3]) + bitsFloat(kHi[3])), x0);
    return selectF(orF(huge, lessF(x0, setF(bitsFloat(0x31000000u)))), ends, v);
}

// hueDegrees(a, b, 57.295826f) and the chroma, in the lanes of one register.
inline void chromaHueOf(F a, F b, F& Cout, F& hout) {
    const F C = sqrtF(addF(mulF(a, a), mulF(b, b)));
    const F r = absF(divF(b, a));
    F atanV = atanNonNegativeLanes(r);
    // The library's answer for a NaN ratio (both infinite, or a NaN).
    const int outside = ~maskBits(lessEqualF(r, setF(INFINITY))) & ((1 << kFloats) - 1);
    if (outside) [[unlikely]] {
        float rs[kFloats], vs[kFloats];
        storeF(rs, r);
        storeF(vs, atanV);
        for (int i = 0; i < kFloats; i++)
            if (outside & (1 << i))
                vs[i] = floattrig::atanOfRatio(rs[i]);
        atanV = loadF(vs);
    }
    // hueDegrees' steps one after another are t1 = 180 - theta where a < 0, -t1 where b < 0,
    // 360 more where that is below 0, 360 less where that reaches 360. Here theta is +0 to
    // 90 or NaN, so t1 is +0 to 180 or NaN, and where b < 0 they come to: 360 - t1 where
    // t1 > 0 (-t1 + 360 rounds as 360 - t1 does), which rounds to 360, and so to +0, just
    // where t1 is at most 2^-16 (ties to 360's even digits); -t1 where t1 is +0 or NaN.
    // Elsewhere t1. Each way is worked out beside the others, so that one select follows
    // the last subtraction.
    const F zero = setF(0.0f);
    const F theta = mulF(atanV, setF(57.295826f));
    const F t1 = selectF(lessF(a, zero), subF(setF(180.0f), theta), theta);
    const F around = subF(setF(360.0f), t1);
    const F aZero = equalF(a, zero), bNegative = lessF(b, zero);
    const F takesAround = andNotF(aZero, andF(bNegative, greaterF(t1, setF(0x1p-16f))));
    const F onAxis = selectF(greaterF(b, zero), setF(90.0f), andF(bNegative, setF(270.0f)));
    const F other =
        selectF(aZero, onAxis, selectF(bNegative, andNotF(greaterF(t1, zero), negF(t1)), t1));
    Cout = C;
    hout = selectF(takesAround, around, other);
}

inline void chromaHueLanesHere(const float* ap, const float* bp, float* Cp, float* hp) {
    for (int at = 0; at < kLabHueLanes; at += kFloats) {
        F C, h;
        chromaHueOf(loadF(ap + at), loadF(bp + at), C, h);
        storeF(Cp + at, C);
        storeF(hp + at, h);
    }
}

// The sine and cosine replica in each lane of a D (sinCosReplica, unfused).
inline void sinCosLanes(D x, D& sinOut, D& cosOut) {
    using namespace floattrig::sincosconst;
    // The replica's quadrant n, 0 to 4, from where each starts (kQuadrantStart), and the
    // replica's product n * pi/2 for it (that of n = 0 is +0, and x - +0 is x).
    const D in1 = greaterEqualD(x, setD(kQuadrantStart[0])), in2 = greaterEqualD(x, setD(kQuadrantStart[1])),
            in3 = greaterEqualD(x, setD(kQuadrantStart[2])), in4 = greaterEqualD(x, setD(kQuadrantStart[3]));
    const D nHalfPi =
        selectD(in2, selectD(in4, setD(4.0 * kHalfPi), selectD(in3, setD(3.0 * kHalfPi), setD(2.0 * kHalfPi))),
                andD(in1, setD(kHalfPi)));
    const D r = subD(x, nHalfPi);
    const D negateSine = andNotD(in3, in1);     // n is 1 or 2
    const D negateCosine = andNotD(in4, in2);   // n is 2 or 3
    const D swap = xorD(xorD(in1, in2), xorD(in3, in4));   // n is odd
    const D xs = selectD(negateSine, negD(r), r);
    const D x2 = mulD(r, r);
    const D s1 = addD(mulD(x2, setD(kS3)), setD(kS2)), c2 = addD(mulD(x2, setD(kC4)), setD(kC3));
    const D x3 = mulD(x2, xs), x4 = mulD(x2, x2);
    const D x5 = mulD(x2, x3), x6 = mulD(x2, x4);
    const D c1 = addD(mulD(x2, setD(kC1)), setD(kC0));
    const D s = addD(mulD(x3, setD(kS1)), xs), c = addD(mulD(x4, setD(kC2)), c1);
    // From quadrant 2 on the library's cosine coefficients are negated: each step then
    // rounds to the negated double, so the polynomial's result is negated instead.
    const D sv = addD(mulD(x5, s1), s), cv0 = addD(mulD(x6, c2), c);
    const D cv = selectD(negateCosine, negD(cv0), cv0);
    sinOut = selectD(swap, cv, sv);
    cosOut = selectD(swap, sv, cv);
}

// abFromChromaHue in the lanes of one register.
inline void abFromChromaHueOf(F C, F h, F& aout, F& bout) {
    const F y = mulF(h, setF(0.01745328f));
    D s0, c0, s1, c1;
    sinCosLanes(halfD(y, 0), s0, c0);
    sinCosLanes(halfD(y, 1), s1, c1);
    const F tiny = lessF(y, setF(0x1p-12f));
    F s = selectF(tiny, y, joinF(s0, s1)), c = selectF(tiny, setF(1.0f), joinF(c0, c1));
    // The library's answers below +0 (-0 included), past 2 pi and for a NaN.
    const int outside = ~maskBits(bitsWithinF(y, int32_t(floattrig::kSinCosLastBits))) & ((1 << kFloats) - 1);
    if (outside) [[unlikely]] {
        float ys[kFloats], ss[kFloats], cs[kFloats];
        storeF(ys, y);
        storeF(ss, s);
        storeF(cs, c);
        for (int i = 0; i < kFloats; i++)
            if (outside & (1 << i))
                floattrig::sinCos(ys[i], ss[i], cs[i]);
        s = loadF(ss);
        c = loadF(cs);
    }
    aout = mulF(C, c);
    bout = mulF(C, s);
}

inline void abFromChromaHueLanesHere(const float* Cp, const float* hp, float* ap, float* bp) {
    for (int at = 0; at < kLabHueLanes; at += kFloats) {
        F a, b;
        abFromChromaHueOf(loadF(Cp + at), loadF(hp + at), a, b);
        storeF(ap + at, a);
        storeF(bp + at, b);
    }
}

// One chroma step (chromaStepLanes) in every lane, each register's lanes kept in registers
// from the chroma's product to the new hue.
inline void chromaStepLanesHere(double factor, bool moveLightness, const float* lStep, float* Lp, float* ap,
                                float* bp, float* Cp, float* hp) {
    for (int at = 0; at < kLabHueLanes; at += kFloats) {
        // float(C * factor): the floats widened exactly, multiplied and rounded back.
        const F C0 = loadF(Cp + at);
        const F C = joinF(mulD(halfD(C0, 0), setD(factor)), mulD(halfD(C0, 1), setD(factor)));
        F a, b;
        abFromChromaHueOf(C, loadF(hp + at), a, b);
        if (moveLightness) {
            // max(0, v) is 0 only where 0 > v, min(100, that) is 100 only where 100 < it, and
            // a NaN comes through as it is, as std::clamp does.
            const F v = addF(loadF(Lp + at), loadF(lStep + at));
            storeF(Lp + at, minF(setF(100.0f), maxF(setF(0.0f), v)));
        }
        F Cn, hn;
        chromaHueOf(a, b, Cn, hn);
        storeF(ap + at, a);
        storeF(bp + at, b);
        storeF(Cp + at, Cn);
        storeF(hp + at, hn);
    }
}
