/*
 * Converts colours and images from an input to an output colour profile, on request with
 * black-point compensation. A conversion first checks that the profiles' colour spaces fit its
 * argument types, then has the transform built if there is none, then runs it. The compensating
 * intent takes two worlds, input to XYZ and XYZ to output, with the XYZ values scaled about the
 * D50 white in between; any other intent takes one direct world. Replacing a profile or changing
 * the intent drops what was built, and the next conversion builds it anew. A missing or invalid
 * profile shows up only as false from a conversion.
 */
#include "engine/icc/tsk_ColorMatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/camera/tsk_ColorProfileDCPIF.h"
#include "engine/image/tsk_ColorImageIF.h"
#include "engine/image/tsk_ColorImage.h"

namespace {

using Cs = tsk_ColorProfileIF;
using C = tsk_ColorimetryIF;

// A level of zero or more is kept as given; -1 stands for one to be estimated when the transform
// is built.
double blackParam(double y) { return y >= 0 ? y : -1.0; }   // NaN fails the test too

std::unique_ptr<tsk_ColorImageIF> image16(int w, int h, Cs::eColorSpace space, int channels) {
    return std::unique_ptr<tsk_ColorImageIF>(
        tsk_ColorImageIF::createColorImage(w, h, space, 16, channels, 0, false));
}

}   // namespace

// ---- factories ----

tsk_ColorMatchIF* tsk_ColorMatchIF::createColorMatch() { return new tsk_ColorMatch(); }

tsk_ColorMatchIF* tsk_ColorMatchIF::createColorMatch(const tsk_ColorMatchIF& other) {
    return new tsk_ColorMatch(other);
}

// This factory and the three below hand newly created profiles to the constructor, which owns them
// from then on. Where a profile comes back null or invalid there is still a match object, but its
// conversions return false.
tsk_ColorMatchIF* tsk_ColorMatchIF::createColorMatch(const QString& input, const QString& output,
                                                     eRenderingIntent intent, double srcBlackY,
                                                     double dstBlackY) {
    return new tsk_ColorMatch(tsk_ColorProfileIF::createProfile(input, false),
                              tsk_ColorProfileIF::createProfile(output, false), intent, srcBlackY,
                              dstBlackY);
}

tsk_ColorMatchIF* tsk_ColorMatchIF::createColorMatch(const tsk_ColorProfileIF& input,
                                                     const QString& output, eRenderingIntent intent,
                                                     double srcBlackY, double dstBlackY) {
    return new tsk_ColorMatch(tsk_ColorProfileIF::createProfile(input),
                              tsk_ColorProfileIF::createProfile(output, false), intent, srcBlackY,
                              dstBlackY);
}

tsk_ColorMatchIF* tsk_ColorMatchIF::createColorMatch(const QString& input,
                                                     const tsk_ColorProfileIF& output,
                                                     eRenderingIntent intent, double srcBlackY,
                                                     double dstBlackY) {
    return new tsk_ColorMatch(tsk_ColorProfileIF::createProfile(input, false),
                              tsk_ColorProfileIF::createProfile(output), intent, srcBlackY,
                              dstBlackY);
}

tsk_ColorMatchIF* tsk_ColorMatchIF::createColorMatch(const tsk_ColorProfileIF& input,
                                                     const tsk_ColorProfileIF& output,
                                                     eRenderingIntent intent, double srcBlackY,
                                                     double dstBlackY) {
    return new tsk_ColorMatch(tsk_ColorProfileIF::createProfile(input),
                              tsk_ColorProfileIF::createProfile(output), intent, srcBlackY,
                              dstBlackY);
}

void tsk_ColorMatchIF::test() { tsk_ColorMatch::test(); }
void tsk_ColorMatchIF::testBlackPointCompensation() { tsk_ColorMatch::testBlackPointCompensation(); }

// ---- construction ----

tsk_ColorMatch::tsk_ColorMatch() : mXYZ(tsk_ColorProfileIF::createXYZProfile()) {
    invalidateMatchWorld();
    mInLumi[1] = mOutLumi[1] = 0;
}

