/*
 * Builds the results tree in memory. Create makes the root and its two frame elements; each Write
 * function then hangs one element under that root, with readings turned into text by the Utils
 * codecs. The only state they share is the document passed in, and they reach it through Root, so
 * the root must exist before a test writes. Writing the same test twice adds a second element
 * beside the first instead of replacing it. HoldsTestResults looks at the tag names under the root
 * to tell a bare frame from one with results.
 */
#include "analysis/measure/TarselResultsDocument.h"

#include "analysis/state/TextCatalogue.h"
#include "analysis/state/ValueCodecs.h"

#include <cmath>
#include <stdexcept>

namespace TarselResultsDocument {

namespace {

// "#0": the nearest whole number, no grouping.
QString WholeNumber(double value)
{
    // llround takes halves away from zero, so 2.5 gives 3.
    return QString::number(static_cast<long long>(std::llround(value)));
}

} // namespace

std::shared_ptr<QDomDocument> Create(const QString& displayName)
{
    auto document = std::make_shared<QDomDocument>();
    QDomElement root = document->createElement(QStringLiteral("Tarsel"));
    document->appendChild(root);
    // HoldsTestResults knows these two names as the frame. A further frame element added here must
    // be added there too, or a new document would count as having results.
    AddTextElement(*document, root, QStringLiteral("Version"), QStringLiteral("2"));
    AddTextElement(*document, root, QStringLiteral("DisplayName"), displayName);
    return document;
}

bool HoldsTestResults(const QDomDocument& document)
{
    // Only direct children of the root are looked at. A document without a root gives a null first
    // child, so the loop does not run and the answer is false.
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() != QLatin1String("Version") && e.tagName() != QLatin1String("DisplayName"))
            return true;
    }
    return false;
}

QDomElement Root(QDomDocument& document)
{
    QDomElement root = document.documentElement();
    if (root.isNull())
        throw std::logic_error("the results document has no root element");
    return root;
}

void AddTextElement(QDomDocument& document, QDomNode parent, const QString& name, const QString& text)
{
    // Appending to a null node adds nothing to the tree, so without this check the value would be
    // lost while the caller carried on.
    if (parent.isNull())
        throw std::logic_error("no parent element for " + name.toStdString());
    QDomElement element = document.createElement(name);
    element.appendChild(document.createTextNode(text));
    parent.appendChild(element);
}

QDomElement AppendElement(QDomDocument& document, QDomNode parent, const QString& name)
{
    // QDom elements are handles to shared nodes: the returned copy still refers to the node in the
    // tree, so children added to it later land in the document.
    QDomElement element = document.createElement(name);
    parent.appendChild(element);
    return element;
}

void WriteGamut(QDomDocument& document, XYZColor black, XYZColor red, XYZColor green, XYZColor blue, XYZColor white)
{
    // The file order is black, white, red, green, blue, while white is the last parameter. All
    // five have the same type, so the compiler does not notice swapped arguments.
    QDomElement gamut = AppendElement(document, Root(document), Tarsel_Strings1::kXMLGamutElementName());
    AddTextElement(document, gamut, QStringLiteral("black"), Utils::XYZ2Str(black));
    AddTextElement(document, gamut, QStringLiteral("white"), Utils::XYZ2Str(white));
    AddTextElement(document, gamut, QStringLiteral("red"), Utils::XYZ2Str(red));
    AddTextElement(document, gamut, QStringLiteral("green"), Utils::XYZ2Str(green));
    AddTextElement(document, gamut, QStringLiteral("blue"), Utils::XYZ2Str(blue));
}

void WriteTone(QDomDocument& document, const std::vector<ToneSet>& sets)
{
    QDomElement tone = AppendElement(document, Root(document), QStringLiteral("tone"));
    for (const ToneSet& set : sets) {
        QDomElement element = AppendElement(document, tone, QStringLiteral("set"));
        AddTextElement(document, element, QStringLiteral("title"), set.title);
        // All nine readings are written, also those never set, so a reading's position among the
        // "lum" elements is its index in the array.
        for (const XYZColor& reading : set.lum)
            AddTextElement(document, element, QStringLiteral("lum"), Utils::XYZ2Str(reading));
    }
}

void WriteContrast(QDomDocument& document, const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites)
{
    QDomElement contrast = AppendElement(document, Root(document), QStringLiteral("contrast"));
    // The blacks decide the number of rows: with 3 blacks and 2 whites the third row gets a
    // default XYZColor as its white, and surplus whites are left out.
    for (std::size_t i = 0; i < blacks.size(); ++i) {
        QDomElement meas = AppendElement(document, contrast, QStringLiteral("meas"));
        AddTextElement(document, meas, QStringLiteral("black"), Utils::XYZ2Str(blacks[i]));
        AddTextElement(document, meas, QStringLiteral("white"), Utils::XYZ2Str(i < whites.size() ? whites[i] : XYZColor{}));
    }
}

