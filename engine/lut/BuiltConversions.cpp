/*
 * Grades conversions by running white and black through them. firstUnbuilt takes the conversions
 * in turn: a match is traced to its Little CMS module by moduleOf, a checker makes its own round
 * trip, and an overload of fares grades either. Only when a grade is not Serves does alone build
 * fresh worlds to and from L*a*b*, to find which profile is at fault, and why puts that grade into
 * words. The modules are borrowed throughout, so their owners must live until the grading is done.
 */
#include "engine/lut/BuiltConversions.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/icc/IccCmm.h"
#include "engine/icc/tsk_ColorMatch.h"
#include "engine/icc/tsk_ColorWorld.h"

namespace trelmo {
namespace {

using Intent = tsk_ColorWorldIF::eRenderingIntent;
constexpr Intent kRelative = tsk_ColorWorldIF::intentRelativeColorimetric;

// How a conversion fares on white and black.
enum class Fares { Serves, NotBuilt, NoColours };

// White (first) and black of the space in the module's float encoding; false for a
// space the export does not convert from.
bool whiteAndBlack(cmsColorSpaceSignature space, float colours[2][3]) {
    // Zero a* or b*, which the encoding places at 128 of 255, about 0.502, so both colours are
    // neutral.
    const float grey = float(128.0 / 255.0);
    for (int k = 0; k < 3; k++) {
        switch (space) {
        case cmsSigRgbData: colours[0][k] = 1.0f; colours[1][k] = 0.0f; break;
        case cmsSigXYZData: {
            const cmsCIEXYZ* d50 = cmsD50_XYZ();
            const double white[3] = {d50->X, d50->Y, d50->Z};
            // The encoding's 1.0 stands for an XYZ value near 2, so D50's Y of 1.0 goes in as 0.5.
            colours[0][k] = float(white[k] * 0.5);
            colours[1][k] = 0.0f;
            break;
        }
        case cmsSigLabData:
            colours[0][k] = k == 0 ? 1.0f : grey;
            colours[1][k] = k == 0 ? 0.0f : grey;
            break;
        default: return false;
        }
    }
    return true;
}

// How bright a colour of the space is; no number for a space the export does not
// convert to.
double brightness(cmsColorSpaceSignature space, const float c[3]) {
    switch (space) {
    case cmsSigRgbData: return double(c[0]) + c[1] + c[2];
    case cmsSigXYZData: return c[1];
    case cmsSigLabData: return c[0];
    // An ordered comparison with NaN is false, so fares grades such a space NoColours.
    default: return NAN;
    }
}

Fares fares(const IccCmm* cmm) {
    if (!cmm)
        return Fares::NotBuilt;
    float in[2][3], out[2][3];
    // Checked before Apply, because the buffers have room for exactly three floats a colour.
    if (cmm->inputChannels() != 3 || cmm->outputChannels() != 3 || !whiteAndBlack(cmm->inputSpace(), in))
        return Fares::NoColours;
    if (cmm->Apply(&out[0][0], &in[0][0], 2) != icCmmStatOk)
        return Fares::NotBuilt;
    for (const float* c : out)
        for (int k = 0; k < 3; k++)
            if (!std::isfinite(c[k]))
                return Fares::NoColours;
    const cmsColorSpaceSignature space = cmm->outputSpace();
    // Strictly brighter: a module that gives black for both compares 0 > 0 and does not serve.
    return brightness(space, out[0]) > brightness(space, out[1]) ? Fares::Serves : Fares::NoColours;
}

// The checker's round trip of white and black.
Fares fares(const tsk_GamutChecker* checker) {
    if (!checker || !checker->isInited())
        return Fares::NotBuilt;
    uint16_t white[3], black[3];
    tsk_GamutChecker::encodeLab(100, 0, 0, white);
    tsk_GamutChecker::encodeLab(0, 0, 0, black);
    tsk_GamutChecker::LabColor w, b;
    if (!checker->comesBackAs(white, w) || !checker->comesBackAs(black, b))
        return Fares::NotBuilt;
    return std::isfinite(w.L) && std::isfinite(b.L) && w.L > b.L ? Fares::Serves : Fares::NoColours;
}

// Null when there is no match, or when the match or its world is of another class; fares takes a
// null module as NotBuilt.
const IccCmm* moduleOf(const tsk_ColorMatchIF* match) {
    auto* built = dynamic_cast<const tsk_ColorMatch*>(match);
    auto* world = built ? dynamic_cast<const tsk_ColorWorld_MAX*>(built->world()) : nullptr;
    return world ? world->cmm() : nullptr;
}

// The profile alone, one way between its device space and L*a*b*.
Fares alone(const tsk_ColorProfileIF& profile, bool toColours, Intent intent) {
    // Declared before the world made from it, so it is destroyed after it.
    const std::unique_ptr<tsk_ColorProfileIF> lab(tsk_ColorProfileIF::createLabProfile());
    const std::unique_ptr<tsk_ColorWorld> world(toColours
                                                    ? tsk_ColorWorld::createMatchWorld(&profile, lab.get(), intent)
                                                    : tsk_ColorWorld::createMatchWorld(lab.get(), &profile, intent));
    const auto* made = dynamic_cast<const tsk_ColorWorld_MAX*>(world.get());
    return fares(made ? made->cmm() : nullptr);
}

std::string valuesOf(const tsk_ColorProfileIF& profile) {
    switch (profile.dataColorSpace()) {
    case tsk_ColorProfileIF::csRGB: return "RGB values";
    case tsk_ColorProfileIF::csXYZ: return "XYZ values";
    default: return "values";
    }
}

// Expects a grade other than Serves: whatever is not NotBuilt gets the last sentence, about white
// and black.
std::string why(const tsk_ColorProfileIF& profile, bool toColours, Intent intent, Fares f) {
    const std::string values = valuesOf(profile);
    const bool perceptual = intent == tsk_ColorWorldIF::intentPerceptual;
    if (f == Fares::NotBuilt)
        return (toColours ? "its " + values + " cannot be converted to colours"
                          : "colours cannot be converted to its " + values) +
               (perceptual ? " for the perceptual rendering" : "") +
               (profile.dataColorSpace() == tsk_ColorProfileIF::csRGB
                    ? " (neither its colorants and tone curves nor a table for that way can be used)"
                    : " (no table for that way can be used)");
    return std::string("its ") + (perceptual ? "perceptual " : "") + "conversion from " +
           (toColours ? values + " to colours" : "colours to " + values) + " makes white no brighter than black";
}

}   // namespace

Unbuilt firstUnbuilt(std::initializer_list<BuiltConversion> conversions) {
    for (const BuiltConversion& c : conversions) {
        if (c.checker) {
            if (fares(c.checker) == Fares::Serves)
                continue;
            // Colours to device values first, then back, in the order of the checker's own trip,
            // so the first half that fails is the one named.
            for (bool toColours : {false, true})
                if (const Fares f = alone(c.from->profile, toColours, kRelative); f != Fares::Serves)
                    return {c.from, why(c.from->profile, toColours, kRelative, f)};
            return {c.from, "colours do not come back from its " + valuesOf(c.from->profile)};
        }
        if (fares(moduleOf(c.match)) == Fares::Serves)
            continue;
        // The profiles are tried under the match's own intent, since a profile may carry a table
        // for one intent and not for another.
        const Intent intent = c.match ? c.match->renderingIntent() : kRelative;
        if (const Fares f = alone(c.from->profile, true, intent); f != Fares::Serves)
            return {c.from, why(c.from->profile, true, intent, f)};
        if (const Fares f = alone(c.to->profile, false, intent); f != Fares::Serves)
            return {c.to, why(c.to->profile, false, intent, f)};
        // Both halves work alone, so only the pairing fails; the role returned is then the
        // starting profile's.
        return {c.from, std::string("it cannot be converted to the ") + c.to->name + " profile"};
    }
    return {};
}

}   // namespace trelmo
