/*
 * Callers fill one of the plain colour structs and convert it by its member functions, or pass it
 * to the static functions of tsk_ColorimetryIF, which needs no object. Matrices are the caller's
 * own double[3][3] arrays, indexed row first, and vectors are pointers to three doubles; results
 * go into the caller's arrays. The four maps at the end are the only state kept between calls.
 */
#pragma once

// The colour engine's colorimetry vocabulary: double-precision value types with their
// conversions, the observer, illuminant and Exif light-source enumerations with name
// and temperature tables, Bradford adaptation, 3 x 3 matrix helpers, the sRGB and
// Rec. 709 transfer functions and the class-side colour differences. All static.

#include <map>
#include <QString>

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

class TRELMO_EXPORT tsk_ColorimetryIF {
public:
    enum eObserver { observer2deg = 0, observer10deg = 1 };

    // These numbers are the keys of sIlluminantNameMap and sIlluminantTempMap, so a value changed
    // here must be changed in the fill functions too.
    enum eIlluminant {
        illuminantNone = 0,
        illuminantD50 = 1,
        illuminantA = 2,
        illuminantD65 = 3,
        illuminantF1 = 4,
        illuminantF2 = 5,
        illuminantF3 = 6,
        illuminantF4 = 7,
        illuminantF5 = 8,
        illuminantF6 = 9,
        illuminantF7 = 10,
        illuminantF8 = 11,
        illuminantF9 = 12,
        illuminantF10 = 13,
        illuminantF11 = 14,
        illuminantF12 = 15,
        illuminantE = 16,
        illuminantD55 = 17,
        illuminantD75 = 18,
        illuminantB = 19,
        illuminantC = 20
    };

    // Values of the Exif LightSource tag.
    enum eExifLightSource {
        lightUnknown = 0,
        lightDaylight = 1,
        lightFluorescent = 2,
        lightTungsten = 3,
        lightFlash = 4,
        lightFineWeather = 9,
        lightCloudyWeather = 10,
        lightShade = 11,
        lightDaylightFluorescent = 12,
        lightDayWhiteFluorescent = 13,
        lightCoolWhiteFluorescent = 14,
        lightWhiteFluorescent = 15,
        lightWarmWhiteFluorescent = 16,
        // From here the two enumerations are easily confused: 17 is standard A as a light source
        // but D55 as an eIlluminant, so one must not be cast to the other.
        lightStandardA = 17,
        lightStandardB = 18,
        lightStandardC = 19,
        lightD55 = 20,
        lightD65 = 21,
        lightD75 = 22,
        lightD50 = 23,
        lightISOStudioTungsten = 24,
        lightOther = 255
    };

    // Formula selector of deltaE; any other value behaves as dE_2000.
    enum dE_type { dE_76 = 0, dE_94 = 1, dE_2000 = 2, dE_2000L = 3, dE_CMC = 4 };

    // Declared ahead because the structs below name one another as return and parameter types.
    struct XYZColor;
    struct xyzColor;
    struct LabColor;

    // This and the other colour structs are aggregates, and the code builds them with braces in
    // member order; a constructor or a reordered member would break that.
    struct TRELMO_EXPORT xyYColor {
        double x, y, Y;   // Y on the 0..100 scale
        xyzColor toxyz() const;
        XYZColor toXYZ() const;
        LabColor toLab(const xyYColor& white) const;
        double toK() const;   // McCamy's CCT
    };

    // Differs from XYZColor only in case and in scale. As they are separate types, the compiler
    // rejects one passed for the other; toXYZ and toxyz convert.
    struct TRELMO_EXPORT xyzColor {
        double X, Y, Z;   // 0..1 scale
        XYZColor toXYZ() const;
        xyYColor toxyY(const xyYColor& fallback) const;
        LabColor toLab(const xyzColor& white) const;
    };

    struct TRELMO_EXPORT XYZColor {
        double X, Y, Z;   // 0..100 scale
        xyzColor toxyz() const;
        xyYColor toxyY(const xyYColor& fallback) const;
        LabColor toLab(const XYZColor& white) const;
    };

    // Holds no white of its own: converting back needs the same white that was used to reach Lab,
    // or the colour shifts.
    struct TRELMO_EXPORT LabColor {
        double L, a, b;
        xyzColor toxyz(const xyzColor& white) const;
        XYZColor toXYZ(const XYZColor& white) const;
    };

