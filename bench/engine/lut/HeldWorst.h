#pragma once

// The largest difference of an export's table from Little CMS's own perceptual transform
// of its two profiles (in doubles, the default context) over the grid points the display
// clearly holds: their boosted colour within the gamut checker's threshold less 0.05,
// where the export's single-precision start cannot land on the other side. The engine's
// benchmark prints it beside each export's time, engine_lut_held_worst beside a whole
// process's (bench/lut-peers.sh).

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <lcms2.h>

#include "engine/icc/tsk_ColorProfileIF.h"
#include "engine/icc/tsk_GamutChecker.h"

namespace heldworst {

inline QByteArray fileBytes(const QByteArray& path) {
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The table's largest difference from Little CMS's perceptual transform over the points
// the display clearly holds, and how many those are; none where Little CMS cannot read
// the display.
inline std::pair<double, int> heldWorst(const QByteArray& displayPath, const QByteArray& targetPath,
                                        const QByteArray& table, int n, int chroma) {
    const QByteArray displayBytes = fileBytes(displayPath), targetBytes = fileBytes(targetPath);
    std::unique_ptr<tsk_ColorProfileIF> display(tsk_ColorProfileIF::createProfile(displayBytes));
    if (!display)
        return {NAN, 0};
    const tsk_GamutChecker checker(*display, 2.5);
    cmsHPROFILE in = cmsOpenProfileFromMem(targetBytes.constData(), cmsUInt32Number(targetBytes.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(displayBytes.constData(), cmsUInt32Number(displayBytes.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(in, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM perceptual = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    cmsCloseProfile(lab);
    const QList<QByteArray> lines = table.split('\n');
    std::vector<float> axis(static_cast<size_t>(n));
    float v = 0;
    for (int i = 0; i < n; i++, v += float(1.0 / (n - 1)))
        axis[size_t(i)] = v;
    double worst = 0;
    int held = 0;
    const double k = 1.0 + chroma / 100.0;
    for (int p = 0; toLab && perceptual && p < n * n * n && p + 1 < lines.size(); p++) {
        const double rgb[3] = {axis[size_t(p % n)], axis[size_t(p / n % n)], axis[size_t(p / (n * n))]};
        cmsCIELab c;
        cmsDoTransform(toLab, rgb, &c, 1);
        if (!(checker.deltaE(c.L, c.a * k, c.b * k) < checker.threshDeltaE() - 0.05))
            continue;
        double expected[3];
        cmsDoTransform(perceptual, rgb, expected, 1);
        const QList<QByteArray> got = lines[p + 1].split(' ');
        for (int i = 0; i < 3 && got.size() == 3; i++)
            worst = std::max(worst, std::fabs(got[i].toDouble() - std::clamp(expected[i], 0.0, 1.0)));
        held++;
    }
    if (toLab)
        cmsDeleteTransform(toLab);
    if (perceptual)
        cmsDeleteTransform(perceptual);
    return {worst, held};
}

}   // namespace heldworst
