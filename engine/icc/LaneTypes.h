// The lanes' vector types and bit casts, included in each instruction set's namespace of
// the lanes' code (PowerLanesBody.h, StageLanesBody.h), so that they are compiled with
// it; hence no include guard.

// Four doubles side by side, each lane the same IEEE operations in the same order as the
// others (two SSE2 registers, or one AVX register).
typedef double Doubles __attribute__((vector_size(32)));
typedef int64_t Integers __attribute__((vector_size(32)));
typedef float Floats __attribute__((vector_size(16)));
typedef int32_t Words __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Doubles splat(double v) { return Doubles{v, v, v, v}; }

[[gnu::always_inline]] inline Integers bitsOf(Doubles d) {
    Integers i;
    std::memcpy(&i, &d, sizeof i);
    return i;
}

[[gnu::always_inline]] inline Doubles fromBits(Integers i) {
    Doubles d;
    std::memcpy(&d, &i, sizeof d);
    return d;
}