    struct TRELMO_EXPORT rgbColor {
        double r, g, b;
        // Hue in sextants: 0 to 6 for a full turn.
        void setFromHsv(double h, double s, double v);
        // Saturation runs from 0 to 1 for channels that are not negative, and v is the largest
        // channel, unscaled.
        void setToHsv(double* h, double* s, double* v) const;
    };

    struct cmykColor {
        double c, m, y, k;
    };

    static const xyzColor cD50xyz;   // (0.96422, 1.0, 0.82521)
    static const XYZColor cD50XYZ;   // (96.422, 100, 82.521)

    static void xyz2lab(const xyzColor& in, LabColor& out, const xyzColor& white);
    static void lab2xyz(const LabColor& in, xyzColor& out, const xyzColor& white);
    static void xyz2lab(const xyzColor* in, LabColor* out, int count, xyzColor& white);
    static void lab2xyz(const LabColor* in, xyzColor* out, int count, const xyzColor& white);

    static QString observerName(eObserver observer);
    static QString illuminantName(eIlluminant illuminant);
    // Kelvin, or 0 where the table has no entry, as for the F series; test for 0 before dividing
    // by it.
    static double illuminantTemperature(eIlluminant illuminant);
    static double lightSourceTemperature(eExifLightSource light);
    // The lookups call the fill functions themselves when needed. Calling one again rewrites its
    // standard entries and leaves other keys alone.
    static void fillObserverNameMap();
    static void fillIlluminantNameMap();
    static void fillIlluminantTempMap();
    static void fillLightSourceTempMap();
    static int observerID(eObserver observer);
    static int spectralWeightID(eIlluminant illuminant);

    // out maps XYZ under fromWhite to XYZ under toWhite; apply it with mult(out, v, result).
    static void getBradfordMapWhite(const double* fromWhite, const double* toWhite, double out[3][3]);

    static void mult(const double M[3][3], const double* v, double* out);
    static void mult(const double A[3][3], const double B[3][3], double out[3][3]);
    static void mult(double s, const double M[3][3], double out[3][3]);
    static void mult(double s, const double* v, double* out);
    // Returns false for a determinant of 0, and out then holds no result. Pass a different array
    // from M.
    static bool invert(const double M[3][3], double out[3][3]);
    static double det(const double M[3][3]);
    static void addWeighted(double wa, const double A[3][3], double wb, const double B[3][3],
                            double out[3][3]);
    static void copy(const double M[3][3], double out[3][3]);
    static bool isNull(const double M[3][3]);
    static void setDiag(double s, double M[3][3]);
    static void setDiag(const double* v, double M[3][3]);
    static void setNull(double M[3][3]);
    static void setUnity(double M[3][3]);
    static double maxV(const double* v);
    static double minV(const double* v);
    static double normV(const double* v);
    static double smult(const double* v, const double* w);
    // The sum runs over the first n elements, so both arrays need at least that many; n of 0 gives
    // 0.
    static double smult(const double* v, const double* w, int n);

    static double sRGB_Gamma_forward(double x);
    static double sRGB_Gamma_inverse(double x);
    static double Rec709_Gamma_forward(double x);
    static double Rec709_Gamma_inverse(double x);

    // Chroma and hue in hundredths of a turn.
    static void ab2ch(float a, float b, float* C, float* h);

    static double DeltaEStd(LABCol c1, LABCol c2, LCHCol* comp);
    static LCHCol DeltaLCH(LABCol c1, LABCol c2);
    static double DeltaE96(LABCol c1, LABCol c2, LCHCol* comp);
    // With noLightnessWeight true this is the same calculation as DeltaE2000L.
    static double DeltaE2000(LABCol c1, LABCol c2, LCHCol* comp, bool noLightnessWeight);
    static double DeltaE2000L(LABCol c1, LABCol c2, LCHCol* comp);
    static double DeltaE_CMC(LABCol c1, LABCol c2);
    static double deltaE(const LabColor& c1, const LabColor& c2, dE_type type, double* d1,
                         double* d2, double* d3);

    // Public and shared by the whole process. Even a temperature lookup can write to its map, so
    // calls from several threads need a lock of the caller's.
    static std::map<int, QString> sObserverNameMap;
    static std::map<int, QString> sIlluminantNameMap;
    static std::map<int, double> sIlluminantTempMap;
    static std::map<int, double> sLightSourceTempMap;
};

// Adds no data or functions beyond a virtual destructor; the base has no virtual members, so
// polymorphic use starts at this class.
class TRELMO_EXPORT tsk_Colorimetry : public tsk_ColorimetryIF {
public:
    tsk_Colorimetry();
    virtual ~tsk_Colorimetry();
};
