/*
 * Turns XML bytes into a tree of nodes by pulling tokens from a QXmlStreamReader. The loop keeps a
 * stack of the elements still open: a start tag adds a node under the top one and pushes it, an
 * end tag pops it, and text goes to whichever is on top. Refusals inside the loop are raised as
 * errors on the reader itself, so they end the loop and reach the result by the same path as
 * faults the reader finds.
 */
#include "shared/xml/BoundedXml.h"

#include <QXmlStreamReader>

namespace quello {

// The pointers lead into children, so they hold only while this node lives and that list is
// unchanged.
std::vector<const XmlNode*> XmlNode::childElements() const
{
    std::vector<const XmlNode*> elements;
    for (const XmlNode& child : children)
        if (child.kind == Kind::Element)
            elements.push_back(&child);
    return elements;
}

// Only the first child counts: a comment or CDATA section ahead of the text gives an empty string.
QString XmlNode::value() const
{
    if (!children.empty() && children.front().kind == Kind::Text)
        return children.front().text;
    return QString();
}

XmlParseResult ParseBoundedXml(const QByteArray& bytes)
{
    XmlParseResult result;
    if (bytes.size() > kMaxXmlBytes) {
        result.error = 1;
        result.message = QStringLiteral("document too large");
        return result;
    }

    QXmlStreamReader reader(bytes);
    // The path from the root to the innermost open element. The pointers stay good because only
    // the top element's children grow: a list that reallocates moves closed siblings, never an
    // element still on the path.
    std::vector<XmlNode*> open;
    bool haveRoot = false;
    QString lastName;
    // Raising an error makes atEnd() true, and its CustomError kind becomes code 1 below.
    auto refuse = [&](const QString& why) { reader.raiseError(why); };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            refuse(QStringLiteral("document type declarations are not accepted"));
            break;
        case QXmlStreamReader::EntityReference:
            refuse(QStringLiteral("undeclared entity"));
            break;
        case QXmlStreamReader::StartElement: {
            // The stack holds the ancestors of the new element, so 64 levels are read and the 65th
            // is refused.
            if (static_cast<int>(open.size()) >= kMaxXmlDepth) {
                refuse(QStringLiteral("elements nested too deep"));
                break;
            }
            XmlNode element;
            // Siblings often share a name: they share its text too.
            const QStringRef name = reader.name();
            if (name != lastName)
                lastName = name.toString();
            // The local name, without its prefix, while attributes keep theirs: <a:b c:d="1">
            // gives b and c:d.
            element.name = lastName;
            // Read through a const copy: iterating the reader's own answer would
            // detach it, one allocation per element even without attributes.
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes)
                element.attributes.emplace_back(attribute.qualifiedName().toString(), attribute.value().toString());
            if (open.empty()) {
                result.root = std::move(element);
                haveRoot = true;
                open.push_back(&result.root);
            } else {
                open.back()->children.push_back(std::move(element));
                open.push_back(&open.back()->children.back());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty() && !reader.isWhitespace()) {
                XmlNode node;
                node.kind = reader.isCDATA() ? XmlNode::Kind::CData : XmlNode::Kind::Text;
                // A deep copy: toString() of a reference covering the reader's
                // whole text buffer shares that buffer, and the reader then
                // reallocates it for the next token, once per text node.
                const QStringRef text = reader.text();
                node.text = QString(text.constData(), text.size());
                open.back()->children.push_back(std::move(node));
            }
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            if (!open.empty()) {
                XmlNode node;
                // The content is not kept, but the node holds its place among the children, which
                // value() depends on.
                node.kind = XmlNode::Kind::Other;
                open.back()->children.push_back(std::move(node));
            }
            break;
        default:
            break;
        }
    }

    if (reader.hasError() || !haveRoot) {
        switch (reader.error()) {
        case QXmlStreamReader::CustomError:
            result.error = 1;
            break;
        case QXmlStreamReader::PrematureEndOfDocumentError:
            result.error = 3;
            break;
        case QXmlStreamReader::NoError:
            result.error = 3; // nothing but a declaration or comments
            break;
        default:
            result.error = 2;
            break;
        }
        result.message = reader.errorString();
        // Drops the half-built tree, so an error never comes with part of a document.
        result.root = XmlNode();
    }
    return result;
}

} // namespace quello
