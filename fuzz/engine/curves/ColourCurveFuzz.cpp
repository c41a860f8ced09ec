// Loads arbitrary bytes as a colour-curve file, then saves and reloads it: a loaded
// curve must survive its own file unchanged.

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "engine/curves/tsk_ColorCurve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.xml"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    tsk_ColorCurve curve(path);
    for (int c = 0; c < curve.channels(); ++c) {
        curve.toBezierLut(c).table();
        curve.toSpline1(c).apply(0.5);
        curve.isMonotonicallyInc(c);
    }
    // Very many channels make the round trip slow without reaching new code.
    if (curve.channels() > 64)
        return 0;
    const QString copy = dir.filePath(QStringLiteral("copy.xml"));
    curve.save(copy);
    tsk_ColorCurve again(copy);
    if (again.type() != curve.type() || again.channels() != curve.channels())
        std::abort();
    for (int c = 0; c < curve.channels(); ++c)
        if (again.table(c)->points != curve.table(c)->points)
            std::abort();
    return 0;
}