void WriteOSD(QDomDocument& document, const std::vector<QString>& titles, const std::vector<XYZColor>& blacks,
              const std::vector<XYZColor>& whites)
{
    QDomElement osd = AppendElement(document, Root(document), QStringLiteral("osd"));
    // Here the titles set the row count, and either reading may be missing on its own; a default
    // XYZColor fills the gap so that each row keeps its three children.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QDomElement meas = AppendElement(document, osd, QStringLiteral("meas"));
        AddTextElement(document, meas, QStringLiteral("title"), titles[i]);
        AddTextElement(document, meas, QStringLiteral("black"), Utils::XYZ2Str(i < blacks.size() ? blacks[i] : XYZColor{}));
        AddTextElement(document, meas, QStringLiteral("white"), Utils::XYZ2Str(i < whites.size() ? whites[i] : XYZColor{}));
    }
}

double UniformityLevelPercent(int level)
{
    // The 127.0 keeps the division in floating point. Level 1 gives 170.33, which is 66.8 percent;
    // level 0 gives 50.2 and level 3 exactly 100.
    const double grey = 128.0 + level * 127.0 / 3.0;
    return grey * 100.0 / 255.0;
}

void WriteUniformity(QDomDocument& document, const UniformityReadings& readings)
{
    QDomElement uniformity = AppendElement(document, Root(document), QStringLiteral("uniformity"));
    // Brightest first, so the titles run 100%, 83%, 67%, 50%, the reverse of the array's order.
    // The counter must stay signed for the loop to end below 0.
    for (int level = 3; level >= 0; --level) {
        QDomElement bright = AppendElement(document, uniformity, QStringLiteral("bright"));
        AddTextElement(document, bright, QStringLiteral("title"),
                       Tarsel_Strings1::kReportUniformityForIRE() + QLatin1Char(' ') +
                           WholeNumber(UniformityLevelPercent(level)) + QLatin1Char('%'));
        for (const XYZColor& reading : readings[static_cast<std::size_t>(level)])
            AddTextElement(document, bright, QStringLiteral("lum"), Utils::XYZ2Str(reading));
    }
}

AccuracyStatistics Statistics(const std::vector<double>& deltaE)
{
    // With no patch there is no difference to report: 0 rather than the
    // sentinels and 0 / 0.
    if (deltaE.empty())
        return {};
    // The starting values lie outside the expected differences, so the first one replaces both.
    // For 1.5, 0.5 and 4.0 the result is min 0.5, max 4.0 and mean 6.0 / 3 = 2.0.
    double min = 999999.0;
    double max = -1.0;
    double sum = 0.0;
    for (double d : deltaE) {
        if (d < min)
            min = d;
        if (d > max)
            max = d;
        sum += d;
    }
    return {min, max, sum / static_cast<double>(deltaE.size())};
}

void WriteColorAccuracy(QDomDocument& document, const std::vector<AccuracySample>& samples)
{
    std::vector<double> deltaE;
    deltaE.reserve(samples.size());
    for (const AccuracySample& sample : samples)
        deltaE.push_back(sample.deltaE);
    // Worked out before anything is written, because the three summary elements come ahead of the
    // samples. With no samples they are written as 0 and no "sample" element follows.
    const AccuracyStatistics stats = Statistics(deltaE);
    QDomElement accuracy = AppendElement(document, Root(document), QStringLiteral("coloraccuracy"));
    AddTextElement(document, accuracy, QStringLiteral("min"), Utils::DeltaE2Str(stats.min));
    AddTextElement(document, accuracy, QStringLiteral("max"), Utils::DeltaE2Str(stats.max));
    AddTextElement(document, accuracy, QStringLiteral("avg"), Utils::DeltaE2Str(stats.avg));
    for (const AccuracySample& sample : samples) {
        QDomElement element = AppendElement(document, accuracy, QStringLiteral("sample"));
        AddTextElement(document, element, QStringLiteral("name"), sample.name);
        AddTextElement(document, element, QStringLiteral("oLab"), Utils::Lab2Str(sample.reference));
        AddTextElement(document, element, QStringLiteral("mLab"), Utils::Lab2Str(sample.measured));
        AddTextElement(document, element, QStringLiteral("deltaE"), Utils::DeltaE2Str(sample.deltaE));
        AddTextElement(document, element, QStringLiteral("mRGB"), Utils::RGB2Str(sample.measuredRGB));
    }
}

} // namespace TarselResultsDocument
