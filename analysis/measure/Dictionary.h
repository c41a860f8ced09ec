#pragma once
// The step record a test's worker hands to its UI side: text keys (compared
// without regard to letter case, as the program compares texts) and values,
// in the order they were first set.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <utility>
#include <vector>

namespace measure {

class Dictionary {
public:
    using Pair = std::pair<QString, QVariant>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Pair> pairs)
    {
        for (const auto& [key, value] : pairs)
            Value(key) = value;
    }

    bool HasKey(const QString& key) const { return Find(key) != nullptr; }
    // The value of a key, or `fallback` when the key is absent.
    QVariant Lookup(const QString& key, const QVariant& fallback = QVariant()) const
    {
        const QVariant* found = Find(key);
        return found ? *found : fallback;
    }
    // The value of a key, added empty when absent.
    QVariant& Value(const QString& key)
    {
        for (auto& entry : mEntries)
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
                return entry.second;
        mEntries.emplace_back(key, QVariant());
        return mEntries.back().second;
    }
    std::size_t Count() const { return mEntries.size(); }
    const std::vector<Pair>& Entries() const { return mEntries; }

private:
    const QVariant* Find(const QString& key) const
    {
        for (const auto& entry : mEntries)
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
                return &entry.second;
        return nullptr;
    }

    std::vector<Pair> mEntries;
};

// The pair that names a step: "where" = n.
inline Dictionary::Pair Where(std::int64_t n)
{
    return {QStringLiteral("where"), QVariant::fromValue<qlonglong>(n)};
}

// The step number under "where" as an integer; false when the key is absent or
// holds no number.
inline bool StageOf(const Dictionary& arguments, std::int64_t& stage)
{
    if (!arguments.HasKey(QStringLiteral("where")))
        return false;
    bool ok = false;
    stage = arguments.Lookup(QStringLiteral("where")).toLongLong(&ok);
    return ok;
}

} // namespace measure