// Either profile may be null; its colour space then stays csNone, which no colour conversion
// accepts.
tsk_ColorMatch::tsk_ColorMatch(tsk_ColorProfileIF* input, tsk_ColorProfileIF* output,
                               eRenderingIntent intent, double srcBlackY, double dstBlackY)
    : mInput(input), mOutput(output), mXYZ(tsk_ColorProfileIF::createXYZProfile()),
      mIntent(intent), mSrcBlackParam(blackParam(srcBlackY)), mDstBlackParam(blackParam(dstBlackY)) {
    // Also gives the adaptation matrices their first values, as the class declares them without
    // any.
    invalidateMatchWorld();
    mInLumi[1] = mOutLumi[1] = 0;   // (0, 0, 0) until a transform is built
    if (mInput)
        mInSpace = mInput->dataColorSpace();
    if (mOutput)
        mOutSpace = mOutput->dataColorSpace();
}

// Has profiles of its own made from the other's, since each match deletes those it holds. No world
// is taken over; the new match builds its own when first used.
tsk_ColorMatch::tsk_ColorMatch(const tsk_ColorMatchIF& other)
    : tsk_ColorMatch(other.inputProfile() ? tsk_ColorProfileIF::createProfile(*other.inputProfile())
                                          : nullptr,
                     other.outputProfile() ? tsk_ColorProfileIF::createProfile(*other.outputProfile())
                                           : nullptr,
                     other.renderingIntent(), other.blackPointComp_srcY(),
                     other.blackPointComp_dstY()) {}

// ---- the transform ----

void tsk_ColorMatch::invalidateMatchWorld() const {
    // The state with nothing built. Only mutable members are touched, so const conversions can get
    // here through updateMatchWorld.
    mWorld.reset();
    mToXYZ.reset();
    mFromXYZ.reset();
    // At -1 the scale factor is -1 too, and compensation refuses to run.
    mSrcBlackY = mDstBlackY = -1;
    C::setUnity(mInAdapt);
    C::setUnity(mInAdaptInv);
    C::setUnity(mOutAdapt);
    C::setUnity(mOutAdaptInv);
    mInLumi[0] = mInLumi[2] = mOutLumi[0] = mOutLumi[2] = 0;
    // Multiplying or dividing by 1 changes nothing, which suits a profile without a luminance tag.
    mInLumi[1] = mOutLumi[1] = 1;
}

// Starts from nothing, so that an early return leaves no world behind and ensureWorld answers
// false.
void tsk_ColorMatch::updateMatchWorld() const {
    invalidateMatchWorld();
    // A DCP input turns an image into XYZ by itself (see matchImage), so the world for it starts
    // at XYZ.
    const tsk_ColorProfileIF* source = (mInput && mInput->isDCP()) ? mXYZ.get() : mInput.get();
    if (!source || !mOutput || !source->isValid() || !mOutput->isValid())
        return;
    if (mIntent == tsk_ColorWorldIF::intentRelativeColorimetricBPC) {
        // A level given by the caller goes before an estimate. Both worlds below are plain
        // relative colorimetric, because the compensation is applied between them by
        // applyBlackPointCompensation.
        mSrcBlackY = mSrcBlackParam >= 0 ? mSrcBlackParam : estimateBlackPoint(*mInput);
        mDstBlackY = mDstBlackParam >= 0 ? mDstBlackParam : estimateBlackPoint(*mOutput);
        mToXYZ.reset(tsk_ColorWorld::createMatchWorld(source, mXYZ.get(),
                                                      tsk_ColorWorldIF::intentRelativeColorimetric));
        mFromXYZ.reset(tsk_ColorWorld::createMatchWorld(
            mXYZ.get(), mOutput.get(), tsk_ColorWorldIF::intentRelativeColorimetric));
    } else {
        mWorld.reset(tsk_ColorWorld::createMatchWorld(source, mOutput.get(), mIntent));
    }
    // The inverse is worked out only where the chad tag is read. For a matrix that cannot be
    // inverted it becomes the unit matrix, so undoing the adaptation then changes nothing.
    auto adaptation = [](const tsk_ColorProfileIF* p, double m[3][3], double inv[3][3]) {
        if (p->getMatrixTag(tsk_ColorProfileIF::tagChad, m)) {
            if (!C::invert(m, inv))
                C::setUnity(inv);
        }
    };
    adaptation(source, mInAdapt, mInAdaptInv);
    adaptation(mOutput.get(), mOutAdapt, mOutAdaptInv);
    auto luminance = [](const tsk_ColorProfileIF* p, double* l) {
        xyzColor v;
        if (p->getXYZTag(tsk_ColorProfileIF::tagLumi, v)) {
            // A tag value of 100 becomes 1; a Y of 80 becomes 0.8, the factor for XYZ results and
            // the divisor for XYZ input when a caller asks for luminance.
            l[0] = v.X * 0.01;
            l[1] = v.Y * 0.01;
            l[2] = v.Z * 0.01;
        }
    };
    luminance(source, mInLumi);
    luminance(mOutput.get(), mOutLumi);
}

