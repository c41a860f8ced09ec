#pragma once
// A dictionary whose keys compare without regard to letter case, as the
// framework's text comparisons do, and which lists its keys in the order they
// were first added. Setting a key that is already there keeps the key's first
// spelling and its place, and replaces the value.
//
// The entries sit in a list in their order; an index from each key to its place
// in the list makes setting and looking up a key take the same time however many
// keys there are, so a document with hundreds of thousands of sibling elements
// reads in linear time. Removing a key renumbers the places after it.

#include <QChar>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quello {

// Hashes a key so that any two keys that QString::compare(..., Qt::CaseInsensitive)
// finds equal hash alike: it folds each UTF-16 unit exactly as that comparison
// does (a low surrogate together with the high one before it).
struct CaseBlindHash {
    std::size_t operator()(const QString& key) const noexcept
    {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        char16_t last = 0;
        for (const QChar unit : key) {
            char32_t code = unit.unicode();
            if (QChar::isLowSurrogate(code) && QChar::isHighSurrogate(last))
                code = QChar::surrogateToUcs4(last, unit.unicode());
            last = unit.unicode();
            hash = (hash ^ QChar::toCaseFolded(static_cast<uint>(code))) * 1099511628211ull;
        }
        return static_cast<std::size_t>(hash ^ (hash >> 32));
    }
};

struct CaseBlindEqual {
    bool operator()(const QString& a, const QString& b) const noexcept
    {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    }
};

template <class V>
class CaseBlindDictionary {
public:
    using Entry = std::pair<QString, V>;

    void set(const QString& key, V value)
    {
        const auto [place, added] = mIndex.try_emplace(key, mEntries.size());
        if (added) {
            try {
                mEntries.emplace_back(key, std::move(value));
            } catch (...) {
                mIndex.erase(place);
                throw;
            }
        } else {
            mEntries[place->second].second = std::move(value);
        }
    }

    bool contains(const QString& key) const { return mIndex.find(key) != mIndex.end(); }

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
        const auto place = mIndex.find(key);
        if (place == mIndex.end())
            return false;
        const std::size_t position = place->second;
        mIndex.erase(place);
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(position));
        for (std::size_t i = position; i < mEntries.size(); ++i)
            mIndex[mEntries[i].first] = i;
        return true;
    }

    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear()
    {
        mEntries.clear();
        mIndex.clear();
    }
    const std::vector<Entry>& entries() const { return mEntries; }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

private:
    const Entry* find(const QString& key) const
    {
        const auto place = mIndex.find(key);
        return place == mIndex.end() ? nullptr : &mEntries[place->second];
    }

    std::vector<Entry> mEntries;
    // Each key in its first spelling, to its place in mEntries.
    std::unordered_map<QString, std::size_t, CaseBlindHash, CaseBlindEqual> mIndex;
};

} // namespace quello
