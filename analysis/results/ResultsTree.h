#pragma once
// The results document read into nested dictionaries. Keys compare without
// regard to letter case and come back in the order they were entered; a value
// is a text exactly as the document holds it or a nested level. Repeated
// element names within one level get numbered keys (UniqueName): meas, meas1,
// meas2 ...
//
// The reader knows no element name of the results document; it works on any
// XML element tree (quello::XmlNode, from the bounded parser or from a DOM).

#include "shared/xml/BoundedXml.h"
#include "shared/xml/CaseBlindDictionary.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

class QDomDocument;
class QDomNode;

class ResultsTree;
using ResultsValue = std::variant<QString, std::shared_ptr<ResultsTree>>;

class ResultsTree : public quello::CaseBlindDictionary<ResultsValue> {
public:
    // The text under key; nothing when the key is absent or holds a level.
    std::optional<QString> text(const QString& key) const;
    // The text under key, or fallback when it is absent or holds a level.
    QString textOr(const QString& key, const QString& fallback) const;
    // The level under key; null when the key is absent or holds a text.
    std::shared_ptr<ResultsTree> level(const QString& key) const;
};

// Hands out a distinct key for every occurrence of a name within one level: the
// name itself the first time, then the name followed by 1, 2, ... Names compare
// without regard to case; the answer keeps the case it was asked in.
class UniqueName {
public:
    QString Name(const QString& name);

private:
    // Each name's last number.
    quello::CaseBlindDictionary<std::int64_t> mCounts;
};

// Reads the child nodes of node (not node itself) into level, with namer for
// that level (a fresh one when null).
void ReadFields(const quello::XmlNode& node, ResultsTree& level, UniqueName* namer = nullptr);
// Enters every attribute of node into level under its own name.
void ReadAttributes(const quello::XmlNode& node, ResultsTree& level);

// The first of name, name1 ... name(count - 1) that the level holds, as text;
// nothing when none is there or count is below 1. Looks at one level only.
std::optional<QString> DictSearch(const ResultsTree& level, const QString& name, std::int64_t count);

// The element tree of a DOM document's root element, for documents built in
// memory (a run's results). Text, CDATA, comments and processing instructions
// keep their kinds; whitespace-only text is dropped as the parser drops it.
// An empty node when the document has no root element.
quello::XmlNode XmlTreeOfDocument(const QDomDocument& document);
