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
#include "engine/icc/CurveTagType.h"
#include "engine/icc/tsk_ColorMatch.h"
#include "engine/icc/tsk_ColorMatchIF.h"
#include "engine/icc/IccRawTags.h"
#include "engine/icc/LcmsContext.h"
#include "engine/icc/PipelineStages.h"
#include "engine/icc/TableMemory.h"
#include "engine/icc/tsk_ColorResource.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/icc/tsk_GamutChecker.h"
#include "engine/lut/BuiltConversions.h"
#include "engine/lut/ChromaReduction.h"
#include "engine/lut/GamutEstimate.h"
#include "engine/lut/GamutSurvey.h"
#include "engine/lut/CalibrationCurves.h"
#include "engine/lut/CubeNumbers.h"
#include "engine/lut/CubeRowStream.h"
#include "engine/lut/KeptPreparations.h"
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
// The tables of the target's companded values and of the display's lightness, for each
// word a channel is looked up at (up to 65,536 of them), cost about what a grid of 33
// points a side (35,937) costs worked out point by point, the points' own colours taken
// along each row: a first export of that grid takes less time without them (a display of
// 3D tables some 2 ms less), and the next exports of the same profiles, which would find
// them made, a little more. From 65 points a side on, every export takes less with them.
constexpr long kCompandedFrom = 65536;

struct Profiles {
    Profile display, target, xyz;
};

// A profile the export is given: its path as text and as the caller's bytes (for
// messages).
struct Source {
    QString path;
    const char* arg;
};
using Sources = std::array<Source, 3>;

// Says that the profile of the role (display, target, XYZ) cannot be opened.
void notFound(int role, const char* arg) {
    std::printf(role == 0 ? "Error, %s not found\n\t" : "Error, %s not found\n", arg);
}

