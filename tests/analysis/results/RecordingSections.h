/*
 * Turns report builder calls into text that tests can compare with plain string lists. Each
 * override formats its arguments and passes the line to record(), which keeps it in the call list
 * and writes it to the section's document and the combined one. Both documents belong to the
 * ReportContent that the fill under test also uses, so pages and counters change as the calls
 * arrive. The expected strings in the tests depend on the exact format: semicolons inside a
 * colour, commas between entries.
 */
#pragma once
// Section builders that record every call with its arguments as one line of text,
// and write one paragraph per call (after starting the section's page in the
// combined document), so that fills can be compared call by call and the
// documents they leave can be checked.

#include "analysis/results/ReportContent.h"
#include "analysis/results/ReportSections.h"

#include <QStringList>

class RecordingSections : public ReportSections {
public:
    explicit RecordingSections(ReportContent& content) : mContent(content) {}

    // Grows over successive fills; a test that wants the calls of one refill clears it first.
    QStringList calls;

    void FillGamut(XYZColor black, XYZColor red, XYZColor green, XYZColor blue, XYZColor white) override
    {
        // The values go in by one arg() call, which replaces all places in a single pass, so a
        // percent sign or digit inside an argument is not taken for another place.
        record(ReportSection::Gamut, QStringLiteral("FillGamut %1 %2 %3 %4 %5")
                                         .arg(xyz(black), xyz(red), xyz(green), xyz(blue), xyz(white)));
    }
    void FillTone(const std::vector<XYZColor>& steps, const QString& title, double targetGamma) override
    {
        // Counts tone sets. The tests see -1 after a fill without tone and 1 after two sets, that
        // is -1 + 2.
        mContent.state.savelumcount += 1;
        record(ReportSection::Tone,
               QStringLiteral("FillTone [%1] '%2' %3").arg(list(steps), title, QString::number(targetGamma)));
    }
    void FillContrast(const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites) override
    {
        record(ReportSection::Contrast, QStringLiteral("FillContrast [%1] [%2]").arg(list(blacks), list(whites)));
    }
    void FillOSD(const std::vector<QString>& titles, const std::vector<XYZColor>& blacks,
                 const std::vector<XYZColor>& whites) override
    {
        QStringList names(titles.begin(), titles.end());
        record(ReportSection::OSD,
               QStringLiteral("FillOSD [%1] [%2] [%3]").arg(names.join(','), list(blacks), list(whites)));
    }
    void FillUniformity(const QString& title, const std::vector<XYZColor>& cells, bool colour) override
    {
        record(ReportSection::Uniformity,
               QStringLiteral("FillUniformity '%1' [%2] %3").arg(title, list(cells), colour ? "colour" : "luminance"));
    }
    void FillColorAccuracy(const std::vector<QString>& names, const std::vector<Types::LabColor>& reference,
                           const std::vector<Types::LabColor>& measured, const std::vector<double>& deltaE,
                           double min, double max, double avg, const std::vector<std::int64_t>& rgb) override
    {
        QStringList parts;
        // Runs over the names and indexes the other four vectors with the same i, so each must be
        // at least as long as names. One entry reads Red:50;60;40:51;59;41:1.2:16744448.
        for (std::size_t i = 0; i < names.size(); ++i)
            parts << QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(names[i], lab(reference[i]), lab(measured[i]), QString::number(deltaE[i]),
                              QString::number(rgb[i]));
        record(ReportSection::CalibrationAccuracy,
               QStringLiteral("FillColorAccuracy [%1] %2 %3 %4")
                   .arg(parts.join(','), QString::number(min), QString::number(max), QString::number(avg)));
    }
    void FillMonitorRating() override { record(ReportSection::MonitorRating, QStringLiteral("FillMonitorRating")); }

    static QString xyz(XYZColor c)
    {
        // QString::number writes a double with up to six significant digits and no trailing zeros:
        // 100 gives "100", 0.5 gives "0.5". Differences beyond the sixth digit do not show in the
        // recorded text.
        return QStringLiteral("%1;%2;%3").arg(QString::number(c.X), QString::number(c.Y), QString::number(c.Z));
    }
    static QString lab(Types::LabColor c)
    {
        return QStringLiteral("%1;%2;%3").arg(QString::number(c.L), QString::number(c.a), QString::number(c.b));
    }
    // An empty vector gives an empty string, so the call shows as [].
    static QString list(const std::vector<XYZColor>& colours)
    {
        QStringList parts;
        for (XYZColor c : colours)
            parts << xyz(c);
        return parts.join(',');
    }

private:
    // The page break has to come before the paragraph; appended the other way round, the text
    // would land on the previous part's page. The spacing 0.2 is for the section's copy and 0 for
    // the combined one.
    void record(ReportSection section, const QString& call)
    {
        calls << call;
        mContent.BeginSectionPart();
        mContent.AppendParagraph(&mContent.section(section), 0.2, &mContent.combined(), 0, call, nullptr, false);
    }

    // Held by reference, so the content must be constructed before this object and outlive it.
    ReportContent& mContent;
};
