#pragma once

// Worlds: the abstract base with the colour conversions, and the one implementation on
// the engine's colour-management module.

#include <cstdint>
#include <memory>
#include <mutex>

#include <QMutex>

#include "engine/colour/tsk_Colorimetry.h"
#include "engine/icc/IccCmm.h"
#include "engine/icc/LcmsRounding.h"
#include "engine/icc/tsk_ColorWorldIF.h"

class tsk_ColorImageIF;
class tsk_ColorProfile_MAX;

namespace trelmo {
class PipelineStages;
}

class tsk_ColorWorld : public tsk_ColorWorldIF {
public:
    using rgbColor = tsk_ColorimetryIF::rgbColor;
    using cmykColor = tsk_ColorimetryIF::cmykColor;
    using XYZColor = tsk_ColorimetryIF::XYZColor;
    using LabColor = tsk_ColorimetryIF::LabColor;

    virtual ~tsk_ColorWorld() = default;

    virtual bool isValid() const = 0;
    virtual bool matchColors(rgbColor* colors, int count) const = 0;
    virtual bool matchColors(const rgbColor* in, rgbColor* out, int count) const = 0;
    virtual bool matchColors(const rgbColor* in, XYZColor* out, int count) const = 0;
    virtual bool matchColors(const cmykColor* in, XYZColor* out, int count) const = 0;
    virtual bool matchColors(const XYZColor* in, rgbColor* out, int count) const = 0;
    virtual bool matchColors(const XYZColor* in, cmykColor* out, int count) const = 0;
    virtual bool matchColors(const rgbColor* in, LabColor* out, int count) const = 0;
    virtual bool matchColors(const cmykColor* in, LabColor* out, int count) const = 0;
    virtual bool matchColors(const LabColor* in, rgbColor* out, int count) const = 0;
    virtual bool matchColors(const LabColor* in, cmykColor* out, int count) const = 0;
    virtual bool matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out) const = 0;

    static tsk_ColorWorld* createMatchWorld(const tsk_ColorProfileIF* source,
                                            const tsk_ColorProfileIF* destination,
                                            eRenderingIntent intent);
    static bool enumCMMs(QStringList*, QStringList*) { return false; }
    static bool selectCMM(const QString&) { return false; }
    static QString selectedCMM() { return sSelectedCMM; }
    static QMutex* mutex() { return nullptr; }

    static QString sSelectedCMM;
    static QMutex sMutex;
};

class tsk_ColorWorld_MAX : public tsk_ColorWorld {
public:
    tsk_ColorWorld_MAX(const tsk_ColorProfile_MAX* source, const tsk_ColorProfile_MAX* destination,
                       eRenderingIntent intent);
    ~tsk_ColorWorld_MAX() override;

    static std::unique_ptr<IccCmm> createIccCmm(cmsHPROFILE source, cmsHPROFILE destination,
                                                cmsUInt32Number intent);
    static cmsUInt32Number convertRenderingIntent(int intent);

    bool isValid() const override { return mCmm != nullptr; }
    // The module itself, for callers that convert one colour at a time and from several
    // threads: it is only read once built.
    const IccCmm* cmm() const { return mCmm.get(); }
    bool matchColors(rgbColor* colors, int count) const override;
    bool matchColors(const rgbColor* in, rgbColor* out, int count) const override;
    bool matchColors(const rgbColor* in, XYZColor* out, int count) const override;
    bool matchColors(const cmykColor*, XYZColor*, int) const override { return false; }
    bool matchColors(const XYZColor* in, rgbColor* out, int count) const override;
    bool matchColors(const XYZColor*, cmykColor*, int) const override { return false; }
    bool matchColors(const rgbColor* in, LabColor* out, int count) const override;
    bool matchColors(const cmykColor* in, LabColor* out, int count) const override;
    bool matchColors(const LabColor* in, rgbColor* out, int count) const override;
    bool matchColors(const LabColor* in, cmykColor* out, int count) const override;
    bool matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out) const override;

    // Float encodings at the module's edge (RGB and XYZ in line: the 3D-LUT export takes
    // them for every grid point).
    static void encode(const rgbColor& c, float* f) {
        f[0] = float(c.r);
        f[1] = float(c.g);
        f[2] = float(c.b);
    }
    static void encode(const cmykColor& c, float* f);
    static void encode(const XYZColor& c, float* f) {
        f[0] = float(c.X * 0.005);
        f[1] = float(c.Y * 0.005);
        f[2] = float(c.Z * 0.005);
    }
    static void encode(const LabColor& c, float* f);
    static void decode(const float* f, rgbColor& c) {
        c.r = f[0];
        c.g = f[1];
        c.b = f[2];
    }
    static void decode(const float* f, cmykColor& c);
    static void decode(const float* f, XYZColor& c) {
        c.X = double(f[0]) * 200.0;
        c.Y = double(f[1]) * 200.0;
        c.Z = double(f[2]) * 200.0;
    }
    static void decode(const float* f, LabColor& c);
    // A 16-bit image sample as the module reads it, and a module result as a 16-bit
    // sample (rounded half away from zero, clamped).
    static float fromWord(uint16_t v) { return v / 65535.0f; }
    static uint16_t toWord(float v) { return trelmo::resultWord(v); }
    // A module result as a sample of 0 to maximum (trelmo::resultSample).
    template <typename T>
    static T toSample(float v, double maximum) {
        return trelmo::resultSample<T>(v, maximum);
    }

private:
    template <typename In, typename Out>
    bool convert(const In* in, Out* out, int count, int inChannels, int outChannels) const;
    // The module's stages made ready for colours of 16-bit samples, each channel's first
    // stage worked out for every word; made on first use, none where they do not give the
    // module's results.
    const trelmo::PipelineStages* wordStages() const;

    std::unique_ptr<IccCmm> mCmm;
    mutable std::once_flag mWordStagesOnce;
    mutable std::unique_ptr<trelmo::PipelineStages> mWordStages;
};
