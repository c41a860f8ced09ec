// The lanes' code of StageLanes.cpp, included there once for each instruction set it is
// compiled for; nothing here differs between them but the registers the compiler takes.
// Every operation is the one the one-colour code takes, on doubles, in its order; the
// comments there say why each gives Little CMS's result.

#include "engine/icc/LaneTypes.h"

constexpr int kVectors = kStageLanes / 4;

[[gnu::always_inline]] inline Doubles load(const float* from) {
    Floats f;
    std::memcpy(&f, from, sizeof f);
    return __builtin_convertvector(f, Doubles);
}

[[gnu::always_inline]] inline void store(Doubles d, float* to) {
    const Floats f = __builtin_convertvector(d, Floats);
    std::memcpy(to, &f, sizeof f);
}

typedef int32_t Halves __attribute__((vector_size(32)));

// lcmsSaturateWord(v * 65535.0): half up, held within 0..65535, the floor taken as Little
// CMS's quick floor takes it (the low word of the double moved by 1.5 * 2^36). The values
// at or below 0 and at or above 65535 are taken as 0 and 65535, whose quick floors are
// those words: the same words as the one-colour code's branches, in one path.
[[gnu::always_inline]] inline Words lookupOf(Doubles v) {
    Doubles d = v * 65535.0 + 0.5;
    d = d <= 0.0 ? splat(0.0) : d;
    d = d >= 65535.0 ? splat(65535.0) : d;
    const Doubles moved = (d - 32767.0) + 68719476736.0 * 1.5;
    Halves halves;
    std::memcpy(&halves, &moved, sizeof halves);
    const Words low = __builtin_shufflevector(halves, halves, 0, 2, 4, 6);
    return ((low >> 16) + 32767) & 0xffff;
}

void matrixHere(const double m[9], const double* offset, const Lanes in[3], Lanes out[3]) {
    for (int v = 0; v < kVectors; v++) {
        const Doubles x0 = load(in[0] + 4 * v), x1 = load(in[1] + 4 * v), x2 = load(in[2] + 4 * v);
        for (int r = 0; r < 3; r++) {
            Doubles t = splat(0.0) + x0 * m[3 * r];
            t = t + x1 * m[3 * r + 1];
            t = t + x2 * m[3 * r + 2];
            if (offset)
                t = t + offset[r];
            store(t, out[r] + 4 * v);
        }
    }
}

void lookupsHere(const Lanes in, uint32_t at[kStageLanes]) {
    for (int v = 0; v < kVectors; v++) {
        const Words w = lookupOf(load(in + 4 * v));
        std::memcpy(at + 4 * v, &w, sizeof w);
    }
}

void wordsBackHere(const Lanes in, Lanes out) {
    for (int v = 0; v < kVectors; v++)
        store(__builtin_convertvector(lookupOf(load(in + 4 * v)), Doubles) * (1.0 / 65535.0), out + 4 * v);
}

void labToXyzHere(const Lanes in[3], Lanes out[3]) {
    constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;
    auto f = [](Doubles t) {
        const Doubles line = (108.0 / 841.0) * (t - 16.0 / 116.0);
        const Doubles cube = t * t * t;
        return t <= 24.0 / 116.0 ? line : cube;
    };
    for (int v = 0; v < kVectors; v++) {
        const Doubles L = load(in[0] + 4 * v) * 100.0;
        const Doubles a = load(in[1] + 4 * v) * 255.0 - 128.0;
        const Doubles b = load(in[2] + 4 * v) * 255.0 - 128.0;
        const Doubles y = (L + 16.0) / 116.0;
        const Doubles x = y + 0.002 * a;
        const Doubles z = y - 0.005 * b;
        store(f(x) * cmsD50X / kMaxEncodableXyz, out[0] + 4 * v);
        store(f(y) * cmsD50Y / kMaxEncodableXyz, out[1] + 4 * v);
        store(f(z) * cmsD50Z / kMaxEncodableXyz, out[2] + 4 * v);
    }
}

