// Writes both programs' icons into an icon theme folder, as
// <folder>/hicolor/NxN/apps/<name>.png, for the installation to copy.
#include "shared/ui/ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

// Exits with 2 on a wrong argument count, 1 at the first icon that cannot be written, 0 once all
// are. Icons written before a failure stay in the folder.
int main(int argc, char** argv)
{
    // Counted before Qt takes its own options out of argv, so passing one, such as -platform, ends
    // in the usage line.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ICON-THEMES-FOLDER\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const qui::Program program : {qui::Program::Tarsel, qui::Program::Utility})
        for (const int size : qui::kProgramIconSizes) {
            // The one size fills both %2 marks: 48 gives hicolor/48x48/apps.
            const QString apps = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
            const QString file = apps + QLatin1Char('/') + qui::programIconName(program) + QStringLiteral(".png");
            if (!QDir().mkpath(apps) || !qui::programIconImage(program, size).save(file, "PNG")) {
                std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
                return 1;
            }
        }
    return 0;
}
