#include "engine/colour/FloatTrig.h"

#include <bit>

namespace trelmo::floattrig {

namespace {

// The ends of the reduction's intervals and the special cases, then arguments where the
// library's atanf is not the correctly rounded arctangent (a correctly rounded library
// differs there; engine_float_trig_check --arguments finds such arguments).
constexpr float kAtanCheck[] = {
    std::bit_cast<float>(0x00000000u),
    std::bit_cast<float>(0x30800000u),
    std::bit_cast<float>(0x30ffffffu),
    std::bit_cast<float>(0x31000000u),
    std::bit_cast<float>(0x3edfffffu),
    std::bit_cast<float>(0x3ee00000u),
    std::bit_cast<float>(0x3f2fffffu),
    std::bit_cast<float>(0x3f300000u),
    std::bit_cast<float>(0x3f800000u),
    std::bit_cast<float>(0x3f97ffffu),
    std::bit_cast<float>(0x3f980000u),
    std::bit_cast<float>(0x401bffffu),
    std::bit_cast<float>(0x401c0000u),
    std::bit_cast<float>(0x4bffffffu),
    std::bit_cast<float>(0x4c000000u),
    std::bit_cast<float>(0x7f7fffffu),
    std::bit_cast<float>(0x7f800000u),
    // not correctly rounded
    std::bit_cast<float>(0x3c06d6a8u),
    std::bit_cast<float>(0x3e730073u),
    std::bit_cast<float>(0x3ea000a0u),
    std::bit_cast<float>(0x3ed900d9u),
    std::bit_cast<float>(0x3ef600f6u),
    std::bit_cast<float>(0x3f1b011bu),
    std::bit_cast<float>(0x3f2e012eu),
    std::bit_cast<float>(0x3f300130u),
    std::bit_cast<float>(0x3f380138u),
    std::bit_cast<float>(0x3f4d014du),
    std::bit_cast<float>(0x3f4f014fu),
    std::bit_cast<float>(0x3fd201d2u),
    std::bit_cast<float>(0x3ff001f0u),
    std::bit_cast<float>(0x40110211u),
    std::bit_cast<float>(0x40180218u),
    std::bit_cast<float>(0x40210221u),
    std::bit_cast<float>(0x40330233u),
    std::bit_cast<float>(0x403f023fu),
    std::bit_cast<float>(0x40400240u),
    std::bit_cast<float>(0x4080002au),
    std::bit_cast<float>(0x4100002au),
    std::bit_cast<float>(0x4180015eu),
    std::bit_cast<float>(0x4280004du),
    std::bit_cast<float>(0x440025bcu),
    std::bit_cast<float>(0x46041c7du),
};

// The ends of the polynomial's paths and of the quadrants, then arguments where the
// library's sine or cosine is not the correctly rounded one, in each quadrant.
constexpr float kSinCosCheck[] = {
    std::bit_cast<float>(0x00000000u),
    std::bit_cast<float>(0x397fffffu),
    std::bit_cast<float>(0x39800000u),
    std::bit_cast<float>(0x3f3fffffu),
    std::bit_cast<float>(0x3f400000u),
    std::bit_cast<float>(0x3f490fdbu),
    std::bit_cast<float>(0x3fc90fdbu),
    std::bit_cast<float>(0x40490fdbu),
    std::bit_cast<float>(0x4096cbe4u),
    std::bit_cast<float>(0x40c90fdbu),
    std::bit_cast<float>(0x40c90ff9u),
    // not correctly rounded
    std::bit_cast<float>(0x39e89769u),
    std::bit_cast<float>(0x3a852019u),
    std::bit_cast<float>(0x3b80551fu),
    std::bit_cast<float>(0x3bc02ab8u),
    std::bit_cast<float>(0x3c800578u),
    std::bit_cast<float>(0x3d8000f8u),
    std::bit_cast<float>(0x3e400000u),
    std::bit_cast<float>(0x3ee00007u),
    std::bit_cast<float>(0x3f200059u),
    std::bit_cast<float>(0x3f40000cu),
    std::bit_cast<float>(0x3f60001du),
    std::bit_cast<float>(0x3f800013u),
    std::bit_cast<float>(0x3fa0001cu),
    std::bit_cast<float>(0x3fc00019u),
    std::bit_cast<float>(0x3fe00016u),
    std::bit_cast<float>(0x40000091u),
    std::bit_cast<float>(0x4020011fu),
    std::bit_cast<float>(0x404000dbu),
    std::bit_cast<float>(0x40600038u),
    std::bit_cast<float>(0x40800020u),
    std::bit_cast<float>(0x40a00020u),
    std::bit_cast<float>(0x40c00034u),
};

bool sameFloat(float x, float y) { return floatBits(x) == floatBits(y); }

float libraryAtan(float x) { return std::atan(x); }

void librarySinCos(float y, float* s, float* c) { ::sincosf(y, s, c); }

}   // namespace

std::span<const float> atanCheckArguments() { return kAtanCheck; }
std::span<const float> sinCosCheckArguments() { return kSinCosCheck; }

bool atanReplicaAgrees(AtanReference reference) {
    for (float x : atanCheckArguments())
        if (!sameFloat(atanNonNegative(x), reference(x)))
            return false;
    return true;
}

bool sinCosReplicaAgrees(SinCosReference reference) {
    for (float y : sinCosCheckArguments()) {
        float s, c, rs, rc;
        sinCosReplica(y, s, c);
        reference(y, &rs, &rc);
        if (!sameFloat(s, rs) || !sameFloat(c, rc))
            return false;
    }
    return true;
}

namespace detail {

// The answer is kept where the inline functions read it; a static's initialisation runs
// once, other threads that come meanwhile waiting for it.
int keep(std::atomic<int>& state, bool replicaAgrees) {
    const int s = replicaAgrees ? 1 : 0;
    state.store(s, std::memory_order_release);
    return s;
}

int checkAtan() noexcept {
    static const int chosen = keep(atanState, atanReplicaAgrees(libraryAtan));
    return chosen;
}

int checkSinCos() noexcept {
    static const int chosen = keep(sinCosState, sinCosReplicaAgrees(librarySinCos));
    return chosen;
}

}   // namespace detail

}   // namespace trelmo::floattrig
