/*
 * Declares the abstract interface through which colours and whole images are converted, along with
 * the static factories that create its implementations. A match holds two profiles, an intent and
 * a pair of black luminances, given to a factory or, except for the luminances, changed later
 * through setters. The matching calls are const: they work from that stored state and report
 * success as a bool, so a caller must check the result before using the output.
 */
#pragma once

// Colour matching from an input to an output profile under a rendering intent, with the
// engine's own relative colorimetric intent with black-point compensation.

#include <QImage>
#include <QString>

#include "engine/colour/TrelmoExport.h"
#include "engine/colour/tsk_Colorimetry.h"
#include "engine/icc/tsk_ColorProfileIF.h"
#include "engine/icc/tsk_ColorWorldIF.h"

class tsk_ColorImageIF;

class TRELMO_EXPORT tsk_ColorMatchIF {
public:
    using rgbColor = tsk_ColorimetryIF::rgbColor;
    using cmykColor = tsk_ColorimetryIF::cmykColor;
    using XYZColor = tsk_ColorimetryIF::XYZColor;
    using LabColor = tsk_ColorimetryIF::LabColor;
    using xyzColor = tsk_ColorimetryIF::xyzColor;
    using eRenderingIntent = tsk_ColorWorldIF::eRenderingIntent;

    // Both markers are negative, so neither can collide with a real luminance. They are passed in
    // place of srcBlackY and dstBlackY.
    static constexpr double c_blackPointComp_auto = -2.0;
    static constexpr double c_blackPointComp_invalid = -1.0;

    // Factories return base-class pointers that callers delete, so the destructor has to be
    // virtual.
    virtual ~tsk_ColorMatchIF() = default;

    virtual const tsk_ColorProfileIF* inputProfile() const = 0;
    virtual const tsk_ColorProfileIF* outputProfile() const = 0;
    virtual eRenderingIntent renderingIntent() const = 0;
    virtual double blackPointComp_srcY() const = 0;
    virtual double blackPointComp_dstY() const = 0;
    // Converts in place: the array is both input and output, count elements long.
    virtual bool matchColors(rgbColor* colors, int count) const = 0;
    virtual bool matchColors(const rgbColor* in, rgbColor* out, int count) const = 0;
    // RGB components run from 0 to 1, whereas XYZ is on a scale where white has Y = 100.
    virtual bool matchColors(const rgbColor* in, XYZColor* out, int count, bool adaptation,
                             bool luminance) const = 0;
    virtual bool matchColors(const XYZColor* in, rgbColor* out, int count, bool adaptation,
                             bool luminance) const = 0;
    virtual bool matchColors(const rgbColor* in, LabColor* out, int count) const = 0;
    virtual bool matchColors(const cmykColor* in, LabColor* out, int count) const = 0;
    virtual bool matchColors(const LabColor* in, rgbColor* out, int count) const = 0;
    virtual bool matchColors(const LabColor* in, cmykColor* out, int count) const = 0;
    // The same QImage may be given as in and out; the self-test does this.
    virtual bool matchImage(const QImage& in, QImage& out) const = 0;
    // A null pointer is accepted for values; the self-tests pass one throughout.
    virtual bool matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out,
                            const double* values) const = 0;
    virtual void setInputProfile(const QString& path) = 0;
    virtual void setInputProfile(const tsk_ColorProfileIF& profile) = 0;
    virtual void setOutputProfile(const QString& path) = 0;
    virtual void setOutputProfile(const tsk_ColorProfileIF& profile) = 0;
    virtual void setRenderingIntent(eRenderingIntent intent) = 0;
    virtual double temperature() const = 0;
    virtual void setTemperature(double kelvin) = 0;
    virtual bool isD65_10degree() const = 0;
    virtual void setD65_10degree(bool on) = 0;
    virtual bool getInputXYZTag(tsk_ColorProfileIF::eTagID tag, xyzColor& value) const = 0;
    virtual bool setInputXYZTag(tsk_ColorProfileIF::eTagID tag, const xyzColor& value) = 0;
    virtual bool getOutputXYZTag(tsk_ColorProfileIF::eTagID tag, xyzColor& value) const = 0;
    virtual bool setOutputXYZTag(tsk_ColorProfileIF::eTagID tag, const xyzColor& value) = 0;

    // The caller owns the returned object; the self-tests put it straight into a unique_ptr.
    static tsk_ColorMatchIF* createColorMatch();
    static tsk_ColorMatchIF* createColorMatch(const tsk_ColorMatchIF& other);
    // This and the next three overloads differ just in whether each profile comes as a path or as
    // an object.
    static tsk_ColorMatchIF* createColorMatch(const QString& input, const QString& output,
                                              eRenderingIntent intent, double srcBlackY,
                                              double dstBlackY);
    static tsk_ColorMatchIF* createColorMatch(const tsk_ColorProfileIF& input, const QString& output,
                                              eRenderingIntent intent, double srcBlackY,
                                              double dstBlackY);
    static tsk_ColorMatchIF* createColorMatch(const QString& input, const tsk_ColorProfileIF& output,
                                              eRenderingIntent intent, double srcBlackY,
                                              double dstBlackY);
    static tsk_ColorMatchIF* createColorMatch(const tsk_ColorProfileIF& input,
                                              const tsk_ColorProfileIF& output,
                                              eRenderingIntent intent, double srcBlackY,
                                              double dstBlackY);
    static void test();
    static void testBlackPointCompensation();
};
