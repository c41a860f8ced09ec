// The engine's library stands on Qt and Little CMS alone: a process that binds it, as
// the utility does, and makes an export or has one refused loads nothing beyond what
// Qt Core and Qt Gui load themselves (the engine's images are QImages), Little CMS and
// the engine. The platform library, and the X, bus, USB and network libraries it
// brings, stay out: the engine reaches the suite's display profiles through the
// platform's hook only where the process has the platform.
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <set>
#include <string>

namespace {

struct Loaded {
    bool ran = false;
    QString answer;
    std::set<QString> names;   // the file names of the loaded objects
    QString said;
};

// What engine_library_loads says after binding the library (and calling create3DLut
// with the arguments, where given).
Loaded loadedBy(const QString& library, const QStringList& exportArguments = {})
{
    Loaded found;
    QProcess helper;
    helper.start(QString::fromUtf8(qtestbuild::binaryDir()) + QStringLiteral("/tests-bin/engine_library_loads"),
                 QStringList{library} + exportArguments);
    if (!helper.waitForFinished(120000) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        found.said = QString::fromLocal8Bit(helper.readAllStandardError());
        return found;
    }
    found.ran = true;
    found.said = QString::fromLocal8Bit(helper.readAllStandardOutput());
    for (const QString& line : found.said.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("answer ")))
            found.answer = line.mid(7);
        else if (line.startsWith(QLatin1String("loaded ")))
            found.names.insert(QFileInfo(line.mid(7)).fileName());
    }
    return found;
}

TEST(TrelmoLibrary, LoadsOnlyQtLittleCmsAndItself)
{
    // What Qt Gui loads with it: Qt Core, the runtime and Gui's own libraries.
    const Loaded qt = loadedBy(QStringLiteral("libQt5Gui.so.5"));
    ASSERT_TRUE(qt.ran) << qt.said.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString profiles = QString::fromUtf8(qtestbuild::sourceDir()) + QStringLiteral("/engine/icc/profiles/");
    const QString junk = dir.filePath(QStringLiteral("junk.icc"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, '\1'));
    }
    const QString table = dir.filePath(QStringLiteral("out.cube"));
    const QString library = QString::fromUtf8(qtestbuild::binaryDir()) + QStringLiteral("/lib/libTrelmo.so.1");
    const struct {
        const char* what;
        QStringList arguments;
        QString answer;
    } cases[] = {
        {"bound, nothing called", {}, QStringLiteral("0")},
        {"an export refused",
         {junk, profiles + QStringLiteral("P3D65.icc"), profiles + QStringLiteral("Generic XYZ Profile.icc"), table,
          QStringLiteral("17")},
         QStringLiteral("-1")},
        {"an export made",
         {profiles + QStringLiteral("sRGB Profile.icc"), profiles + QStringLiteral("P3D65.icc"),
          profiles + QStringLiteral("Generic XYZ Profile.icc"), table, QStringLiteral("17")},
         QStringLiteral("0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded engine = loadedBy(library, c.arguments);
        ASSERT_TRUE(engine.ran) << engine.said.toStdString();
        EXPECT_EQ(engine.answer, c.answer) << engine.said.toStdString();
        EXPECT_TRUE(engine.names.count(QStringLiteral("libTrelmo.so.1"))) << engine.said.toStdString();
        for (const QString& name : engine.names)
            EXPECT_TRUE(qt.names.count(name) || name == QLatin1String("libTrelmo.so.1") ||
                        name.startsWith(QLatin1String("liblcms2.so")))
                << name.toStdString() << " is loaded with the engine";
    }
    EXPECT_TRUE(QFileInfo(table).size() > 0) << "the export wrote no table";
}

} // namespace
