#pragma once
// A small XML tree read from untrusted bytes: results documents a user chooses,
// record files that any program may have left in the database folder, and the
// deciphered display list. A document type declaration is refused outright, so
// no entity is ever declared or expanded, and the input and its nesting are
// capped.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace quello {

struct XmlNode {
    enum class Kind { Element, Text, CData, Other };
    Kind kind = Kind::Element;
    QString name; // elements
    QString text; // text and CDATA
    // Element attributes as name and value, in document order.
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<XmlNode> children;

    // The node's child elements, in document order.
    std::vector<const XmlNode*> childElements() const;
    // The text of the first child node when it is a text node; empty otherwise.
    QString value() const;
};

struct XmlParseResult {
    // 0 when the document was read; otherwise a non-zero code: 1 refused (too
    // large, too deep, a document type declaration), 2 not well-formed, 3 ended
    // early (an empty file among them).
    int error = 0;
    QString message;
    XmlNode root; // the document element
};

inline constexpr qsizetype kMaxXmlBytes = 4 * 1024 * 1024;
inline constexpr int kMaxXmlDepth = 64;

// Whitespace-only text between elements is dropped, as a DOM parser does;
// comments and processing instructions become Other nodes.
XmlParseResult ParseBoundedXml(const QByteArray& bytes);

} // namespace quello
