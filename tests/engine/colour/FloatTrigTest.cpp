#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/colour/FloatTrig.h"

namespace {

using namespace trelmo::floattrig;

// Every 97th float of a domain (and its last), with its bits.
std::vector<uint32_t> sampleOf(uint32_t last) {
    std::vector<uint32_t> bits;
    for (uint64_t b = 0; b <= last; b += 97)
        bits.push_back(uint32_t(b));
    bits.push_back(last);
    return bits;
}

TEST(FloatTrig, ReplicasGiveTheLibrarysFloatsAcrossTheirDomains) {
    long atanDiffer = 0, sinDiffer = 0, cosDiffer = 0;
    for (uint32_t b : sampleOf(kAtanLastBits)) {
        const float x = bitsFloat(b);
        if (floatBits(atanNonNegative(x)) != floatBits(std::atan(x)) && atanDiffer++ < 5) {
            ADD_FAILURE() << "atan " << std::hexfloat << x << ": " << atanNonNegative(x) << ", library "
                          << std::atan(x);
        }
    }
    for (uint32_t b : sampleOf(kSinCosLastBits)) {
        const float y = bitsFloat(b);
        float s, c, ls, lc;
        sinCosReplica(y, s, c);
        ::sincosf(y, &ls, &lc);
        sinDiffer += floatBits(s) != floatBits(ls);
        cosDiffer += floatBits(c) != floatBits(lc);
    }
    EXPECT_EQ(atanDiffer, 0);
    EXPECT_EQ(sinDiffer, 0);
    EXPECT_EQ(cosDiffer, 0);
}

// The hue code's wrappers: the replica inside its domain, the library outside it
// (negative numbers, NaN; arguments past 2 pi), each the library's float.
TEST(FloatTrig, WrappersGiveTheLibrarysFloatsInsideAndOutsideTheDomains) {
    const float inf = INFINITY, nan = std::nanf("");
    for (float x : {0.0f, -0.0f, 1e-40f, 0.4375f, 1.0f, 2.4375f, 3e7f, inf, -1.0f, -inf, nan}) {
        const float got = atanOfRatio(x), want = std::atan(x);
        EXPECT_TRUE(floatBits(got) == floatBits(want) || (std::isnan(got) && std::isnan(want)))
            << std::hexfloat << x << ": " << got << ", library " << want;
    }
    for (float y : {0.0f, -0.0f, 1e-30f, 0.75f, 3.1415927f, 6.2832f, 6.28321f, 100.0f, -1.0f, 1e20f, inf, nan}) {
        float s, c;
        sinCos(y, s, c);
        const float ls = std::sin(y), lc = std::cos(y);
        EXPECT_TRUE((floatBits(s) == floatBits(ls) || (std::isnan(s) && std::isnan(ls))) &&
                    (floatBits(c) == floatBits(lc) || (std::isnan(c) && std::isnan(lc))))
            << std::hexfloat << y << ": " << s << " " << c << ", library " << ls << " " << lc;
    }
}

// The start-up check: a library that rounds differently at any of its arguments, one
// unit at a single argument or correctly rounded everywhere, takes the replica out.
float atanCorrectlyRounded(float x) { return float(std::atan(double(x))); }
void sinCosCorrectlyRounded(float y, float* s, float* c) {
    *s = float(std::sin(double(y)));
    *c = float(std::cos(double(y)));
}
float atanOneUnitOff(float x) {
    const float v = std::atan(x);
    return x == atanCheckArguments()[atanCheckArguments().size() / 2] ? std::nextafter(v, 2.0f) : v;
}
void sinCosOneUnitOff(float y, float* s, float* c) {
    ::sincosf(y, s, c);
    if (y == sinCosCheckArguments().back())
        *c = std::nextafter(*c, 2.0f);
}
float libraryAtan(float x) { return std::atan(x); }
void librarySinCos(float y, float* s, float* c) { ::sincosf(y, s, c); }

TEST(FloatTrig, TheStartUpCheckTakesTheLibraryWhereItRoundsOtherwise) {
    EXPECT_TRUE(atanReplicaAgrees(libraryAtan));
    EXPECT_TRUE(sinCosReplicaAgrees(librarySinCos));
    EXPECT_FALSE(atanReplicaAgrees(atanCorrectlyRounded));
    EXPECT_FALSE(sinCosReplicaAgrees(sinCosCorrectlyRounded));
    EXPECT_FALSE(atanReplicaAgrees(atanOneUnitOff));
    EXPECT_FALSE(sinCosReplicaAgrees(sinCosOneUnitOff));
    // The process's own choice is the check's answer for the running library.
    EXPECT_EQ(atanReplicaInUse(), atanReplicaAgrees(libraryAtan));
    EXPECT_EQ(sinCosReplicaInUse(), sinCosReplicaAgrees(librarySinCos));
}

}   // namespace
