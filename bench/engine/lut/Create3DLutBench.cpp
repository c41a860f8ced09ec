// Time of one 3D-LUT export from a display profile (sRGB) to the P3D65 working space,
// for 33 and 65 points per axis.

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "engine/icc/tsk_ColorResource.h"
#include "engine/lut/Create3DLut.h"

namespace {

QByteArray writeBuiltin(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(tsk_ColorResource::ICCProfileBuffer(tsk_ColorResource::cICCProfileBasePath +
                                                QLatin1String(name)));
    return QFile::encodeName(path);
}

void BM_Create3DLut(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray display = writeBuiltin(dir, "sRGB Profile.icc");
    const QByteArray target = writeBuiltin(dir, "P3D65.icc");
    const QByteArray xyz = writeBuiltin(dir, "Generic XYZ Profile.icc");
    const QByteArray out = QFile::encodeName(dir.filePath("out.cube"));
    for (auto _ : state) {
        int rc = create3DLut(display.constData(), target.constData(), xyz.constData(),
                             out.constData(), int(state.range(0)), 10, true, false);
        if (rc != 0)
            state.SkipWithError("create3DLut failed");
    }
}
BENCHMARK(BM_Create3DLut)->Arg(33)->Arg(65)->Unit(benchmark::kSecond)->Iterations(1);

}   // namespace
