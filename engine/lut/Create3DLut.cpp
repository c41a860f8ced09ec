#include "engine/lut/Create3DLut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QString>
#include <QVector>

#include "engine/colour/ColourConversions.h"
#include "engine/colour/LabHue.h"
#include "engine/colour/LabHueLanes.h"
#include "engine/files/FileReplace.h"
#include "engine/icc/tsk_ColorMatch.h"
#include "engine/icc/tsk_ColorMatchIF.h"
#include "engine/icc/PipelineStages.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/icc/tsk_GamutChecker.h"
#include "engine/lut/BuiltConversions.h"
#include "engine/lut/ChromaReduction.h"
#include "engine/lut/GamutEstimate.h"
#include "engine/lut/GamutSurvey.h"
#include "engine/lut/CalibrationCurves.h"
#include "engine/lut/CubeNumbers.h"
#include "engine/lut/CubeRowStream.h"
#include "engine/threads/Workers.h"

namespace {

using rgbColor = tsk_ColorimetryIF::rgbColor;
using XYZColor = tsk_ColorimetryIF::XYZColor;
using LabColor = tsk_ColorimetryIF::LabColor;
using Profile = std::unique_ptr<tsk_ColorProfileIF>;
using Match = std::unique_ptr<tsk_ColorMatchIF>;
using Checker = std::unique_ptr<tsk_GamutChecker>;
using Stages = std::unique_ptr<trelmo::PipelineStages>;

constexpr double kGamutThreshold = 2.5;
// A table of one channel's companded values for each of the 65,536 words it can be looked
// up at costs about what that channel of as many grid points costs.
constexpr long kCompandedFrom = 3L * 65536;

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

// What a profile is, in a message's words: its colour space's signature without the
// padding spaces.
std::string spaceName(tsk_ColorProfileIF::eColorSpace space) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((unsigned(space) >> shift) & 0xff);
        if (c != ' ')
            name += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return name;
}

// Why the profile cannot serve as the export's display or target (an RGB device's or
// colour space's description, both ways to the connection space) or as its XYZ profile
// (data space XYZ); empty where it can. The table's conversions take whatever they are
// given, and a profile of another kind gives a table of zeros or of wrong colours.
std::string unusable(const tsk_ColorProfileIF& profile, bool xyzRole) {
    const auto cls = profile.profileClass();
    if (cls == tsk_ColorProfileIF::pcNamedColor)
        return "it is a named-colour profile";
    if (cls == tsk_ColorProfileIF::pcLink)
        return "it is a device link";
    const auto space = profile.dataColorSpace();
    const auto wanted = xyzRole ? tsk_ColorProfileIF::csXYZ : tsk_ColorProfileIF::csRGB;
    if (space != wanted)
        return "its colour space is " + spaceName(space) + ", not " + spaceName(wanted);
    return {};
}

// Why the last call on this thread refused a profile (create3DLutRefusal).
thread_local std::string tRefusal;

// Says on standard output, and keeps for create3DLutRefusal, that the profile at the
// path cannot serve in its role, and why.
void refuse(const char* path, const char* role, const std::string& why) {
    std::printf("Error, %s cannot be the %s profile: %s\n", path, role, why.c_str());
    tRefusal = std::string(path) + " cannot be the " + role + " profile: " + why;
}

// Refuses, with a message naming the profile and why, the first of the three (display,
// target, XYZ) that the export cannot make an RGB table with.
bool usableProfiles(const trelmo::ExportRole (&roles)[3]) {
    for (const trelmo::ExportRole& r : roles) {
        const std::string why = unusable(r.profile, &r == &roles[2]);
        if (!why.empty()) {
            refuse(r.path, r.name, why);
            return false;
        }
    }
    return true;
}

Match match(const tsk_ColorProfileIF& in, const tsk_ColorProfileIF& out,
            tsk_ColorWorldIF::eRenderingIntent intent) {
    const auto bp = tsk_ColorMatchIF::c_blackPointComp_auto;
    Match m(tsk_ColorMatchIF::createColorMatch(in, out, intent, bp, bp));
    // The transform is built now, on this thread: the workers only read it.
    if (auto* built = dynamic_cast<const tsk_ColorMatch*>(m.get()))
        built->world();
    return m;
}

