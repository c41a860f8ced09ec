// GamutEstimate::squaredDeltaE for as many colours at once as a vector register holds,
// written once for each width of register. Included (on purpose more than once, with no
// include guard) inside a namespace that first defines the register type Pack and the
// lane-by-lane operations below on it; each inclusion compiles the same steps for its own
// registers.
//
// Each lane does squaredDeltaE's IEEE double operations in squaredDeltaE's order (sums
// left to right, the same constants), and where squaredDeltaE branches, both ways are
// worked out and each lane takes its own: so each lane's result is bit for bit the one
// squaredDeltaE gives for that colour.
//   int kPackLanes                     the lanes a Pack holds
//   Pack set1(double)                  every lane the value
//   Pack loadFloats(const float*)      as many floats as the Pack holds, widened
//   Pack loadLanes(const double*)      as many doubles as the Pack holds, from 32-byte
//                                      aligned memory
//   void storeu(double*, Pack)
//   Pack add, sub, mul, div(Pack, Pack)
//   Pack lessThan, lessEqual, greaterThan(Pack, Pack)   masks, false for a NaN
//   Pack notEqual(Pack, Pack)                           a mask, true for a NaN
//   Pack select(Pack mask, Pack yes, Pack no), Pack either(Pack mask, Pack mask)
//   Pack greaterOf(x, y): x > y ? x : y, and lesserOf(x, y): x < y ? x : y, lane by lane
//     (y where either is a NaN, and where both are zeros of either sign)
//   bool anySet(Pack mask)
//   Pack cubeRootGuesses(Pack t)        cubeRootGuess in each lane

// std::clamp: min(max(v, lo), hi), where max(v, lo) is lo only where v < lo and
// min(.., hi) is hi only where hi < the value; a NaN comes through as it is.
inline Pack clampLanes(Pack v, Pack lo, Pack hi) {
    return lesserOf(hi, greaterOf(lo, v));
}

inline Pack labFInverseLanes(Pack t) {
    const Pack linear = mul(set1(108.0 / 841.0), sub(t, set1(16.0 / 116.0)));
    const Pack cube = mul(mul(t, t), t);
    return select(lessEqual(t, set1(kCubedFrom)), linear, cube);
}

// cubeRoots' guess from the bits and its two steps.
inline Pack cubeRootLanes(Pack t) {
    Pack y = cubeRootGuesses(t);
    for (int i = 0; i < 2; i++) {
        const Pack y3 = mul(mul(y, y), y);
        y = mul(y, div(add(y3, mul(set1(2.0), t)), add(mul(set1(2.0), y3), t)));
    }
    return y;
}

inline Pack labFLanes(Pack t) {
    const Pack root = cubeRootLanes(select(greaterThan(t, set1(kCubeFrom)), t, set1(1.0)));
    const Pack linear = add(mul(set1(841.0 / 108.0), t), set1(16.0 / 116.0));
    return select(lessEqual(t, set1(kCubeFrom)), linear, root);
}

// The estimate's matrices and ranges (GamutEstimate::mLanes): each entry repeated in four
// doubles, as many as the widest Pack holds, so that a Pack is loaded as it stands.
enum Entry { kToRgb = 0, kToXyz = 9, kLow = 18, kHigh = 21 };
using Entries = const double (*)[4];

// A matrix row times a column, summed left to right.
inline Pack rowTimes(Entries row, const Pack v[3]) {
    return add(add(mul(loadLanes(row[0]), v[0]), mul(loadLanes(row[1]), v[1])), mul(loadLanes(row[2]), v[2]));
}

inline Pack squaredDeltaEOf(Entries k, Pack Lv, Pack av, Pack bv) {
    const Pack Lc = clampLanes(Lv, set1(0.0), set1(100.0));
    const Pack ac = clampLanes(av, set1(-128.0), set1(127.0));
    const Pack bc = clampLanes(bv, set1(-128.0), set1(127.0));
    const Pack fy = mul(add(Lc, set1(16.0)), set1(1.0 / 116.0));
    const Pack xyz[3] = {labFInverseLanes(add(fy, mul(ac, set1(1.0 / 500.0)))),
                         labFInverseLanes(fy),
                         labFInverseLanes(sub(fy, mul(bc, set1(1.0 / 200.0))))};
    Pack rgb[3];
    Pack held = lessThan(set1(1.0), set1(0.0));   // no lane yet
    for (int r = 0; r < 3; r++) {
        const Pack v = rowTimes(k + kToRgb + 3 * r, xyz);
        rgb[r] = clampLanes(v, loadLanes(k[kLow + r]), loadLanes(k[kHigh + r]));
        held = either(held, notEqual(rgb[r], v));
    }
    Pack back[3] = {Lc, ac, bc};
    if (anySet(held)) {
        const Pack f[3] = {labFLanes(rowTimes(k + kToXyz, rgb)), labFLanes(rowTimes(k + kToXyz + 3, rgb)),
                           labFLanes(rowTimes(k + kToXyz + 6, rgb))};
        back[0] = select(held, sub(mul(set1(116.0), f[1]), set1(16.0)), back[0]);
        back[1] = select(held, mul(set1(500.0), sub(f[0], f[1])), back[1]);
        back[2] = select(held, mul(set1(200.0), sub(f[1], f[2])), back[2]);
    }
    const Pack dL = sub(Lv, back[0]), da = sub(av, back[1]), db = sub(bv, back[2]);
    return add(add(mul(dL, dL), mul(da, da)), mul(db, db));
}

// squaredDeltaE of count colours given in floats, count a multiple of kPackLanes.
inline void squaredDeltaEs(Entries k, int count, const float* L, const float* a, const float* b,
                           double* out) {
    for (int i = 0; i < count; i += kPackLanes)
        storeu(out + i, squaredDeltaEOf(k, loadFloats(L + i), loadFloats(a + i), loadFloats(b + i)));
}
