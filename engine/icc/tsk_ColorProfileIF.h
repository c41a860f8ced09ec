/*
 * Defines the interface through which the engine queries and edits a colour profile, together with
 * the enumerations its calls are phrased in. Colour spaces, profile classes and tags are
 * four-character codes packed by tskSig, so most enumerators equal the signature stored in a
 * profile and can be cast to and from it; a few are the engine's own codes and need translating.
 * The create functions hand back raw pointers to this type, and the virtual members then work on
 * that one profile. The list functions take sets of these enumerators as filters and return pairs
 * of name and path.
 */
#pragma once

// The engine's abstract colour profile (ICC or camera) with its static services:
// factories, display profiles, colour-space and channel conversions, profile folders and
// lists, and operations on the raw bytes of a profile held in memory.

#include <set>

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

#include "engine/colour/TrelmoExport.h"
#include "engine/colour/tsk_Colorimetry.h"
#include "engine/icc/tsk_ColorResource.h"

// Packs the first character into the highest byte, so 'R','G','B',' ' gives 0x52474220, the number
// a big-endian read of those four bytes yields. The uint8_t casts stop a negative char from
// sign-extending over its neighbours, and constexpr lets the enumerators below use the result.
constexpr unsigned tskSig(char a, char b, char c, char d) {
    return (unsigned(uint8_t(a)) << 24) | (unsigned(uint8_t(b)) << 16) |
           (unsigned(uint8_t(c)) << 8) | unsigned(uint8_t(d));
}

class TRELMO_EXPORT tsk_ColorProfileIF {
public:
    // The fixed unsigned base lets the enum hold any 32-bit signature, so a value read from a
    // profile may match none of the names here. A switch over it needs a default case.
    enum eColorSpace : unsigned {
        // Four spaces rather than zero. The conversions that go from engine values to ICC
        // signatures report "no match" as 0, so the two results must not be compared with each
        // other.
        csNone = 0x20202020,
        csXYZ = tskSig('X', 'Y', 'Z', ' '),
        csLab = tskSig('L', 'a', 'b', ' '),
        csLuv = tskSig('L', 'u', 'v', ' '),
        csYCbr = tskSig('Y', 'C', 'b', 'r'),
        csYxy = tskSig('Y', 'x', 'y', ' '),
        csRGB = tskSig('R', 'G', 'B', ' '),
        csGray = tskSig('G', 'R', 'A', 'Y'),
        csHSV = tskSig('H', 'S', 'V', ' '),
        csHLS = tskSig('H', 'L', 'S', ' '),
        csCMYK = tskSig('C', 'M', 'Y', 'K'),
        csCMY = tskSig('C', 'M', 'Y', ' '),
        // In the nCLR family the first character is the channel count as a hexadecimal digit, so
        // cs9CLR has 9 channels, csACLR 10 and csFCLR 15.
        cs1CLR = tskSig('1', 'C', 'L', 'R'),
        cs2CLR = tskSig('2', 'C', 'L', 'R'),
        cs3CLR = tskSig('3', 'C', 'L', 'R'),
        cs4CLR = tskSig('4', 'C', 'L', 'R'),
        cs5CLR = tskSig('5', 'C', 'L', 'R'),
        cs6CLR = tskSig('6', 'C', 'L', 'R'),
        cs7CLR = tskSig('7', 'C', 'L', 'R'),
        cs8CLR = tskSig('8', 'C', 'L', 'R'),
        cs9CLR = tskSig('9', 'C', 'L', 'R'),
        csACLR = tskSig('A', 'C', 'L', 'R'),
        csBCLR = tskSig('B', 'C', 'L', 'R'),
        csCCLR = tskSig('C', 'C', 'L', 'R'),
        csDCLR = tskSig('D', 'C', 'L', 'R'),
        csECLR = tskSig('E', 'C', 'L', 'R'),
        csFCLR = tskSig('F', 'C', 'L', 'R'),
        // Alternative names for five to eight channels. tsk_ColorProfile_MAX::ColorSpace turns
        // csMCH5 into '5CLR', and converting that back gives cs5CLR, so the MCH form does not
        // survive a round trip.
        csMCH5 = tskSig('M', 'C', 'H', '5'),
        csMCH6 = tskSig('M', 'C', 'H', '6'),
        csMCH7 = tskSig('M', 'C', 'H', '7'),
        csMCH8 = tskSig('M', 'C', 'H', '8'),
        // An engine code; the matching ICC signature is 'nmcl', the same four characters as
        // pcNamedColor.
        csNamed = tskSig('N', 'A', 'M', 'E')
    };

