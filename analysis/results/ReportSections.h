#pragma once
// The seven section builders of the report, as the report fill calls them. The
// fill (ReportFill) reads a results document and hands each section's values to
// one of these calls; a builder writes its paragraphs and charts through
// ReportContent::AppendParagraph into its section document and the combined
// document, and keeps its ratings and kept data in ReportContent::state.
//
// Every call starts its part of the combined document with
// ReportContent::BeginSectionPart() before its first paragraph.

#include "analysis/colormath/Types.h"
#include "analysis/colormath/XYZColor.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ReportContent;

class ReportSections {
public:
    virtual ~ReportSections() = default;

    // The Gamut section from the measured black point, primaries and white point.
    // Sets rating 0.
    virtual void FillGamut(XYZColor black, XYZColor red, XYZColor green, XYZColor blue, XYZColor white) = 0;

    // One tone set: its grey steps in measured order, its title and a target
    // gamma (0: no target curve). Keeps the set for the tone chart
    // (savelumcount + 1) and sets rating 1 from this set.
    virtual void FillTone(const std::vector<XYZColor>& steps, const QString& title, double targetGamma) = 0;

    // One entry per brightness setting at the same index. Sets ratings 2 and 3.
    virtual void FillContrast(const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites) = 0;

    // One entry per display preset at the same index.
    virtual void FillOSD(const std::vector<QString>& titles, const std::vector<XYZColor>& blacks,
                         const std::vector<XYZColor>& whites) = 0;

    // One brightness level: colour pass (true, rating 5) or luminance pass
    // (false, rating 4). The cells are the caller's; copy what is kept.
    virtual void FillUniformity(const QString& title, const std::vector<XYZColor>& cells, bool colour) = 0;

    // One entry per patch at the same index in every list; rgb is
    // red * 65536 + green * 256 + blue. Sets rating 6 from avg.
    virtual void FillColorAccuracy(const std::vector<QString>& names,
                                   const std::vector<Types::LabColor>& reference,
                                   const std::vector<Types::LabColor>& measured,
                                   const std::vector<double>& deltaE, double min, double max, double avg,
                                   const std::vector<std::int64_t>& rgb) = 0;

    // The Monitor Rating section from the ratings held at this moment; writes the
    // overall rating (7) only when ratings 0 to 6 are all available.
    virtual void FillMonitorRating() = 0;
};

// Makes the builders that write into a report's content. The report window is
// given one; tests give a recording one.
using ReportSectionsFactory = std::function<std::unique_ptr<ReportSections>(ReportContent&)>;
