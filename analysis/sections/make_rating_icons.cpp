// Build step: writes the rating icons into the folder given as the only argument
// (the program's data folder "Tarsel"), where the rating section looks them up.
#include "analysis/sections/ReportPictures.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (!ReportPictures::WriteRatingIcons(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s: cannot write the rating icons to %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
