/*
 * Turns one stored results document into the report's sections. FillAll reads the version and
 * picks one of two readers: FillAll_V2 takes measurements from a ResultsTree of nested entries,
 * FillAll_V1 takes them from the attributes of the XML elements themselves. Both run beginFill
 * first, then hand plain vectors of colours and texts to the ReportSections builders, then the
 * monitor rating, and finish with endFill. The two readers share ReportContent, the globals for
 * the page flag and display name, and a note of which sections the document contained, from which
 * endFill decides where a "not performed" message goes.
 */
#include "analysis/results/ReportFill.h"

#include "analysis/state/TextCatalogue.h"
#include "analysis/state/ValueCodecs.h"
#include "analysis/state/globals.h"
#include "shared/settings/NumberText.h"
#include "shared/settings/NumericConversion.h"

#include <cmath>
#include <cstdint>

namespace {

// Used for the "not performed" paragraphs that endFill writes, not for measured content.
constexpr double kSectionSpacing = 0.2;
constexpr double kCombinedTopMargin = 0.8;
// Stands in for a missing colour entry. It has three fields separated by semicolons, so the same
// text serves the XYZ readers and the RGB reader of the accuracy samples.
const QString kNoColour = QStringLiteral("0;0;0");

double numberOf(const QString& text)
{
    return quello::LeadingNumberOrZero(text.toStdString());
}

// Keeps the lowest tab number offered so far, with -1 meaning none yet. The order of calls
// therefore doesn't matter: offers of 3, 1 and 4 leave firstTab at 3, then 1, then still 1.
void offerTab(int& firstTab, int tab)
{
    if (firstTab == -1 || firstTab > tab)
        firstTab = tab;
}

// The sections in the order the fills empty them.
constexpr ReportSection kEmptyingOrder[] = {ReportSection::OSD,        ReportSection::Tone,
                                            ReportSection::Gamut,      ReportSection::Contrast,
                                            ReportSection::Uniformity, ReportSection::CalibrationAccuracy,
                                            ReportSection::MonitorRating};

// Maps a section to its flag so that beginFill can loop over the sections. A new section needs a
// case here as well as a place in kEmptyingOrder, or beginFill won't empty it.
bool flagOf(FillFlags flags, ReportSection section)
{
    switch (section) {
    case ReportSection::Gamut: return flags.gamut;
    case ReportSection::Tone: return flags.tone;
    case ReportSection::Contrast: return flags.contrast;
    case ReportSection::OSD: return flags.osd;
    case ReportSection::Uniformity: return flags.uniformity;
    case ReportSection::CalibrationAccuracy: return flags.accuracy;
    case ReportSection::MonitorRating: return flags.rating;
    }
    // Reached only for a value outside the enumeration; such a section counts as not requested.
    return false;
}

// The level under a repeated entry of contrast or presets; a text there is a
// document the readers cannot take.
const ResultsTree& requireLevel(const ResultsTree& parent, const QString& key)
{
    // The returned reference points into a level that the parent tree shares ownership of, so it
    // must not be used after the parent is gone. The exception carries the key, which tells the
    // user which entry has the wrong shape.
    const std::shared_ptr<ResultsTree> level = parent.level(key);
    if (!level)
        throw ResultsShapeError(QStringLiteral("The entry \"%1\" holds a text where measurements belong.")
                                    .arg(key)
                                    .toStdString());
    return *level;
}

// Compares the name exactly, upper and lower case included, unlike named() for elements. The first
// match wins, and an absent attribute gives the same empty text as one that is present but empty.
QString attributeOf(const quello::XmlNode& node, const QString& name)
{
    for (const auto& [key, value] : node.attributes)
        if (key == name)
            return value;
    return QString();
}

double numberAttribute(const quello::XmlNode& node, const QString& name)
{
    return numberOf(attributeOf(node, name));
}

// Builds the attribute names from the prefix: "white" reads whiteX, whiteY and whiteZ, while an
// empty prefix reads plain X, Y and Z, as tone steps and uniformity cells store them.
XYZColor xyzAttributes(const quello::XmlNode& node, const QString& prefix)
{
    return XYZColor{numberAttribute(node, prefix + QLatin1Char('X')), numberAttribute(node, prefix + QLatin1Char('Y')),
                    numberAttribute(node, prefix + QLatin1Char('Z'))};
}

// Works like xyzAttributes with the suffixes L, a and b, so the prefix "o" reads oL, oa and ob.
Types::LabColor labAttributes(const quello::XmlNode& node, const QString& prefix)
{
    return Types::LabColor{numberAttribute(node, prefix + QLatin1Char('L')),
                           numberAttribute(node, prefix + QLatin1Char('a')),
                           numberAttribute(node, prefix + QLatin1Char('b'))};
}

// The kind is tested first so that text and comment nodes among the root's children never match a
// section.
bool named(const quello::XmlNode& node, const QString& name)
{
    return node.kind == quello::XmlNode::Kind::Element && node.name.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

// A substring test, so that numbered keys match as well: "meas" is found in "Meas1" and "meas12".
// It also matches inside longer words, so a new key in a level must not happen to contain one of
// the words searched for there.
bool KeyContains(const QString& key, const QString& word)
{
    return key.contains(word, Qt::CaseInsensitive);
}

ReportFill::ReportFill(ReportContent& content, ReportSections& sections, ReportFillHooks hooks)
    : mContent(content), mSections(sections), mHooks(std::move(hooks))
{
}

void ReportFill::yield()
{
    if (mHooks.yield)
        mHooks.yield();
}

// The version is cut to a whole number before the comparison, so "2.7" is read as version 2. A
// document without a Version entry counts as 1, and any number other than 2 goes to FillAll_V1,
// which needs the XML node because it reads attributes directly.
void ReportFill::FillAll(const quello::XmlNode& root, FillFlags flags)
{
    ResultsTree tree;
    ReadFields(root, tree, nullptr);
    const double version = std::trunc(numberOf(tree.textOr(QStringLiteral("Version"), QStringLiteral("1"))));
    if (version == 2)
        FillAll_V2(tree, flags);
    else
        FillAll_V1(root, flags);
}

// Must run before any section builder. It empties the requested sections and leaves the others as
// they were, but clears the combined document whatever the flags say, so that one holds only what
// this fill writes.
void ReportFill::beginFill(FillFlags flags, const QString& displayName)
{
    for (ReportSection section : kEmptyingOrder)
        if (flagOf(flags, section))
            mContent.section(section).clear();
    // With the flag down, the first BeginSectionPart of this fill adds no page break and only
    // raises the flag; later calls then separate their parts with one.
    globals::gbFirstPage = false;
    globals::Displayname = displayName;
    mContent.combined().clear();
    // Marks that no tone set has been stored in this fill yet.
    mContent.state.savelumcount = -1;
    mContent.combined().viewMode = richtext::ViewMode::Normal;
    mContent.combined().page.topMargin = kCombinedTopMargin;
    if (mHooks.busy)
        mHooks.busy(true);
}

void ReportFill::FillAll_V2(const ResultsTree& tree, FillFlags flags)
{
    beginFill(flags, tree.textOr(QStringLiteral("DisplayName"), QStringLiteral("DisplayName")));

    const QString gamutKey = Tarsel_Strings1::kXMLGamutElementName();
    // Starts out all false. A section is noted as present even when its flag is off, because
    // endFill must tell "not in the document" from "not requested".
    bool present[kReportSectionCount] = {};
    present[int(ReportSection::Gamut)] = tree.contains(gamutKey);
    present[int(ReportSection::Tone)] = tree.contains(QStringLiteral("tone"));
    present[int(ReportSection::Contrast)] = tree.contains(QStringLiteral("contrast"));
    present[int(ReportSection::OSD)] = tree.contains(QStringLiteral("osd"));
    present[int(ReportSection::Uniformity)] = tree.contains(QStringLiteral("uniformity"));
    present[int(ReportSection::CalibrationAccuracy)] = tree.contains(QStringLiteral("coloraccuracy"));
    // The rating is worked out rather than read from the document, so it never counts as a missing
    // test.
    present[int(ReportSection::MonitorRating)] = true;

    int firstTab = -1;
    if (present[int(ReportSection::Gamut)] && flags.gamut) {
        FillAllGamut(tree);
        offerTab(firstTab, 0);
    }
    if (present[int(ReportSection::Tone)] && flags.tone) {
        FillAllTone(tree);
        offerTab(firstTab, 1);
    }
    if (present[int(ReportSection::Contrast)] && flags.contrast) {
        FillAllContrast(tree);
        offerTab(firstTab, 2);
    }
    if (present[int(ReportSection::OSD)] && flags.osd) {
        FillAllOSD(tree);
        offerTab(firstTab, 3);
    }
    if (present[int(ReportSection::Uniformity)] && flags.uniformity) {
        // Two passes over the same measurements, so that the parts built with colour set to true
        // all come before those built with false. FillAll_V1 keeps the same order.
        FillAllUniformity(tree, true);
        FillAllUniformity(tree, false);
        offerTab(firstTab, 4);
    }
    if (present[int(ReportSection::CalibrationAccuracy)]) {
        FillAllColorAccuracy(tree);
        offerTab(firstTab, 5);
    }
    // Comes after the other builders because they write the ratings kept in ReportState. Its offer
    // of tab 6 also guarantees that endFill never receives -1: it is the tab chosen when no other
    // section was filled.
    mSections.FillMonitorRating();
    offerTab(firstTab, 6);

    endFill(flags, firstTab, present);
}

// Closes what beginFill opened, and must come after the last builder, since it replaces the
// content of sections the document lacks. The array is taken by reference to keep its length in
// the type.
void ReportFill::endFill(FillFlags flags, int firstTab, const bool (&present)[kReportSectionCount])
{
    if (mHooks.busy)
        mHooks.busy(false);
    if (flags.reselect && mHooks.selectTab)
        mHooks.selectTab(firstTab);

    // MonitorRating is left out because both readers mark it as present.
    constexpr ReportSection kMessageOrder[] = {ReportSection::Gamut,    ReportSection::Uniformity,
                                               ReportSection::Tone,     ReportSection::Contrast,
                                               ReportSection::OSD,      ReportSection::CalibrationAccuracy};
    for (ReportSection section : kMessageOrder) {
        if (present[int(section)])
            continue;
        // Emptied here regardless of the flags, as beginFill cleared only the requested sections
        // and older content could otherwise stay above the message. The null combined document
        // keeps the message out of print and export.
        richtext::Document& document = mContent.section(section);
        document.clear();
        mContent.AppendParagraph(&document, kSectionSpacing, nullptr, 0, Tarsel_Strings1::kTestWasNotPerformed(),
                                 nullptr, false);
    }

    // Reads back the name beginFill stored. With an empty name both label texts are cleared, so no
    // heading is left standing without a name after it.
    if (!globals::Displayname.isEmpty()) {
        mContent.showDisplayNameText = Tarsel_Strings1::kDisplayName();
        mContent.displayNameText = globals::Displayname;
    } else {
        mContent.showDisplayNameText.clear();
        mContent.displayNameText.clear();
    }
}

void ReportFill::FillAllGamut(const ResultsTree& tree)
{
    const std::shared_ptr<ResultsTree> gamut = tree.level(Tarsel_Strings1::kXMLGamutElementName());
    if (!gamut)
        return;
    // A missing primary, black or white becomes kNoColour, so the builder still gets five colours.
    // FillGamut takes them as black, red, green, blue, white, which is not the order they are read
    // in.
    auto colour = [&](const char* key) { return Utils::Str2XYZ(gamut->textOr(QLatin1String(key), kNoColour)); };
    const XYZColor black = colour("black");
    const XYZColor white = colour("white");
    const XYZColor red = colour("red");
    const XYZColor green = colour("green");
    const XYZColor blue = colour("blue");
    mSections.FillGamut(black, red, green, blue, white);
}

void ReportFill::FillAllTone(const ResultsTree& tree)
{
    const std::shared_ptr<ResultsTree> tone = tree.level(QStringLiteral("tone"));
    if (!tone)
        return;
    for (const auto& [key, value] : *tone) {
        const auto* set = std::get_if<std::shared_ptr<ResultsTree>>(&value);
        // Entries that hold a text instead of a level are passed over here, whereas contrast and
        // OSD entries of that shape raise an error through requireLevel.
        if (!KeyContains(key, QStringLiteral("set")) || !set)
            continue;
        std::vector<XYZColor> readings;
        const QString title = (*set)->textOr(QStringLiteral("title"), QString());
        for (const auto& [stepKey, stepValue] : **set) {
            if (!KeyContains(stepKey, QStringLiteral("lum")))
                continue;
            // A step that holds a level instead of a text still adds a reading, so the number of
            // readings equals the number of matching keys and later steps keep their positions.
            const auto* text = std::get_if<QString>(&stepValue);
            readings.push_back(Utils::Str2XYZ(text ? *text : QString()));
        }
        // One builder call per set, so several sets follow one another in the section. The 0 fills
        // the gamma argument, for which FillAll_V1 passes the tgamma attribute.
        mSections.FillTone(readings, title, 0);
        yield();
    }
}

void ReportFill::FillAllContrast(const ResultsTree& tree)
{
    const std::shared_ptr<ResultsTree> contrast = tree.level(QStringLiteral("contrast"));
    if (!contrast)
        return;
    // Both lists grow together, so the same index in each belongs to one measurement. The builder
    // is called once with the full lists, and also when no entry matched.
    std::vector<XYZColor> blacks;
    std::vector<XYZColor> whites;
    for (const auto& entry : *contrast) {
        if (!KeyContains(entry.first, QStringLiteral("meas")))
            continue;
        const ResultsTree& meas = requireLevel(*contrast, entry.first);
        blacks.push_back(Utils::Str2XYZ(meas.textOr(QStringLiteral("black"), kNoColour)));
        whites.push_back(Utils::Str2XYZ(meas.textOr(QStringLiteral("white"), kNoColour)));
    }
    mSections.FillContrast(blacks, whites);
}

void ReportFill::FillAllOSD(const ResultsTree& tree)
{
    const std::shared_ptr<ResultsTree> osd = tree.level(QStringLiteral("osd"));
    if (!osd)
        return;
    // Three parallel lists: index i is one preset's title, black and white. A missing title is
    // replaced by a fixed text instead of being skipped, which keeps the lists equally long.
    std::vector<QString> titles;
    std::vector<XYZColor> blacks;
    std::vector<XYZColor> whites;
    for (const auto& entry : *osd) {
        if (!KeyContains(entry.first, QStringLiteral("meas")))
            continue;
        const ResultsTree& meas = requireLevel(*osd, entry.first);
        titles.push_back(meas.textOr(QStringLiteral("title"), QStringLiteral("kXMLTitle")));
        blacks.push_back(Utils::Str2XYZ(meas.textOr(QStringLiteral("black"), kNoColour)));
        whites.push_back(Utils::Str2XYZ(meas.textOr(QStringLiteral("white"), kNoColour)));
    }
    mSections.FillOSD(titles, blacks, whites);
}

void ReportFill::FillAllUniformity(const ResultsTree& tree, bool colour)
{
    std::vector<XYZColor> cells;
    const std::shared_ptr<ResultsTree> uniformity = tree.level(QStringLiteral("uniformity"));
    if (!uniformity)
        return;
    for (const auto& [key, value] : *uniformity) {
        const auto* level = std::get_if<std::shared_ptr<ResultsTree>>(&value);
        if (KeyContains(key, QStringLiteral("bright")) && level) {
            // The vector is reused between levels and must be emptied, or the cells of one
            // brightness level would be carried into the next. The reserved size is an upper
            // bound, since the level also counts entries that are not cells, such as its title.
            cells.clear();
            cells.reserve((*level)->size());
            const QString title = (*level)->textOr(QStringLiteral("title"), QStringLiteral("kXMLTitle"));
            for (const auto& [cellKey, cellValue] : **level) {
                if (KeyContains(cellKey, QStringLiteral("lum"))) {
                    const auto* text = std::get_if<QString>(&cellValue);
                    cells.push_back(Utils::Str2XYZ(text ? *text : QString()));
                }
                yield();
            }
            mSections.FillUniformity(title, cells, colour);
        }
        yield();
    }
}

void ReportFill::FillAllColorAccuracy(const ResultsTree& tree)
{
    // The five lists run in parallel, one index per sample. Each sample pushes to all of them,
    // with defaults for missing fields, so they can't drift out of step.
    std::vector<QString> names;
    std::vector<Types::LabColor> reference;
    std::vector<Types::LabColor> measured;
    std::vector<double> deltaE;
    std::vector<std::int64_t> rgb;
    const std::shared_ptr<ResultsTree> accuracy = tree.level(QStringLiteral("coloraccuracy"));
    if (!accuracy)
        return;
    const QString zero = QStringLiteral("0");
    // The summary values are taken as the document states them and are not recomputed from the
    // samples.
    const double min = Utils::Str2DeltaE(accuracy->textOr(QStringLiteral("min"), zero));
    const double max = Utils::Str2DeltaE(accuracy->textOr(QStringLiteral("max"), zero));
    const double avg = Utils::Str2DeltaE(accuracy->textOr(QStringLiteral("avg"), zero));
    for (const auto& [key, value] : *accuracy) {
        const auto* sample = std::get_if<std::shared_ptr<ResultsTree>>(&value);
        if (KeyContains(key, QStringLiteral("sample")) && sample) {
            const ResultsTree& s = **sample;
            names.push_back(s.textOr(QStringLiteral("name"), QString()));
            reference.push_back(Utils::Str2Lab(s.textOr(QStringLiteral("oLab"), QStringLiteral("1;0;0"))));
            measured.push_back(Utils::Str2Lab(s.textOr(QStringLiteral("mLab"), QStringLiteral("1;0;0"))));
            deltaE.push_back(Utils::Str2DeltaE(s.textOr(QStringLiteral("deltaE"), zero)));
            rgb.push_back(Utils::Str2RGB(s.textOr(QStringLiteral("mRGB"), kNoColour)));
        }
        yield();
    }
    mSections.FillColorAccuracy(names, reference, measured, deltaE, min, max, avg, rgb);
}

// Reads the attribute form of the document. The first walk fills tone, OSD, contrast and gamut in
// the order the elements appear, so that order decides their sequence in the combined document;
// uniformity, accuracy and the rating follow in later steps.
void ReportFill::FillAll_V1(const quello::XmlNode& root, FillFlags flags)
{
    beginFill(flags, attributeOf(root, QStringLiteral("title")));

    bool met[kReportSectionCount] = {};
    int firstTab = -1;
    const QString gamutName = Tarsel_Strings1::kXMLGamutElementName();
    // Only elements stand for entries; text and comments between them are passed over.
    auto entriesOf = [](const quello::XmlNode& element) { return element.childElements(); };

    for (const quello::XmlNode& child : root.children) {
        if (named(child, QStringLiteral("tone"))) {
            met[int(ReportSection::Tone)] = true;
            if (flags.tone) {
                std::vector<XYZColor> steps;
                // Every child element counts as a step, whatever its name, in document order. A
                // second tone element leads to a further FillTone call, much as a second set does
                // in FillAllTone.
                for (const quello::XmlNode* step : entriesOf(child))
                    steps.push_back(xyzAttributes(*step, QString()));
                mSections.FillTone(steps, attributeOf(child, QStringLiteral("title")),
                                   numberAttribute(child, QStringLiteral("tgamma")));
                offerTab(firstTab, 1);
            }
        } else if (named(child, QStringLiteral("osd"))) {
            met[int(ReportSection::OSD)] = true;
            if (flags.osd) {
                std::vector<QString> titles;
                std::vector<XYZColor> blacks, whites;
                for (const quello::XmlNode* preset : entriesOf(child)) {
                    titles.push_back(attributeOf(*preset, QStringLiteral("title")));
                    whites.push_back(xyzAttributes(*preset, QStringLiteral("white")));
                    blacks.push_back(xyzAttributes(*preset, QStringLiteral("black")));
                }
                mSections.FillOSD(titles, blacks, whites);
                offerTab(firstTab, 3);
            }
        } else if (named(child, QStringLiteral("contrast"))) {
            met[int(ReportSection::Contrast)] = true;
            if (flags.contrast) {
                std::vector<XYZColor> blacks, whites;
                for (const quello::XmlNode* setting : entriesOf(child)) {
                    whites.push_back(xyzAttributes(*setting, QStringLiteral("white")));
                    blacks.push_back(xyzAttributes(*setting, QStringLiteral("black")));
                }
                mSections.FillContrast(blacks, whites);
                offerTab(firstTab, 2);
            }
        } else if (named(child, gamutName)) {
            met[int(ReportSection::Gamut)] = true;
            if (flags.gamut) {
                mSections.FillGamut(xyzAttributes(child, QStringLiteral("black")),
                                    xyzAttributes(child, QStringLiteral("red")),
                                    xyzAttributes(child, QStringLiteral("green")),
                                    xyzAttributes(child, QStringLiteral("blue")),
                                    xyzAttributes(child, QStringLiteral("white")));
                offerTab(firstTab, 0);
            }
        }
        yield();
    }

    // The colour pass runs over all uniformity elements before the other pass starts. With two
    // elements A and B the builder is called for A and B with true, then for A and B with false.
    for (bool colourPass : {true, false}) {
        for (const quello::XmlNode& child : root.children) {
            if (!named(child, QStringLiteral("uniformity")))
                continue;
            met[int(ReportSection::Uniformity)] = true;
            if (flags.uniformity) {
                std::vector<XYZColor> cells;
                for (const quello::XmlNode* cell : entriesOf(child))
                    cells.push_back(xyzAttributes(*cell, QString()));
                mSections.FillUniformity(attributeOf(child, QStringLiteral("title")), cells, colourPass);
                offerTab(firstTab, 4);
            }
            yield();
        }
    }

    for (const quello::XmlNode& child : root.children) {
        if (!named(child, QStringLiteral("calibrationaccuracy")))
            continue;
        met[int(ReportSection::CalibrationAccuracy)] = true;
        std::vector<QString> names;
        std::vector<Types::LabColor> reference, measured;
        std::vector<double> deltaE;
        std::vector<std::int64_t> rgb;
        for (const quello::XmlNode* patch : entriesOf(child)) {
            names.push_back(attributeOf(*patch, QStringLiteral("name")));
            reference.push_back(labAttributes(*patch, QStringLiteral("o")));
            measured.push_back(labAttributes(*patch, QStringLiteral("m")));
            deltaE.push_back(numberAttribute(*patch, QStringLiteral("deltaE")));
            // The colour is stored here as one number, not as three fields like mRGB in
            // FillAllColorAccuracy, so it is read as a double and its fraction cut off.
            rgb.push_back(quello::TruncToInt<std::int64_t>(numberAttribute(*patch, QStringLiteral("mIntRGB"))));
        }
        mSections.FillColorAccuracy(names, reference, measured, deltaE, numberAttribute(child, QStringLiteral("min")),
                                    numberAttribute(child, QStringLiteral("max")),
                                    numberAttribute(child, QStringLiteral("avg")), rgb);
        offerTab(firstTab, 5);
        yield();
    }

    // Set by hand because no element stands for the rating. As in FillAll_V2, the rating is built
    // after the measured sections.
    met[int(ReportSection::MonitorRating)] = true;
    mSections.FillMonitorRating();
    offerTab(firstTab, 6);

    endFill(flags, firstTab, met);
}