// Opens the three profiles by their paths in order; the first that fails is reported.
bool openProfiles(const Sources& sources, Profiles& out) {
    Profile* const into[3] = {&out.display, &out.target, &out.xyz};
    for (size_t i = 0; i < 3; i++) {
        into[i]->reset(tsk_ColorProfileIF::createProfile(sources[i].path, false));
        if (!*into[i]) {
            notFound(int(i), sources[i].arg);
            return false;
        }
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


// A profile's bytes as the engine opens them: a built-in profile's from the resources,
// any other from its file; a camera profile (.dcp) is opened by its path instead.
bool isCamera(const QString& path) { return path.endsWith(QLatin1String(".dcp"), Qt::CaseSensitive); }

QByteArray bytesOf(const QString& path) {
    if (path.startsWith(tsk_ColorResource::cICCProfileBasePath, Qt::CaseSensitive))
        return tsk_ColorResource::ICCProfileBuffer(path);
    if (path.isEmpty() || isCamera(path))
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

Profile profileOf(const Source& s, const QByteArray& bytes) {
    if (isCamera(s.path))
        return Profile(tsk_ColorProfileIF::createProfile(s.path, false));
    return Profile(bytes.isEmpty() ? nullptr : tsk_ColorProfileIF::createProfile(bytes));
}

// The display's calibration tag ('vcgt') of a profile opened from its file's bytes, as
// readVcgt reads it from the profile's file (a built-in profile, which has no file, gives
// none).
QByteArray readVcgt(const tsk_ColorProfileIF& display, const QString& path, const QByteArray& bytes) {
    if (isCamera(path))
        return readVcgt(display);
    if (path.startsWith(tsk_ColorResource::cICCProfileBasePath, Qt::CaseSensitive))
        return {};
    QByteArray copy = bytes;
    unsigned size = 0;
    const unsigned vcgt = tsk_ColorProfileIF::tagVcgt;
    if (ICC_PB_Load_Tag(copy.data(), (unsigned long)copy.size(), vcgt, &size, nullptr) != kIcsOk || size == 0)
        return {};
    QByteArray tag(int(size), '\0');
    if (ICC_PB_Load_Tag(copy.data(), (unsigned long)copy.size(), vcgt, &size, tag.data()) != kIcsOk)
        return {};
    return tag;
}

// Reads the three profiles' bytes. Where one cannot be read, the first of the three that
// cannot be opened is reported, as opening them in turn reports it.
bool readProfiles(const Sources& sources, std::array<QByteArray, 3>& bytes) {
    for (size_t i = 0; i < 3; i++) {
        bytes[i] = bytesOf(sources[i].path);
        if (!bytes[i].isEmpty() || isCamera(sources[i].path))
            continue;
        for (size_t before = 0; before < i; before++)
            if (!profileOf(sources[before], bytes[before])) {
                notFound(int(before), sources[before].arg);
                return false;
            }
        notFound(int(i), sources[i].arg);
        return false;
    }
    return true;
}

// What a preparation is kept by: the three profiles' bytes, the grid, and the options the
// preparation depends on. A camera profile is read by its path: none is kept for it.
struct PreparationKey {
    std::array<QByteArray, 3> bytes;
    int grid = 0;
    bool skipCurves = false, lightness = false;
    bool operator==(const PreparationKey& o) const {
        return grid == o.grid && skipCurves == o.skipCurves && lightness == o.lightness && bytes == o.bytes;
    }
};

bool keeps(const PreparationKey& key) {
    return std::none_of(key.bytes.begin(), key.bytes.end(), [](const QByteArray& b) { return b.isEmpty(); });
}

// The XYZ colour the module's floats of a conversion to XYZ stand for, in single precision.
XYZCol xyzOfModule(const float f[3]) {
    XYZColor x{0, 0, 0};
    tsk_ColorWorld_MAX::decode(f, x);
    return XYZCol{float(x.X), float(x.Y), float(x.Z)};
}

// What the match gives for a grid point, through the grid's own evaluation where it is
// ready.
XYZCol matchToXyz(const Match& m, const Stages& grid, const trelmo::PipelineStages::ChannelValues& channels, int ir,
                  int ig, int ib) {
    if (grid) {
        float f[3];
        grid->applyAt(ir, ig, ib, f);
        return xyzOfModule(f);
    }
    XYZColor x{0, 0, 0};
    const rgbColor rgb{channels[0][size_t(ir)], channels[1][size_t(ig)], channels[2][size_t(ib)]};
    m->matchColors(&rgb, &x, 1, false, false);
    return XYZCol{float(x.X), float(x.Y), float(x.Z)};
}

// A table of 65,536 floats by word, cleared (only the words the grid reaches are worked
// out), in the engine's table memory.
using Companded = std::vector<float, trelmo::TableAllocator<float>>;

// Everything an export makes of its profiles before it fills its grid: the profiles, the
// grid's values through the calibration curves, the conversions and their stages, the
// gamut checkers, the estimate and the survey, and the tables of companded values. It
// depends on the profiles' bytes, the grid and the options of its key alone, and is only
// read once made, by any number of exports at once.
struct Prepared {
    Profiles p;
    trelmo::PipelineStages::ChannelValues channels;
    Match targetToXYZ, displayToXYZ, xyzToDisplay, perceptual;
    Stages targetGrid, displayGrid, perceptualGrid, fromXyz;
    Checker displayChecker, targetChecker;
    std::unique_ptr<const trelmo::GamutEstimate> estimate;
    trelmo::GamutSurvey found;
    bool reopened = false;
    std::array<Companded, 3> targetCompanded;
    Companded displayLightness;
};

std::shared_ptr<const Prepared> prepare(const Sources& sources, const std::array<QByteArray, 3>& bytes, int n,
                                        bool skipCalibrationCurves, bool lightnessMapping, trelmo::Crew& crew) {
    auto made = std::make_shared<Prepared>();
    Profiles& p = made->p;
    Profile* const into[3] = {&p.display, &p.target, &p.xyz};
    for (size_t i = 0; i < 3; i++) {
        *into[i] = profileOf(sources[i], bytes[i]);
        if (!*into[i]) {
            notFound(int(i), sources[i].arg);
            return nullptr;
        }
    }
    const trelmo::ExportRole roles[3] = {
        {*p.display, sources[0].arg, "display"}, {*p.target, sources[1].arg, "target"}, {*p.xyz, sources[2].arg, "XYZ"}};
    if (!usableProfiles(roles))
        return nullptr;

    const CalibrationCurves curves =
        skipCalibrationCurves ? CalibrationCurves()
                              : CalibrationCurves::fromVcgt(readVcgt(*p.display, sources[0].path, bytes[0]));

    // The grid value of each index along an axis, summed in floats as the rows run.
    const float step = float(1.0 / (n - 1));
    std::vector<float> axis(static_cast<size_t>(n));
    {
        float v = 0.0f;
        for (int i = 0; i < n; i++, v += step)
            axis[size_t(i)] = v;
    }
    // Each channel's values on the grid once the calibration curves are applied.
    trelmo::PipelineStages::ChannelValues& channels = made->channels;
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
    Match &targetToXYZ = made->targetToXYZ, &displayToXYZ = made->displayToXYZ, &xyzToDisplay = made->xyzToDisplay,
          &perceptual = made->perceptual;
    Stages &targetGrid = made->targetGrid, &displayGrid = made->displayGrid, &perceptualGrid = made->perceptualGrid,
           &fromXyz = made->fromXyz;
    Checker &displayChecker = made->displayChecker, &targetChecker = made->targetChecker;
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
            made->reopened = openProfiles(sources, again);
        },
    };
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
        return nullptr;
    }

    const auto* displayIcc = dynamic_cast<const tsk_ColorProfile_MAX*>(p.display.get());
    made->estimate = std::make_unique<const trelmo::GamutEstimate>(displayIcc ? displayIcc->iccProfile() : nullptr);
    const trelmo::GamutEstimate& estimate = *made->estimate;
    made->found =
        trelmo::surveyGamuts(*displayChecker, *targetChecker, estimate.isValid() ? &estimate : nullptr, crew);
    // Where the target's conversion ends in each channel looked up by a word of its own,
    // each channel's companded ratio to the white (the first half of XYZ2LabNoLimit) is
    // worked out once per word for a large grid: the same floats as per point. Likewise,
    // for the lightness mapping of the points the display does not hold, the display's
    // lightness (labLightness of the Y toXyz gives) of each word its conversion looks Y
    // up at. Only the words the grid's colours are looked up at are worked out, where
    // those are known beforehand: about half of them, XYZ's values lying below 1 of the
    // encoding's 2.
    std::array<Companded, 3>& targetCompanded = made->targetCompanded;
    Companded& displayLightness = made->displayLightness;
    const bool targetWords = targetGrid && targetGrid->endsInLookups() && points >= kCompandedFrom;
    const bool displayWords =
        lightnessMapping && displayGrid && displayGrid->endsInLookups() && points >= kCompandedFrom;
    if (targetWords || displayWords) {
        float (*const companded[3])(float) = {trelmo::labCompandedX, trelmo::labCompandedY, trelmo::labCompandedZ};
        // Each table's words from the least to the greatest its grid looks up at, where
        // those are known, else every word.
        std::array<std::pair<uint32_t, uint32_t>, 4> ranges;
        for (int c = 0; c < 4; c++) {
            const trelmo::PipelineStages* grid = c < 3 ? targetGrid.get() : displayGrid.get();
            uint16_t least = 0, greatest = 65535;
            if (!grid || !grid->lookupWordRange(c < 3 ? c : 1, least, greatest)) {
                least = 0;
                greatest = 65535;
            }
            ranges[size_t(c)] = {least, greatest};
        }
        // As toXyz gives the channel: the module's float as XYZ, then a float.
        auto targetValue = [&](int c, uint32_t w) { return float(double(targetGrid->lookedUp(c, uint16_t(w))) * 200.0); };
        auto displayY = [&](uint32_t w) { return float(double(displayGrid->lookedUp(1, uint16_t(w))) * 200.0); };
        // The display's words whose Y the target's conversion gives at the same word (both
        // end in the XYZ profile's table): their lightness is made from the target's
        // companded Y once that table is made, instead of through the power again.
        std::vector<bool> sharedY;
        if (targetWords && displayWords)
            sharedY.assign(65536, false);
        crew.forEachIndex(4, [&](int c) {
            if (c < 3 ? !targetWords : !displayWords)
                return;
            Companded& values = c < 3 ? targetCompanded[size_t(c)] : displayLightness;
            values.resize(65536);
            for (uint32_t w = ranges[size_t(c)].first; w <= ranges[size_t(c)].second; w++) {
                if (c < 3) {
                    values[w] = companded[c](targetValue(c, w));
                    continue;
                }
                const float y = displayY(w);
                if (!sharedY.empty() && w >= ranges[1].first && w <= ranges[1].second) {
                    const float t = targetValue(1, w);
                    if (std::memcmp(&t, &y, sizeof t) == 0) {
                        sharedY[w] = true;
                        continue;
                    }
                }
                values[w] = trelmo::labLightness(XYZCol{0, y, 0});
            }
        });
        for (uint32_t w = 0; w < uint32_t(sharedY.size()); w++)
            if (sharedY[w])
                displayLightness[w] = trelmo::labLightnessFromCompanded(targetCompanded[1][w]);
    }
    return made;
}

