#pragma once
// A dictionary whose keys compare without regard to letter case, as the
// framework's text comparisons do, and which lists its keys in the order they
// were first added. Setting a key that is already there keeps the key's first
// spelling and its place, and replaces the value.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quello {

template <class V>
class CaseBlindDictionary {
public:
    using Entry = std::pair<QString, V>;

    void set(const QString& key, V value)
    {
        if (Entry* entry = find(key))
            entry->second = std::move(value);
        else
            mEntries.emplace_back(key, std::move(value));
    }

    bool contains(const QString& key) const { return find(key) != nullptr; }

    std::optional<V> get(const QString& key) const
    {
        if (const Entry* entry = find(key))
            return entry->second;
        return std::nullopt;
    }

    V value(const QString& key, const V& fallback = V()) const
    {
        const Entry* entry = find(key);
        return entry ? entry->second : fallback;
    }

    bool remove(const QString& key)
    {
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            if (it->first.compare(key, Qt::CaseInsensitive) == 0) {
                mEntries.erase(it);
                return true;
            }
        }
        return false;
    }

    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear() { mEntries.clear(); }
    const std::vector<Entry>& entries() const { return mEntries; }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

private:
    Entry* find(const QString& key)
    {
        for (Entry& entry : mEntries)
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
                return &entry;
        return nullptr;
    }
    const Entry* find(const QString& key) const { return const_cast<CaseBlindDictionary*>(this)->find(key); }

    std::vector<Entry> mEntries;
};

} // namespace quello
