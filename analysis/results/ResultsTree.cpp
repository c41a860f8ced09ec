/*
 * Turns an XML element tree into nested dictionaries and looks values up in them. ReadFields walks
 * the children recursively: an element that wraps a single childless node is folded into the level
 * around it, while a larger one gets a level of its own. One UniqueName per level numbers repeated
 * names, and folded elements share it with their surroundings. A DOM document first passes through
 * XmlTreeOfDocument, so the same walk serves it too.
 */
#include "analysis/results/ResultsTree.h"

#include <QDomDocument>

#include <charconv>

std::optional<QString> ResultsTree::text(const QString& key) const
{
    const std::optional<ResultsValue> value = get(key);
    if (!value)
        return std::nullopt;
    if (const auto* text = std::get_if<QString>(&*value))
        return *text;
    return std::nullopt;
}

QString ResultsTree::textOr(const QString& key, const QString& fallback) const
{
    return text(key).value_or(fallback);
}

std::shared_ptr<ResultsTree> ResultsTree::level(const QString& key) const
{
    const std::optional<ResultsValue> value = get(key);
    if (!value)
        return nullptr;
    if (const auto* level = std::get_if<std::shared_ptr<ResultsTree>>(&*value))
        return *level;
    return nullptr;
}

QString UniqueName::Name(const QString& name)
{
    // One look-up per name: the first occurrence enters it at 0.
    const auto [count, added] = mCounts.tryEmplace(name, 0);
    if (added)
        return name;
    // The numbered name in one allocation.
    char digits[24];
    // The count is raised before it is written, so the second "meas" becomes "meas1" and the third
    // "meas2". 24 characters hold any 64-bit number.
    const int length = static_cast<int>(std::to_chars(digits, digits + sizeof digits, ++*count).ptr - digits);
    QString numbered;
    numbered.reserve(name.size() + length);
    numbered.append(name).append(QLatin1String(digits, length));
    return numbered;
}

void ReadAttributes(const quello::XmlNode& node, ResultsTree& level)
{
    for (const auto& [name, value] : node.attributes)
        level.set(name, value);
}

void ReadFields(const quello::XmlNode& node, ResultsTree& level, UniqueName* namer)
{
    using Kind = quello::XmlNode::Kind;
    UniqueName ownNamer;
    if (!namer) {
        // A level of its own: room for an entry per child at once.
        namer = &ownNamer;
        level.reserve(level.size() + node.children.size());
    }

    for (const quello::XmlNode& child : node.children) {
        const std::size_t grandChildren = child.children.size();
        // For <Version>2</Version> the recursive call sees the text node, with Version as its
        // parent, and enters "Version" = "2" here. Passing namer on is what lets repeated leaves
        // be numbered against each other. The leaf's attributes land in this level too, under
        // their own unnumbered names.
        if (grandChildren == 1 && child.children.front().children.empty()) {
            // A leaf: its only child is handled as if it stood in this level.
            ReadAttributes(child, level);
            ReadFields(child, level, namer);
        } else if (grandChildren >= 1) {
            auto sublevel = std::make_shared<ResultsTree>();
            // Entered before it is filled; the dictionary and this pointer share one level, so
            // later additions show in both.
            level.set(namer->Name(child.name), sublevel);
            ReadAttributes(child, *sublevel);
            ReadFields(child, *sublevel, nullptr);
        } else if (child.kind == Kind::Text) {
            // A text node has no name of its own, so it takes that of the element around it.
            level.set(namer->Name(node.name), child.text);
        } else if (child.kind == Kind::Element && !child.attributes.empty()) {
            auto sublevel = std::make_shared<ResultsTree>();
            level.set(namer->Name(child.name), sublevel);
            ReadAttributes(child, *sublevel);
        }
        // Childless elements without attributes, CDATA, comments and processing
        // instructions enter nothing and are not counted.
    }
}

// With count 3 the keys tried are name, name1 and name2. The search ends at the first key present,
// even one that holds a level, which gives an empty text rather than nothing.
std::optional<QString> DictSearch(const ResultsTree& level, const QString& name, std::int64_t count)
{
    for (std::int64_t i = 1; i <= count; ++i) {
        const QString key = i == 1 ? name : name + QString::number(i - 1);
        if (level.contains(key)) {
            const std::optional<ResultsValue> value = level.get(key);
            if (const auto* text = std::get_if<QString>(&*value))
                return *text;
            return QString();
        }
    }
    return std::nullopt;
}

namespace {

quello::XmlNode nodeOf(const QDomNode& node)
{
    using Kind = quello::XmlNode::Kind;
    quello::XmlNode result;
    if (node.isElement()) {
        result.kind = Kind::Element;
        result.name = node.nodeName();
        const QDomNamedNodeMap attributes = node.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            result.attributes.emplace_back(attribute.name(), attribute.value());
        }
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            // Indentation kept as text would add to the child count, and ReadFields would no
            // longer recognise an indented leaf.
            if (child.isText() && !child.isCDATASection() && child.nodeValue().trimmed().isEmpty())
                continue;
            result.children.push_back(nodeOf(child));
        }
    } else if (node.isCDATASection()) {
        // isText() is also true for a CDATA section, so this test must come before the one for
        // text.
        result.kind = Kind::CData;
        result.text = node.nodeValue();
    } else if (node.isText()) {
        result.kind = Kind::Text;
        result.text = node.nodeValue();
    } else {
        result.kind = Kind::Other;
    }
    return result;
}

} // namespace

quello::XmlNode XmlTreeOfDocument(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return quello::XmlNode();
    return nodeOf(root);
}