// quickCubeRoot's operations: the first guess from the bits (a signed division by three,
// which rounds towards zero), two of Halley's steps and the last correction.
[[gnu::always_inline]] inline Doubles cubeRoot(Doubles t) {
    constexpr int64_t one = 0x3ff0000000000000;
    Doubles r = fromBits((bitsOf(t) - one) / 3 + one);
    for (int step = 0; step < 2; step++) {
        const Doubles r3 = r * r * r;
        r = r * (r3 + 2.0 * t) / (2.0 * r3 + t);
    }
    const Doubles r3 = r * r * r;
    return r - r * (r3 - t) / (2.0 * r3 + t);
}

// roundsAlike's test where the float is not zero (a zero is left to the caller's path).
[[gnu::always_inline]] inline Integers roundsAlikeOf(Doubles d, double gap) {
    const Doubles m = fromBits(bitsOf(d) & 0x7fffffffffffffff);
    const Floats f = __builtin_convertvector(m, Floats);
    // Unsigned, so that a NaN's bits (declined below) step without overflow.
    typedef uint32_t Bits __attribute__((vector_size(16)));
    Bits bits;
    std::memcpy(&bits, &f, sizeof bits);
    const Bits belowBits = bits - 1u, aboveBits = bits + 1u;
    Floats below, above;
    std::memcpy(&below, &belowBits, sizeof below);
    std::memcpy(&above, &aboveBits, sizeof above);
    const Doubles fd = __builtin_convertvector(f, Doubles);
    const Doubles belowD = __builtin_convertvector(below, Doubles), aboveD = __builtin_convertvector(above, Doubles);
    return (m < 0x1p100) & (fd != 0.0) & (m - (fd + belowD) * 0.5 > gap) & ((fd + aboveD) * 0.5 - m > gap);
}

unsigned xyzToLabHere(const Lanes in[3], Lanes out[3]) {
    constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;
    constexpr double toWhite[3] = {1.0 / cmsD50X, 1.0 / cmsD50Y, 1.0 / cmsD50Z};
    constexpr double limit = (24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0);
    constexpr double kLabGap = 0x1p-40;
    unsigned done = 0;
    for (int v = 0; v < kVectors; v++) {
        Doubles f[3];
        Integers ok = Integers{-1, -1, -1, -1};
        for (int c = 0; c < 3; c++) {
            const Doubles t = (load(in[c] + 4 * v) * kMaxEncodableXyz) * toWhite[c];
            const Doubles line = (841.0 / 108.0) * t + (16.0 / 116.0);
            const Integers onLine = t <= limit;
            ok &= onLine | (t <= 16.0);
            // Where the cube root is not taken its lanes work out something else.
            f[c] = onLine ? line : cubeRoot(onLine ? splat(1.0) : t);
        }
        const Doubles L = 116.0 * f[1] - 16.0;
        const Doubles a = 500.0 * (f[0] - f[1]);
        const Doubles b = 200.0 * (f[1] - f[2]);
        const Doubles e[3] = {L * (1.0 / 100.0), (a + 128.0) * (1.0 / 255.0), (b + 128.0) * (1.0 / 255.0)};
        for (int c = 0; c < 3; c++) {
            ok &= roundsAlikeOf(e[c], kLabGap);
            store(e[c], out[c] + 4 * v);
        }
        for (int j = 0; j < 4; j++)
            done |= ok[j] ? 1u << (4 * v + j) : 0u;
    }
    return done;
}

typedef uint16_t Shorts __attribute__((vector_size(8)));

// Four words as doubles, each exactly: widened to 32 bits first, as one read.
[[gnu::always_inline]] inline Doubles wordsAt(const uint16_t* from) {
    Shorts s;
    std::memcpy(&s, from, sizeof s);
    return __builtin_convertvector(__builtin_convertvector(s, Words), Doubles);
}

void fromWordsHere(const uint16_t words[kStageLanes], Lanes out) {
    for (int v = 0; v < kVectors; v++)
        store(wordsAt(words + 4 * v) * (1.0 / 65535.0), out + 4 * v);
}