// A failed build is not remembered: the next call tries again from the start.
bool tsk_ColorMatch::ensureWorld() const {
    if (!mWorld && !hasBpcWorlds())
        updateMatchWorld();
    return mWorld || hasBpcWorlds();
}

const tsk_ColorWorld* tsk_ColorMatch::world() const {
    ensureWorld();
    return mWorld.get();
}

// ---- black-point compensation ----

double tsk_ColorMatch::blackPointCompensationScaleFactor() const {
    // Written as a negated range test so that NaN is refused as well. A source level of 100 would
    // make the divisor below zero.
    if (!(mSrcBlackY >= 0 && mSrcBlackY < 100 && mDstBlackY >= 0 && mDstBlackY < 100))
        return -1.0;
    // The slope of the line that takes the source black to the destination black and leaves a Y of
    // 100 where it is. For a source black of 0.5 and a destination black of 0 it is 1 / 0.995,
    // about 1.00503.
    return (1 - mDstBlackY / 100) / (1 - mSrcBlackY / 100);
}

// Scales each component about the D50 white w, which maps to itself since c * w + (1 - c) * w = w.
// With c = 1.00503 and a white Y of 100, a Y of 0.5 gives 0.5025 - 0.5025 = 0. Each result depends
// on its own input component alone, so `in` and `out` may be the same array, as in the overload
// below.
bool tsk_ColorMatch::applyBlackPointCompensation(const XYZColor* in, XYZColor* out, int count) const {
    double c = blackPointCompensationScaleFactor();
    if (count <= 0 || !in || !out || !(c > 0))
        return false;
    const XYZColor& w = C::cD50XYZ;
    for (int i = 0; i < count; i++) {
        out[i].X = c * in[i].X + (1 - c) * w.X;
        out[i].Y = c * in[i].Y + (1 - c) * w.Y;
        out[i].Z = c * in[i].Z + (1 - c) * w.Z;
    }
    return true;
}

bool tsk_ColorMatch::applyBlackPointCompensation(XYZColor* colors, int count) const {
    return applyBlackPointCompensation(colors, colors, count);
}

// The same scaling, done in place on a 16-bit XYZ image; any other kind of image is refused
// untouched.
bool tsk_ColorMatch::applyBlackPointCompensation(tsk_ColorImageIF& image) const {
    double c = blackPointCompensationScaleFactor();
    if (!(c > 0) || image.colorSpace() != Cs::csXYZ || !image.isWordEntry())
        return false;
    const double white[3] = {C::cD50XYZ.X, C::cD50XYZ.Y, C::cD50XYZ.Z};
    for (int r = 0; r < image.height(); r++) {
        for (int col = 0; col < image.width(); col++) {
            for (int k = 0; k < 3; k++) {
                // Counts on the three words of a pixel lying side by side.
                unsigned char* p = image.data(r, col, 0) + 2 * k;
                // A word of 32768 stands for 100, hence 327.68 steps to the unit.
                double v = readWord(p) / 327.68;
                double x = (v * c + (1 - c) * white[k]) * 327.68;
                // Rounds to the nearest whole number, halves away from zero. The clamp has to come
                // before the cast, as a double outside the range of uint16_t has no defined
                // conversion. With c = 1.00503 a Y word of 0 gives about -164.7, rounded to -165
                // and stored as 0.
                x = x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
                writeWord(p, uint16_t(std::clamp(x, 0.0, 65535.0)));
            }
        }
    }
    return true;
}

