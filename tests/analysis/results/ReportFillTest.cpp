/*
 * Runs whole results documents through ReportFill and compares the builder calls, the selected tab
 * and the documents left behind. Two readers are covered: version 2 with values in child elements,
 * and the legacy form with values in attributes. RecordingSections takes the place of the real
 * builders, so a fill appears as a list of strings in call order. Later tests run a second fill on
 * the same content with limited flags, to see which sections are rebuilt and which keep their
 * text. The display name and the first-page flag are globals, so they carry over from one fill to
 * the next.
 */
#include "analysis/results/ReportFill.h"

#include "RecordingSections.h"
#include "analysis/state/globals.h"

#include <gtest/gtest.h>

namespace {

// Holds gaps as well as values: the second contrast entry has no black, some titles are absent,
// the Grey sample has no Lab values or colour, and the minimum uses a decimal comma. The expected
// calls below show what each gap becomes.
const char* const kVersion2 = R"(<?xml version="1.0"?>
<Tarsel>
  <Version>2</Version>
  <DisplayName>Studio 27</DisplayName>
  <gamut><black>0.1;0.2;0.3</black><white>95;100;108</white><red>41;21;2</red>
    <green>36;72;12</green><blue>18;7;95</blue></gamut>
  <tone>
    <set><title>Gamma 2.2</title><lum>1;1;1</lum><lum>2;2;2</lum><lum>3;3;3</lum></set>
    <set><title>Native</title><lum>4;4;4</lum><lum>5;5;5</lum></set>
  </tone>
  <contrast><meas><black>0.1;0.2;0.3</black><white>90;95;100</white></meas>
    <meas><white>80;85;90</white></meas></contrast>
  <osd><meas><title>Standard</title><black>1;1;1</black><white>2;2;2</white></meas>
    <meas><black>3;3;3</black><white>4;4;4</white></meas></osd>
  <uniformity>
    <bright><title>100%</title><lum>1;1;1</lum><lum>2;2;2</lum></bright>
    <bright><lum>3;3;3</lum></bright>
  </uniformity>
  <coloraccuracy><min>0,5</min><max>3.25</max><avg>1.5</avg>
    <sample><name>Red</name><oLab>50;60;40</oLab><mLab>51;59;41</mLab><deltaE>1.2</deltaE><mRGB>255;128;0</mRGB></sample>
    <sample><name>Grey</name><deltaE>0.3</deltaE></sample>
  </coloraccuracy>
</Tarsel>)";

// Element names differ in case (TONE, Gamut) and still match, while "tones" must not. The
// uniformity levels stand on both sides of the osd element, and one average is not a number.
const char* const kVersion1 = R"(<?xml version="1.0"?>
<TarselReport title="Old Display">
  <contrast><m whiteX="90" whiteY="95" whiteZ="100" blackX="0.1" blackY="0.2" blackZ="0.3"/></contrast>
  <TONE title="Set A" tgamma="2.2"><s X="1" Y="2" Z="3"/><s X="4" Y="5" Z="6"/></TONE>
  <Gamut whiteX="95" whiteY="100" whiteZ="108" blackX="0.1" redX="41" redY="21" redZ="2" greenY="72" blueZ="95"/>
  <tones title="ignored"/>
  <uniformity title="Level 1"><c X="1" Y="1" Z="1"/></uniformity>
  <osd><p title="Warm" whiteX="1" blackX="2"/></osd>
  <uniformity title="Level 2"><c X="2" Y="2" Z="2"/></uniformity>
  <calibrationaccuracy min="0.2" max="4" avg="letters">
    <p name="Red" oL="50" oa="60" ob="40" mL="51" ma="59" mb="41" deltaE="1.2" mIntRGB="16711680.9"/>
    <p name="Blue"/>
  </calibrationaccuracy>
</TarselReport>)";

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a parse
// error the root is still returned and the fill goes on with it.
quello::XmlNode parse(const char* xml)
{
    const quello::XmlParseResult result = quello::ParseBoundedXml(QByteArray(xml));
    EXPECT_EQ(result.error, 0) << result.message.toStdString();
    return result.root;
}

