/*
 * Builds a results document from computed readings and photographs the report window showing it.
 * The readings go through the TarselResultsDocument writers, one call per test, and the finished
 * document is handed to the window as a run's would be. The window is filled only while it holds
 * no results, so later shots just change the tab. The services must be set before that fill, which
 * asks them for the save dialog and the section builders.
 */
#include "analysis/report/ReportScreenshots.h"

#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/report/ReportDefaults.h"
#include "analysis/report/wndReport.h"
#include "shared/ui/Screenshots.h"

#include <QApplication>

#include <cmath>

namespace {

constexpr double kWhite = 120.0; // cd/m2

// Takes a colour relative to Y = 1, so the luminance comes out as Y: white (0.9505, 1, 1.089) at
// 120 gives (114.06, 120, 130.68).
XYZColor scaled(double x, double y, double z, double luminance)
{
    return XYZColor{x * luminance, y * luminance, z * luminance};
}

// Answers every save dialog with Cancel, so the shot needs no user.
class NoDialogs : public ReportDialogs {
public:
    // No file name makes the window's save step end without writing; the report is filled all the
    // same.
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    bool confirmReplace(const QString&) override { return false; }
    void showMessage(const QString&) override {}
    bool pageSetup() override { return false; }
    std::unique_ptr<PrintJob> printerDialog() override { return nullptr; }
};

} // namespace

std::shared_ptr<QDomDocument> SampleRunDocument()
{
    namespace doc = TarselResultsDocument;
    auto document = doc::Create(QStringLiteral("Studio Display 27"));
    const XYZColor black{0.19, 0.2, 0.22};
    // The three primaries add up to the white: their Y shares 0.2126, 0.7152 and 0.0722 make 1.
    doc::WriteGamut(*document, black, scaled(0.4124, 0.2126, 0.0193, kWhite), scaled(0.3576, 0.7152, 0.1192, kWhite),
                    scaled(0.1805, 0.0722, 0.9505, kWhite), scaled(0.9505, 1.0, 1.089, kWhite));

    std::vector<doc::ToneSet> sets(2);
    const double gammas[] = {2.2, 2.35};
    const char* titles[] = {"Gamma 2.2", "Native"};
    for (std::size_t s = 0; s < sets.size(); ++s) {
        sets[s].title = QString::fromLatin1(titles[s]);
        for (int k = 0; k < 9; ++k) {
            // Runs from the black level 0.2 at k = 0 to kWhite at k = 8; at gamma 2.2, k = 4 gives
            // about 26.3.
            const double y = 0.2 + (kWhite - 0.2) * std::pow(k / 8.0, gammas[s]);
            sets[s].lum[static_cast<std::size_t>(k)] = scaled(0.9505, 1.0, 1.089, y);
        }
    }
    doc::WriteTone(*document, sets);

    std::vector<XYZColor> blacks, whites;
    for (double brightness : {1.0, 0.75, 0.5}) {
        // Black and white dim together, so the contrast stays 600 to 1 at each brightness.
        blacks.push_back(scaled(0.9505, 1.0, 1.089, 0.2 * brightness));
        whites.push_back(scaled(0.9505, 1.0, 1.089, kWhite * brightness));
    }
    doc::WriteContrast(*document, blacks, whites);
    doc::WriteOSD(*document, {QStringLiteral("Standard"), QStringLiteral("Warm")}, {blacks[0], blacks[1]},
                  {scaled(0.9505, 1.0, 1.089, kWhite), scaled(0.9642, 1.0, 0.8251, 110)});

    doc::UniformityReadings readings{};
    for (int level = 0; level < 4; ++level)
        for (int cell = 0; cell < 9; ++cell) {
            // Column and row distance from the centre cell 4, which keeps 1.0; a corner gets 1 -
            // 0.015 - 0.02 = 0.965.
            const double falloff = 1.0 - 0.015 * std::abs(cell % 3 - 1) - 0.02 * std::abs(cell / 3 - 1);
            readings[level][cell] = scaled(0.9505, 1.0, 1.089, kWhite * doc::UniformityLevelPercent(level) / 100 * falloff);
        }
    doc::WriteUniformity(*document, readings);

    std::vector<doc::AccuracySample> samples = {
        {QStringLiteral("Dark Skin"), {37.99, 13.56, 14.06}, {38.4, 12.9, 14.8}, 1.1, 0x735244},
        {QStringLiteral("Light Skin"), {65.71, 18.13, 17.81}, {66.2, 17.2, 18.3}, 1.2, 0xC29682},
        {QStringLiteral("Blue Sky"), {49.93, -4.88, -21.93}, {50.6, -4.1, -22.9}, 1.4, 0x627A9D},
        {QStringLiteral("Foliage"), {43.14, -13.1, 21.91}, {42.7, -12.2, 21.1}, 1.3, 0x576C43},
    };
    doc::WriteColorAccuracy(*document, samples);
    return document;
}

void ShootReportTab(const QString& folder, const char* name, int tab)
{
    wndReport::Services services = DefaultReportServices();
    services.dialogs = [] { return std::make_unique<NoDialogs>(); };
    wndReport::SetServices(services);
    wndReport& report = wndReport::instance();
    if (!report.hasResults()) {
        report.show();
        QApplication::processEvents();
        report.SaveAndShowReport(SampleRunDocument(), QStringLiteral("Studio Display 27"));
    }
    // Chosen after the fill, which can select a tab itself.
    report.tabs()->setTabValue(tab);
    // Lets pending repaints finish before the picture is taken.
    QApplication::processEvents();
    qui::saveWindowShot(&report, folder, name);
}
