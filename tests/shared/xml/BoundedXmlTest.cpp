/*
 * Checks that an XML parser with limits on size and depth returns the right tree, or an error code
 * with a message and an empty tree. Accepted documents are turned into a short text form, so that
 * a whole tree is compared as one string. Refused documents are grouped by code: 1 for a document
 * type or an exceeded limit, 2 for malformed content, 3 for input that ends before a root element
 * is complete.
 */
#include "shared/xml/BoundedXml.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The tree as text: elements as name[attributes](children), text as "t",
// CDATA as <"t">, anything else as ?.
QString shapeOf(const quello::XmlNode& node)
{
    using Kind = quello::XmlNode::Kind;
    switch (node.kind) {
    case Kind::Text: return QLatin1Char('"') + node.text + QLatin1Char('"');
    case Kind::CData: return QStringLiteral("<\"") + node.text + QStringLiteral("\">");
    case Kind::Other: return QStringLiteral("?");
    // Only elements go on to the code below, which adds brackets just when there is something to
    // put in them: an empty element b gives "b", not "b[]()".
    case Kind::Element: break;
    }
    QStringList attributes;
    for (const auto& [name, value] : node.attributes)
        attributes << name + QLatin1Char('=') + value;
    QStringList children;
    for (const quello::XmlNode& child : node.children)
        children << shapeOf(child);
    QString shape = node.name;
    if (!attributes.isEmpty())
        shape += QLatin1Char('[') + attributes.join(QLatin1Char(' ')) + QLatin1Char(']');
    if (!children.isEmpty())
        shape += QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
    return shape;
}

// A depth of 2 gives <e><e></e></e>, so the argument is exactly the number of open elements at the
// deepest point.
QByteArray nested(int depth)
{
    return QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth);
}

TEST(ParseBoundedXml, ReadsTheTreeInDocumentOrder)
{
    struct Case {
        const char* xml;
        const char* shape;
    };
    // Whitespace between elements leaves no text node, but spaces around real text are kept, as in
    // "  2.50 ". Neighbouring references join into one text, "&A". Comments and instructions
    // inside the root count as children, while those outside it leave no trace.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<r>\n  <a x=\"1\" y=\"&lt;2\">text</a>\n  <b/>\n</r>", "r(a[x=1 y=<2](\"text\") b)"},
        {"<r><!-- note --><?pi data?><c><![CDATA[<raw>]]></c></r>", "r(? ? c(<\"<raw>\">))"},
        {"<r>one<i>x</i>two</r>", "r(\"one\" i(\"x\") \"two\")"},
        {"<r><v>  2.50 </v></r>", "r(v(\"  2.50 \"))"},
        {"<r>&amp;&#65;</r>", "r(\"&A\")"},
        {"<!-- before --><r/><!-- after -->", "r"},
    };
    for (const Case& c : cases) {
        const quello::XmlParseResult result = quello::ParseBoundedXml(QByteArray(c.xml));
        EXPECT_EQ(result.error, 0) << c.xml << ": " << result.message.toStdString();
        EXPECT_EQ(shapeOf(result.root), QString::fromLatin1(c.shape)) << c.xml;
    }

    const quello::XmlNode root = quello::ParseBoundedXml("<r>lead<a>1</a>mid<b/><!--c--></r>").root;
    ASSERT_EQ(root.childElements().size(), 2u);
    EXPECT_EQ(root.childElements()[1]->name, "b");
    // The value is the first text alone, not "leadmid", and childElements skips both the texts and
    // the comment.
    EXPECT_EQ(root.value(), "lead");
    EXPECT_EQ(root.childElements()[0]->value(), "1");
    EXPECT_EQ(root.childElements()[1]->value(), QString());
}

TEST(ParseBoundedXml, RefusesHostileOrBrokenDocumentsWithTheirCode)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int error;
    };
    const Case cases[] = {
        {"document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", 1},
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>", 1},
        {"undeclared entity", "<r>&nope;</r>", 2},
        {"too deep", nested(quello::kMaxXmlDepth + 1), 1},
        {"too large", QByteArray("<r>") + QByteArray(quello::kMaxXmlBytes, 'x') + "</r>", 1},
        {"mismatched tags", "<r><a></b></r>", 2},
        {"two roots", "<r/><s/>", 2},
        {"unclosed", "<r><a>", 3},
        {"empty", QByteArray(), 3},
        {"declaration only", "<?xml version=\"1.0\"?><!-- c -->", 3},
    };
    for (const Case& c : cases) {
        const quello::XmlParseResult result = quello::ParseBoundedXml(c.bytes);
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_FALSE(result.message.isEmpty()) << c.what;
        // A refused document must not leave a half-built tree behind, even when the error comes
        // after several elements, as with the mismatched tags.
        EXPECT_TRUE(result.root.name.isEmpty() && result.root.children.empty()) << c.what;
    }
    // The depth limit is inclusive: exactly kMaxXmlDepth levels pass, and one more is refused
    // above.
    EXPECT_EQ(quello::ParseBoundedXml(nested(quello::kMaxXmlDepth)).error, 0);
}

} // namespace
