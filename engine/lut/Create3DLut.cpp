#include "engine/lut/Create3DLut.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <QFile>
#include <QString>
#include <QVector>

#include "engine/colour/ColourConversions.h"
#include "engine/files/FileReplace.h"
#include "engine/icc/tsk_ColorMatchIF.h"
#include "engine/icc/tsk_GamutCheckerIF.h"
#include "engine/lut/CalibrationCurves.h"
#include "engine/text/FixedDecimal.h"

namespace {

using rgbColor = tsk_ColorimetryIF::rgbColor;
using XYZColor = tsk_ColorimetryIF::XYZColor;
using LabColor = tsk_ColorimetryIF::LabColor;
using Profile = std::unique_ptr<tsk_ColorProfileIF>;
using Match = std::unique_ptr<tsk_ColorMatchIF>;
using Checker = std::unique_ptr<tsk_GamutCheckerIF>;

constexpr double kGamutThreshold = 2.5;
// The chroma reduction stops after this many steps, or once chroma has all but vanished;
// the colour reached then is written.
constexpr int kMaxReductionSteps = 1000;
constexpr float kMinChroma = 0.01f;

struct Profiles {
    Profile display, target, xyz;
};

// Opens the three profiles in order; the first that fails is reported and ends the call.
bool openProfiles(const QString& display, const QString& target, const QString& xyz,
                  const char* displayPath, const char* targetPath, const char* xyzPath,
                  Profiles& out) {
    out.display.reset(tsk_ColorProfileIF::createProfile(display, false));
    if (!out.display) {
        std::printf("Error, %s not found\n\t", displayPath);
        return false;
    }
    out.target.reset(tsk_ColorProfileIF::createProfile(target, false));
    if (!out.target) {
        std::printf("Error, %s not found\n", targetPath);
        return false;
    }
    out.xyz.reset(tsk_ColorProfileIF::createProfile(xyz, false));
    if (!out.xyz) {
        std::printf("Error, %s not found\n", xyzPath);
        return false;
    }
    return true;
}

Match match(const tsk_ColorProfileIF& in, const tsk_ColorProfileIF& out,
            tsk_ColorWorldIF::eRenderingIntent intent) {
    const auto bp = tsk_ColorMatchIF::c_blackPointComp_auto;
    return Match(tsk_ColorMatchIF::createColorMatch(in, out, intent, bp, bp));
}

// The L*a*b* samples of the gamut survey, L outermost, then a, then b.
const QVector<LabColor>& surveySamples() {
    static const QVector<LabColor> samples = [] {
        QVector<LabColor> s;
        s.reserve(33 * 38 * 38);
        for (int i = 0; i <= 256; i += 8)
            for (int a = -150; a < 150; a += 8)
                for (int b = -150; b < 150; b += 8)
                    s.push_back({i / 2.56, double(a), double(b)});
        return s;
    }();
    return samples;
}

int surveyCount(const tsk_GamutCheckerIF& checker) {
    const QVector<bool> inside = checker.isInGamut(surveySamples());
    return int(std::count(inside.begin(), inside.end(), true));
}

QByteArray readVcgt(const tsk_ColorProfileIF& display) {
    const unsigned vcgt = tsk_ColorProfileIF::tagVcgt;
    unsigned size = 0;
    int error = 0;
    if (!display.getProfileTag(vcgt, &size, nullptr, &error) || size == 0)
        return {};
    QByteArray tag(int(size), '\0');
    if (!display.getProfileTag(vcgt, &size, tag.data(), &error))
        return {};
    return tag;
}

float clamp01(double v) { return float(std::clamp(v, 0.0, 1.0)); }

}   // namespace

