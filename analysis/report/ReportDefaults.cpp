#include "analysis/report/ReportDefaults.h"

#include "analysis/charts/CieDiagram.h"
#include "analysis/measure/Curvant.h"
#include "analysis/sections/ReportPictures.h"
#include "analysis/sections/SectionBuilders.h"
#include "analysis/state/globals.h"

wndReport::Services DefaultReportServices()
{
    wndReport::Services services;
    services.sections = [](ReportContent& content) { return std::make_unique<SectionBuilders>(content); };
    services.logo = [] { return ReportPictures::Picture(QStringLiteral("VTLogoBlackOnWhiteRGB")); };
    // The program's chromaticity chart: the gamut section's background at scale 1.
    services.chartPicture = [] { return charts::CieChartBackground(1); };
    services.displayUnderTest = []() -> std::uint32_t {
        return globals::gGamma ? globals::gGamma->GetMonitorHandle() : 0;
    };
    return services;
}
