/*
 * Holds a chart's patches in one heap array and converts, normalises and cleans them up in place.
 * The data space, the measurement space and the spectral flag together decide which field of an
 * entry is its valid colour; labOf and xyzOf apply that decision, and mPut_LAB_Entry writes both
 * fields so that either reading agrees. Changes of size go through resize, which moves the array,
 * while deletions only lower the count. The white and black search feeds the normalisation and the
 * black offset. Spectral conversions rewrite xyz and lab and then record XYZ as the current space.
 */
#include "engine/data/CollectData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/colour/ColourConversions.h"
#include "engine/curves/Curves.h"
#include "engine/spectral/SpectralFunctions.h"

using namespace DataStatus;

// Counts both ends: 380 to 730 in steps of 10 gives 36 values. The cap keeps loops over the result
// inside the values array, and the -1 markers of a cleared entry give 0.
int SpectralCount(const SPECTRUM& s)
{
    if (s.step <= 0 || s.end < s.start)
        return 0;
    const long n = (long(s.end) - long(s.start)) / s.step + 1;
    return int(std::min<long>(n, kSpectrumCapacity));
}

// Compares only the length of the prefix, so "LC" matches "LC1", and an empty prefix matches every
// entry.
bool ControlStarts(const G_COLOR& c, const char* prefix)
{
    return std::strncmp(c.control, prefix, std::strlen(prefix)) == 0;
}