// The members are initialised in the order declared, and the fill refers to the three before it,
// so that order must stay. The callback captures this, so an object of this type must not be
// copied or moved once made.
struct Filled {
    ReportContent content;
    RecordingSections sections{content};
    std::vector<int> selectedTabs;
    ReportFill fill{content, sections, {[this](int tab) { selectedTabs.push_back(tab); }, {}, {}}};

    void run(const char* xml, FillFlags flags = FillFlags::all()) { fill.FillAll(parse(xml), flags); }
    QString text(ReportSection section) const { return content.section(section).plainText(); }
};

TEST(ReportFill, GoldenVersion2DocumentGivesTheCallsInOrder)
{
    Filled f;
    f.run(kVersion2);
    // Absent values take defaults: black 0;0;0, title kXMLTitle, Lab 1;0;0, colour 0. The colour
    // 255;128;0 is packed as 255 * 65536 + 128 * 256 + 0 = 16744448, and "0,5" is read as 0.5. All
    // uniformity levels are given once as colour and then once more as luminance.
    const QStringList expected = {
        "FillGamut 0.1;0.2;0.3 41;21;2 36;72;12 18;7;95 95;100;108",
        "FillTone [1;1;1,2;2;2,3;3;3] 'Gamma 2.2' 0",
        "FillTone [4;4;4,5;5;5] 'Native' 0",
        "FillContrast [0.1;0.2;0.3,0;0;0] [90;95;100,80;85;90]",
        "FillOSD [Standard,kXMLTitle] [1;1;1,3;3;3] [2;2;2,4;4;4]",
        "FillUniformity '100%' [1;1;1,2;2;2] colour",
        "FillUniformity 'kXMLTitle' [3;3;3] colour",
        "FillUniformity '100%' [1;1;1,2;2;2] luminance",
        "FillUniformity 'kXMLTitle' [3;3;3] luminance",
        "FillColorAccuracy [Red:50;60;40:51;59;41:1.2:16744448,Grey:1;0;0:1;0;0:0.3:0] 0.5 3.25 1.5",
        "FillMonitorRating",
    };
    EXPECT_EQ(f.sections.calls, expected);
    EXPECT_EQ(f.selectedTabs, std::vector<int>{0});
    EXPECT_EQ(globals::Displayname, "Studio 27");
    EXPECT_EQ(f.content.showDisplayNameText, "Display Name:");
    EXPECT_EQ(f.content.displayNameText, "Studio 27");
    // The count starts at -1 and each of the two tone sets adds 1.
    EXPECT_EQ(f.content.state.savelumcount, 1);
    // Every builder call after the first starts a new page of the combined document.
    int breaks = 0;
    for (const auto& paragraph : f.content.combined().paragraphs())
        breaks += paragraph.pageBreak ? 1 : 0;
    // Eleven calls give ten breaks; the next check makes sure none stands before the first page.
    EXPECT_EQ(breaks, expected.size() - 1);
    EXPECT_FALSE(f.content.combined().paragraphs().front().pageBreak);
}

TEST(ReportFill, LegacyVersion1DocumentGivesTheCallsInOrder)
{
    Filled f;
    f.run(kVersion1);
    // Contrast, tone and gamut follow the order of the document, but the uniformity levels are
    // gathered, so the first one comes after the osd call. A missing Lab value is 0;0;0 here,
    // unlike version 2. The text "letters" gives 0, and 16711680.9 loses its fraction.
    const QStringList expected = {
        "FillContrast [0.1;0.2;0.3] [90;95;100]",
        "FillTone [1;2;3,4;5;6] 'Set A' 2.2",
        "FillGamut 0.1;0;0 41;21;2 0;72;0 0;0;95 95;100;108",
        "FillOSD [Warm] [2;0;0] [1;0;0]",
        "FillUniformity 'Level 1' [1;1;1] colour",
        "FillUniformity 'Level 2' [2;2;2] colour",
        "FillUniformity 'Level 1' [1;1;1] luminance",
        "FillUniformity 'Level 2' [2;2;2] luminance",
        "FillColorAccuracy [Red:50;60;40:51;59;41:1.2:16711680,Blue:0;0;0:0;0;0:0:0] 0.2 4 0",
        "FillMonitorRating",
    };
    EXPECT_EQ(f.sections.calls, expected);
    // Tab 0 is selected although contrast is the first call, so the choice goes by tab order and
    // not by the order in the document.
    EXPECT_EQ(f.selectedTabs, std::vector<int>{0});
    EXPECT_EQ(globals::Displayname, "Old Display");
}

