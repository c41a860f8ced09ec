#pragma once

// Code compiled a second time for the processors with AVX2, chosen at run time: the code
// between TRELMO_AVX2_BEGIN and TRELMO_AVX2_END is compiled for AVX2 (where the compiler
// targets x86; elsewhere there are no such forms and the plain ones serve).

#if defined(__x86_64__) || defined(__i386__)
#define TRELMO_AVX2_FORMS 1
#if defined(__clang__)
#define TRELMO_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define TRELMO_AVX2_END _Pragma("clang attribute pop")
#else
#define TRELMO_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TRELMO_AVX2_END _Pragma("GCC pop_options")
#endif
#endif

namespace trelmo {

// Whether the processor has AVX2, asked once.
inline bool processorHasAvx2() {
#if defined(TRELMO_AVX2_FORMS)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// A function's AVX2 form where the processor has AVX2, else its plain one.
template <typename Fn>
Fn widest([[maybe_unused]] Fn avx2Form, Fn plainForm) {
    return processorHasAvx2() ? avx2Form : plainForm;
}

}   // namespace trelmo
