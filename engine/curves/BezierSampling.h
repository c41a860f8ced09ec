#pragma once

// The dense sampling of tone curves shared by tsk_BezierLut (double precision) and
// Curves (single precision): consecutive points joined by cubic Bezier segments whose
// tangents follow the neighbouring points, averaged into table entries.

#include <algorithm>
#include <cstdint>

namespace trelmo {

// Parameter step: about a thousand samples per segment up to 256 entries, ten times as
// many up to 4096 and a hundred times as many beyond.
template <typename T>
T bezierSamplingStep(int64_t length)
{
    if (length <= 256)
        return T(0.001);
    if (length <= 4096)
        return T(0.0001);
    return T(0.00001);
}

template <typename T>
T cubicBezier(T t, T p0, T p1, T p2, T p3)
{
    const T u = T(1) - t;
    return u * u * u * p0 + T(3) * t * u * u * p1 + T(3) * t * t * u * p2 + t * t * t * p3;
}

// Samples the segments through the n points (X, Y in table coordinates) into value,
// starting at entry `start`. Every sample up to the middle of the current entry adds
// to its mean; the first sample past it stores the mean (entry 0 keeps its fill) and
// carries it on as the first sample of the next entry. The parameter runs 1 % past each
// segment's end; its comparison with the entry middle is made in double precision.
// Hundreds of thousands of samples for a long table, each a few comparisons of
// plain numbers: a fuzzing build learns nothing from tracing them, and tracing
// them cost most of the time of every reader that builds such a table.
#if defined(__clang__)
#define TRELMO_UNTRACED __attribute__((no_sanitize("coverage"), noinline))
#else
#define TRELMO_UNTRACED
#endif

template <typename T>
TRELMO_UNTRACED void sampleBezierSegments(const T* X, const T* Y, int n, int64_t L, T* value, int64_t start)
{
    auto slope = [](T dy, T dx) { return dx == T(0) ? T(0) : dy / dx; };
    const T step = bezierSamplingStep<T>(L);
    int64_t i = std::max<int64_t>(start, 0);
    for (int j = 0; j + 1 < n; ++j) {
        const int jm = std::max(j - 1, 0);
        const int jp = std::min(j + 2, n - 1);
        const T d = X[j + 1] - X[j];
        const T s0 = slope(Y[j + 1] - Y[jm], X[j + 1] - X[jm]);
        const T s1 = slope(Y[jp] - Y[j], X[jp] - X[j]);
        const T c1x = X[j] + d / T(4), c1y = Y[j] + s0 * d / T(4);
        const T c2x = X[j] + T(3) * d / T(4), c2y = Y[j + 1] - s1 * d / T(4);
        T sum = 0;
        int count = 0;
        for (T t = 0; t <= T(1.01); t += step) {
            const T bx = cubicBezier(t, X[j], c1x, c2x, X[j + 1]);
            const T by = cubicBezier(t, Y[j], c1y, c2y, Y[j + 1]);
            if (static_cast<double>(bx) <= static_cast<double>(i) + 0.5) {
                sum += by;
                ++count;
                continue;
            }
            const T v = count > 0 ? sum / static_cast<T>(count) : by;
            if (i < L) {
                if (i > 0)
                    value[i] = v;
                ++i;
            }
            sum = v;
            count = 1;
        }
    }
}

}  // namespace trelmo