// Sends XYZ zero into the device space with the perceptual intent and brings the device colour
// back with the relative colorimetric one; the Y that returns is the darkest the profile reaches
// from there. -1 means that no estimate could be made.
double tsk_ColorMatch::estimateBlackPoint(const tsk_ColorProfileIF& profile) const {
    if (!mXYZ)
        return -1;
    std::unique_ptr<tsk_ColorWorld> a(
        tsk_ColorWorld::createMatchWorld(mXYZ.get(), &profile, tsk_ColorWorldIF::intentPerceptual));
    std::unique_ptr<tsk_ColorWorld> b(tsk_ColorWorld::createMatchWorld(
        &profile, mXYZ.get(), tsk_ColorWorldIF::intentRelativeColorimetric));
    if (!a || !b)
        return -1;
    auto xyz = image16(1, 1, Cs::csXYZ, 3);
    // Three words of two bytes: X, Y and Z at zero.
    std::memset(xyz->data(0, 0, 0), 0, 6);
    std::unique_ptr<tsk_ColorImageIF> device;
    switch (profile.dataColorSpace()) {
    case Cs::csCMYK: device = image16(1, 1, Cs::csCMYK, 4); break;
    case Cs::csRGB: device = image16(1, 1, Cs::csRGB, 3); break;
    // For these two the black is taken as 0 without a round trip.
    case Cs::csLab:
    case Cs::csXYZ: return 0;
    default: return -1;
    }
    // The second conversion writes over the zeros that the first one read.
    if (!a->matchImage(*xyz, *device) || !b->matchImage(*device, *xyz))
        return -1;
    // Channel 1 is Y; a word of 328 comes out as about 1.
    return readWord(xyz->data(0, 0, 1)) / 327.68;
}

// ---- conversions ----

bool tsk_ColorMatch::matchColors(rgbColor* colors, int count) const {
    return matchColors(colors, colors, count);
}

// ensureWorld stands last in the test, so a call with bad arguments or for other colour spaces
// builds nothing. The conversions below keep the same order.
bool tsk_ColorMatch::matchColors(const rgbColor* in, rgbColor* out, int count) const {
    if (!in || !out || count <= 0 || !spaces(Cs::csRGB, Cs::csRGB) || !ensureWorld())
        return false;
    if (mWorld)
        return mWorld->matchColors(in, out, count);
    // With ensureWorld true and no mWorld, both halves are there, so neither is tested for null.
    std::vector<XYZColor> tmp(size_t(count), XYZColor{0, 0, 0});
    return mToXYZ->matchColors(in, tmp.data(), count) &&
           applyBlackPointCompensation(tmp.data(), count) &&
           mFromXYZ->matchColors(tmp.data(), out, count);
}

// `adaptation` takes the result from the D50 white back to the input profile's own white with the
// inverse of its chad matrix; `luminance` multiplies it by the profile's luminance.
bool tsk_ColorMatch::matchColors(const rgbColor* in, XYZColor* out, int count, bool adaptation,
                                 bool luminance) const {
    if (!in || !out || count <= 0 || !spaces(Cs::csRGB, Cs::csXYZ) || !ensureWorld())
        return false;
    // XYZ is the output itself, so this path ends after the compensation and leaves mFromXYZ
    // unused.
    if (!mWorld)
        return mToXYZ->matchColors(in, out, count) && applyBlackPointCompensation(out, count);
    if (!mWorld->matchColors(in, out, count))
        return false;
    if (adaptation || luminance) {
        for (int i = 0; i < count; i++) {
            double v[3] = {out[i].X, out[i].Y, out[i].Z};
            if (adaptation) {
                // Each product needs all three old components, so they are not overwritten until
                // the last is done.
                double t[3];
                C::mult(mInAdaptInv, v, t);
                std::copy(t, t + 3, v);
            }
            if (luminance && mInLumi[1] > 0)
                C::mult(mInLumi[1], v, v);
            out[i] = {v[0], v[1], v[2]};
        }
    }
    return true;
}