// The match's module evaluated stage by stage, from the grid's values where given; none
// where the match has no single module or the stages do not give the module's results.
Stages stagesOf(const Match& m, const trelmo::PipelineStages::ChannelValues* values, long colours) {
    auto* built = dynamic_cast<const tsk_ColorMatch*>(m.get());
    auto* world = built ? dynamic_cast<const tsk_ColorWorld_MAX*>(built->world()) : nullptr;
    if (!world || !world->cmm())
        return nullptr;
    auto stages = std::make_unique<trelmo::PipelineStages>(world->cmm(), values, colours);
    return stages->isValid() ? std::move(stages) : nullptr;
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

// The smallest x whose square root is at least the bound, which is positive and finite:
// for any x, sqrt(x) >= bound exactly where x >= squareFrom(bound), the square root
// rising with x. Both loops end within a step or two of the bound's square.
double squareFrom(double bound) {
    double x = bound * bound;
    while (std::sqrt(x) < bound)
        x = std::nextafter(x, HUGE_VAL);
    while (x > 0 && std::sqrt(std::nextafter(x, 0.0)) >= bound)
        x = std::nextafter(x, 0.0);
    return x;
}

}   // namespace

extern "C" const char* create3DLutRefusal() { return tRefusal.c_str(); }

extern "C" int create3DLut(const char* displayProfilePath, const char* targetProfilePath,
                           const char* xyzProfilePath, const char* lutFilePath, int gridSize,
                           int chromaPercent, bool lightnessMapping, bool skipCalibrationCurves) {
    return trelmo::create3DLutOnWorkers(displayProfilePath, targetProfilePath, xyzProfilePath,
                                        lutFilePath, gridSize, chromaPercent, lightnessMapping,
                                        skipCalibrationCurves, 0);
}

