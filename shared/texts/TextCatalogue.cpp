/*
 * Resolves catalogue entries to text, finds them by key, and splits or fills the resulting
 * strings.
 */
#include "shared/texts/TextCatalogue.h"

#include <QStringList>

namespace quello::texts {

QString Text(const Entry& entry, const QString& language)
{
    if (!entry.translatable)
        return QString::fromUtf8(entry.english);
    return quello::LocalizedText(entry.module, entry.name, entry.english, language);
}

std::optional<QString> Lookup(std::span<const Entry> entries, const QString& module, const QString& name,
                              const QString& language)
{
    // A linear search in table order: if two rows share a key, the earlier one answers.
    for (const Entry& e : entries) {
        if (module == QLatin1String(e.module) && name == QLatin1String(e.name))
            return Text(e, language);
    }
    return std::nullopt;
}

void Append(std::vector<Entry>& table, std::span<const Entry> module)
{
    table.insert(table.end(), module.begin(), module.end());
}

QStringList ListItems(const QString& list)
{
    const QChar separator = list.contains(QChar(13)) ? QChar(13) : QChar(10);
    return list.split(separator);
}

QString FillAll(const QString& text, std::span<const std::pair<QString, QString>> values)
{
    QString out;
    out.reserve(text.size());
    int at = 0;
    while (at < text.size()) {
        const std::pair<QString, QString>* best = nullptr;
        for (const auto& v : values) {
            // Empty placeholders are skipped because they would match everywhere without moving
            // `at` on, and the loop would never end. With "#" and "##" as placeholders, "a##b" has
            // "##" replaced once, not "#" twice; of two equal placeholders the first in the list
            // wins.
            if (!v.first.isEmpty() && text.midRef(at, v.first.size()) == v.first &&
                (best == nullptr || v.first.size() > best->first.size()))
                best = &v;
        }
        if (best != nullptr) {
            out += best->second;
            at += best->first.size();
        } else {
            out += text.at(at);
            ++at;
        }
    }
    return out;
}

} // namespace quello::texts
