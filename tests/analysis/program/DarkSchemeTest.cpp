// The real program under a dark colour scheme (qt5ct's "darker" palette, as a user
// of a dark desktop has it): the main window keeps its fixed light grey, and the
// menu bar's "File" on it reads, its letters at a contrast of at least 4.5:1 to the
// ground around them, as read from the screen's pixels.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/XMapWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const QString kDarker = QStringLiteral("/usr/share/qt5ct/colors/darker.conf");

// The relative luminance of an sRGB colour, as the contrast ratio takes it.
double Luminance(std::uint32_t rgb)
{
    const auto linear = [](std::uint32_t channel) {
        const double c = double(channel & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

double Contrast(std::uint32_t a, std::uint32_t b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TarselDarkScheme, TheMenuBarsFileReadsOnTheWindowsFixedGrey)
{
    if (!QFileInfo::exists(kDarker) || !QFileInfo::exists(QStringLiteral(
                                           "/usr/lib/x86_64-linux-gnu/qt5/plugins/platformthemes/libqt5ct.so")))
        GTEST_SKIP() << "qt5ct is not installed; no dark scheme can be tried here";
    ProgramUnderTest program(QSize(1280, 1024));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    program.setEnvironment(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt5ct"));
    ASSERT_TRUE(program.start([](const QString& root) {
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/config/qt5ct")));
        QFile config(root + QStringLiteral("/config/qt5ct/qt5ct.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(("[Appearance]\ncolor_scheme_path=" + kDarker + "\ncustom_palette=true\nstyle=Fusion\n").toUtf8());
    })) << program.failure();
    const auto main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();

    // "File" at the left of the menu bar, across the window's top.
    const QRect title(main->frame.topLeft(), QSize(48, 22));
    const std::string display = program.desktop().display().toStdString();
    // Read once the bar has painted its letters: until then the strip is of one colour.
    const std::optional<testsupport::XScreenPixels> read = WaitFor(
        [&]() -> std::optional<testsupport::XScreenPixels> {
            testsupport::XScreenPixels strip =
                testsupport::ReadScreenPixels(display, title.x(), title.y(), title.width(), title.height());
            std::vector<std::uint32_t> colours;
            for (const std::uint32_t rgb : strip.rgb)
                if (std::find(colours.begin(), colours.end(), rgb & 0xFFFFFF) == colours.end())
                    colours.push_back(rgb & 0xFFFFFF);
            if (colours.size() <= 2)
                return std::nullopt;
            return strip;
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(read) << "the menu bar showed no letters within " << ProgramUnderTest::kStepMs << " ms";
    const testsupport::XScreenPixels& pixels = *read;
    QMap<std::uint32_t, int> counts;
    for (const std::uint32_t rgb : pixels.rgb)
        ++counts[rgb & 0xFFFFFF];
    const std::uint32_t ground = std::max_element(counts.cbegin(), counts.cend()).key();
    double contrast = 0;
    std::uint32_t letters = 0;
    for (const std::uint32_t rgb : pixels.rgb) {
        if (const double c = Contrast(rgb & 0xFFFFFF, ground); c > contrast) {
            contrast = c;
            letters = rgb & 0xFFFFFF;
        }
    }
    EXPECT_GE(contrast, 4.5) << "\"File\" in #" << std::hex << letters << " on #" << ground << std::dec
                             << ": a contrast of " << contrast << ":1";
    // The ground is the window's own fixed grey, not the scheme's dark one.
    EXPECT_GT(Luminance(ground), 0.5) << "the menu bar's ground #" << std::hex << ground;
    program.stop();
}

} // namespace
