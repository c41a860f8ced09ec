#pragma once
// The XYZ colour as the calibration plug-in registers it: every measurement reaches
// the program in this form. A plain value of three doubles, X, Y, Z in this order.

struct XYZColor {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};
