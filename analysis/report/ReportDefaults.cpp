#include "analysis/report/ReportDefaults.h"

#include "analysis/charts/CieDiagram.h"
#include "analysis/measure/Curvant.h"
#include "analysis/sections/ReportPictures.h"
#include "analysis/sections/SectionBuilders.h"
#include "analysis/state/globals.h"

#include <QGuiApplication>

wndReport::Services DefaultReportServices()
{
    wndReport::Services services;
    services.sections = [](ReportContent& content) {
        SectionEnvironment environment;
        // The report window's backing scale factor, where it is open; else the
        // screens' highest.
        environment.scaleFactor = [] {
            const wndReport* window = wndReport::existing();
            return window ? window->devicePixelRatioF() : qApp->devicePixelRatio();
        };
        return std::make_unique<SectionBuilders>(content, std::move(environment));
    };
    services.logo = [] { return ReportPictures::Picture(QStringLiteral("VTLogoBlackOnWhiteRGB")); };
    // The program's chromaticity chart: the gamut section's background at scale 1.
    services.chartPicture = [] { return charts::CieChartBackground(1); };
    services.displayUnderTest = []() -> std::uint32_t {
        return globals::gGamma ? globals::gGamma->GetMonitorHandle() : 0;
    };
    return services;
}
