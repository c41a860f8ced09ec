/*
 * Converts colours between device and device-independent forms through free functions, with no
 * object to create first. Multi-component results go back through pointers the caller supplies,
 * while the transfer, grayscale and interpolation functions return their single value. The
 * conversions return void, so a caller gets no status to test. Integer and float forms sit side by
 * side under similar names, so the parameter types, not the names, tell which number format a call
 * expects.
 */
#pragma once

// Device-oriented colour functions of the function layer: fixed-matrix XYZ/RGB
// encodings, a table-driven device model, an opponent (ATD) model, HSV and HLS in float
// and integer forms, seven-primary decomposition, the sRGB and Rec. 709 transfer
// functions, the DICOM grayscale standard display function and 1-D interpolators.

#include <cstdint>

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

TRELMO_EXPORT void XYZ2RGB(float a, float b, float c, float* p, float* q, float* r);
TRELMO_EXPORT void RGB2XYZ(float a, float b, float c, float* p, float* q, float* r);
TRELMO_EXPORT void XYZ2RGB16(float X, float Y, float Z, unsigned short* R, unsigned short* G,
                             unsigned short* B, bool normalize);
TRELMO_EXPORT void XYZ2RGB16Gamma(float X, float Y, float Z, float* R, float* G, float* B,
                                  float gamma, bool normalize);
TRELMO_EXPORT void XYZ2RGB16MonGamma(float X, float Y, float Z, float* R, float* G, float* B,
                                     float gamma, bool normalize);
TRELMO_EXPORT void XYZ2RGB16GammaD65(float X, float Y, float Z, float* R, float* G, float* B,
                                     float gamma, bool normalize);
// Told apart from the six-argument RGB2XYZ by argument count alone. The tables and the matrix come
// as bare pointers without lengths, so the caller must know the sizes expected.
TRELMO_EXPORT void RGB2XYZ(float R, float G, float B, float* X, float* Y, float* Z,
                           unsigned short* lutR, unsigned short* lutG, unsigned short* lutB,
                           float* matrix);
// Takes integers where RGB162XYZGamma takes floats: a fraction such as 0.7 passed here converts
// silently to 0.
TRELMO_EXPORT void RGB162XYZ(unsigned short R, unsigned short G, unsigned short B, float* X,
                             float* Y, float* Z, bool normalize);
TRELMO_EXPORT void RGB162XYZGamma(float R, float G, float B, float* X, float* Y, float* Z,
                                  float gamma, bool normalize);
TRELMO_EXPORT void RGB82XYZ(float R, float G, float B, float* X, float* Y, float* Z);
TRELMO_EXPORT void RGB162ATD(float R, float G, float B, float* A, float* T, float* D, float* S,
                             float* C, float* H);
// The order is A, C, H, S, whereas RGB162ATD delivers A, T, D, S, C, H. All are floats, so the
// compiler accepts swapped arguments.
TRELMO_EXPORT void ATD2XYZ(float A, float C, float H, float S, float* X, float* Y, float* Z);
TRELMO_EXPORT void ATD2RGB16(float A, float C, float H, float S, float* R, float* G, float* B);
TRELMO_EXPORT void XYZtoHSV(XYZCol* in, HSVCol* out, bool linear);
TRELMO_EXPORT void HSVtoXYZ(HSVCol* in, XYZCol* out, bool linear);
TRELMO_EXPORT void RGBtoHSV(RGBCol* in, HSVCol* out);
TRELMO_EXPORT void HSVtoRGB(HSVCol* in, RGBCol* out);
TRELMO_EXPORT void RGB2HLS(RGBCol* in, float* H, float* L, float* S);
TRELMO_EXPORT void HLS2RGB(float H, float L, float S, RGBCol* out);
TRELMO_EXPORT void RGB2RYGCBMK(RGBCol* in, RYGCBMKCol* out);
TRELMO_EXPORT void RGB2RYGCBMK(RGBCol* in, MCCol* out);
TRELMO_EXPORT void rgb_to_hls(int r, int g, int b, char* h, char* l, char* s);
// Inputs are int but the results of rgb_to_hls are char. Where char is signed, a stored byte of
// 200 reads back as -56, so widen through unsigned char first.
TRELMO_EXPORT void hls_to_rgb(int h, int l, int s, char* r, char* g, char* b);
TRELMO_EXPORT void RGB2HSLa(const unsigned short* rgb, unsigned short* hsl);

TRELMO_EXPORT double sRGB_Gamma_forward(double x);
TRELMO_EXPORT double sRGB_Gamma_inverse(double x);
TRELMO_EXPORT double Rec709_Gamma_forward(double x);
TRELMO_EXPORT double Rec709_Gamma_inverse(double x);

// DICOM grayscale standard display function (luminance in cd/m²).
TRELMO_EXPORT double Luminance2JND(double L);
TRELMO_EXPORT double JND2Luminance(double j);
TRELMO_EXPORT double JND2Luminance2(double j);
TRELMO_EXPORT double Device2LumJND(double p, double Lwhite, double Lblack);

TRELMO_EXPORT float Interpolate_1D_Float(float x, FLOAT_LUT* lut);
// The short count limits a table to 32767 entries.
TRELMO_EXPORT float Interpolate_1D_LUT(float x, short* values, short count);

TRELMO_EXPORT void CC_XYZ2RGB(XYZCol xyz, RGBCol* out, float* matrix);
TRELMO_EXPORT void CC_Test();
TRELMO_EXPORT void CC_SetWhite(xyYCol a, xyYCol b, short c);
TRELMO_EXPORT void CC_XYZ2Lab(XYZCol xyz, LABCol* out);
