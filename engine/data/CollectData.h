#pragma once

// One measured patch set: the rows of a measurement chart with device values,
// colorimetry and spectra per patch, plus set-level facts (colour spaces, media
// white and black, K levels of a CMYK chart, a coarse gamut table). Filled by the
// CGATS/IT8 reader, saved by the writers, reshaped by the chart-analysis functions.

#include <cstdint>

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"
#include "engine/data/DataStatus.h"

class Curves;

// Flag bits of G_COLOR::flags.
constexpr uint8_t kSelected = 1;        // marked for removal by mClearSelection
constexpr uint8_t kWedgeSmoothed = 8;   // set by the wedge smoothing, consumed by the grid blend

constexpr int kNameSize = 32;
constexpr int kControlSize = 12;
constexpr int kDeviceChannels = 8;
constexpr int kChannelNameCount = 18;
constexpr int kChannelNameSize = 64;
constexpr int kMaxKLevels = 100;        // 99 levels plus the end mark
constexpr int kGamutRows = 21;
constexpr int kGamutColumns = 51;

// One patch. A plain record: copied, moved and appended byte for byte.
struct G_COLOR {
    char name[kNameSize];           // NUL-terminated, empty when none
    char control[kControlSize];     // "I" ignore, "BK" black, "LC", "W", "K" ...
    int32_t sampleNumber;           // counted from 0; -1 when none
    int32_t rampLen[4];
    int32_t aux[4];
    float device[kDeviceChannels];
    XYZCol xyz;
    LABCol lab;
    float lch[3];
    float dE2000;
    SPECTRUM spectrum;
    uint8_t flags;
};

// Number of values a spectrum holds, (end - start) / step + 1, limited to the
// record's capacity; 0 when the frame is absent or malformed (a step of 0 included).
int SpectralCount(const SPECTRUM& s);

// True when the entry's control code begins with the prefix.
bool ControlStarts(const G_COLOR& c, const char* prefix);

// Sets every field of an entry to its absent marker: empty texts, sample number,
// ramp lengths, device values, XYZ and L* -1, a*, b*, chroma and hue -999, no spectrum.
void ClearEntry(G_COLOR& e);

// Copies text into a fixed field, cutting it to fit and always terminating it.
void CopyField(char* dst, int capacity, const char* src);

class TRELMO_EXPORT CollectData {
public:
    CollectData();
    ~CollectData();
    CollectData(const CollectData&) = delete;
    CollectData& operator=(const CollectData&) = delete;

    void mInit();
    void mDispose();

    // Storage.
    int16_t mAllocate(int n);
    int16_t mAppend(int n);
    int16_t mAppend(CollectData* other);
    int16_t mDeleteEntry(int i);
    int16_t mCopy_Entry(int from, int to);
    int16_t mCopy(CollectData* dst);
    int16_t mTranspose(int a, int b);

    // Entry access.
    int16_t mLAB_Entry(int i, LABCol* out);
    int16_t mXYZ_Entry(int i, XYZCol* out);
    int16_t mPut_LAB_Entry(int i, LABCol* lab);
    int16_t mPut_RGB_Entry(int i, RGBCol* rgb);
    int16_t mPut_CMYK_Entry(int i, CMYKCol* cmyk);

    // Conversions of the whole set.
    int16_t mLabToXYZ();
    int16_t mXYZToLab();
    int16_t mCMYtoRGB();
    int16_t mRGBtoCMY();
    int16_t mTranslateL(Curves* curve);

    // Media white and black.
    int16_t mGetMediaWhiteBlack(XYZCol* whiteXYZ, XYZCol* blackXYZ, LABCol* whiteLab,
                                LABCol* blackLab, CMYKCol* blackDevice);
    int16_t mNormalizeToWhite(bool blend);
    int16_t mGetBlackOffset(XYZCol* out);
    int16_t mExpandBlack(XYZCol black);

    // Spectral operations.
    int16_t mSpectralToXYZ();
    int16_t mSpectralToXYZ(SPECTRUM* illuminant);
    int16_t mSpectralToXYZ(SPECTRUM* illuminant, short observer, XYZCol* white);
    int16_t mSpectralAlign(int start, int end, int step);

    // Clean-up and counting.
    int16_t mDeleteIgnoredEntries();
    int16_t mCountPatches(int* n);
    int mNumBlacks();
    int mNumLC();
    int16_t mClearSelection();

    // Writers.
    int16_t mSave(const char* path);
    int16_t mSave(const char* path, bool flag);
    int16_t mSave(const char* path, int flags, int commentNumber, const char* text);
    int16_t mSaveForZudazColorWeb(const char* path);
    int16_t mSaveNamedColorsForGS(const char* path);

    // Analysis queries.
    int16_t mIsWhite(int i, bool* white);
    int16_t mIsSingleColor(int i, bool* single, short* channel);
    int16_t mIsSingleKColor(int i, bool* singleK, short* channel);
    bool mIsGrayscale();
    bool mIsEqual(G_COLOR* color, int i);
    bool mExists(G_COLOR* color, int* index);
    bool mRGBexists(RGBCol* rgb);
    int16_t mHaveRamp(short channel, bool* has);
    int16_t mHaveKRamp(short channel, float K, bool* has);
    int16_t mComputeGamut();
    int16_t mAddGamut(CollectData* other);
    float mOutOfGamut(RGBCol* rgb);
    int16_t mGetKLevels();
    int16_t mRemoveDuplicates();
    int16_t mFind3DGrid(int* size);
    int16_t mAddBW_ControlPatches(unsigned every, bool withBlack);

    int32_t mCount;
    int32_t mMaxCount;
    uint32_t mDataSpace;
    int16_t mNumChannels;
    uint32_t mPCS;
    int16_t mNumPCSChannels;
    bool mHasSpectrum;
    G_COLOR* mEntries;
    float* mGamut;   // kGamutRows x kGamutColumns, or null
    int32_t mKLevelStart[kMaxKLevels];
    float mKLevelValue[kMaxKLevels];
    int16_t mKLevelSteps[kMaxKLevels];
    int16_t mNumKLevels;
    XYZCol mMediaWhite;
    XYZCol mMediaBlack;
    float mBlackLightness;
    int16_t mNumKeywords;
    char mChannelNames[kChannelNameCount][kChannelNameSize];

    // Helpers shared by the members and the chart-analysis functions.
    bool hasSpace(uint32_t sig) const { return mDataSpace == sig || mPCS == sig; }
    bool validIndex(int i) const { return i >= 0 && i < mCount; }
    // L*a*b* / XYZ of an entry by the rules of mLAB_Entry / mXYZ_Entry, without the
    // index check.
    int16_t labOf(const G_COLOR& e, LABCol* out) const;
    int16_t xyzOf(const G_COLOR& e, XYZCol* out) const;
    // Resizes the entry array, keeping the first min(old, n) entries; false when
    // memory runs out (the set is then unchanged).
    bool resize(int n);
    // Records the XYZ signature after a spectral refresh: mPCS when set, else mDataSpace.
    void markXYZ();
};
