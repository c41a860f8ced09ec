#pragma once

// The CIECAM02 colour appearance model: tsk_CIECAM02 converts between XYZ and J, C, h
// under viewing conditions the caller sets; tsk_CIECAM02_alt computes CAM02-UCS J', a',
// b' under fixed conditions (La 100, Yb 20, average surround, illuminant discounted).

#include "engine/colour/TrelmoExport.h"

class TRELMO_EXPORT tsk_CIECAM02 {
public:
    enum LuminanceSurround { dark = 0, dim = 1, average = 2 };

    tsk_CIECAM02();

    void setAdaptingLuminance(double La);
    void setWhite(double X, double Y, double Z);
    void setRelativeLuminanceBackground(double Yb);
    void setRelativeLuminanceSurround(LuminanceSurround surround);
    void setRelativeLuminanceSurround(double surround);
    void setDiscountingIlluminant(double D);

    void xyz2jch(float X, float Y, float Z, float& J, float& C, float& h) const;
    void jch2xyz(float J, float C, float h, float& X, float& Y, float& Z) const;
    void XYZ2RGBaprime(float X, float Y, float Z, float& Ra, float& Ga, float& Ba) const;
    void RGBaprime2XYZ(float Ra, float Ga, float Ba, float& X, float& Y, float& Z) const;

    static void initInverses();

    double degreeOfAdaptation() const { return D; }
    double surroundFactorC() const { return c; }
    double surroundFactorNc() const { return Nc; }
    double surroundFactorF() const { return F; }

    // CAT02 (R, G, B from X, Y, Z) and Hunt-Pointer-Estevez (L, M, S), row by row.
    static const double mrx, mry, mrz, mgx, mgy, mgz, mbx, mby, mbz;
    static const double mlx, mly, mlz, mmx, mmy, mmz, msx, msy, msz;
    // Their inverses; imxr is the weight of R in X.
    static double imxr, imyr, imzr, imxg, imyg, imzg, imxb, imyb, imzb;
    static double imxl, imyl, imzl, imxm, imym, imzm, imxs, imys, imzs;

private:
    void recompute();
    double compressed(double v) const;
    void achromatic(double Ra, double Ga, double Ba, double* A) const;

    double La = 100.0;
    double Xw = 95.047, Yw = 100.0, Zw = 108.883;
    double Yb = 20.0;
    double surround = 2.0;
    double c = 0.69, Nc = 1.0, F = 1.0;
    double D = 0.0;
    float Rw = 0.0f, Gw = 0.0f, Bw = 0.0f;
    double Aw = 0.0;
    double FL = 0.0;
    double n = 0.0;
    double Nbb = 0.0, Ncb = 0.0;
    double z = 0.0;
};

class TRELMO_EXPORT tsk_CIECAM02_alt {
public:
    tsk_CIECAM02_alt();

    bool XYZ2JabUCS(const double* sample, const double* white, double* out) const;
    bool XYZ2JabUCS(double X, double Y, double Z, double Xw, double Yw, double Zw, double* J, double* a,
                    double* b) const;
    static double deltaE(const double* p, const double* q);
    static double deltaE(double J1, double a1, double b1, double J2, double a2, double b2);

    static bool invert(const double m[3][3], double out[3][3]);
    static double det(const double m[3][3]);
    static void mult(const double m[3][3], const double* v, double* out);

    static const double matCAT02[3][3];
    static const double matMPHE[3][3];

private:
    double La = 100.0, Yb = 20.0, Yw = 100.0;
    double F = 1.0, c = 0.69, Nc = 1.0, D = 1.0;
    double k = 1.0 / 501.0;
    double FL = 0.7937005275461673;
    double n = 0.2;
    double Nbb = 1.0003040045593807, Ncb = 1.0003040045593807;
    double z = 1.9272135954999579;
    double invCAT02[3][3] = {};
    double invMPHE[3][3] = {};
};