bool tsk_ColorMatch::matchColors(const XYZColor* in, rgbColor* out, int count, bool adaptation,
                                 bool luminance) const {
    if (!in || !out || count <= 0 || !spaces(Cs::csXYZ, Cs::csRGB) || !ensureWorld())
        return false;
    // The input is XYZ already, so only the second half of the compensating route is needed.
    if (!mWorld) {
        std::vector<XYZColor> tmp(size_t(count), XYZColor{0, 0, 0});
        return applyBlackPointCompensation(in, tmp.data(), count) &&
               mFromXYZ->matchColors(tmp.data(), out, count);
    }
    if (!adaptation && !luminance)
        return mWorld->matchColors(in, out, count);
    // The caller's colours are const, so a copy is changed. These steps undo those of the RGB to
    // XYZ overload, with the output profile's values: division by the luminance, then the chad
    // matrix itself in place of its inverse.
    std::vector<XYZColor> copy(in, in + count);
    for (XYZColor& c : copy) {
        double v[3] = {c.X, c.Y, c.Z};
        // The test also keeps a zero luminance from becoming a divisor.
        if (luminance && mOutLumi[1] > 0)
            C::mult(1.0 / mOutLumi[1], v, v);
        if (adaptation) {
            double t[3];
            C::mult(mOutAdapt, v, t);
            std::copy(t, t + 3, v);
        }
        c = {v[0], v[1], v[2]};
    }
    return mWorld->matchColors(copy.data(), out, count);
}

bool tsk_ColorMatch::matchColors(const rgbColor* in, LabColor* out, int count) const {
    if (!in || !out || count <= 0 || !spaces(Cs::csRGB, Cs::csLab) || !ensureWorld())
        return false;
    if (mWorld)
        return mWorld->matchColors(in, out, count);
    std::vector<XYZColor> tmp(size_t(count), XYZColor{0, 0, 0});
    if (!mToXYZ->matchColors(in, tmp.data(), count) || !applyBlackPointCompensation(tmp.data(), count))
        return false;
    // Lab follows from the compensated XYZ by formula, against the same D50 white the compensation
    // held fixed, without going through mFromXYZ.
    for (int i = 0; i < count; i++)
        out[i] = tmp[size_t(i)].toLab(C::cD50XYZ);
    return true;
}

bool tsk_ColorMatch::matchColors(const cmykColor* in, LabColor* out, int count) const {
    if (!in || !out || count <= 0 || !spaces(Cs::csCMYK, Cs::csLab) || !ensureWorld())
        return false;
    if (mWorld)
        return mWorld->matchColors(in, out, count);
    return false;   // no world converts CMYK to XYZ
}

bool tsk_ColorMatch::matchColors(const LabColor* in, rgbColor* out, int count) const {
    if (!in || !out || count <= 0 || !spaces(Cs::csLab, Cs::csRGB) || !ensureWorld())
        return false;
    if (mWorld)
        return mWorld->matchColors(in, out, count);
    // The reverse of the route above: Lab to XYZ by formula, compensation, then the second world
    // alone.
    std::vector<XYZColor> tmp(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        tmp[size_t(i)] = in[i].toXYZ(C::cD50XYZ);
    return applyBlackPointCompensation(tmp.data(), count) &&
           mFromXYZ->matchColors(tmp.data(), out, count);
}

bool tsk_ColorMatch::matchColors(const LabColor* in, cmykColor* out, int count) const {
    if (!in || !out || count <= 0 || !spaces(Cs::csLab, Cs::csCMYK) || !ensureWorld())
        return false;
    if (mWorld)
        return mWorld->matchColors(in, out, count);
    return false;   // no world converts XYZ to CMYK
}

// Both images must have the same size and the colour spaces of the two profiles. `values` is used
// only for a DCP input, whose profile receives it.
bool tsk_ColorMatch::matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out,
                                const double* values) const {
    if (in.width() != out.width() || in.height() != out.height() || in.colorSpace() != mInSpace ||
        out.colorSpace() != mOutSpace || !ensureWorld())
        return false;
    if (!mWorld) {
        // Between the two worlds the XYZ values are held, and compensated, as 16-bit words.
        auto tmp = image16(in.width(), in.height(), Cs::csXYZ, 3);
        return mToXYZ->matchImage(in, *tmp) && applyBlackPointCompensation(*tmp) &&
               mFromXYZ->matchImage(*tmp, out);
    }
    // Two steps: the camera profile makes XYZ from the image, and mWorld, built from XYZ for such
    // an input, goes on to the output.
    if (mInput && mInput->isDCP()) {
        auto* camera = dynamic_cast<const tsk_ColorProfileDCPIF*>(mInput.get());
        if (!camera)
            return false;
        auto tmp = image16(in.width(), in.height(), Cs::csXYZ, 3);
        return camera->matchImage(in, *tmp, values) && mWorld->matchImage(*tmp, out);
    }
    return mWorld->matchImage(in, out);
}