// Cuts the text to capacity - 1 characters and always terminates it. Bytes after the terminator
// keep their old content.
void CopyField(char* dst, int capacity, const char* src)
{
    if (capacity <= 0)
        return;
    size_t n = strnlen(src, size_t(capacity - 1));
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Sets the markers that stand for absent values. -1 serves where real values are not negative; a*
// and b* can really be -1, so they use -999.
void ClearEntry(G_COLOR& e)
{
    std::memset(&e, 0, sizeof e);
    e.sampleNumber = -1;
    for (int k = 0; k < 4; ++k)
        e.rampLen[k] = e.aux[k] = -1;
    for (float& d : e.device)
        d = -1;
    e.xyz = {-1, -1, -1};
    e.lab = {-1, -999, -999};
    e.lch[0] = -1;
    e.lch[1] = e.lch[2] = -999;
    e.dE2000 = -1;
    e.spectrum.start = e.spectrum.end = e.spectrum.step = -1;
}

CollectData::CollectData() : mEntries(nullptr), mGamut(nullptr)
{
    mInit();
}

CollectData::~CollectData()
{
    mDispose();
}

// Overwrites the pointers without freeing them, so a set that already owns buffers must pass
// through mDispose first.
void CollectData::mInit()
{
    mCount = mMaxCount = 0;
    mDataSpace = mPCS = kSigNone;
    mNumChannels = mNumPCSChannels = 0;
    mHasSpectrum = false;
    mEntries = nullptr;
    mGamut = nullptr;
    std::fill(std::begin(mKLevelStart), std::end(mKLevelStart), 0);
    std::fill(std::begin(mKLevelValue), std::end(mKLevelValue), 0.0f);
    std::fill(std::begin(mKLevelSteps), std::end(mKLevelSteps), int16_t(0));
    mNumKLevels = 0;
    mMediaWhite = {-1, -1, -1};
    mMediaBlack = {-1, -1, -1};
    mBlackLightness = -1;
    mNumKeywords = 0;
    std::memset(mChannelNames, 0, sizeof mChannelNames);
}

// Leaves mCount as it is. A caller that goes on using the set must reset it, as mCopy does, or
// resize would copy from the null pointer.
void CollectData::mDispose()
{
    std::free(mEntries);
    std::free(mGamut);
    mEntries = nullptr;
    mGamut = nullptr;
}

// Makes the set exactly n entries long, keeping those that fit and filling new ones with zero
// bytes. Every successful call invalidates pointers into mEntries, even when n equals the present
// count.
bool CollectData::resize(int n)
{
    if (n < 0)
        return false;
    if (n == 0) {
        std::free(mEntries);
        mEntries = nullptr;
        mCount = 0;
        return true;
    }
    // The new block is obtained before the old one is released, so running out of memory leaves
    // the set intact.
    auto* grown = static_cast<G_COLOR*>(std::calloc(size_t(n), sizeof(G_COLOR)));
    if (!grown)
        return false;
    const int kept = std::min(mCount, n);
    if (kept > 0)
        std::memcpy(grown, mEntries, size_t(kept) * sizeof(G_COLOR));
    std::free(mEntries);
    mEntries = grown;
    mCount = n;
    return true;
}

// Discards the old content. The new entries are all zero and do not carry the absent markers that
// mAppend sets.
int16_t CollectData::mAllocate(int n)
{
    std::free(mEntries);
    mEntries = nullptr;
    mCount = 0;
    return resize(n) ? kOK : kNoMemory;
}

// Here n is the new total, not the number to add: a set of 10 needs 11 to gain one entry, and a
// smaller n cuts the set short.
int16_t CollectData::mAppend(int n)
{
    const int old = mCount;
    if (!resize(n))
        return kNoMemory;
    for (int i = old; i < n; ++i)
        ClearEntry(mEntries[i]);
    // New entries take over the wavelength range of the first one, so their spectral values can be
    // filled in directly.
    if (mHasSpectrum && old > 0) {
        for (int i = old; i < n; ++i) {
            mEntries[i].spectrum.start = mEntries[0].spectrum.start;
            mEntries[i].spectrum.end = mEntries[0].spectrum.end;
            mEntries[i].spectrum.step = mEntries[0].spectrum.step;
        }
    }
    return kOK;
}

int16_t CollectData::mAppend(CollectData* other)
{
    if (!other || other->mCount <= 0)
        return kOK;
    // A set counts as spectral only while all its entries have spectra, so appending a
    // non-spectral set clears the flag.
    if (mHasSpectrum && !other->mHasSpectrum)
        mHasSpectrum = false;
    const int old = mCount;
    if (!resize(old + other->mCount))
        return kNoMemory;
    std::memcpy(mEntries + old, other->mEntries, size_t(other->mCount) * sizeof(G_COLOR));
    // Resamples the added spectra to the range and step of entry 0, keeping one wavelength frame
    // for the whole set. If this set was empty, that frame comes from the first added entry.
    if (mHasSpectrum) {
        const SPECTRUM& frame = mEntries[0].spectrum;
        for (int i = old; i < mCount; ++i)
            Spectral2Spectral(&mEntries[i].spectrum, short(frame.start), short(frame.end),
                              short(frame.step));
    }
    return kOK;
}

// Lowers the count and closes the gap without reallocating; the entries behind i each move down by
// one index.
int16_t CollectData::mDeleteEntry(int i)
{
    if (!validIndex(i))
        return kIndexRange;
    --mCount;
    if (i < mCount)
        std::memmove(mEntries + i, mEntries + i + 1, size_t(mCount - i) * sizeof(G_COLOR));
    return kOK;
}

int16_t CollectData::mCopy_Entry(int from, int to)
{
    if (!validIndex(from) || !validIndex(to))
        return kIndexRange;
    if (from != to)
        mEntries[to] = mEntries[from];
    return kOK;
}

// The old content of dst is released first, so it is gone even when memory runs out.
int16_t CollectData::mCopy(CollectData* dst)
{
    if (!dst || dst == this)
        return kOK;
    dst->mDispose();
    dst->mCount = 0;
    if (mCount > 0) {
        if (!dst->resize(mCount))
            return kNoMemory;
        std::memcpy(dst->mEntries, mEntries, size_t(mCount) * sizeof(G_COLOR));
    }
    dst->mCount = mCount;
    dst->mDataSpace = mDataSpace;
    dst->mPCS = mPCS;
    dst->mNumChannels = mNumChannels;
    dst->mNumPCSChannels = mNumPCSChannels;
    dst->mHasSpectrum = mHasSpectrum;
    std::memcpy(dst->mKLevelStart, mKLevelStart, sizeof mKLevelStart);
    std::memcpy(dst->mKLevelValue, mKLevelValue, sizeof mKLevelValue);
    std::memcpy(dst->mKLevelSteps, mKLevelSteps, sizeof mKLevelSteps);
    dst->mNumKLevels = mNumKLevels;
    dst->mMediaWhite = mMediaWhite;
    dst->mMediaBlack = mMediaBlack;
    dst->mBlackLightness = mBlackLightness;
    // The gamut is computed anew rather than sharing the pointer, because each set frees its own
    // in mDispose.
    if (mGamut)
        return dst->mComputeGamut();
    return kOK;
}

int16_t CollectData::mTranspose(int a, int b)
{
    // The new position formula is a permutation only when the set is exactly a x b.
    if (a <= 0 || b <= 0 || long(a) * b != mCount)
        return kIndexRange;
    CollectData temp;
    int16_t status = mCopy(&temp);
    if (status != kOK)
        return status;
    // Reads from the copy, since writing in place would overwrite entries not yet moved. With a =
    // 2 and b = 3, entries 0 to 5 go to positions 0, 2, 4, 1, 3, 5.
    for (int i = 0; i < mCount; ++i)
        mEntries[(i / b) + a * (i % b)] = temp.mEntries[i];
    return kOK;
}

// ---- entry access ---------------------------------------------------------------

int16_t CollectData::labOf(const G_COLOR& e, LABCol* out) const
{
    // The order of the tests matters: spectral sets keep lab up to date, and after that the data
    // space is asked before the measurement space. Device charts such as 'CMYK' thus reach the
    // mPCS tests. The local copies are needed because the entry is const and the converter takes a
    // plain pointer.
    if (mHasSpectrum || mDataSpace == kSigLab) {
        *out = e.lab;
        return kOK;
    }
    if (mDataSpace == kSigXYZ) {
        XYZCol x = e.xyz;
        XYZ2Lab(&x, out);
        return kOK;
    }
    if (mPCS == kSigLab) {
        *out = e.lab;
        return kOK;
    }
    if (mPCS == kSigXYZ) {
        XYZCol x = e.xyz;
        XYZ2Lab(&x, out);
        return kOK;
    }
    return kNoColorimetry;
}

int16_t CollectData::xyzOf(const G_COLOR& e, XYZCol* out) const
{
    // Mirrors labOf with the roles of xyz and lab exchanged.
    if (mHasSpectrum || mDataSpace == kSigXYZ) {
        *out = e.xyz;
        return kOK;
    }
    if (mDataSpace == kSigLab) {
        LABCol l = e.lab;
        Lab2XYZ(&l, out);
        return kOK;
    }
    if (mPCS == kSigXYZ) {
        *out = e.xyz;
        return kOK;
    }
    if (mPCS == kSigLab) {
        LABCol l = e.lab;
        Lab2XYZ(&l, out);
        return kOK;
    }
    return kNoColorimetry;
}

int16_t CollectData::mLAB_Entry(int i, LABCol* out)
{
    if (!validIndex(i))
        return kIndexRange;
    return labOf(mEntries[i], out);
}

int16_t CollectData::mXYZ_Entry(int i, XYZCol* out)
{
    if (!validIndex(i))
        return kIndexRange;
    return xyzOf(mEntries[i], out);
}

int16_t CollectData::mPut_LAB_Entry(int i, LABCol* lab)
{
    if (!validIndex(i))
        return kIndexRange;
    // Without a spectrum, XYZ or Lab space, labOf could not find the stored value again, so the
    // write is refused.
    if (!mHasSpectrum && !hasSpace(kSigXYZ) && !hasSpace(kSigLab))
        return kNoColorimetry;
    G_COLOR& e = mEntries[i];
    e.lab = *lab;
    Lab2XYZ(lab, &e.xyz);
    return kOK;
}

int16_t CollectData::mPut_RGB_Entry(int i, RGBCol* rgb)
{
    if (!validIndex(i))
        return kIndexRange;
    float* d = mEntries[i].device;
    d[0] = rgb->r;
    d[1] = rgb->g;
    d[2] = rgb->b;
    // Marks the fourth channel as absent.
    d[3] = -1;
    return kOK;
}

int16_t CollectData::mPut_CMYK_Entry(int i, CMYKCol* cmyk)
{
    if (!validIndex(i))
        return kIndexRange;
    float* d = mEntries[i].device;
    d[0] = cmyk->c;
    d[1] = cmyk->m;
    d[2] = cmyk->y;
    d[3] = cmyk->k;
    return kOK;
}

// ---- conversions ------------------------------------------------------------------

int16_t CollectData::mLabToXYZ()
{
    // The first entry speaks for the whole set: its absent marker means that there is no lab to
    // convert.
    if (mCount <= 0 || mEntries[0].lab.L == -1)
        return kNoData;
    for (int i = 0; i < mCount; ++i)
        Lab2XYZ(&mEntries[i].lab, &mEntries[i].xyz);
    return kOK;
}

int16_t CollectData::mXYZToLab()
{
    if (mCount <= 0 || mEntries[0].xyz.X == -1)
        return kNoData;
    for (int i = 0; i < mCount; ++i)
        XYZ2Lab(&mEntries[i].xyz, &mEntries[i].lab);
    return kOK;
}

// Ink 0 becomes 255 and ink 100 becomes 0; 40 gives (100 - 40) * 2.55 = 153. Changing the data
// space at the end makes a second call fail instead of converting twice.
int16_t CollectData::mCMYtoRGB()
{
    if (mDataSpace != kSigCMY)
        return kWrongSpace;
    for (int i = 0; i < mCount; ++i)
        for (int c = 0; c < 3; ++c)
            mEntries[i].device[c] = (100 - mEntries[i].device[c]) * 2.55f;
    mDataSpace = kSigRGB;
    return kOK;
}

// The reverse of mCMYtoRGB: 153 gives 100 - 60 = 40. The fourth channel becomes 0, no black.
int16_t CollectData::mRGBtoCMY()
{
    if (mDataSpace != kSigRGB)
        return kWrongSpace;
    for (int i = 0; i < mCount; ++i) {
        for (int c = 0; c < 3; ++c)
            mEntries[i].device[c] = 100 - mEntries[i].device[c] / 2.55f;
        mEntries[i].device[3] = 0;
    }
    mDataSpace = kSigCMY;
    return kOK;
}

// Replaces each L* by the value of the curve's inverse, built in a private copy so that the
// caller's curve stays unchanged.
int16_t CollectData::mTranslateL(Curves* curve)
{
    short status = 0;
    const long maximum = long(curve->mTableMax);
    auto inverse = std::make_unique<Curves>(short(0), 1.0f, long(curve->mTableSize), maximum, &status);
    if (status != 0)
        return status;
    curve->mCopy(inverse.get());
    // Exchanging the x and y of the control points mirrors the curve on its diagonal. It has to
    // happen before mCompute, which works from these points.
    for (int k = 0; k < Curves::kMaxPoints; ++k)
        std::swap(inverse->mPointX[k], inverse->mPointY[k]);
    inverse->mCompute();
    const float n = float(inverse->mTableSize);
    for (int i = 0; i < mCount; ++i) {
        LABCol lab;
        if (labOf(mEntries[i], &lab) != kOK)
            continue;
        // L* 0..100 is stretched over the table positions 0..n-1, and the result is brought back
        // from 0..maximum to 0..100. With n = 256, an L* of 50 is looked up at 127.5. Entries
        // without colorimetry are skipped.
        float v = inverse->mInterpolate(lab.L * (n - 1) / 100.0f);
        lab.L = v / (float(maximum) / 100.0f);
        mPut_LAB_Entry(i, &lab);
    }
    return status;
}

// ---- media white and black ------------------------------------------------------

static int channelsOfInkSpace(uint32_t space)
{
    // Answers 0 for a space not handled as ink here; 'CMY ' is among these, as mGetMediaWhiteBlack
    // has a separate rule for it.
    if (space == kSigCMYK)
        return 4;
    for (int n = 4; n <= 8; ++n)
        if (space == SigNColour(n))
            return n;
    return 0;
}

int16_t CollectData::mGetMediaWhiteBlack(XYZCol* whiteXYZ, XYZCol* blackXYZ, LABCol* whiteLab,
                                         LABCol* blackLab, CMYKCol* blackDevice)
{
    // Starting values beyond any real lightness, so the first RGB patch sets both and the first
    // ink patch sets the black.
    whiteLab->L = -1;
    blackLab->L = 999;
    if (mCount <= 0)
        return kNoData;
    const int inkChannels = channelsOfInkSpace(mDataSpace);
    int largestSum = 0;
    for (int i = 0; i < mCount; ++i) {
        const G_COLOR& e = mEntries[i];
        LABCol lab = e.lab;
        if (!mHasSpectrum) {
            if (mDataSpace == kSigXYZ) {
                XYZCol x = e.xyz;
                XYZ2Lab(&x, &lab);
            } else if (mDataSpace == kSigLab) {
                return kWrongSpace;
            } else if (mPCS == kSigXYZ) {
                XYZCol x = e.xyz;
                XYZ2Lab(&x, &lab);
            }
        }
        auto takeBlackDevice = [&] {
            if (blackDevice)
                *blackDevice = {e.device[0], e.device[1], e.device[2], e.device[3]};
        };
        // For CMYK and the n-colour spaces, white is the last patch without ink and black is the
        // one with the lowest L*.
        if (inkChannels > 0) {
            int sum = 0;
            // The sum is cut to an integer after each channel, so traces of ink such as 0.4 in
            // every channel still add up to 0 and count as white.
            for (int c = 0; c < inkChannels; ++c)
                sum = int(float(sum) + e.device[c]);
            if (sum == 0)
                *whiteLab = lab;
            if (lab.L < blackLab->L) {
                *blackLab = lab;
                takeBlackDevice();
            }
        } else if (mDataSpace == kSigCMY) {
            // For CMY, black is the patch with the largest ink total, whatever its lightness; the
            // first one wins a tie.
            int sum = 0;
            for (int c = 0; c < 3; ++c)
                sum = int(float(sum) + e.device[c]);
            if (sum == 0)
                *whiteLab = lab;
            if (sum > largestSum) {
                largestSum = sum;
                *blackLab = lab;
                takeBlackDevice();
            }
        } else if (mDataSpace == kSigRGB) {
            // For RGB, lightness alone decides, and blackDevice is left untouched.
            if (lab.L > whiteLab->L)
                *whiteLab = lab;
            if (lab.L < blackLab->L)
                *blackLab = lab;
        } else {
            return kWrongSpace;
        }
    }
    Lab2XYZ(whiteLab, whiteXYZ);
    Lab2XYZ(blackLab, blackXYZ);
    mMediaBlack = *blackXYZ;
    return kOK;
}

// Scales the set so that its media white reaches Y = 100 and, without blend, the D50 white point.
// A white with Y = 80 gives fY = 1.25.
int16_t CollectData::mNormalizeToWhite(bool blend)
{
    XYZCol white{}, black{};
    LABCol whiteLab{}, blackLab{};
    CMYKCol blackDevice{};
    const int16_t found = mGetMediaWhiteBlack(&white, &black, &whiteLab, &blackLab, &blackDevice);
    // A white without luminance (no white found, or a black "white") would scale every
    // entry by infinity; refuse instead of filling the set with inf and NaN.
    if (white.X <= 0 || white.Y <= 0 || white.Z <= 0)
        return found != kOK ? found : kNoData;
    const float fY = 100.0f / white.Y;
    float fX = kD50WhiteX / white.X;
    float fZ = kD50WhiteZ / white.Z;
    // Averaging with fY corrects the tint of the white only halfway, while its luminance still
    // reaches 100.
    if (blend) {
        fX = (fX + fY) / 2;
        fZ = (fZ + fY) / 2;
    }
    for (int i = 0; i < mCount; ++i) {
        G_COLOR& e = mEntries[i];
        if (hasSpace(kSigXYZ)) {
            e.xyz.X = std::max(0.0f, e.xyz.X * fX);
            e.xyz.Y = std::max(0.0f, e.xyz.Y * fY);
            e.xyz.Z = std::max(0.0f, e.xyz.Z * fZ);
            XYZ2Lab(&e.xyz, &e.lab);
        } else if (hasSpace(kSigLab)) {
            // Lab cannot be scaled directly, so the values go through XYZ and back.
            XYZCol x;
            Lab2XYZ(&e.lab, &x);
            x.X *= fX;
            x.Y *= fY;
            x.Z *= fZ;
            e.xyz = x;
            XYZ2Lab(&x, &e.lab);
        } else {
            return kNoColorimetry;
        }
        // One factor for all wavelengths changes the level of the spectrum but not its shape.
        if (mHasSpectrum) {
            const int n = SpectralCount(e.spectrum);
            for (int k = 0; k < n; ++k)
                e.spectrum.values[k] *= fY;
        }
    }
    return kOK;
}

// Gives the black's luminance relative to the white as a neutral D50 colour: a black of Y 0.8 on a
// white of Y 80 yields Y = 1. The inputs start at zero, so an empty set gives a zero offset.
int16_t CollectData::mGetBlackOffset(XYZCol* out)
{
    XYZCol white{}, black{};
    LABCol whiteLab{}, blackLab{};
    CMYKCol blackDevice{};
    mGetMediaWhiteBlack(&white, &black, &whiteLab, &blackLab, &blackDevice);
    const float Y = white.Y > 0 ? 100.0f * black.Y / white.Y : 0.0f;
    out->X = kD50WhiteX * Y / 100.0f;
    out->Y = Y;
    out->Z = kD50WhiteZ * Y / 100.0f;
    return kOK;
}

// Stretches each of X, Y and Z linearly so that black goes to 0 while the D50 white stays fixed.
// With a white of 100 and a black of 1, 50.5 becomes 49.5 * 100 / 99 = 50. The divisors are
// checked before any entry changes.
int16_t CollectData::mExpandBlack(XYZCol black)
{
    const float W[3] = {kD50WhiteX, kD50WhiteY, kD50WhiteZ};
    const float B[3] = {black.X, black.Y, black.Z};
    for (int c = 0; c < 3; ++c)
        if (W[c] - B[c] == 0)
            return kNoData;
    const bool fromLab = !hasSpace(kSigXYZ);
    if (fromLab && !hasSpace(kSigLab))
        return kNoColorimetry;
    for (int i = 0; i < mCount; ++i) {
        G_COLOR& e = mEntries[i];
        if (fromLab)
            Lab2XYZ(&e.lab, &e.xyz);
        float* v[3] = {&e.xyz.X, &e.xyz.Y, &e.xyz.Z};
        for (int c = 0; c < 3; ++c)
            *v[c] = (*v[c] - B[c]) * W[c] / (W[c] - B[c]);
        XYZ2Lab(&e.xyz, &e.lab);
    }
    return kOK;
}

// ---- spectral ---------------------------------------------------------------------

void CollectData::markXYZ()
{
    // With a measurement space present, the data space describes the device values and must stay;
    // otherwise the set is pure measurement and its data space itself becomes XYZ.
    if (mPCS != kSigNone)
        mPCS = kSigXYZ;
    else
        mDataSpace = kSigXYZ;
}

int16_t CollectData::mSpectralToXYZ()
{
    if (mCount <= 0 || !mHasSpectrum)
        return kNoData;
    for (int i = 0; i < mCount; ++i) {
        G_COLOR& e = mEntries[i];
        // Entries before the refused one have already been converted, but the signatures are not
        // changed.
        if (e.spectrum.step != 10 && e.spectrum.step != 5)
            return kWrongSpace;
        Spectral2XYZLAB(&e.spectrum, &e.xyz, &e.lab);
    }
    markXYZ();
    return kOK;
}

int16_t CollectData::mSpectralToXYZ(SPECTRUM* illuminant)
{
    if (mCount <= 0 || !mHasSpectrum)
        return kNoData;
    // Uses observer 0 and, unlike the version without an illuminant, does not restrict the step.
    for (int i = 0; i < mCount; ++i)
        Spectral2XYZLAB(&mEntries[i].spectrum, &mEntries[i].xyz, &mEntries[i].lab, illuminant,
                        Observers, 0);
    markXYZ();
    return kOK;
}

int16_t CollectData::mSpectralToXYZ(SPECTRUM* illuminant, short observer, XYZCol* white)
{
    if (mCount <= 0 || !mHasSpectrum)
        return kNoData;
    if (observer < 0 || observer >= kObserverCount)
        return kIndexRange;
    // The illuminant's own XYZ is the white. It is scaled to Y = 100, so a raw Y of 50 doubles X
    // and Z; without luminance there is nothing to scale by.
    Spectral2XYZ(illuminant, white, Observers, observer);
    if (white->Y <= 0)
        return kNoData;
    const float f = 100.0f / white->Y;
    white->X *= f;
    white->Z *= f;
    white->Y = 100;
    for (int i = 0; i < mCount; ++i)
        Spectral2XYZLAB(&mEntries[i].spectrum, &mEntries[i].xyz, &mEntries[i].lab, illuminant,
                        Observers, observer);
    markXYZ();
    return kOK;
}

int16_t CollectData::mSpectralAlign(int start, int end, int step)
{
    if (mCount <= 0)
        return kNoData;
    if (!mHasSpectrum)
        return kWrongSpace;
    // Finds the range that all spectra share and the coarsest step: 380 to 730 by 10 together with
    // 400 to 700 by 5 gives 400 to 700 by 10.
    int commonStart = mEntries[0].spectrum.start;
    int commonEnd = mEntries[0].spectrum.end;
    int largestStep = mEntries[0].spectrum.step;
    int smallestStep = largestStep;
    for (int i = 1; i < mCount; ++i) {
        const SPECTRUM& s = mEntries[i].spectrum;
        commonStart = std::max(commonStart, s.start);
        commonEnd = std::min(commonEnd, s.end);
        largestStep = std::max(largestStep, s.step);
        smallestStep = std::min(smallestStep, s.step);
    }
    // Every step must lie between 5 and 10. The test precedes the resampling, so a refused set is
    // unchanged.
    if (largestStep > 10 || smallestStep <= 4)
        return kWrongSpace;
    // A start of 0 or less asks for the shared frame, and the end and step passed in are then
    // ignored as well.
    if (start <= 0) {
        start = commonStart;
        end = commonEnd;
        step = largestStep;
    }
    for (int i = 0; i < mCount; ++i)
        Spectral2Spectral(&mEntries[i].spectrum, short(start), short(end), short(step));
    return kOK;
}

// ---- clean-up ---------------------------------------------------------------------

int16_t CollectData::mDeleteIgnoredEntries()
{
    if (mCount <= 0)
        return kNoData;
    // Compacts in one pass and keeps the order. kept never runs ahead of i, so only entries
    // already read are overwritten.
    int kept = 0;
    for (int i = 0; i < mCount; ++i)
        if (!ControlStarts(mEntries[i], "I"))
            mEntries[kept++] = mEntries[i];
    mCount = kept;
    return kOK;
}

int16_t CollectData::mCountPatches(int* n)
{
    // Counts the entries that mDeleteIgnoredEntries would keep, without changing the set.
    if (mCount <= 0)
        return kNoData;
    *n = 0;
    for (int i = 0; i < mCount; ++i)
        if (!ControlStarts(mEntries[i], "I"))
            ++*n;
    return kOK;
}

int CollectData::mNumBlacks()
{
    int n = 0;
    for (int i = 0; i < mCount; ++i)
        n += ControlStarts(mEntries[i], "BK");
    return n;
}

int CollectData::mNumLC()
{
    int n = 0;
    for (int i = 0; i < mCount; ++i)
        n += ControlStarts(mEntries[i], "LC");
    return n;
}

// Removes the selected entries themselves, not just their flag, and renumbers the remaining ones
// from 0.
int16_t CollectData::mClearSelection()
{
    int kept = 0;
    for (int i = 0; i < mCount; ++i) {
        if (mEntries[i].flags & kSelected)
            continue;
        mEntries[kept] = mEntries[i];
        mEntries[kept].sampleNumber = kept;
        ++kept;
    }
    mCount = kept;
    mMaxCount = std::max(mMaxCount, kept);
    return kOK;
}