    enum eProfileClass : unsigned {
        pcNone = 0x20202020,
        pcInput = tskSig('s', 'c', 'n', 'r'),
        pcDisplay = tskSig('m', 'n', 't', 'r'),
        pcOutput = tskSig('p', 'r', 't', 'r'),
        pcLink = tskSig('l', 'i', 'n', 'k'),
        pcAbstract = tskSig('a', 'b', 's', 't'),
        pcColorSpace = tskSig('s', 'p', 'a', 'c'),
        pcNamedColor = tskSig('n', 'm', 'c', 'l'),
        pcMid = tskSig('m', 'i', 'd', ' '),
        pcMlnk = tskSig('m', 'l', 'n', 'k'),
        pcMvis = tskSig('m', 'v', 'i', 's'),
        // An engine code too: ProfileClass exchanges it for the signature 'cenc' in both
        // directions, so a plain cast is not enough for this class.
        pcColorEncoding = tskSig('e', 'n', 'c', '3')
    };

    // ICC tag signatures; any other signature may be passed as a number too.
    enum eTagID : unsigned {
        tagNone = 0x20202020,
        tagDesc = tskSig('d', 'e', 's', 'c'),
        tagCprt = tskSig('c', 'p', 'r', 't'),
        tagWtpt = tskSig('w', 't', 'p', 't'),
        tagBkpt = tskSig('b', 'k', 'p', 't'),
        tagLumi = tskSig('l', 'u', 'm', 'i'),
        tagChad = tskSig('c', 'h', 'a', 'd'),
        tagRXYZ = tskSig('r', 'X', 'Y', 'Z'),
        tagGXYZ = tskSig('g', 'X', 'Y', 'Z'),
        tagBXYZ = tskSig('b', 'X', 'Y', 'Z'),
        tagRTRC = tskSig('r', 'T', 'R', 'C'),
        tagGTRC = tskSig('g', 'T', 'R', 'C'),
        tagBTRC = tskSig('b', 'T', 'R', 'C'),
        tagKTRC = tskSig('k', 'T', 'R', 'C'),
        tagA2B0 = tskSig('A', '2', 'B', '0'),
        tagA2B1 = tskSig('A', '2', 'B', '1'),
        tagA2B2 = tskSig('A', '2', 'B', '2'),
        tagB2A0 = tskSig('B', '2', 'A', '0'),
        tagB2A1 = tskSig('B', '2', 'A', '1'),
        tagB2A2 = tskSig('B', '2', 'A', '2'),
        tagTarg = tskSig('t', 'a', 'r', 'g'),
        tagVcgt = tskSig('v', 'c', 'g', 't'),
        // An engine code that TagID replaces with 'nmcl' before a profile is searched. Calls that
        // take a bare signature number need the ICC value itself.
        tagNcol = tskSig('n', 'c', 'o', 'l')
    };

    enum eProfileDomain { domainUser = 0, domainLocal = 1, domainSystem = 2 };
    // Small ordinal numbers for choosing a folder, unrelated to the signatures in eProfileClass;
    // the two must not be cast into each other.
    enum eProfileType {
        typeTeskaro = 0,
        typeMonitor = 1,
        typeCamera = 2,
        typeScanner = 3,
        typePrinter = 4,
        typeColorSpace = 5,
        typeVideo = 6
    };

    // In lists built by tsk_ColorProfile_MAX, `name` is the profile's description, or the file's
    // base name when the description is empty, so names need not be unique and `filePath`
    // identifies the entry.
    struct ProfileListEntry {
        QString name;
        QString filePath;
    };
    using ProfileList = QList<ProfileListEntry>;

    // A table curve of 16-bit entries, as `getTRCTag` fills it.
    using IntCurve = QVector<int>;

    // Virtual so that an object obtained from a create function can be deleted through a pointer
    // to this interface.
    virtual ~tsk_ColorProfileIF() = default;