TEST(ReportFill, VersionTextPicksTheReader)
{
    struct Case {
        const char* version;
        bool v2;
    };
    // The version counts by its whole part: 2.9 is still 2, and 3 is not. An absent, empty or
    // non-numeric version falls back to the legacy reader.
    const Case cases[] = {{"<Version>2</Version>", true},     {"<Version>2.0</Version>", true},
                          {"<Version>2.9</Version>", true},   {"<Version>3</Version>", false},
                          {"<Version>1</Version>", false},    {"<Version></Version>", false},
                          {"", false},                        {"<Version>two</Version>", false}};
    for (const Case& c : cases) {
        Filled f;
        // The document carries a name in both places. The legacy reader takes the title attribute
        // and the other the DisplayName element, so the resulting name tells which one ran.
        const QByteArray xml = QByteArray("<r title=\"legacy\">") + c.version + "<DisplayName>new</DisplayName></r>";
        f.run(xml.constData());
        EXPECT_EQ(globals::Displayname, c.v2 ? "new" : "legacy") << c.version;
    }
}

TEST(ReportFill, MissingTestsShowTheMessageInEverySection)
{
    for (const char* xml : {"<r><Version>2</Version><DisplayName>D</DisplayName></r>", "<r title=\"D\"/>"}) {
        Filled f;
        f.run(xml);
        EXPECT_EQ(f.sections.calls, QStringList{"FillMonitorRating"}) << xml;
        // With no test present the fill falls through to the rating, tab 6, which is built in any
        // case.
        EXPECT_EQ(f.selectedTabs, std::vector<int>{6});
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ(f.text(ReportSection(s)), "Test was not performed.\n") << xml << " section " << s;
        EXPECT_EQ(f.text(ReportSection::MonitorRating), "FillMonitorRating\n");
        // The message has no copy in the combined document.
        EXPECT_EQ(f.content.combined().plainText(), "FillMonitorRating\n");
        const richtext::Paragraph& message = f.content.section(ReportSection::Gamut).paragraphs().front();
        EXPECT_DOUBLE_EQ(message.spaceBefore, 0.2);
    }
}

TEST(ReportFill, DisplayNameDefaultsAndLabels)
{
    struct Case {
        const char* xml;
        const char* name;
        const char* caption;
    };
    // Version 2 falls back to the literal name DisplayName for a missing or empty element and
    // still shows the caption. The legacy reader without a title leaves both texts empty.
    const Case cases[] = {
        {"<r><Version>2</Version></r>", "DisplayName", "Display Name:"},
        {"<r><Version>2</Version><DisplayName/></r>", "DisplayName", "Display Name:"},
        {"<r/>", "", ""},
    };
    for (const Case& c : cases) {
        Filled f;
        f.run(c.xml);
        EXPECT_EQ(f.content.displayNameText, c.name) << c.xml;
        EXPECT_EQ(f.content.showDisplayNameText, c.caption) << c.xml;
    }
}

TEST(ReportFill, TabSelectionFollowsTheFirstSectionFilled)
{
    Filled f;
    f.run("<r><Version>2</Version><tone><set><lum>1</lum></set><set><lum>2</lum></set></tone>"
          "<tone><set><lum>9</lum></set></tone></r>");
    // Tone is tab 1, selected once although the element has two sets.
    EXPECT_EQ(f.selectedTabs, std::vector<int>{1});
    // Only the first "tone" element is read.
    EXPECT_EQ(f.sections.calls.size(), 3);

    Filled noReselect;
    FillFlags flags;
    flags.reselect = false;
    noReselect.run(kVersion2, flags);
    EXPECT_TRUE(noReselect.selectedTabs.empty());
}

