/*
 * Checks how results XML becomes a nested tree of keys and values, and how repeated element names
 * get numbered keys. In most cases the XML text is parsed, ReadFields fills a ResultsTree from the
 * root node, and the tree is flattened into one line that is compared with an expected string. The
 * other tests drive the namer by itself, send the same XML through QDomDocument, and search a
 * single level for a numbered key.
 */
#include "analysis/results/ResultsTree.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QStringList>

namespace {

// A parse error is recorded without ending the test, so the caller still goes on with whatever
// root the result holds.
quello::XmlNode parse(const char* xml)
{
    const quello::XmlParseResult result = quello::ParseBoundedXml(QByteArray(xml));
    EXPECT_EQ(result.error, 0) << result.message.toStdString();
    return result.root;
}

// key=value and key{...} in key order.
QString dump(const ResultsTree& level)
{
    QStringList parts;
    // Parts come out as the level iterates, and the expected strings rely on order of entry, not
    // the alphabet: r=hello stands before a=1, and meas before Meas1.
    for (const auto& [key, value] : level) {
        if (const auto* text = std::get_if<QString>(&value))
            parts << key + QLatin1Char('=') + *text;
        else
            parts << key + QLatin1Char('{') + dump(*std::get<std::shared_ptr<ResultsTree>>(value)) + QLatin1Char('}');
    }
    return parts.join(QLatin1Char(' '));
}

QString treeOf(const char* xml)
{
    ResultsTree tree;
    ReadFields(parse(xml), tree);
    return dump(tree);
}

TEST(UniqueName, NumbersRepeatsPerNameWithoutRegardToCase)
{
    UniqueName namer;
    QStringList answers;
    // Meas is the third meas whatever its case, so it gets the number 2 but keeps its own
    // spelling. meas1 is a name met for the first time and comes back unchanged, although the
    // second meas was already given that same answer.
    for (const char* name : {"meas", "meas", "lum", "title", "lum", "Meas", "meas1"})
        answers << namer.Name(QString::fromLatin1(name));
    EXPECT_EQ(answers.join(','), "meas,meas1,lum,title,lum1,Meas2,meas1");

    // The first of the eleven calls gets no number, so the last one gets 10, which also covers a
    // number of two digits.
    UniqueName eleven;
    QString last;
    for (int i = 0; i < 11; ++i)
        last = eleven.Name(QStringLiteral("x"));
    EXPECT_EQ(last, "x10");
    // The counts belong to the object: a new namer starts again with the bare name.
    EXPECT_EQ(UniqueName().Name(QStringLiteral("meas")), "meas");
}

TEST(ReadFields, BuildsTheTreeAsTheRulesSay)
{
    struct Case {
        const char* what;
        const char* xml;
        const char* tree;
    };
    // Numbers are given as entries are made. An empty lum between two full ones takes none, so the
    // second full one is lum1. Generated keys are not protected: the second meas enters as meas1,
    // and an element really named meas1 then overwrites it, leaving c.
    const Case cases[] = {
        {"leaves and repeated branches",
         "<r><Version>2</Version><contrast><meas><black>1</black><white>2</white></meas>"
         "<meas><black>3</black></meas><meas><white>4</white></meas></contrast></r>",
         "Version=2 contrast{meas{black=1 white=2} meas1{black=3} meas2{white=4}}"},
        {"a second level starts counting again",
         "<r><a><meas>1</meas><meas>2</meas></a><b><meas>3</meas><x/></b></r>",
         "a{meas=1 meas1=2} b{meas=3}"},
        {"leaf attributes land beside the text", "<r><v unit=\"cd\">5</v></r>", "unit=cd v=5"},
        {"only child with attributes leaves no key of its own", "<r><p><q k=\"1\"/></p></r>", "q{k=1}"},
        {"empty elements enter nothing and use no number",
         "<r><DisplayName/><DisplayName></DisplayName><lum>1</lum><lum/><lum>2</lum></r>", "lum=1 lum1=2"},
        {"cdata is not read and not counted", "<r><v a=\"x\"><![CDATA[text]]></v><v>t</v></r>", "a=x v=t"},
        {"a comment beside a text makes a level", "<r><v>text<!--c--></v></r>", "v{v=text}"},
        {"a comment alone is a leaf with nothing to enter", "<r><v a=\"1\"><!--c--></v></r>", "a=1"},
        {"mixed text goes under the element's own name", "<r><m>one<i>x</i>two</m></r>", "m{m=one i=x m1=two}"},
        {"a child replaces a branch attribute of its name", "<r><b title=\"attr\"><title>child</title><x>1</x></b></r>",
         "b{title=child x=1}"},
        {"an element named like a numbered key replaces it",
         "<r><s><meas>a</meas><meas>b</meas><meas1>c</meas1></s></r>", "s{meas=a meas1=c}"},
        {"keys differing in case are one key", "<r><s><meas>a</meas><Meas>b</Meas></s></r>", "s{meas=a Meas1=b}"},
        {"root attributes never reach the tree", "<r title=\"x\"/>", ""},
        {"text directly in the root goes under the root's name", "<r>hello<a>1</a></r>", "r=hello a=1"},
        {"values are kept unchanged", "<r><v>  2.50 </v></r>", "v=  2.50 "},
        {"an empty attribute-only element under a branch",
         "<r><tone title=\"t\" tgamma=\"2.2\"><s X=\"1\"/><s X=\"2\"/></tone></r>",
         "tone{title=t tgamma=2.2 s{X=1} s1{X=2}}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(treeOf(c.xml), QString::fromLatin1(c.tree)) << c.what;
}

TEST(ReadFields, DomDocumentsGiveTheSameTreeAsParsedText)
{
    const char* xml = "<Tarsel><Version>2</Version><tone><set><title>A</title><lum>1;2;3</lum>"
                      "<lum>4;5;6</lum></set></tone><v a=\"1\"><![CDATA[x]]></v></Tarsel>";
    // No expected tree is written out here: the text parser's result is the reference, so a rule
    // changed in only one of the two readers shows up as a difference.
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QByteArray(xml)));
    ResultsTree fromDom;
    ReadFields(XmlTreeOfDocument(document), fromDom);
    EXPECT_EQ(dump(fromDom), treeOf(xml));
    // A document without a root element must still give a node that can be asked for its children.
    EXPECT_TRUE(XmlTreeOfDocument(QDomDocument()).children.empty());
}

TEST(DictSearch, LooksAtOneLevelForTheFirstNumberedKey)
{
    ResultsTree level;
    level.set(QStringLiteral("meas1"), QStringLiteral("a"));
    level.set(QStringLiteral("meas2"), QStringLiteral("b"));
    // Only this inner level holds a plain meas, so a search that went down into it would answer
    // "deep" where nothing is expected.
    auto nested = std::make_shared<ResultsTree>();
    nested->set(QStringLiteral("meas"), QStringLiteral("deep"));
    level.set(QStringLiteral("inner"), nested);

    EXPECT_EQ(DictSearch(level, QStringLiteral("meas"), 3), QStringLiteral("a"));
    EXPECT_EQ(DictSearch(level, QStringLiteral("MEAS"), 3), QStringLiteral("a"));
    // A limit of 1 does not reach meas1, although that key is there.
    EXPECT_FALSE(DictSearch(level, QStringLiteral("meas"), 1).has_value());
    EXPECT_FALSE(DictSearch(level, QStringLiteral("meas"), 0).has_value());
    EXPECT_FALSE(DictSearch(level, QStringLiteral("other"), 5).has_value());
}

} // namespace
