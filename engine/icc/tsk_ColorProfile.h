#pragma once

// Behaviour shared by the engine's profile implementations: the camera-profile queries'
// defaults, colorants, tone curves, private data, saving, and a registry of open profiles
// for programs that embed the engine.

#include <map>
#include <utility>
#include <vector>

#include "engine/icc/tsk_ColorProfileIF.h"

class tsk_ColorProfile : public tsk_ColorProfileIF {
public:
    bool isDCP() const override { return false; }
    bool isTwoIlluminant() const override { return false; }
    int lightSource1() const override { return 0; }
    int lightSource2() const override { return 0; }
    QByteArray privateData() const override;
    double temperature() const override { return 0.0; }
    void setTemperature(double) override {}
    bool isD65_10degree() const override { return false; }
    void setD65_10degree(bool) override {}
    QString uniqueCameraModel() const override { return {}; }
    bool save(const QString& target) const override;
    bool getColorants(double m[3][3]) const override;
    bool getColorants(tsk_ColorimetryIF::xyzColor colorants[3]) const override;
    bool getColorants(tsk_ColorimetryIF::xyzColor* red, tsk_ColorimetryIF::xyzColor* green,
                      tsk_ColorimetryIF::xyzColor* blue) const override;
    bool getTRCs(IntCurve* curves, double* gammas, bool* isGamma, bool* isLstar) const override;

    static void addOpenProfile(const QString& path, void* object, bool readOnly);
    static void removeOpenProfile(void* object);
    static void dumpOpenProfiles();
    static const std::map<QString, std::vector<std::pair<void*, bool>>>& openProfiles();

    // Writes bytes to a file through a temporary file and a rename. An ICC profile whose
    // header carries a profile ID gets the ID of the bytes written.
    static bool writeProfileFile(const QString& target, QByteArray bytes);

    // The exponent that best fits a table curve (entries 0..65535), or 0.
    static double estimateGamma(const IntCurve& curve);
    // Whether a table curve is the CIE lightness curve, entry by entry.
    static bool isLstarCurve(const IntCurve& curve);

private:
    static std::map<QString, std::vector<std::pair<void*, bool>>> sOpenProfiles;
};