// `out` must already have the size of `in`, four bytes to a pixel and no padding between rows. Its
// wrapper starts at byte 2 and steps back one byte a channel, so red goes to byte 2, green to byte
// 1 and blue to byte 0.
bool tsk_ColorMatch::matchImage(const QImage& in, QImage& out) const {
    std::unique_ptr<tsk_ColorImageIF> a(tsk_ColorImageIF::createColorImage(in, Cs::csRGB));
    // The output wrapper writes into the image's own pixels.
    std::unique_ptr<tsk_ColorImageIF> b(tsk_ColorImageIF::createColorImage(
        out.bits() + 2, out.width(), out.height(), Cs::csRGB, 8, 3, qint64(out.width()) * 4, 4, -1));
    if (!a || !b)
        return false;
    return matchImage(*a, *b, nullptr);
}

// ---- changing the match ----

void tsk_ColorMatch::setProfile(std::unique_ptr<tsk_ColorProfileIF>& slot,
                                tsk_ColorProfileIF::eColorSpace& space, tsk_ColorProfileIF* profile) {
    // Without a new profile the old one stays, along with the worlds built from it.
    if (!profile)
        return;
    // The setters create the new profile before the old one is deleted here, so the reference they
    // are given may be to the very profile being replaced.
    slot.reset(profile);
    space = profile->dataColorSpace();
    invalidateMatchWorld();
}

void tsk_ColorMatch::setInputProfile(const QString& path) {
    setProfile(mInput, mInSpace, tsk_ColorProfileIF::createProfile(path, false));
}
void tsk_ColorMatch::setInputProfile(const tsk_ColorProfileIF& profile) {
    setProfile(mInput, mInSpace, tsk_ColorProfileIF::createProfile(profile));
}
void tsk_ColorMatch::setOutputProfile(const QString& path) {
    setProfile(mOutput, mOutSpace, tsk_ColorProfileIF::createProfile(path, false));
}
void tsk_ColorMatch::setOutputProfile(const tsk_ColorProfileIF& profile) {
    setProfile(mOutput, mOutSpace, tsk_ColorProfileIF::createProfile(profile));
}

void tsk_ColorMatch::setRenderingIntent(eRenderingIntent intent) {
    mIntent = intent;
    invalidateMatchWorld();
}

double tsk_ColorMatch::temperature() const { return mInput ? mInput->temperature() : 0.0; }

void tsk_ColorMatch::setTemperature(double kelvin) {
    if (!mInput)
        return;
    mInput->setTemperature(kelvin);
    // The profile object stays but its content has changed, so worlds built from it no longer fit.
    invalidateMatchWorld();
}

bool tsk_ColorMatch::isD65_10degree() const { return mInput && mInput->isD65_10degree(); }

void tsk_ColorMatch::setD65_10degree(bool on) {
    if (mInput)
        mInput->setD65_10degree(on);
}

bool tsk_ColorMatch::getInputXYZTag(tsk_ColorProfileIF::eTagID tag, xyzColor& value) const {
    return mInput && mInput->getXYZTag(tag, value);
}

bool tsk_ColorMatch::setInputXYZTag(tsk_ColorProfileIF::eTagID tag, const xyzColor& value) {
    if (!mInput)
        return false;
    bool ok = mInput->setXYZTag(tag, value);
    // Dropped whether or not the tag was written. The luminance and adaptation values are read
    // from tags during a build, so they too would be out of date.
    invalidateMatchWorld();
    return ok;
}

bool tsk_ColorMatch::getOutputXYZTag(tsk_ColorProfileIF::eTagID tag, xyzColor& value) const {
    return mOutput && mOutput->getXYZTag(tag, value);
}

bool tsk_ColorMatch::setOutputXYZTag(tsk_ColorProfileIF::eTagID tag, const xyzColor& value) {
    if (!mOutput)
        return false;
    bool ok = mOutput->setXYZTag(tag, value);
    invalidateMatchWorld();
    return ok;
}
