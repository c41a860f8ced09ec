/*
 * An abstract layer over the general profile class that adds colour matching, replacing hue and
 * saturation maps, and rebuilding a profile's bytes, along with static helpers that find profile
 * files on disk.
 */
#pragma once

// Camera profiles (DNG camera-profile files, ".dcp"): camera RGB to CIE XYZ.

#include <QVector>

#include "engine/colour/TrelmoExport.h"
#include "engine/icc/tsk_ColorProfile.h"

class tsk_ColorImageIF;

class TRELMO_EXPORT tsk_ColorProfileDCPIF : public tsk_ColorProfile {
public:
    virtual bool matchColors(const tsk_ColorimetryIF::rgbColor* in, tsk_ColorimetryIF::xyzColor* out,
                             int count, const double* values) const = 0;
    virtual bool matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out,
                            const double* values) const = 0;
    virtual bool setHueSatMap1(const QVector<int>& dimensions, const QVector<float>& data) = 0;
    virtual bool setHueSatMap2(const QVector<int>& dimensions, const QVector<float>& data) = 0;
    virtual bool setHueSatMaps(const QVector<int>& dimensions, const QVector<float>& data1,
                               const QVector<float>& data2) = 0;
    virtual bool updateBuffer() = 0;

    // Ends in a slash; empty when no home directory is known.
    static QString dcpProfileBasePath();
    // An empty set lists profiles of every colour space.
    static ProfileList getDcpProfileList(const std::set<eColorSpace>& spaces);
};
