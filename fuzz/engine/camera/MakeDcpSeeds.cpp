// Writes the seed profiles of engine_camera_dcp_fuzz with the engine's own writer: one
// illuminant with a tone curve, two illuminants with forward matrices and both
// hue/saturation maps.

#include <cstdio>

#include <QFile>

#include "engine/camera/tsk_ColorProfileDCP.h"

namespace {

bool write(const QString& path, tsk_ColorProfileDCP& profile) {
    QFile file(path);
    // The order matters: the buffer is rebuilt before it is read, and a failed rebuild stops
    // before WriteOnly truncates an existing file. A short write also counts as failure.
    if (!profile.updateBuffer() || !file.open(QIODevice::WriteOnly) ||
        file.write(profile.buffer()) != profile.buffer().size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/" : QString();
    const double cm1[3][3] = {{0.6722, -0.0635, -0.0963}, {-0.4287, 1.2460, 0.2028},
                              {-0.0908, 0.2162, 0.5668}};
    const double cm2[3][3] = {{0.8139, -0.2171, -0.0663}, {-0.3728, 1.1200, 0.2889},
                              {-0.0411, 0.1260, 0.6347}};
    const double fm[3][3] = {{0.7976, 0.1351, 0.0316}, {0.2880, 0.7119, 0.0001},
                             {0.0000, 0.0000, 0.8249}};
    bool ok = true;

    // Braces are needed here, since parentheses around QByteArray() would declare a function
    // instead of a profile.
    tsk_ColorProfileDCP single{QByteArray()};
    single.setProfileName("Seed Standard");
    single.setCameraModel("Seed Camera");
    single.setCopyright("No copyright");
    single.setColorMatrix(1, cm1);
    single.setLightSources(21, 0);
    // Samples a curve that brightens the middle and keeps both ends: 0.25 gives 0.4375, 0.5 gives
    // 0.75, 1 gives 1.
    for (double x : {0.0, 0.25, 0.5, 0.75, 1.0})
        single.toneCurve().addPoint(x, x * (2 - x));
    ok &= write(dir + "one-illuminant.dcp", single);

    tsk_ColorProfileDCP dual{QByteArray()};
    dual.setProfileName("Seed Dual");
    dual.setCameraModel("Seed Camera");
    dual.setColorMatrix(1, cm1);
    dual.setColorMatrix(2, cm2);
    dual.setForwardMatrix(1, fm);
    dual.setForwardMatrix(2, fm);
    dual.setLightSources(17, 21);
    // The explicit length keeps the embedded zero byte: 7 letters, the zero and 4 more make 12.
    // Without it the data would end after 7.
    dual.setPrivateData(QByteArray("Teskaro\0seed", 12));
    const QVector<int> dims = {6, 2, 1};
    QVector<float> map1, map2;
    // One triple per cell of the 6 x 2 x 1 grid, so 36 floats a map. At i = 8 the maps get 2, 1, 1
    // and -2, 0.95, 1.
    for (int i = 0; i < 6 * 2; i++) {
        map1 << float(i % 6) << 1.0f << 1.0f;
        map2 << -float(i % 6) << 0.95f << 1.0f;
    }
    dual.setHueSatMaps(dims, map1, map2);
    // The &= still runs this write after a failed first one, and either failure makes the exit
    // code 1.
    ok &= write(dir + "two-illuminants-maps.dcp", dual);
    return ok ? 0 : 1;
}