    virtual bool isDCP() const = 0;
    virtual bool isTwoIlluminant() const = 0;
    virtual int lightSource1() const = 0;
    virtual int lightSource2() const = 0;
    virtual QByteArray privateData() const = 0;
    virtual double temperature() const = 0;
    virtual void setTemperature(double kelvin) = 0;
    virtual bool isD65_10degree() const = 0;
    virtual void setD65_10degree(bool on) = 0;
    virtual QString uniqueCameraModel() const = 0;
    virtual bool isValid() const = 0;
    virtual eColorSpace dataColorSpace() const = 0;
    virtual eColorSpace profileConnectionSpace() const = 0;
    virtual eProfileClass profileClass() const = 0;
    virtual QString description() const = 0;
    virtual QByteArray buffer() const = 0;
    virtual QString path() const = 0;
    virtual bool save(const QString& target) const = 0;
    virtual bool getColorants(double m[3][3]) const = 0;
    virtual bool getColorants(tsk_ColorimetryIF::xyzColor colorants[3]) const = 0;
    virtual bool getColorants(tsk_ColorimetryIF::xyzColor* red, tsk_ColorimetryIF::xyzColor* green,
                              tsk_ColorimetryIF::xyzColor* blue) const = 0;
    virtual bool getTRCs(IntCurve* curves, double* gammas, bool* isGamma, bool* isLstar) const = 0;
    // In tsk_ColorProfile_MAX a false result leaves `m` unwritten, so callers must check it before
    // using the matrix.
    virtual bool getMatrixTag(eTagID tag, double m[3][3]) const = 0;
    virtual bool getTextTag(eTagID tag, QString& text) const = 0;
    virtual bool getXYZTag(eTagID tag, tsk_ColorimetryIF::xyzColor& value,
                           int* error = nullptr) const = 0;
    virtual bool setXYZTag(eTagID tag, const tsk_ColorimetryIF::xyzColor& value,
                           int* error = nullptr) = 0;
    virtual bool getTRCTag(eTagID tag, IntCurve& curve, double* gamma) const = 0;
    virtual bool setTRCTag(eTagID tag, double gamma) = 0;
    // `signature` is the number stored in the profile, not an eTagID to be translated.
    // tsk_ColorProfile_MAX serves this call and setProfileTag from the profile's file, so both
    // fail there for a profile built from bytes.
    virtual bool getProfileTag(unsigned signature, unsigned* size, void* buffer,
                               int* error) const = 0;
    virtual bool setProfileTag(unsigned signature, unsigned* size, void* data, int* error) = 0;
    virtual bool update() = 0;

    static tsk_ColorProfileIF* createProfile(const QString& path, bool updateVersion);
    static tsk_ColorProfileIF* createProfile(const QByteArray& bytes);
    static tsk_ColorProfileIF* createProfile(tsk_ColorResourceIF::eICCProfile id);
    static tsk_ColorProfileIF* createProfile(const tsk_ColorProfileIF& other);
    static tsk_ColorProfileIF* createLabProfile();
    static tsk_ColorProfileIF* createXYZProfile();
    static tsk_ColorProfileIF* createAdobeRGBProfile();
    static tsk_ColorProfileIF* createSRGBProfile();
    static tsk_ColorProfileIF* createKalvexRGBProfile();
    static tsk_ColorProfileIF* createDCIP3Profile();
    static tsk_ColorProfileIF* createMonitorProfileFromId(unsigned n);
    static tsk_ColorProfileIF* createSysProfile();
    static tsk_ColorProfileIF* createMonitorProfile(QPoint point);
    static bool getSysProfile(unsigned n, QString* path, int* error);
    static bool setSysProfile(unsigned display, const QString& path, int* error);

    static bool isMultiChannelSpace(eColorSpace space);
    static int colorChannelsFromSpace(eColorSpace space);
    static eColorSpace colorSpaceFromChannels(int n);
    // Returns a set because a channel count does not determine the space: RGB, Lab and CMY all
    // have three channels.
    static std::set<eColorSpace> colorSpacesFromChannels(int n);

    static QString profileBasePath(eProfileDomain domain);
    static QString profileBasePath_tsk(eProfileType type, const QString& base);
    static QString profileGenericRGBPath();
    static QString profileIsoCoatedCMYKPath();
    static ProfileList getColorSpaceProfileList(const std::set<eColorSpace>& spaces);
    static ProfileList getInputProfileList(const std::set<eColorSpace>& spaces);
    static ProfileList getOutputProfileList(const std::set<eColorSpace>& spaces);
    static ProfileList getProfileList(const std::set<eProfileClass>& classes,
                                      const std::set<eColorSpace>& spaces);

    static bool isLutType(const QByteArray& bytes);
    // Curve pointers point into `bytes`; every entry they address lies within it.
    static bool dataA2BxCurve(QByteArray& bytes, eTagID tag, int* channels, int* entries,
                              int* bits, bool* is16Bit, void** curve1, void** curve2,
                              void** curve3);
    static bool dataDCPCurve(QByteArray& bytes, int* channels, int* entries, int* bits,
                             bool* is16Bit, void** curve1, void** curve2, void** curve3);
    static bool setDescription(QByteArray& bytes, const QString& text);
    static void setOpenModeReadOnly(bool readOnly);

    // Inserts an entry into a list sorted by name, before any entries of the same name.
    static void insertSorted(ProfileList& list, const ProfileListEntry& entry);
};