TEST(ReportFill, ReferenceRefillRebuildsOnlyItsSections)
{
    for (const char* xml : {kVersion2, kVersion1}) {
        Filled f;
        f.run(xml);
        const QString contrastBefore = f.text(ReportSection::Contrast);
        const QString uniformityBefore = f.text(ReportSection::Uniformity);
        // The calls are cleared but the selected tabs are not, so the later check for one entry
        // shows that the refill selected nothing.
        f.sections.calls.clear();

        f.run(xml, FillFlags::gamutReference());
        for (const QString& call : f.sections.calls)
            EXPECT_TRUE(call.startsWith("FillGamut") || call.startsWith("FillColorAccuracy") ||
                        call == "FillMonitorRating")
                << call.toStdString();
        // Sections outside the flags keep the text of the first fill.
        EXPECT_EQ(f.text(ReportSection::Contrast), contrastBefore);
        EXPECT_EQ(f.text(ReportSection::Uniformity), uniformityBefore);
        EXPECT_EQ(f.selectedTabs.size(), 1u);
        const QString combined = f.content.combined().plainText();
        EXPECT_TRUE(combined.contains("FillGamut"));
        // The combined document is emptied by a refill and then holds just the sections built in
        // that run, unlike the section documents, which keep theirs.
        EXPECT_FALSE(combined.contains("FillTone"));
        EXPECT_FALSE(combined.contains("FillContrast"));
        // The count was reset by the refill and no tone set followed, so it stays at its start
        // value.
        EXPECT_EQ(f.content.state.savelumcount, -1);

        f.sections.calls.clear();
        f.run(xml, FillFlags::toneReference());
        EXPECT_TRUE(f.sections.calls.front().startsWith("FillTone"));
        EXPECT_FALSE(f.content.combined().plainText().contains("FillGamut"));
    }
}

TEST(ReportFill, AbsentSectionIsGivenTheMessageAgainOnARefill)
{
    Filled f;
    f.run("<r><Version>2</Version><gamut><white>1;1;1</white></gamut></r>");
    // The tone flags cover a section that the document lacks. Its message must be written anew,
    // and once, while the gamut text of the first fill stays.
    f.run("<r><Version>2</Version><gamut><white>1;1;1</white></gamut></r>", FillFlags::toneReference());
    EXPECT_EQ(f.text(ReportSection::Tone), "Test was not performed.\n");
    EXPECT_TRUE(f.text(ReportSection::Gamut).startsWith("FillGamut"));
}

TEST(ReportFill, EntriesOfTheWrongShape)
{
    Filled f;
    // Contrast and osd entries need child elements; an entry holding plain text throws instead of
    // being skipped. A caller of FillAll has to be ready for this exception.
    EXPECT_THROW(f.run("<r><Version>2</Version><contrast><meas>text</meas></contrast></r>"), ResultsShapeError);
    EXPECT_THROW(f.run("<r><Version>2</Version><osd><meas>text</meas><x>1</x></osd></r>"), ResultsShapeError);

    // Texts where a level belongs elsewhere are passed over.
    Filled g;
    g.run("<r><Version>2</Version><tone><set>t</set><x>1</x></tone><uniformity><bright>b</bright><x>1</x>"
          "</uniformity><coloraccuracy><sample>s</sample><min>1</min></coloraccuracy><gamut>g</gamut></r>");
    // The colour accuracy builder is still called, with no samples, because the element has a
    // level of its own. Its minimum of 1 is read and the absent maximum and average are 0. Tone,
    // uniformity and gamut have nothing usable and cause no call.
    EXPECT_EQ(g.sections.calls, (QStringList{"FillColorAccuracy [] 1 0 0", "FillMonitorRating"}));
}

} // namespace