int trelmo::create3DLutOnWorkers(const char* displayProfilePath, const char* targetProfilePath,
                                 const char* xyzProfilePath, const char* lutFilePath, int gridSize,
                                 int chromaPercent, bool lightnessMapping,
                                 bool skipCalibrationCurves, int workers) {
    if (workers <= 0)
        workers = trelmo::usableCores();
    const char* displayArg = displayProfilePath ? displayProfilePath : "";
    const char* targetArg = targetProfilePath ? targetProfilePath : "";
    const char* xyzArg = xyzProfilePath ? xyzProfilePath : "";
    const QString display = QString::fromUtf8(displayArg);
    const QString target = QString::fromUtf8(targetArg);
    const QString xyz = QString::fromUtf8(xyzArg);
    const QString lutPath = QString::fromUtf8(lutFilePath ? lutFilePath : "");

    tRefusal.clear();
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
    const trelmo::ExportRole roles[3] = {
        {*p.display, displayArg, "display"}, {*p.target, targetArg, "target"}, {*p.xyz, xyzArg, "XYZ"}};
    if (!usableProfiles(roles)) {
        errno = 0;
        return -1;
    }

    const int n = (gridSize == 17 || gridSize == 33 || gridSize == 65) ? gridSize : 33;

    const CalibrationCurves curves =
        skipCalibrationCurves ? CalibrationCurves() : CalibrationCurves::fromVcgt(readVcgt(*p.display));

    // The grid value of each index along an axis, summed in floats as the rows run.
    const float step = float(1.0 / (n - 1));
    std::vector<float> axis(static_cast<size_t>(n));
    {
        float v = 0.0f;
        for (int i = 0; i < n; i++, v += step)
            axis[size_t(i)] = v;
    }
    // Each channel's values on the grid once the calibration curves are applied.
    trelmo::PipelineStages::ChannelValues channels;
    for (int c = 0; c < 3; c++) {
        channels[size_t(c)] = axis;
        if (!curves.isEmpty())
            for (float& v : channels[size_t(c)])
                v = curves.apply(c, v);
    }
    const long points = long(n) * n * n;

    // The transforms are built side by side, each from its own copies of the profiles.
    // The gamut comparison opens the profiles again so that a file that went away is
    // reported; the survey itself does not change between the two openings, so it is
    // made once. Each conversion is also made ready stage by stage (PipelineStages), from
    // the grid's values where it starts from them.
    Match targetToXYZ, displayToXYZ, xyzToDisplay, perceptual;
    Stages targetGrid, displayGrid, perceptualGrid, fromXyz;
    Checker displayChecker, targetChecker;
    bool reopened = false;
    // The longest first (the checkers make two conversions each), so that on a few cores
    // the last to end is one of the shortest.
    const std::function<void()> builds[] = {
        [&] {
            displayChecker = std::make_unique<tsk_GamutChecker>(*p.display, kGamutThreshold, points);
        },
        [&] { targetChecker = std::make_unique<tsk_GamutChecker>(*p.target, kGamutThreshold); },
        [&] {
            targetToXYZ = match(*p.target, *p.xyz, tsk_ColorWorldIF::intentRelativeColorimetric);
            targetGrid = stagesOf(targetToXYZ, &channels, points);
        },
        [&] {
            xyzToDisplay = match(*p.xyz, *p.display, tsk_ColorWorldIF::intentRelativeColorimetric);
            fromXyz = stagesOf(xyzToDisplay, nullptr, points);
        },
        [&] {
            perceptual = match(*p.target, *p.display, tsk_ColorWorldIF::intentPerceptual);
            perceptualGrid = stagesOf(perceptual, &channels, points);
        },
        [&] {
            displayToXYZ = match(*p.display, *p.xyz, tsk_ColorWorldIF::intentRelativeColorimetric);
            displayGrid = stagesOf(displayToXYZ, &channels, points);
        },
        [&] {
            Profiles again;
            reopened = openProfiles(display, target, xyz, displayArg, targetArg, xyzArg, again);
        },
    };
    trelmo::Crew crew(workers);
    crew.forEachIndex(int(std::size(builds)), [&](int i) { builds[i](); });
    // The conversions as built, before any is used: a profile the header check passed
    // may still give one of them nothing to convert with, and the table would be zeros.
    const auto& [displayRole, targetRole, xyzRole] = roles;
    const trelmo::Unbuilt unbuilt = trelmo::firstUnbuilt(
        {{displayRole, xyzRole, displayToXYZ.get()}, {xyzRole, displayRole, xyzToDisplay.get()},
         {targetRole, xyzRole, targetToXYZ.get()}, {targetRole, displayRole, perceptual.get()},
         {displayRole, displayChecker.get()}, {targetRole, targetChecker.get()}});
    if (unbuilt.role) {
        refuse(unbuilt.role->path, unbuilt.role->name, unbuilt.why);
        errno = 0;
        return -1;
    }

    const auto* displayIcc = dynamic_cast<const tsk_ColorProfile_MAX*>(p.display.get());
    const trelmo::GamutEstimate estimate(displayIcc ? displayIcc->iccProfile() : nullptr);
    const trelmo::GamutSurvey found =
        trelmo::surveyGamuts(*displayChecker, *targetChecker, estimate.isValid() ? &estimate : nullptr, crew);
    const bool wideDisplay = reopened && found.displayHoldsAsMany;
    // The display checker is asked only where the estimate lies within this margin of the
    // threshold: beyond it, the estimate's side is the checker's. None where the estimate
    // strayed too far from the checker.
    const double margin = 3.0 * found.estimateError + 0.05;
    const bool estimated = estimate.isValid() && margin < 1.0;
    // The estimate is compared before its square root is taken, with the bounds on its
    // square that give the same answers: the square root of the square is at least the
    // bound exactly from the first of them on.
    const double outsideFrom = estimated ? squareFrom(kGamutThreshold + margin) : 0;
    const double insideBelow = estimated ? squareFrom(kGamutThreshold - margin) : 0;
    // Whether the display holds w, given the estimate's squared difference for it.
    auto estimatedInGamut = [&](const LABCol& w, double e2) {
        if (e2 >= outsideFrom)
            return false;
        if (e2 < insideBelow)
            return true;
        return displayChecker->isInGamut(w.L, w.a, w.b);
    };
    // The row's start colours are asked only on which side of the two bounds they lie.
    const trelmo::GamutEstimate::Sides estimateSides = estimate.sidesOf(outsideFrom, insideBelow);
    auto displayInGamut = [&](const LABCol& w) {
        if (estimated)
            return estimatedInGamut(w, estimate.squaredDeltaE(w.L, w.a, w.b));
        return displayChecker->isInGamut(w.L, w.a, w.b);
    };

    auto gridRgb = [&](int ir, int ig, int ib) {
        return rgbColor{channels[0][size_t(ir)], channels[1][size_t(ig)], channels[2][size_t(ib)]};
    };
    // What the match gives for a grid point, through the grid's own evaluation where it is
    // ready.
    auto toXyz = [&](const Match& m, const Stages& grid, int ir, int ig, int ib) {
        XYZColor x{0, 0, 0};
        if (grid) {
            float f[3];
            grid->applyAt(ir, ig, ib, f);
            tsk_ColorWorld_MAX::decode(f, x);
        } else {
            const rgbColor rgb = gridRgb(ir, ig, ib);
            m->matchColors(&rgb, &x, 1, false, false);
        }
        return XYZCol{float(x.X), float(x.Y), float(x.Z)};
    };

    // Where the target's conversion ends in each channel looked up by a word of its own,
    // each channel's companded ratio to the white (the first half of XYZ2LabNoLimit) is
    // worked out once per word for a large grid: the same floats as per point. Likewise,
    // for the lightness mapping of the points the display does not hold, the display's
    // lightness (labLightness of the Y toXyz gives) of each word its conversion looks Y
    // up at. Only the words the grid's colours are looked up at are worked out, where
    // those are known beforehand: about half of them, XYZ's values lying below 1 of the
    // encoding's 2.
    std::array<std::vector<float>, 3> targetCompanded;
    std::vector<float> displayLightness;
    const bool targetWords = targetGrid && targetGrid->endsInLookups() && points >= kCompandedFrom;
    const bool displayWords =
        lightnessMapping && displayGrid && displayGrid->endsInLookups() && points >= kCompandedFrom;
    if (targetWords || displayWords) {
        float (*const companded[3])(float) = {trelmo::labCompandedX, trelmo::labCompandedY, trelmo::labCompandedZ};
        crew.forEachIndex(4, [&](int c) {
            if (c < 3 ? !targetWords : !displayWords)
                return;
            std::vector<float>& values = c < 3 ? targetCompanded[size_t(c)] : displayLightness;
            values.resize(65536);
            const trelmo::PipelineStages& grid = c < 3 ? *targetGrid : *displayGrid;
            uint16_t least = 0, greatest = 65535;
            if (!grid.lookupWordRange(c < 3 ? c : 1, least, greatest)) {
                least = 0;
                greatest = 65535;
            }
            for (uint32_t w = least; w <= greatest; w++) {
                // As toXyz gives the channel: the module's float as XYZ, then a float.
                if (c < 3) {
                    const float x = float(double(targetGrid->lookedUp(c, uint16_t(w))) * 200.0);
                    values[w] = companded[c](x);
                } else {
                    const float y = float(double(displayGrid->lookedUp(1, uint16_t(w))) * 200.0);
                    values[w] = trelmo::labLightness(XYZCol{0, y, 0});
                }
            }
        });
    }

    // What a grid point starts from: the target's colour (startPoint), and that colour with
    // its chroma boosted (w, of chroma C and hue h; boostStarts), which is asked about first.
    struct PointStart {
        LABCol lt, w;
        float C, h;
    };
    // The words a row's colours are looked up at, where the tables above are made: the
    // target's conversion's, each channel's, and the display's Y.
    struct RowWords {
        uint16_t target[3][65];
        uint16_t displayY[65];
    };
    auto startPoint = [&](int ir, int ig, int ib, const RowWords& words) {
        PointStart p;
        if (!targetCompanded[0].empty()) {
            p.lt = trelmo::labFromCompanded(targetCompanded[0][words.target[0][ir]],
                                            targetCompanded[1][words.target[1][ir]],
                                            targetCompanded[2][words.target[2][ir]]);
        } else {
            XYZCol tf = toXyz(targetToXYZ, targetGrid, ir, ig, ib);
            XYZ2LabNoLimit(&tf, &p.lt);
        }
        return p;
    };
    // The boosted colours of points started from their target's colours, eight at a time.
    auto boostStarts = [&](PointStart* starts, int count) {
        constexpr int kLanes = trelmo::kLabHueLanes;
        for (int i = 0; i < count; i += kLanes) {
            float a[kLanes], b[kLanes], C[kLanes], h[kLanes];
            for (int j = 0; j < kLanes; j++) {
                const LABCol& lt = starts[std::min(i + j, count - 1)].lt;
                a[j] = lt.a;
                b[j] = lt.b;
            }
            trelmo::chromaHueLanes(a, b, C, h);
            for (int j = 0; j < kLanes; j++)
                C[j] = float(C[j] * k);
            trelmo::abFromChromaHueLanes(C, h, a, b);
            for (int j = 0; j < kLanes && i + j < count; j++) {
                PointStart& p = starts[i + j];
                p.C = C[j];
                p.h = h[j];
                p.w = LABCol{p.lt.L, a[j], b[j]};
            }
        }
    };

    // The display colour of a grid point the display holds: the target's colour through
    // the perceptual match (the row's held points at once where the match is ready, see
    // below).
    auto heldPoint = [&](int ir, int ig, int ib) {
        rgbColor result{0, 0, 0};
        const rgbColor rgb = gridRgb(ir, ig, ib);
        perceptual->matchColors(&rgb, &result, 1);
        return result;
    };
    // What a grid point the display does not hold reduces from: its boosted colour, and
    // (with lightness mapping) a step towards the display's own lightness of the colour.
    auto outsidePoint = [&](int ir, int ig, int ib, const PointStart& start, const RowWords& words) {
        float lStep = 0;
        if (lightnessMapping) {
            const float displayL = displayLightness.empty()
                                       ? trelmo::labLightness(toXyz(displayToXYZ, displayGrid, ir, ig, ib))
                                       : displayLightness[words.displayY[ir]];
            lStep = float(2.0 * (displayL - start.lt.L) / 100.0);
        }
        return trelmo::ChromaReduction::Point{start.w, start.C, start.h, lStep};
    };
    // The colours reductions reached with their boost undone: the chroma divided again,
    // the hue kept, eight colours at once.
    auto unboost = [&](trelmo::ChromaReduction::Reached* reached, int count) {
        constexpr int kLanes = trelmo::kLabHueLanes;
        for (int i = 0; i < count; i += kLanes) {
            float C[kLanes], h[kLanes], a[kLanes], b[kLanes];
            for (int j = 0; j < kLanes; j++) {
                const trelmo::ChromaReduction::Reached& r = reached[std::min(i + j, count - 1)];
                C[j] = float(r.C / k);
                h[j] = r.h;
            }
            trelmo::abFromChromaHueLanes(C, h, a, b);
            for (int j = 0; j < kLanes && i + j < count; j++) {
                reached[i + j].w.a = a[j];
                reached[i + j].w.b = b[j];
            }
        }
    };
    // A worker takes a few rows at once, so that the chroma reduction has points enough to
    // keep its lanes busy until the last of them is done.
    constexpr int kRowsAtOnce = 4;
    constexpr size_t kMostPoints = 65 * kRowsAtOnce;
    // The display colours of colours reductions reached, once their boost is undone, into
    // results at where.
    auto reducedPoints = [&](const trelmo::ChromaReduction::Reached* reached, int count, const int* where,
                             rgbColor* results) {
        float in[kMostPoints][3], f[kMostPoints][3];
        for (int i = 0; i < count; i++) {
            LABCol w = reached[i].w;
            XYZCol x;
            Lab2XYZ(&w, &x);
            const XYZColor xyzIn{x.X, x.Y, x.Z};
            if (fromXyz) {
                tsk_ColorWorld_MAX::encode(xyzIn, in[i]);
            } else {
                results[where[i]] = rgbColor{0, 0, 0};
                xyzToDisplay->matchColors(&xyzIn, &results[where[i]], 1, false, false);
            }
        }
        if (!fromXyz)
            return;
        fromXyz->applyEach(in, f, count);
        for (int i = 0; i < count; i++)
            tsk_ColorWorld_MAX::decode(f[i], results[where[i]]);
    };
    const trelmo::ChromaReduction reduction(
        lightnessMapping, estimated ? &estimate : nullptr, outsideFrom, insideBelow,
        [&](const LABCol& w) { return displayChecker->isInGamut(w.L, w.a, w.b); });

    // Each row of the table (one green and blue, red running) is written by whichever
    // worker takes it, and the file takes the rows in file order as they are done
    // (CubeRowStream): the disk takes the table while the rest is worked out, and the sync
    // before the rename has little left to wait for. The checked writer puts the file in
    // place only once it is whole, so a full disk or a folder that refuses it never leaves
    // half a table behind. The table is the same for any number of workers.
    const QByteArray header = "LUT_3D_SIZE " + QByteArray::number(n) + '\n';
    const int rows = n * n;
    trelmo::FileReplacement file(lutPath);
    trelmo::CubeRowStream stream(file, header, rows, size_t(n) * 27);
    // A row's numbers, each point's display colour in turn.
    auto writeRow = [&](int row, const rgbColor* results) {
        // The row is written on the stack, with room for the longest numbers; the grid has
        // at most 65 points a side.
        std::array<char, 65 * (3 * trelmo::kCubeValueMax + 3)> line;
        // "%7.6f" in the "C" locale, whatever locale the calling program runs in, each
        // channel held within 0..1.
        static_assert(sizeof(rgbColor) == 3 * sizeof(double));
        const size_t length = trelmo::writeCubePoints(line.data(), &results[0].r, n);
        stream.put(row, line.data(), length);
    };
    crew.forEachIndex((rows + kRowsAtOnce - 1) / kRowsAtOnce, [&](int job) {
        const int firstRow = job * kRowsAtOnce, endRow = std::min(rows, firstRow + kRowsAtOnce);
        std::array<rgbColor, kMostPoints> results;
        std::array<trelmo::ChromaReduction::Point, kMostPoints> outside{};
        std::array<trelmo::ChromaReduction::Reached, kMostPoints> reached;
        // Where each point outside the display stands in results.
        std::array<int, kMostPoints> outsideAt;
        int outsideCount = 0;
        for (int row = firstRow; row < endRow; row++) {
            const int ig = row % n, ib = row / n;
            rgbColor* rowResults = results.data() + size_t(n) * size_t(row - firstRow);
            // Where the estimate answers first, the row's boosted colours are estimated
            // eight at a time before any point goes on; the last eight repeat the row's
            // last point.
            const bool estimateRow = estimated && !wideDisplay;
            std::array<PointStart, 65> starts;
            std::array<double, 72> e2s;
            std::array<bool, 65> held;
            // The words the row's colours are looked up at, channel by channel.
            RowWords words;
            if (!targetCompanded[0].empty())
                for (int c = 0; c < 3; c++)
                    targetGrid->lookupWordsAlong(c, ig, ib, n, words.target[c]);
            if (!displayLightness.empty())
                displayGrid->lookupWordsAlong(1, ig, ib, n, words.displayY);
            for (int kr = 0; kr < n; kr++)
                starts[size_t(kr)] = startPoint(kr, ig, ib, words);
            boostStarts(starts.data(), n);
            if (estimateRow) {
                for (int kr = 0; kr < n; kr += 8) {
                    float L8[8], a8[8], b8[8];
                    for (int j = 0; j < 8; j++) {
                        const LABCol& w = starts[size_t(std::min(kr + j, n - 1))].w;
                        L8[j] = w.L;
                        a8[j] = w.a;
                        b8[j] = w.b;
                    }
                    estimate.squaredDeltaE8(estimateSides, L8, a8, b8, e2s.data() + kr);
                }
                for (int kr = 0; kr < n; kr++)
                    held[size_t(kr)] = estimatedInGamut(starts[size_t(kr)].w, e2s[size_t(kr)]);
            } else {
                for (int kr = 0; kr < n; kr++)
                    held[size_t(kr)] = wideDisplay || displayInGamut(starts[size_t(kr)].w);
            }
            // The held points' display colours, along the row where the match is ready.
            if (perceptualGrid) {
                std::array<int, 65> heldAt;
                int heldCount = 0;
                for (int kr = 0; kr < n; kr++)
                    if (held[size_t(kr)])
                        heldAt[size_t(heldCount++)] = kr;
                float f[65][3];
                perceptualGrid->applyAlong(heldAt.data(), heldCount, ig, ib, f);
                for (int j = 0; j < heldCount; j++)
                    tsk_ColorWorld_MAX::decode(f[j], rowResults[heldAt[size_t(j)]]);
            }
            for (int kr = 0; kr < n; kr++) {
                if (held[size_t(kr)]) {
                    if (!perceptualGrid)
                        rowResults[kr] = heldPoint(kr, ig, ib);
                } else {
                    outside[size_t(outsideCount)] = outsidePoint(kr, ig, ib, starts[size_t(kr)], words);
                    outsideAt[size_t(outsideCount++)] = int(rowResults - results.data()) + kr;
                }
            }
        }
        // The points outside the display are reduced side by side.
        reduction.run(outside.data(), outsideCount, reached.data());
        unboost(reached.data(), outsideCount);
        reducedPoints(reached.data(), outsideCount, outsideAt.data(), results.data());
        for (int row = firstRow; row < endRow; row++)
            writeRow(row, results.data() + size_t(n) * size_t(row - firstRow));
    });
    stream.finish();
    QString why;
    if (!file.commit(&why)) {
        const int saved = errno;
        std::fprintf(stderr, "%s\n", qPrintable(why));
        errno = saved;
        return -1;
    }
    return 0;
}
