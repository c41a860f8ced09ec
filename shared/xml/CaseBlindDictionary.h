#pragma once
// A dictionary whose keys compare without regard to letter case, as the
// framework's text comparisons do, and which lists its keys in the order they
// were first added. Setting a key that is already there keeps the key's first
// spelling and its place, and replaces the value.
//
// The entries sit in a list in their order, each with the hash of its key. A
// small dictionary is searched along the list by hash; from kIndexedFrom entries
// on, an open-addressing index from hash to place makes setting and looking up a
// key take the same time however many keys there are, so a document with
// hundreds of thousands of sibling elements reads in linear time. The index
// holds only numbers: a key costs no allocation of its own. Removing a key
// renumbers the places after it.

#include <QChar>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quello {

// Hashes a key so that any two keys that QString::compare(..., Qt::CaseInsensitive)
// finds equal hash alike: it folds each UTF-16 unit exactly as that comparison
// does (a low surrogate together with the high one before it). ASCII folds to
// ASCII and nothing else folds into A-Z, so those units are folded here.
struct CaseBlindHash {
    std::size_t operator()(const QString& key) const noexcept
    {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        char16_t last = 0;
        for (const QChar unit : key) {
            char32_t code = unit.unicode();
            if (code < 0x80) {
                if (code >= u'A' && code <= u'Z')
                    code += u'a' - u'A';
            } else {
                if (QChar::isLowSurrogate(code) && QChar::isHighSurrogate(last))
                    code = QChar::surrogateToUcs4(last, unit.unicode());
                code = QChar::toCaseFolded(static_cast<uint>(code));
            }
            last = unit.unicode();
            hash = (hash ^ code) * 1099511628211ull;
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

    // Enters key with value unless it is there; answers its value and whether it
    // was entered now.
    std::pair<V*, bool> tryEmplace(const QString& key, V value)
    {
        const std::uint32_t hash = hashOf(key);
        if (const std::size_t found = find(key, hash); found != kMissing)
            return {&mEntries[found].second, false};
        return {&append(key, hash, std::move(value)), true};
    }

    void set(const QString& key, V value)
    {
        const std::uint32_t hash = hashOf(key);
        if (const std::size_t found = find(key, hash); found != kMissing)
            mEntries[found].second = std::move(value);
        else
            append(key, hash, std::move(value));
    }

    bool contains(const QString& key) const { return find(key, hashOf(key)) != kMissing; }

    std::optional<V> get(const QString& key) const
    {
        if (const Entry* entry = entryOf(key))
            return entry->second;
        return std::nullopt;
    }

    V value(const QString& key, const V& fallback = V()) const
    {
        const Entry* entry = entryOf(key);
        return entry ? entry->second : fallback;
    }

    bool remove(const QString& key)
    {
        const std::size_t position = find(key, hashOf(key));
        if (position == kMissing)
            return false;
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(position));
        mHashes.erase(mHashes.begin() + static_cast<std::ptrdiff_t>(position));
        mSlots.clear();
        if (mEntries.size() >= kIndexedFrom)
            rebuildIndex(mEntries.size());
        return true;
    }

    // Room for count entries without moving the list or growing the index.
    void reserve(std::size_t count)
    {
        mEntries.reserve(count);
        mHashes.reserve(count);
        if (count >= kIndexedFrom && slotCountFor(count) > mSlots.size())
            rebuildIndex(count);
    }

    std::size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear()
    {
        mEntries.clear();
        mHashes.clear();
        mSlots.clear();
    }
    const std::vector<Entry>& entries() const { return mEntries; }
    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

private:
    static constexpr std::size_t kMissing = static_cast<std::size_t>(-1);
    static constexpr std::size_t kIndexedFrom = 16;

    static std::uint32_t hashOf(const QString& key)
    {
        const std::size_t hash = CaseBlindHash{}(key);
        return static_cast<std::uint32_t>(hash ^ (static_cast<std::uint64_t>(hash) >> 32));
    }

    // A power of two at least twice count, so that the index stays at most half full.
    static std::size_t slotCountFor(std::size_t count)
    {
        std::size_t size = 32;
        while (size < 2 * count)
            size *= 2;
        return size;
    }

    std::size_t find(const QString& key, std::uint32_t hash) const
    {
        if (mSlots.empty()) {
            for (std::size_t i = 0; i < mHashes.size(); ++i)
                if (mHashes[i] == hash && CaseBlindEqual{}(mEntries[i].first, key))
                    return i;
            return kMissing;
        }
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t place = mSlots[slot];
            if (place == 0)
                return kMissing;
            if (mHashes[place - 1] == hash && CaseBlindEqual{}(mEntries[place - 1].first, key))
                return place - 1;
        }
    }

    V& append(const QString& key, std::uint32_t hash, V value)
    {
        mEntries.emplace_back(key, std::move(value));
        try {
            mHashes.push_back(hash);
            if (!mSlots.empty() || mEntries.size() >= kIndexedFrom)
                indexLast();
        } catch (...) {
            // As it was: the list and the hashes of the same length, and no index
            // (which the next change rebuilds; until then the list is searched).
            mEntries.pop_back();
            if (mHashes.size() > mEntries.size())
                mHashes.pop_back();
            mSlots.clear();
            throw;
        }
        return mEntries.back().second;
    }

    const Entry* entryOf(const QString& key) const
    {
        const std::size_t found = find(key, hashOf(key));
        return found == kMissing ? nullptr : &mEntries[found];
    }

    // Enters the last entry into the index, growing it first when it would be
    // more than half full.
    void indexLast()
    {
        if (mSlots.size() < 2 * mEntries.size()) {
            rebuildIndex(mEntries.size());
            return;
        }
        place(mEntries.size() - 1);
    }

    void place(std::size_t position)
    {
        const std::size_t mask = mSlots.size() - 1;
        std::size_t slot = mHashes[position] & mask;
        while (mSlots[slot] != 0)
            slot = (slot + 1) & mask;
        mSlots[slot] = static_cast<std::uint32_t>(position + 1);
    }

    void rebuildIndex(std::size_t count)
    {
        std::vector<std::uint32_t> table(slotCountFor(count), 0);
        mSlots.swap(table);
        for (std::size_t i = 0; i < mEntries.size(); ++i)
            place(i);
    }

    std::vector<Entry> mEntries;
    std::vector<std::uint32_t> mHashes; // the hash of each entry's key, by place
    // 0 for an empty slot, else a place in mEntries plus one.
    std::vector<std::uint32_t> mSlots;
};

} // namespace quello
