#pragma once

// Fixtures shared by the colour-engine tests: built-in profiles written to a temporary
// folder, and a 'vcgt' tag builder.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <vector>

#include "engine/icc/IccRawTags.h"
#include "engine/icc/tsk_ColorResource.h"

namespace enginetest {

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

inline QByteArray builtin(const char* name) {
    return tsk_ColorResource::ICCProfileBuffer(tsk_ColorResource::cICCProfileBasePath +
                                               QLatin1String(name));
}

// A 'vcgt' table tag: three channels of n entries from f(channel, i). Built in a vector:
// GCC 12 at -O3 takes QByteArray's shared header for the whole buffer and reports the
// entries written through data() as out of bounds (-Wstringop-overflow).
template <typename F>
QByteArray vcgtTable(int n, int entrySize, F f) {
    std::vector<unsigned char> tag(18 + 3 * n * entrySize, 0);
    unsigned char* p = tag.data();
    icsPutBe32(p, 0x76636774u);
    p[13] = 3;
    p[14] = uint8_t(n >> 8);
    p[15] = uint8_t(n);
    p[17] = uint8_t(entrySize);
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < n; i++) {
            unsigned v = f(c, i);
            unsigned char* e = p + 18 + (c * n + i) * entrySize;
            if (entrySize == 2) {
                e[0] = uint8_t(v >> 8);
                e[1] = uint8_t(v);
            } else {
                e[0] = uint8_t(v);
            }
        }
    return QByteArray(reinterpret_cast<const char*>(tag.data()), int(tag.size()));
}

inline bool addTag(const QString& path, unsigned sig, QByteArray data) {
    unsigned size = unsigned(data.size());
    int error = 0;
    return ICC_PB_setProfileTag(QFile::encodeName(path).constData(), sig, &size, data.data(), &error);
}

}   // namespace enginetest