// The last export's preparation: the utility exports from the same profiles again and
// again, and a preparation holds some ten megabytes (the tables of a display's
// conversions and checks). It holds profiles and transforms of the engine's Little CMS
// context, which is made first so that it goes after them.
struct PreparedExports : trelmo::KeptPreparations<PreparationKey, Prepared> {
    PreparedExports() : KeptPreparations(1) { trelmo::lcmsContext(); }
};

PreparedExports& preparedExports() {
    static PreparedExports kept;
    return kept;
}

}   // namespace

extern "C" const char* create3DLutRefusal() { return tRefusal.c_str(); }

void trelmo::forgetPreparedExports() {
    preparedExports().forget();
    trelmo::forgetMadeCurves();
}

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

    const int n = (gridSize == 17 || gridSize == 33 || gridSize == 65) ? gridSize : 33;
    const Sources sources{{{display, displayArg}, {target, targetArg}, {xyz, xyzArg}}};
    trelmo::Crew crew(workers);
    // What the export makes of the three profiles before it fills the grid is kept for the
    // next export of the same three profiles (by their bytes) and options.
    std::shared_ptr<const Prepared> prepared;
    {
        PreparationKey key{{}, n, skipCalibrationCurves, lightnessMapping};
        if (!readProfiles(sources, key.bytes)) {
            errno = 0;
            return -1;
        }
        if (keeps(key))
            prepared = preparedExports().find(key);
        if (!prepared) {
            prepared = prepare(sources, key.bytes, n, skipCalibrationCurves, lightnessMapping, crew);
            if (!prepared) {
                errno = 0;
                return -1;
            }
            // A profile that went away between the two openings changes this export's
            // table alone: that preparation is not kept.
            if (keeps(key) && prepared->reopened)
                preparedExports().keep(key, prepared);
        }
    }
    const Prepared& made = *prepared;
    const trelmo::PipelineStages::ChannelValues& channels = made.channels;
    const Match &targetToXYZ = made.targetToXYZ, &displayToXYZ = made.displayToXYZ, &xyzToDisplay = made.xyzToDisplay,
                &perceptual = made.perceptual;
    const Stages &targetGrid = made.targetGrid, &displayGrid = made.displayGrid,
                 &perceptualGrid = made.perceptualGrid, &fromXyz = made.fromXyz;
    const Checker& displayChecker = made.displayChecker;
    const trelmo::GamutEstimate& estimate = *made.estimate;
    const trelmo::GamutSurvey& found = made.found;
    const bool wideDisplay = made.reopened && found.displayHoldsAsMany;
    // The display checker is asked only where the estimate lies within this margin of the
    // threshold: beyond it, the estimate's side is the checker's. None where the estimate
    // strayed too far from the checker.
    const double margin = 3.0 * found.estimateError + 0.05;
    const bool estimated = estimate.isValid() && margin < 1.0;
    // The estimate is compared before its square root is taken, with the bounds on its
    // square that give the same answers: the square root of the square is at least the
    // bound exactly from the first of them on.
    const double outsideFrom = estimated ? tsk_GamutChecker::squareFrom(kGamutThreshold + margin) : 0;
    const double insideBelow = estimated ? tsk_GamutChecker::squareFrom(kGamutThreshold - margin) : 0;
    // The row's start colours are asked only on which side of the two bounds they lie.
    const trelmo::GamutEstimate::Sides estimateSides = estimate.sidesOf(outsideFrom, insideBelow);

    auto gridRgb = [&](int ir, int ig, int ib) {
        return rgbColor{channels[0][size_t(ir)], channels[1][size_t(ig)], channels[2][size_t(ib)]};
    };
    // What the match gives for a grid point, through the grid's own evaluation where it is
    // ready.
    auto toXyz = [&](const Match& m, const Stages& grid, int ir, int ig, int ib) {
        return matchToXyz(m, grid, channels, ir, ig, ib);
    };
    const std::array<Companded, 3>& targetCompanded = made.targetCompanded;
    const Companded& displayLightness = made.displayLightness;

    // What a grid point starts from: the target's colour (startPoint), and that colour with
    // its chroma boosted (w, of chroma C and hue h; boostStarts), which is asked about first.
    struct PointStart {
        LABCol lt, w;
        float C, h;
    };
    // The words a row's colours are looked up at, where the tables above are made: the
    // target's conversion's, each channel's, and the display's Y, which only the points
    // the display does not hold are given (they alone move towards its lightness).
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
    // rowLightness: the display's lightness of the row's points, where the row worked it
    // out for the points the display does not hold (none: the point's own here).
    auto outsidePoint = [&](int ir, int ig, int ib, const PointStart& start, const RowWords& words,
                            const float* rowLightness) {
        float lStep = 0;
        if (lightnessMapping) {
            float displayL;
            if (!displayLightness.empty())
                displayL = displayLightness[words.displayY[ir]];
            else if (rowLightness)
                displayL = rowLightness[ir];
            else
                displayL = trelmo::labLightness(toXyz(displayToXYZ, displayGrid, ir, ig, ib));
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
    // keep its lanes busy until the last of them is done: as many rows as make up to
    // kMostPoints points where every worker still has several such jobs to take, else at
    // least kRowsAtOnce. The points of a job are reduced side by side, each as on its own,
    // so the table does not depend on how the rows are shared out.
    constexpr int kRowsAtOnce = 4;
    constexpr size_t kMostPoints = 65 * kRowsAtOnce;
    constexpr int kJobsPerWorker = 4;
    const int rowsAtOnce =
        std::clamp(n * n / (kJobsPerWorker * crew.workers()), kRowsAtOnce, int(kMostPoints) / n);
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
        [&](const float* L, const float* a, const float* b, int count, bool* held) {
            displayChecker->holdEach(L, a, b, count, held);
        });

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
    crew.forEachIndex((rows + rowsAtOnce - 1) / rowsAtOnce, [&](int job) {
        const int firstRow = job * rowsAtOnce, endRow = std::min(rows, firstRow + rowsAtOnce);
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
            // The boosted colours the display's checker is asked about, and where they lie.
            std::array<LABCol, 65> asked;
            std::array<int, 65> askedAt;
            std::array<bool, 65> answers;
            int askedCount = 0;
            // The words the row's colours are looked up at, channel by channel.
            RowWords words;
            if (!targetCompanded[0].empty()) {
                uint16_t* const target[3] = {words.target[0], words.target[1], words.target[2]};
                targetGrid->lookupWordsAlong(ig, ib, n, target);
            }
            if (targetCompanded[0].empty() && targetGrid) {
                // startPoint's colours of the whole row through the grid's evaluation at once.
                std::array<int, 65> along;
                for (int kr = 0; kr < n; kr++)
                    along[size_t(kr)] = kr;
                float f[65][3];
                targetGrid->applyAlong(along.data(), n, ig, ib, f);
                for (int kr = 0; kr < n; kr++) {
                    XYZCol tf = xyzOfModule(f[kr]);
                    XYZ2LabNoLimit(&tf, &starts[size_t(kr)].lt);
                }
            } else {
                for (int kr = 0; kr < n; kr++)
                    starts[size_t(kr)] = startPoint(kr, ig, ib, words);
            }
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
                // The estimate's side where it is clear, the checker's answer elsewhere.
                for (int kr = 0; kr < n; kr++) {
                    const double e2 = e2s[size_t(kr)];
                    held[size_t(kr)] = e2 < insideBelow;
                    if (!(e2 >= outsideFrom) && !(e2 < insideBelow)) {
                        asked[size_t(askedCount)] = starts[size_t(kr)].w;
                        askedAt[size_t(askedCount++)] = kr;
                    }
                }
            } else {
                for (int kr = 0; kr < n; kr++) {
                    held[size_t(kr)] = wideDisplay;
                    if (!wideDisplay) {
                        asked[size_t(askedCount)] = starts[size_t(kr)].w;
                        askedAt[size_t(askedCount++)] = kr;
                    }
                }
            }
            displayChecker->holdEach(asked.data(), askedCount, answers.data());
            for (int j = 0; j < askedCount; j++)
                held[size_t(askedAt[size_t(j)])] = answers[size_t(j)];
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
            // The display's lightness of the row's points it does not hold, which alone
            // move towards it: with the display's table of lightness by word, the words of
            // their Y, else along the row where its grid is ready, matchToXyz's colour of
            // each (applyAlong gives applyAt's floats).
            std::array<int, 65> outsideKr;
            int count = 0;
            if (lightnessMapping)
                for (int kr = 0; kr < n; kr++)
                    if (!held[size_t(kr)])
                        outsideKr[size_t(count++)] = kr;
            if (lightnessMapping && !displayLightness.empty()) {
                uint16_t y[65];
                uint16_t* const outputs[3] = {nullptr, y, nullptr};
                displayGrid->lookupWordsAlong(ig, ib, count, outputs, outsideKr.data());
                for (int j = 0; j < count; j++)
                    words.displayY[outsideKr[size_t(j)]] = y[j];
            }
            std::array<float, 65> rowLightness;
            const bool lightnessAlong = lightnessMapping && displayLightness.empty() && displayGrid;
            if (lightnessAlong) {
                float f[65][3];
                displayGrid->applyAlong(outsideKr.data(), count, ig, ib, f);
                for (int j = 0; j < count; j++)
                    rowLightness[size_t(outsideKr[size_t(j)])] = trelmo::labLightness(xyzOfModule(f[j]));
            }
            for (int kr = 0; kr < n; kr++) {
                if (held[size_t(kr)]) {
                    if (!perceptualGrid)
                        rowResults[kr] = heldPoint(kr, ig, ib);
                } else {
                    outside[size_t(outsideCount)] = outsidePoint(kr, ig, ib, starts[size_t(kr)], words,
                                                                 lightnessAlong ? rowLightness.data() : nullptr);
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