extern "C" int create3DLut(const char* displayProfilePath, const char* targetProfilePath,
                           const char* xyzProfilePath, const char* lutFilePath, int gridSize,
                           int chromaPercent, bool lightnessMapping, bool skipCalibrationCurves) {
    const char* displayArg = displayProfilePath ? displayProfilePath : "";
    const char* targetArg = targetProfilePath ? targetProfilePath : "";
    const char* xyzArg = xyzProfilePath ? xyzProfilePath : "";
    const QString display = QString::fromUtf8(displayArg);
    const QString target = QString::fromUtf8(targetArg);
    const QString xyz = QString::fromUtf8(xyzArg);
    const QString lutPath = QString::fromUtf8(lutFilePath ? lutFilePath : "");

    // A boost of -100 % or less leaves no chroma to divide by.
    const double k = 1.0 + chromaPercent / 100.0;
    // errno tells the caller why when, and only when, the table file failed.
    if (!(k > 0)) {
        errno = 0;
        return -1;
    }

    Profiles p;
    if (!openProfiles(display, target, xyz, displayArg, targetArg, xyzArg, p)) {
        errno = 0;
        return -1;
    }

    const Match targetToXYZ = match(*p.target, *p.xyz, tsk_ColorWorldIF::intentRelativeColorimetric);
    const Match displayToXYZ = match(*p.display, *p.xyz, tsk_ColorWorldIF::intentRelativeColorimetric);
    const Match xyzToDisplay = match(*p.xyz, *p.display, tsk_ColorWorldIF::intentRelativeColorimetric);

    const int n = (gridSize == 17 || gridSize == 33 || gridSize == 65) ? gridSize : 33;

    const Checker displayChecker(tsk_GamutCheckerIF::createGamutChecker(*p.display, kGamutThreshold));
    const Checker targetChecker(tsk_GamutCheckerIF::createGamutChecker(*p.target, kGamutThreshold));
    const int displayCount = surveyCount(*displayChecker);
    const int targetCount = surveyCount(*targetChecker);

    const CalibrationCurves curves =
        skipCalibrationCurves ? CalibrationCurves() : CalibrationCurves::fromVcgt(readVcgt(*p.display));

    // The table is gathered whole and put in place by the checked writer: a full
    // disk or a folder that refuses it never leaves half a table behind.
    QByteArray out;
    out.reserve(n * n * n * 27 + 32);
    std::string line;

    // The gamut comparison: the profiles are opened again so that a file that went away
    // is reported; the survey itself does not change between the two runs, so its counts
    // are reused.
    bool wideDisplay = false;
    {
        Profiles again;
        if (openProfiles(display, target, xyz, displayArg, targetArg, xyzArg, again))
            wideDisplay = displayCount >= targetCount;
    }

    out += "LUT_3D_SIZE " + QByteArray::number(n) + '\n';
    const Match perceptual = match(*p.target, *p.display, tsk_ColorWorldIF::intentPerceptual);

    const float step = float(1.0 / (n - 1));
    float bv = 0.0f;
    for (int kb = 0; kb < n; kb++, bv += step) {
        float gv = 0.0f;
        for (int kg = 0; kg < n; kg++, gv += step) {
            float rv = 0.0f;
            for (int kr = 0; kr < n; kr++, rv += step) {
                rgbColor rgb{rv, gv, bv};
                if (!curves.isEmpty()) {
                    rgb.r = curves.apply(0, float(rgb.r));
                    rgb.g = curves.apply(1, float(rgb.g));
                    rgb.b = curves.apply(2, float(rgb.b));
                }

                XYZColor t{0, 0, 0};
                targetToXYZ->matchColors(&rgb, &t, 1, false, false);
                XYZCol tf{float(t.X), float(t.Y), float(t.Z)};
                LABCol lt;
                XYZ2LabNoLimit(&tf, &lt);
                float C, h;
                ab2ch_360(lt.a, lt.b, &C, &h);

                XYZColor d{0, 0, 0};
                displayToXYZ->matchColors(&rgb, &d, 1, false, false);
                XYZCol df{float(d.X), float(d.Y), float(d.Z)};
                LABCol ld;
                XYZ2LabNoLimit(&df, &ld);
                const float dL = ld.L - lt.L;

                C = float(C * k);
                LABCol w{lt.L, 0, 0};
                ch2ab(C, h, &w.a, &w.b);

                rgbColor result{0, 0, 0};
                if (wideDisplay || displayChecker->isInGamut(w.L, w.a, w.b)) {
                    perceptual->matchColors(&rgb, &result, 1);
                } else {
                    const float lStep = float(2.0 * dL / 100.0);
                    for (int m = 0; m < kMaxReductionSteps && C >= kMinChroma &&
                                    !displayChecker->isInGamut(w.L, w.a, w.b);
                         m++) {
                        ab2ch_360(w.a, w.b, &C, &h);
                        C = float(C * 0.98);
                        ch2ab(C, h, &w.a, &w.b);
                        if (lightnessMapping)
                            w.L = std::clamp(w.L + lStep, 0.0f, 100.0f);
                        ab2ch_360(w.a, w.b, &C, &h);
                    }
                    C = float(C / k);
                    ch2ab(C, h, &w.a, &w.b);
                    XYZCol x;
                    Lab2XYZ(&w, &x);
                    XYZColor xyzIn{x.X, x.Y, x.Z};
                    xyzToDisplay->matchColors(&xyzIn, &result, 1, false, false);
                }
                // "%7.6f" in the "C" locale, whatever locale the calling program runs in.
                line.clear();
                trelmo::appendFixed(line, clamp01(result.r), 7, 6);
                line += ' ';
                trelmo::appendFixed(line, clamp01(result.g), 7, 6);
                line += ' ';
                trelmo::appendFixed(line, clamp01(result.b), 7, 6);
                line += '\n';
                out.append(line.data(), int(line.size()));
            }
        }
    }
    QString why;
    if (!trelmo::replaceFile(lutPath, out, &why)) {
        const int saved = errno;
        std::fprintf(stderr, "%s\n", qPrintable(why));
        errno = saved;
        return -1;
    }
    return 0;
}
