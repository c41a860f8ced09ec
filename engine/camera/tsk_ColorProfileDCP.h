/*
 * Declares a camera profile held as separate fields, filled from bytes or a file and turned back
 * into bytes on request. Objects come from createProfile(), which returns null when the source is
 * not valid. Reading calls return the fields directly; setters change them without touching
 * mBuffer, until updateBuffer() builds it anew. Most of the general profile calls for colorants,
 * curves and tags are answered with a plain false, and the colour conversion works through
 * matchColors() and matchImage().
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "engine/camera/tsk_ColorProfileDCPIF.h"
#include "engine/camera/tsk_GradationCurve.h"

class tsk_ColorProfileDCP : public tsk_ColorProfileDCPIF {
public:
    using xyzColor = tsk_ColorimetryIF::xyzColor;
    using rgbColor = tsk_ColorimetryIF::rgbColor;

    // DNG tag numbers.
    enum {
        tagUniqueCameraModel = 50708,
        tagColorMatrix1 = 50721,
        tagColorMatrix2 = 50722,
        tagDNGPrivateData = 50740,
        tagCalibrationIlluminant1 = 50778,
        tagCalibrationIlluminant2 = 50779,
        tagProfileName = 50936,
        tagProfileHueSatMapDims = 50937,
        tagProfileHueSatMapData1 = 50938,
        tagProfileHueSatMapData2 = 50939,
        tagProfileToneCurve = 50940,
        tagProfileEmbedPolicy = 50941,
        tagProfileCopyright = 50942,
        tagForwardMatrix1 = 50964,
        tagForwardMatrix2 = 50965,
        tagProfileLookTableDims = 50981,
        tagProfileLookTableData = 50982,
        tagProfileHueSatMapEncoding = 51107,
        tagDefaultBlackRender = 51110
    };

    // One directory entry on its way to being written, 12 bytes in the file. The value field holds
    // either a single number or the offset of the data, which updateBuffer() fills in once the
    // number of entries is known.
    struct dcpTagT {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        uint32_t value;
    };

    explicit tsk_ColorProfileDCP(const QByteArray& bytes);
    explicit tsk_ColorProfileDCP(const QString& path);
    // Explicit and taking the interface type, so it does not replace the implicit copy
    // constructor, which copies field by field instead of parsing again.
    explicit tsk_ColorProfileDCP(const tsk_ColorProfileIF& other);

    // The caller owns the result of each createProfile() and must delete it.
    static tsk_ColorProfileIF* createProfile(const QByteArray& bytes);
    static tsk_ColorProfileIF* createProfile(const QString& path);
    static tsk_ColorProfileIF* createProfile(const tsk_ColorProfileIF& other);

    bool isDCP() const override { return true; }
    bool isTwoIlluminant() const override;
    int lightSource1() const override { return mLightSource1; }
    int lightSource2() const override { return mLightSource2; }
    QByteArray privateData() const override { return mPrivateData; }
    double temperature() const override { return mTemperature; }
    void setTemperature(double kelvin) override { mTemperature = kelvin; }
    bool isD65_10degree() const override { return mD65_10; }
    void setD65_10degree(bool on) override { mD65_10 = on; }
    QString uniqueCameraModel() const override { return mCameraModel; }
    bool isValid() const override;
    eColorSpace dataColorSpace() const override;
    eColorSpace profileConnectionSpace() const override { return csXYZ; }
    eProfileClass profileClass() const override { return pcInput; }
    QString description() const override { return mProfileName; }
    // Empty for a profile read from a path, until updateBuffer() has run.
    QByteArray buffer() const override { return mBuffer; }
    QString path() const override { return mPath; }
    // Writes nothing. To store a profile, call updateBuffer() and write out what buffer() returns.
    bool save(const QString&) const override { return false; }
    bool getColorants(double[3][3]) const override { return false; }
    bool getColorants(xyzColor[3]) const override { return false; }
    bool getColorants(xyzColor*, xyzColor*, xyzColor*) const override { return false; }
    bool getTRCs(IntCurve*, double*, bool*, bool*) const override { return false; }
    bool getMatrixTag(eTagID, double[3][3]) const override { return false; }
    bool getTextTag(eTagID, QString&) const override { return false; }
    // Fails in every case and leaves the colour untouched; an error pointer, if given, receives
    // -1.
    bool getXYZTag(eTagID, xyzColor&, int* error = nullptr) const override;
    bool setXYZTag(eTagID, const xyzColor&, int* error = nullptr) override;
    bool getTRCTag(eTagID, IntCurve&, double*) const override { return false; }
    bool setTRCTag(eTagID, double) override { return false; }
    bool getProfileTag(unsigned, unsigned*, void*, int*) const override { return false; }
    bool setProfileTag(unsigned, unsigned*, void*, int*) override { return false; }
    // Does nothing, unlike updateBuffer(), which rebuilds the bytes.
    bool update() override { return false; }

    bool matchColors(const rgbColor* in, xyzColor* out, int count,
                     const double* values) const override;
    bool matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out,
                    const double* values) const override;
    bool setHueSatMap1(const QVector<int>& dimensions, const QVector<float>& data) override;
    bool setHueSatMap2(const QVector<int>& dimensions, const QVector<float>& data) override;
    bool setHueSatMaps(const QVector<int>& dimensions, const QVector<float>& data1,
                       const QVector<float>& data2) override;
    // Builds little-endian bytes whatever order the profile was read in.
    bool updateBuffer() override;
    virtual void swap(tsk_ColorProfileDCP& other);

    // Changes the given bytes only; a profile object already made from them keeps its old name.
    static bool setDescription(QByteArray& bytes, const QString& text);
    static bool dataDCPCurve(QByteArray& bytes, int* channels, int* entries, int* bits,
                             bool* is16Bit, void** curve1, void** curve2, void** curve3);

    // Conversion (camera RGB to XYZ).
    double getWeightFromTemperature() const;
    bool getColorMatrix(double m[3][3]) const;
    bool getForwardMatrix(double m[3][3]) const;
    bool getCam2xyz(const double* neutral, double m[3][3]) const;
    bool getCam2xyzOLD(double m[3][3]) const;
    double* createHueSatMap() const;
    void applyHueSatMap(unsigned hueDivisions, unsigned satDivisions, unsigned valDivisions,
                        const double* map, xyzColor& colour) const;

    static void dumpCurve(const tsk_GradationCurve& curve, const char* name);
    static void dumpMatrix(const double m[3][3], const char* name);
    static void dumpVector(const double* v, const char* name);
    static void dumpHueSatMap(const double* map, int hueDivisions, int satDivisions,
                              int valDivisions, const char* name);
    static void dumpHueSatMap(const QVector<double>& map, const QVector<int>& dimensions,
                              const char* name);
    static void fillHueSatMap(QVector<double>& map, const QVector<int>& dimensions);
    static void fillHueSatMap(double* map, int hueDivisions, int satDivisions, int valDivisions);

    // Members (exposed for the profile's tests and tools).
    const tsk_GradationCurve& toneCurve() const { return mToneCurve; }
    // Points added through this reference reach the bytes at the next updateBuffer(), which writes
    // a curve only if it has two or more.
    tsk_GradationCurve& toneCurve() { return mToneCurve; }
    QString copyright() const { return mCopyright; }
    void setProfileName(const QString& name) { mProfileName = name; }
    void setCameraModel(const QString& model) { mCameraModel = model; }
    void setCopyright(const QString& text) { mCopyright = text; }
    // Only 2 selects the second matrix; any other number sets the first. Setting zeros amounts to
    // removing it.
    void setColorMatrix(int which, const double m[3][3]);
    void setForwardMatrix(int which, const double m[3][3]);
    // Sets both at once, so pass the current value for one that should stay. Writing keeps the low
    // 16 bits: 65537 would be stored as 1.
    void setLightSources(int one, int two) { mLightSource1 = one; mLightSource2 = two; }
    void setPrivateData(const QByteArray& data) { mPrivateData = data; }
    int hueSatMapEncoding() const { return mMapEncoding; }
    // Takes any number, whereas a value read from a file is limited to 0 or 1.
    void setHueSatMapEncoding(int encoding) { mMapEncoding = encoding; }
    // A reference to the field itself, so its contents change with the next call that sets maps.
    const QVector<int>& hueSatMapDims() const { return mMapDims; }
    const QVector<double>& hueSatMap1() const { return mMap1; }
    const QVector<double>& hueSatMap2() const { return mMap2; }
    int defaultBlackRender() const { return mDefaultBlackRender; }
    int embedPolicy() const { return mEmbedPolicy; }
    const QVector<int>& lookTableDims() const { return mLookDims; }
    const QVector<double>& lookTable() const { return mLookTable; }

private:
    // Meant for a freshly made object: fields whose tags are absent keep their values, and curve
    // points are added to those already there.
    void parseTagTable(const QByteArray& data);
    // Camera RGB (0..1) to XYZ: matrix, 10-degree correction, tone curve and map.
    xyzColor cameraToXYZ(const double M[3][3], const double* map, const double* rgb) const;
    // Either data pointer may be null, which leaves that map empty.
    bool setMaps(const QVector<int>& dimensions, const QVector<float>* data1,
                 const QVector<float>* data2);
    bool weightedPair(const double a[3][3], const double b[3][3], double m[3][3]) const;

    // The bytes given at construction or made by updateBuffer(); setters do not keep it in step.
    QByteArray mBuffer;
    // Empty for a profile made from bytes. Validity and copying depend on which of the two sources
    // is set.
    QString mPath;
    QString mCopyright;
    QString mProfileName;
    QString mCameraModel;
    tsk_GradationCurve mToneCurve;
    int mDefaultBlackRender = 0;
    int mEmbedPolicy = 0;
    int mMapEncoding = 0;
    // Hue, saturation and value divisions, in that order, shared by both maps.
    QVector<int> mMapDims;
    // Either empty or three values for each grid point of mMapDims. Kept as doubles, but read and
    // written as 32-bit floats.
    QVector<double> mMap1;
    QVector<double> mMap2;
    // Separate from mMapDims: the look table has its own grid, and its data is checked against
    // these numbers.
    QVector<int> mLookDims;
    QVector<double> mLookTable;
    // Row by row, with nine zeros for a matrix that is not there.
    double mColorMatrix1[3][3] = {};
    double mColorMatrix2[3][3] = {};
    double mForwardMatrix1[3][3] = {};
    double mForwardMatrix2[3][3] = {};
    // 0 means not set, and isTwoIlluminant() needs both to be set.
    int mLightSource1 = 0;
    int mLightSource2 = 0;
    // Set by the caller and found in no tag, as is mD65_10; both are lost when a profile is
    // rebuilt from its bytes.
    double mTemperature = 0;
    bool mD65_10 = false;
    QByteArray mPrivateData;
};
