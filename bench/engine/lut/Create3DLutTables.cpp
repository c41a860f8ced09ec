// Writes the 3D-LUT export's tables for every display and target profile the engine
// carries, with and without calibration curves, under seven option sets at 17 points and
// a few at 33 and 65, into a folder: 780 .cube files; then, for displays described by
// tone-curve tables, by 3D tables alone and by the installed profiles of many makers
// (under /usr/share/color/icc, those present), tables under three option sets. Written once by the code before a
// change and once after it, the two folders must be the same byte for byte:
//   build/bench/bench-bin/engine_lut_tables before/ && (change, rebuild) &&
//   build/bench/bench-bin/engine_lut_tables after/ && diff -r before after
// Arguments: the folder (made if missing), then the workers (0, every core: the default).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/lut/Create3DLut.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/engine/lut/ExportProfiles.h"

namespace {

using enginetest::builtin;

QString put(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    return enginetest::writeFile(dir, name, bytes);
}

// Calibration curves: 16-bit ramps a little below the identity, or 8-bit inverting ones.
enum class Curves { Ramps16, Inverted8 };

QByteArray vcgt(Curves kind) {
    if (kind == Curves::Ramps16)
        return enginetest::vcgtTable(256, 2, [](int c, int i) { return unsigned(i * (250 - c * 20)); });
    return enginetest::vcgtTable(256, 1, [](int, int i) { return unsigned(255 - i); });
}

struct Display {
    std::string tag;
    QString path;
};

struct Options {
    int chroma;
    bool lightness, skipCurves;
};

}   // namespace

int main(int argc, char** argv) {
    // An option ("--help") is no folder to fill with 780 tables.
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s folder [workers]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    const int workers = argc > 2 ? std::atoi(argv[2]) : 0;
    QTemporaryDir dir;
    const char* rgb[] = {"AdobeRGB1998.icc",    "KalvexRGB.icc",       "P3D60.icc",
                         "P3D65.icc",           "P3DCI.icc",           "Rec2020-Rec1886.icc",
                         "Rec709-Rec1886.icc",  "SMPTE-C.icc",         "sRGB Profile.icc"};
    std::vector<Display> displays;
    for (int i = 0; i < 9; i++) {
        std::string tag = "d";
        tag += std::to_string(i);
        displays.push_back({tag, put(dir, QStringLiteral("display%1.icc").arg(i), builtin(rgb[i]))});
    }
    auto withCurves = [&](const char* name, Curves kind, const char* tag) {
        const QString path = put(dir, QStringLiteral("curves-%1.icc").arg(QLatin1String(tag)), builtin(name));
        enginetest::addTag(path, 0x76636774u, vcgt(kind));
        displays.push_back({tag, path});
    };
    withCurves("sRGB Profile.icc", Curves::Ramps16, "srgbramp");
    withCurves("sRGB Profile.icc", Curves::Inverted8, "srgbinv");
    withCurves("AdobeRGB1998.icc", Curves::Ramps16, "adobeRamp");
    std::vector<QString> targets;
    for (const char* name : rgb)
        targets.push_back(put(dir, QStringLiteral("target-%1").arg(QLatin1String(name)), builtin(name)));
    const QString xyz = put(dir, QStringLiteral("xyz.icc"), builtin("Generic XYZ Profile.icc"));
    const Options options[] = {{10, true, false}, {0, false, false},  {25, true, true},  {20, true, false},
                               {-5, false, false}, {10, false, false}, {50, false, true}};
    bool failed = false;
    auto run = [&](const Display& d, int target, int option, int grid) {
        char name[512];
        std::snprintf(name, sizeof name, "%s/%s-t%d-o%d-g%d.cube", out.c_str(), d.tag.c_str(), target, option, grid);
        const Options& o = options[option];
        if (trelmo::create3DLutOnWorkers(QFile::encodeName(d.path).constData(),
                                         QFile::encodeName(targets[size_t(target)]).constData(),
                                         QFile::encodeName(xyz).constData(), name, grid, o.chroma, o.lightness,
                                         o.skipCurves, workers) != 0) {
            std::fprintf(stderr, "failed %s\n", name);
            failed = true;
        }
    };
    for (const Display& d : displays)
        for (int t = 0; t < 9; t++)
            for (int o = 0; o < 7; o++)
                run(d, t, o, 17);
    // The benchmarks' cases and a few others on the larger grids.
    for (int o : {0, 1})
        for (int t : {3, 5, 0}) {
            run(displays[8], t, o, 33);
            run(displays[9], t, o, 33);
            run(displays[0], t, o, 33);
        }
    run(displays[8], 3, 0, 65);
    run(displays[8], 3, 1, 65);
    run(displays[9], 3, 0, 65);
    run(displays[8], 0, 0, 65);
    run(displays[8], 5, 2, 65);
    run(displays[10], 4, 5, 65);

    // Displays of other makings, and targets among them.
    std::vector<Display> more = {
        {"tab1024", put(dir, QStringLiteral("tab1024.icc"), exportprofiles::tabulatedRgb(1024))},
        {"tab4096v2", put(dir, QStringLiteral("tab4096.icc"), exportprofiles::tabulatedRgb(4096, 2))},
        {"clut17", put(dir, QStringLiteral("clut17.icc"), exportprofiles::tableRgb(17))},
    };
    const char* installed[] = {"colord/ProPhotoRGB.icc", "colord/WideGamutRGB.icc", "colord/Rec709.icc",
                               "colord/sRGB.icc", "colord/BestRGB.icc", "colord/SwappedRedAndGreen.icc",
                               "colord/Bluish.icc", "colord/Gamma5000K.icc", "CineonLog_M.icc",
                               "LStar-RGB.icc", "sRGB.icc", "compatibleWithAdobeRGB1998.icc",
                               "ghostscript/scrgb.icc", "ghostscript/rommrgb.icc", "ghostscript/esrgb.icc",
                               "ghostscript/default_rgb.icc"};
    for (const char* name : installed) {
        const QString path = QStringLiteral("/usr/share/color/icc/") + QLatin1String(name);
        if (!QFile::exists(path)) {
            std::fprintf(stderr, "no %s: its tables are left out\n", qPrintable(path));
            continue;
        }
        std::string tag = "sys-";
        for (const char* c = name; *c; c++)
            tag += (*c == '/' || *c == '.') ? '_' : *c;
        more.push_back({tag, path});
    }
    const size_t firstMoreTarget = targets.size();
    for (size_t i = 0; i < more.size(); i++)
        if (i < 3 || more[i].tag == "sys-colord_ProPhotoRGB_icc" || more[i].tag == "sys-CineonLog_M_icc")
            targets.push_back(more[i].path);
    for (const Display& d : more)
        for (int t = 0; t < int(targets.size()); t++)
            for (int o : {0, 1, 3})
                run(d, t, o, 17);
    for (const Display& d : more)
        for (int t : {3, 5, int(firstMoreTarget)})
            run(d, t, 0, 33);
    run(more[0], 3, 0, 65);
    run(more[2], 3, 1, 65);
    return failed ? 1 : 0;
}
