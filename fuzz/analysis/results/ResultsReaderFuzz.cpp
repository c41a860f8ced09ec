// Results documents of any content, as a user may choose any file with Show
// Previous: the tree reader and the Version 1 and Version 2 readers must either
// refuse the document with ResultsShapeError or hand the builders lists that
// agree in length, and never fail otherwise.
#include "analysis/results/ReportFill.h"

#include <cstddef>
#include <cstdint>

namespace {

class CheckingSections : public ReportSections {
public:
    void FillGamut(XYZColor, XYZColor, XYZColor, XYZColor, XYZColor) override {}
    void FillTone(const std::vector<XYZColor>&, const QString&, double) override {}
    void FillContrast(const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites) override
    {
        expect(blacks.size() == whites.size());
    }
    void FillOSD(const std::vector<QString>& titles, const std::vector<XYZColor>& blacks,
                 const std::vector<XYZColor>& whites) override
    {
        expect(titles.size() == blacks.size() && blacks.size() == whites.size());
    }
    void FillUniformity(const QString&, const std::vector<XYZColor>&, bool) override {}
    void FillColorAccuracy(const std::vector<QString>& names, const std::vector<Types::LabColor>& reference,
                           const std::vector<Types::LabColor>& measured, const std::vector<double>& deltaE, double,
                           double, double, const std::vector<std::int64_t>& rgb) override
    {
        const std::size_t n = names.size();
        expect(reference.size() == n && measured.size() == n && deltaE.size() == n && rgb.size() == n);
    }
    void FillMonitorRating() override { ++ratings; }

    int ratings = 0;

private:
    static void expect(bool holds)
    {
        if (!holds)
            __builtin_trap();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const quello::XmlParseResult parsed = quello::ParseBoundedXml(bytes);
    if (parsed.error != 0)
        return 0;
    ReportContent content;
    CheckingSections sections;
    ReportFill fill(content, sections);
    try {
        fill.FillAll(parsed.root, FillFlags::all());
    } catch (const ResultsShapeError&) {
        return 0;
    }
    // Every complete fill builds the rating section exactly once.
    if (sections.ratings != 1)
        __builtin_trap();
    fill.FillAll_V1(parsed.root, FillFlags::gamutReference());
    return 0;
}
