#pragma once

// Plain structures of the engine's single-precision function layer. Their field order
// is part of the library's interface: the measurement-data code and older callers lay
// them out in arrays and records of their own.

#include <cstdint>

struct XYZCol {
    float X, Y, Z;   // 0..100 scale, white Y = 100
};

struct LABCol {
    float L, a, b;   // CIE L*a*b* (or Hunter L, a, b where a function says so)
};

struct LCHCol {
    float L, C, H;   // lightness, chroma, hue; colour differences store components here
};

struct xyYCol {
    float x, y, Y;
};

struct RGBCol {
    float r, g, b;   // scale per function
};

struct HSVCol {
    float h, s, v;
};

struct CMYKCol {
    float c, m, y, k;
};

// Seven primaries: red, yellow, green, cyan, blue, magenta, black.
struct RYGCBMKCol {
    float r, y, g, c, b, m, k;
};
struct MCCol {
    float r, y, g, c, b, m, k;
};

// A piecewise-linear table: count pairs (x, y) in increasing x. The count is read
// only up to the record's capacity.
constexpr int kFloatLutCapacity = 256;
struct FLOAT_LUT {
    int16_t count;
    struct {
        float x, y;
    } pairs[kFloatLutCapacity];
};

// One sampled spectrum of the function layer. Reflectances are in percent.
constexpr int kSpectrumCapacity = 120;
struct SPECTRUM {
    int32_t start;   // first wavelength, nm
    int32_t end;     // last wavelength, nm
    int32_t step;    // nm
    double values[kSpectrumCapacity];
};

// One illuminant of the function layer's table `Illuminants`.
struct ILLUM_COEFFS {
    const char* name;
    int32_t start;
    int32_t end;
    int32_t step;
    const float* values;   // (end - start) / step + 1 values
};

// One observer of the function layer's table `Observers`.
struct XYZ_COEFFS {
    const char* name;
    int32_t start;
    int32_t end;
    int32_t step;
    const void* reserved1;
    const void* reserved2;
    const void* reserved3;
    const float* weights;   // (x̄, ȳ, z̄) triples, first wavelength first
    const void* reserved4;
};
