/*
 * Implements what profile classes have in common on top of the virtual tag readers: colorants and
 * tone curves are assembled from single tags, and saving works from the profile's file or its
 * buffer. Saving passes through writeProfileFile, which refreshes the profile ID before the file
 * is replaced. A static registry, independent of the rest, records which objects have which path
 * open.
 */
#include "engine/icc/tsk_ColorProfile.h"

#include <cmath>
#include <cstring>

#include <QDebug>
#include <QFile>

#include "engine/files/FileReplace.h"
#include "engine/icc/IccRawTags.h"

// Maps a path to its open instances, each with a read-only flag. The pointers serve as identities:
// they are not owned and not dereferenced here.
std::map<QString, std::vector<std::pair<void*, bool>>> tsk_ColorProfile::sOpenProfiles;

// Builds a NUL-separated list: the marker, then a name and its UTF-8 text for each tag present,
// for example Teskaro, targ, text.
QByteArray tsk_ColorProfile::privateData() const {
    QList<QByteArray> parts{QByteArrayLiteral("Teskaro")};
    const std::pair<eTagID, const char*> tags[] = {{eTagID(tskSig('E', 'x', 'i', 'f')), "Exif"},
                                                   {eTagID(tskSig('w', 'o', 'f', 'l')), "wofl"},
                                                   {tagTarg, "targ"}};
    for (const auto& [tag, name] : tags) {
        QString text;
        if (getTextTag(tag, text)) {
            parts << QByteArray(name) << text.toUtf8();
        }
    }
    // The marker alone means no tag was found, which is reported as empty data.
    if (parts.size() == 1)
        return {};
    return parts.join('\0');
}

bool tsk_ColorProfile::writeProfileFile(const QString& target, QByteArray bytes) {
    if (bytes.isEmpty() || target.isEmpty())
        return false;
    // An ICC header is 128 bytes long with "acsp" at offset 36. Anything else is written
    // unchanged.
    if (bytes.size() >= 128 && std::memcmp(bytes.constData() + 36, "acsp", 4) == 0) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
        bool hasId = false;
        // Bytes 84 to 99 hold the profile ID. All zeros means that none was calculated, and it is
        // left that way.
        for (int i = 84; i < 100; i++)
            hasId = hasId || b[i] != 0;
        if (hasId) {
            unsigned char id[16];
            // The ID goes into a separate buffer because b points into the bytes being hashed;
            // they are changed afterwards, at the same length.
            ICC_PB_ComputeProfileID(b, static_cast<unsigned long>(bytes.size()), id);
            bytes.replace(84, 16, reinterpret_cast<const char*>(id), 16);
        }
    }
    return trelmo::replaceFile(target, bytes);
}

bool tsk_ColorProfile::save(const QString& target) const {
    // The bytes are read whole before the target is touched, so saving a profile over its
    // own file cannot destroy it.
    QByteArray bytes;
    if (!path().isEmpty() && QFile::exists(path())) {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        bytes = file.readAll();
    } else {
        bytes = buffer();
    }
    return writeProfileFile(target, bytes);
}

bool tsk_ColorProfile::getColorants(double m[3][3]) const {
    tsk_ColorimetryIF::xyzColor c[3];
    if (!m || !getColorants(c))
        return false;
    // Each colorant becomes a column, so the matrix takes linear RGB to XYZ.
    for (int k = 0; k < 3; k++) {
        m[0][k] = c[k].X;
        m[1][k] = c[k].Y;
        m[2][k] = c[k].Z;
    }
    return true;
}

bool tsk_ColorProfile::getColorants(tsk_ColorimetryIF::xyzColor colorants[3]) const {
    if (!colorants)
        return false;
    return getColorants(&colorants[0], &colorants[1], &colorants[2]);
}

// A null pointer skips that colorant. On failure, those read earlier have already been written.
bool tsk_ColorProfile::getColorants(tsk_ColorimetryIF::xyzColor* red,
                                    tsk_ColorimetryIF::xyzColor* green,
                                    tsk_ColorimetryIF::xyzColor* blue) const {
    const std::pair<eTagID, tsk_ColorimetryIF::xyzColor*> wanted[] = {
        {tagRXYZ, red}, {tagGXYZ, green}, {tagBXYZ, blue}};
    for (const auto& [tag, out] : wanted) {
        if (out && !getXYZTag(tag, *out, nullptr))
            return false;
    }
    return true;
}

