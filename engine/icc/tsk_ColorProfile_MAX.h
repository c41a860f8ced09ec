#pragma once

// The engine's ICC profile: a Little CMS profile object, read from a file or from bytes
// in memory. Whole raw tags are read and written in the profile file itself.

#include <lcms2.h>

#include <QStringList>

#include "engine/icc/tsk_ColorProfile.h"

class tsk_ColorProfile_MAX : public tsk_ColorProfile {
public:
    explicit tsk_ColorProfile_MAX(const QByteArray& bytes);
    tsk_ColorProfile_MAX(const QString& path, bool updateVersion);
    explicit tsk_ColorProfile_MAX(const tsk_ColorProfileIF& other);
    ~tsk_ColorProfile_MAX() override;
    tsk_ColorProfile_MAX(const tsk_ColorProfile_MAX&) = delete;
    tsk_ColorProfile_MAX& operator=(const tsk_ColorProfile_MAX&) = delete;

    bool isValid() const override;
    eColorSpace dataColorSpace() const override;
    eColorSpace profileConnectionSpace() const override;
    eProfileClass profileClass() const override;
    QString description() const override;
    QByteArray buffer() const override;
    QString path() const override { return mPath; }
    bool getMatrixTag(eTagID tag, double m[3][3]) const override;
    bool getTextTag(eTagID tag, QString& text) const override;
    bool getXYZTag(eTagID tag, tsk_ColorimetryIF::xyzColor& value, int* error = nullptr) const override;
    bool setXYZTag(eTagID tag, const tsk_ColorimetryIF::xyzColor& value, int* error = nullptr) override;
    bool getTRCTag(eTagID, IntCurve&, double*) const override { return false; }
    bool setTRCTag(eTagID, double) override { return false; }
    bool getProfileTag(unsigned signature, unsigned* size, void* buffer, int* error) const override;
    bool setProfileTag(unsigned signature, unsigned* size, void* data, int* error) override;
    bool update() override { return false; }
    virtual void swap(tsk_ColorProfile_MAX& other);

    cmsHPROFILE iccProfile() const { return mProfile; }

    // The stored bytes of a tag (type signature first), empty when the tag is missing.
    QByteArray rawTag(unsigned signature) const;

    static tsk_ColorProfileIF* createSysProfile() { return nullptr; }
    static tsk_ColorProfileIF* createMonitorProfile(QPoint) { return nullptr; }
    // Kept for the interface; the engine holds no references to these profiles.
    static void getXYZProfileRef() {}
    static void getLabProfileRef() {}
    static void getSysProfileRef() {}
    // Asks for the display under the point (at most one) and keeps nothing; the
    // display's id, 0 when no display holds the point.
    static unsigned getMonitorProfileRef(QPoint point);

    static ProfileList getColorSpaceProfileList(const std::set<eColorSpace>& spaces);
    static ProfileList getInputProfileList(const std::set<eColorSpace>& spaces);
    static ProfileList getOutputProfileList(const std::set<eColorSpace>& spaces);
    static ProfileList getProfileList(const std::set<eProfileClass>& classes,
                                      const std::set<eColorSpace>& spaces);
    static ProfileList getProfileList(const std::set<unsigned>& classes,
                                      const std::set<unsigned>& spaces);
    static QStringList getProfilePathList(const std::set<unsigned>& classes,
                                          const std::set<unsigned>& spaces);
    static QStringList getProfilePathList(const QString& folder);

    static eColorSpace ColorSpace(cmsColorSpaceSignature sig);
    static unsigned ColorSpace(eColorSpace space);
    static unsigned ColorSpace(unsigned space);
    static eProfileClass ProfileClass(cmsProfileClassSignature sig);
    static unsigned ProfileClass(eProfileClass cls);
    static unsigned ProfileClass(unsigned cls);
    static std::set<unsigned> ColorSpaces(const std::set<eColorSpace>& spaces);
    static std::set<unsigned> ProfileClasses(const std::set<eProfileClass>& classes);
    static unsigned TagID(eTagID tag);
    static eTagID TagID(cmsTagSignature sig);

private:
    void readFile(const QString& path);

    QByteArray mBuffer;
    QString mPath;
    cmsHPROFILE mProfile = nullptr;
};

void swap(tsk_ColorProfile_MAX& a, tsk_ColorProfile_MAX& b);
