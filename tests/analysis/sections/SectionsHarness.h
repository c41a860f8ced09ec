#pragma once
// A report content with the section builders on it, a fixed text measure, the
// report font "System", and a recorder that keeps every chart's calls and table
// cells by the builder's name for it.

#include "analysis/charts/XYChart.h"
#include "analysis/sections/SectionBuilders.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include "tests/analysis/charts/ChartTestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace sectiontest {

struct RecordedChart {
    QString name;
    QStringList calls;
    // Cell texts of the chart's tables (its own, then an axis's label table), row by row.
    std::vector<QStringList> rows;
    QSize size;
};

inline std::vector<QStringList> tableRows(const charts::MLTable& table)
{
    std::vector<QStringList> rows;
    for (int r = 0; r < table.getRowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table.getColCount(); ++c)
            row << table.textAt(c, r);
        rows.push_back(row);
    }
    return rows;
}

class Harness {
public:
    Harness()
    {
        TextCatalogue::SetSystemFontSource([] { return std::optional<TextCatalogue::SystemFont>(); });
        globals::gbFirstPage = false;
        environment.chartObserver = [this](const QString& name, const charts::XYChart& chart) {
            RecordedChart recorded{name, chart.calls(), {}, QSize(chart.getWidth(), chart.getHeight())};
            for (const auto& table : chart.tables())
                recorded.rows = tableRows(*table);
            if (chart.swapped()) {
                // The label table of the category axis.
                auto& axis = const_cast<charts::XYChart&>(chart);
                if (axis.xAxis()->labelTable)
                    recorded.rows = tableRows(*axis.xAxis()->labelTable);
            }
            charts.push_back(recorded);
        };
        environment.ratingIconFolder = [] { return QString(); };
    }
    ~Harness()
    {
        TextCatalogue::SetSystemFontSource({});
        globals::gbFirstPage = false;
    }

    SectionBuilders& builders()
    {
        if (!mBuilders)
            mBuilders = std::make_unique<SectionBuilders>(content, environment);
        return *mBuilders;
    }

    // A chart drawn for a denser screen has several pixels per point of 1/72 inch.
    static int pixelsPerPoint(const QImage& picture) { return std::max(1, qRound(picture.dotsPerMeterX() / 2835.0)); }

    // The texts of a section document, a paragraph per entry; "<picture WxH>" for a
    // picture, its size in points.
    QStringList paragraphs(const richtext::Document& document) const
    {
        QStringList out;
        for (const richtext::Paragraph& p : document.paragraphs()) {
            if (p.pageBreak && p.items.empty()) {
                out << QStringLiteral("<page break>");
                continue;
            }
            if (p.hasPicture()) {
                for (const auto& item : p.items) {
                    if (const auto* picture = std::get_if<richtext::PictureItem>(&item))
                        out << QStringLiteral("<picture %1x%2>")
                                   .arg(picture->image.width() / pixelsPerPoint(picture->image))
                                   .arg(picture->image.height() / pixelsPerPoint(picture->image));
                }
            } else {
                out << p.text();
            }
        }
        return out;
    }
    QStringList section(ReportSection which) const { return paragraphs(content.section(which)); }
    QStringList combined() const { return paragraphs(content.combined()); }

    const RecordedChart& chart(const QString& name, int occurrence = 0) const
    {
        for (const RecordedChart& c : charts) {
            if (c.name == name && occurrence-- == 0)
                return c;
        }
        static const RecordedChart none;
        ADD_FAILURE() << "no chart " << name.toStdString();
        return none;
    }
    double rating(int index) const { return content.state.mMonitorRating[index]; }

    charttest::FixedTextMeasure measure;
    ReportContent content;
    SectionEnvironment environment;
    std::vector<RecordedChart> charts;

private:
    std::unique_ptr<SectionBuilders> mBuilders;
};

// Lines of `calls` that start with `prefix`, in order.
inline QStringList callsStartingWith(const QStringList& calls, const QString& prefix)
{
    QStringList out;
    for (const QString& line : calls) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

} // namespace sectiontest
