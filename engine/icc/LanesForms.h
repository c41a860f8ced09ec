// The lanes' code of one file in its two forms, included where that file defines them
// (inside its own unnamed namespace) after it names its body in TRELMO_LANES_BODY: the
// plain form in namespace plain, and where the compiler targets x86 the same code
// compiled for AVX2 in namespace avx2 (else avx2 names the plain form). Both give the
// same results: each lane's operations are IEEE operations in the same order (no
// contraction into fused ones). No include guard: each such file includes it once.

// The lanes are GCC's vectors of four doubles, whose functions are all in line: none takes
// or gives such a vector across a call, so the compiler's note on the ABI of such calls
// does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace plain {
#include TRELMO_LANES_BODY
}   // namespace plain

#if defined(TRELMO_AVX2_FORMS)
TRELMO_AVX2_BEGIN
namespace avx2 {
#include TRELMO_LANES_BODY
}   // namespace avx2
TRELMO_AVX2_END
#else
namespace avx2 = plain;
#endif

#undef TRELMO_LANES_BODY