bool tsk_ColorProfile::isLstarCurve(const IntCurve& curve) {
    const int n = curve.size();
    if (n < 2)
        return false;
    for (int j = 0; j < n; j++) {
        double h = double(j) / (n - 1);
        // The two branches meet at h = 0.08: 8 / 903.296 and (0.24 / 1.16)^3 both give 0.008856.
        double y = h <= 0.08 ? h * 100.0 / 903.2962962962963 : std::pow((h + 0.16) / 1.16, 3.0);
        if (curve[j] != static_cast<int>(std::floor(65535.0 * y + 0.5)))
            return false;
    }
    return true;
}

double tsk_ColorProfile::estimateGamma(const IntCurve& curve) {
    // Least squares of log(y) on log(x) over the inner entries.
    const int n = curve.size();
    double sxx = 0, sxy = 0;
    // The fit is a line through the origin, so its slope is the exponent: y = x^2 yields 2. The
    // end points are left out, as log(0) is infinite and log(1) adds nothing.
    for (int j = 1; j < n - 1; j++) {
        double x = double(j) / (n - 1), y = curve[j] / 65535.0;
        if (y <= 0 || y >= 1)
            continue;
        sxx += std::log(x) * std::log(x);
        sxy += std::log(x) * std::log(y);
    }
    return sxx > 0 ? sxy / sxx : 0.0;
}

bool tsk_ColorProfile::getTRCs(IntCurve* curves, double* gammas, bool* isGamma,
                               bool* isLstar) const {
    // Outputs are reset first, so a failure leaves no stale gammas or flags behind.
    for (int c = 0; c < 3; c++) {
        if (curves)
            curves[c].clear();
        if (gammas)
            gammas[c] = 0.0;
        if (isGamma)
            isGamma[c] = false;
        if (isLstar)
            isLstar[c] = false;
    }
    if (!curves)
        return false;
    const eTagID tags[3] = {tagRTRC, tagGTRC, tagBTRC};
    double g[3];
    for (int c = 0; c < 3; c++) {
        if (!getTRCTag(tags[c], curves[c], &g[c]))
            return false;
    }
    for (int c = 0; c < 3; c++) {
        // A positive value from the tag reader marks a pure power curve. For a table the exponent
        // is just an estimate, so isGamma stays false.
        if (g[c] > 0) {
            if (gammas)
                gammas[c] = g[c];
            if (isGamma)
                isGamma[c] = true;
        } else if (curves[c].size() >= 2) {
            double e = estimateGamma(curves[c]);
            if (gammas && e != 0.0)
                gammas[c] = e;
            if (isLstar)
                isLstar[c] = isLstarCurve(curves[c]);
        }
    }
    return true;
}

void tsk_ColorProfile::addOpenProfile(const QString& path, void* object, bool readOnly) {
    sOpenProfiles[path].emplace_back(object, readOnly);
}

// Searches all paths, since the caller gives just the object. Paths left without instances are
// dropped, which keeps the map's size equal to the number of open paths.
void tsk_ColorProfile::removeOpenProfile(void* object) {
    for (auto it = sOpenProfiles.begin(); it != sOpenProfiles.end();) {
        auto& list = it->second;
        std::erase_if(list, [object](const auto& p) { return p.first == object; });
        it = list.empty() ? sOpenProfiles.erase(it) : std::next(it);
    }
}

const std::map<QString, std::vector<std::pair<void*, bool>>>& tsk_ColorProfile::openProfiles() {
    return sOpenProfiles;
}

void tsk_ColorProfile::dumpOpenProfiles() {
    qDebug("tsk_ColorProfile::dumpOpenProfiles - number of different profile paths: %d",
           int(sOpenProfiles.size()));
    for (const auto& [path, list] : sOpenProfiles) {
        qDebug("- %d instance(s) for profile filePath '%s'", int(list.size()),
               path.toUtf8().constData());
        for (const auto& [object, readOnly] : list)
            qDebug("-- 0x%llx %s", static_cast<unsigned long long>(reinterpret_cast<quintptr>(object)),
                   readOnly ? "READ ONLY" : "READ/WRITE");
    }
}
