#pragma once
// The results document of one analysis run (XML, Version 2): its frame, which
// Begin Tests writes, and the element each test appends when it completes.
// Leaves are elements with one text node; repeated names ("lum", "meas",
// "sample") are told apart by their order; values use the results document's
// value codecs, with "." as the decimal mark.

#include "analysis/colormath/Types.h"
#include "analysis/colormath/XYZColor.h"

#include <QDomDocument>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace TarselResultsDocument {

// A new document: root "Tarsel" with "Version" "2" and "DisplayName".
std::shared_ptr<QDomDocument> Create(const QString& displayName);

// Whether a test has appended its element: the frame alone holds no results.
bool HoldsTestResults(const QDomDocument& document);

// The root element; std::logic_error when the document has none.
QDomElement Root(QDomDocument& document);

// Appends to parent an element holding one text node with the text.
void AddTextElement(QDomDocument& document, QDomNode parent, const QString& name, const QString& text);
// Appends an empty element and answers it.
QDomElement AppendElement(QDomDocument& document, QDomNode parent, const QString& name);

// The test elements, each appended to the root.
void WriteGamut(QDomDocument& document, XYZColor black, XYZColor red, XYZColor green, XYZColor blue,
                XYZColor white);

struct ToneSet {
    QString title;
    std::array<XYZColor, 9> lum{};
};
void WriteTone(QDomDocument& document, const std::vector<ToneSet>& sets);

void WriteContrast(QDomDocument& document, const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites);

void WriteOSD(QDomDocument& document, const std::vector<QString>& titles, const std::vector<XYZColor>& blacks,
              const std::vector<XYZColor>& whites);

// readings[level][cell], levels 0 (darkest) to 3.
using UniformityReadings = std::array<std::array<XYZColor, 9>, 4>;
void WriteUniformity(QDomDocument& document, const UniformityReadings& readings);
// The percentage of a uniformity level's grey: g(k) * 100 / 255, g(k) = 128 + k * 127 / 3.
double UniformityLevelPercent(int level);

struct AccuracySample {
    QString name;
    Types::LabColor reference;
    Types::LabColor measured;
    double deltaE = 0.0;
    std::uint32_t measuredRGB = 0; // 0xRRGGBB
};
struct AccuracyStatistics {
    double min = 0.0;
    double max = 0.0;
    double avg = 0.0;
};
// Minimum, maximum and mean of the differences in patch order; all 0 for none.
AccuracyStatistics Statistics(const std::vector<double>& deltaE);
void WriteColorAccuracy(QDomDocument& document, const std::vector<AccuracySample>& samples);

} // namespace TarselResultsDocument
