#pragma once

// chromaHue and abFromChromaHue for eight colours at once, for loops that carry several
// colours side by side (the 3D-LUT's chroma reduction). Each lane's result is bit for
// bit what the scalar function in LabHue.h gives for that lane's inputs, whatever the
// inputs (signed zeros, infinities and NaNs included), so a caller may mix the two forms
// freely. An output array may be one of the input arrays: every input is read before any
// output is written.

namespace trelmo {

inline constexpr int kLabHueLanes = 8;

// C[i], h[i] = chromaHue(a[i], b[i]) for i < kLabHueLanes.
void chromaHueLanes(const float* a, const float* b, float* C, float* h);

// a[i], b[i] = abFromChromaHue(C[i], h[i]) for i < kLabHueLanes.
void abFromChromaHueLanes(const float* C, const float* h, float* a, float* b);

// One step of a chroma reduction in every lane, as these scalar steps give it:
//   C[i] = float(C[i] * factor); abFromChromaHue(C[i], h[i], a[i], b[i]);
//   L[i] = std::clamp(L[i] + lStep[i], 0.0f, 100.0f) where moveLightness;
//   chromaHue(a[i], b[i], C[i], h[i]).
// lStep is read only where moveLightness.
void chromaStepLanes(double factor, bool moveLightness, const float* lStep, float* L, float* a, float* b, float* C,
                     float* h);

// The ways the functions above can go, for tests and the check tool: through AVX2
// registers, SSE2 registers, or one lane at a time through the scalar functions. The
// functions above take the widest the processor has, or one at a time where the running
// C library's floats are not the replicas'; the paths below do what they name whatever
// that check found. A path the processor lacks goes one at a time.
namespace huelanes {
enum class Path { OneByOne, Sse2, Avx2 };
bool available(Path path);
void chromaHueWith(Path path, const float* a, const float* b, float* C, float* h);
void abFromChromaHueWith(Path path, const float* C, const float* h, float* a, float* b);
void chromaStepWith(Path path, double factor, bool moveLightness, const float* lStep, float* L, float* a, float* b,
                    float* C, float* h);
}   // namespace huelanes

}   // namespace trelmo