void toWordsHere(const Lanes in, uint16_t words[kStageLanes]) {
    for (int v = 0; v < kVectors; v++) {
        const Doubles x = load(in + 4 * v) * 65535.0;
        const Doubles r = x + 0.5;
        // What is not above zero is 0 and from 65536 up 65535; in between, truncated.
        const Doubles held = x > 0.0 ? (r < 65536.0 ? r : splat(65535.0)) : splat(0.0);
        const Shorts word = __builtin_convertvector(__builtin_convertvector(held, Words), Shorts);
        std::memcpy(words + 4 * v, &word, sizeof word);
    }
}

// encode16 of each value: 0 for what is not at least zero (NaN too), the value and a half
// truncated below 65535, 65535 from there up.
[[gnu::always_inline]] inline void encodeWords(Doubles v, uint16_t* to) {
    const Doubles x = v + 0.5;
    const Doubles held = v >= 0.0 ? (x >= 65535.0 ? splat(65535.0) : x) : splat(0.0);
    const Shorts word = __builtin_convertvector(__builtin_convertvector(held, Words), Shorts);
    std::memcpy(to, &word, sizeof word);
}

[[gnu::always_inline]] inline Doubles doublesAt(const double* from) {
    Doubles d;
    std::memcpy(&d, from, sizeof d);
    return d;
}

void encodeLabHere(const double L[kStageLanes], const double a[kStageLanes], const double b[kStageLanes],
                   uint16_t outL[kStageLanes], uint16_t outA[kStageLanes], uint16_t outB[kStageLanes]) {
    for (int v = 0; v < kVectors; v++) {
        encodeWords(doublesAt(L + 4 * v) / 100.0 * 65535.0, outL + 4 * v);
        encodeWords((doublesAt(a + 4 * v) + 128.0) / 255.0 * 65535.0, outA + 4 * v);
        encodeWords((doublesAt(b + 4 * v) + 128.0) / 255.0 * 65535.0, outB + 4 * v);
    }
}

// tsk_GamutChecker::decodeLab of four words of L* and of four of a* or b*.
[[gnu::always_inline]] inline Doubles lightnessAt(const uint16_t* words) { return wordsAt(words) / 65535.0 * 100.0; }
[[gnu::always_inline]] inline Doubles opponentAt(const uint16_t* words) {
    return wordsAt(words) / 65535.0 * 255.0 - 128.0;
}

void decodeLabHere(const uint16_t L[kStageLanes], const uint16_t a[kStageLanes], const uint16_t b[kStageLanes],
                   double outL[kStageLanes], double outA[kStageLanes], double outB[kStageLanes]) {
    for (int v = 0; v < kVectors; v++) {
        const Doubles l = lightnessAt(L + 4 * v);
        const Doubles x = opponentAt(a + 4 * v);
        const Doubles y = opponentAt(b + 4 * v);
        std::memcpy(outL + 4 * v, &l, sizeof l);
        std::memcpy(outA + 4 * v, &x, sizeof x);
        std::memcpy(outB + 4 * v, &y, sizeof y);
    }
}

unsigned labWithinHere(const double L[kStageLanes], const double a[kStageLanes], const double b[kStageLanes],
                       const uint16_t wordsL[kStageLanes], const uint16_t wordsA[kStageLanes],
                       const uint16_t wordsB[kStageLanes], double bound) {
    // Each vector's lanes give bits 4v to 4v + 3 of the answer, gathered in its lanes.
    Integers within = {0, 0, 0, 0};
    for (int v = 0; v < kVectors; v++) {
        const Doubles dL = doublesAt(L + 4 * v) - lightnessAt(wordsL + 4 * v);
        const Doubles da = doublesAt(a + 4 * v) - opponentAt(wordsA + 4 * v);
        const Doubles db = doublesAt(b + 4 * v) - opponentAt(wordsB + 4 * v);
        const Integers below = dL * dL + da * da + db * db < bound;
        within |= below & (Integers{1, 2, 4, 8} << (4 * v));
    }
    return unsigned(within[0] | within[1] | within[2] | within[3]);
}
