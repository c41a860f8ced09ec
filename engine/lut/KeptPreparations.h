#pragma once

// What an export made of its profiles, kept for the next exports of the same profiles: a
// few preparations by their keys (compared whole), the one found or kept last first, the
// oldest let go past the count. Any thread may find and keep at once; a preparation found
// stays alive for its finder while the others let it go.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace trelmo {

template <typename Key, typename Preparation>
class KeptPreparations {
public:
    explicit KeptPreparations(size_t most) : mMost(most) {}

    std::shared_ptr<const Preparation> find(const Key& key) {
        const std::lock_guard<std::mutex> lock(mMutex);
        for (auto it = mKept.begin(); it != mKept.end(); ++it)
            if (it->first == key) {
                mKept.splice(mKept.begin(), mKept, it);
                return mKept.front().second;
            }
        return nullptr;
    }

    void keep(const Key& key, std::shared_ptr<const Preparation> made) {
        std::shared_ptr<const Preparation> gone;
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            for (auto it = mKept.begin(); it != mKept.end(); ++it)
                if (it->first == key) {
                    mKept.erase(it);
                    break;
                }
            mKept.emplace_front(key, std::move(made));
            if (mKept.size() > mMost) {
                gone = std::move(mKept.back().second);
                mKept.pop_back();
            }
        }
        // Let go outside the lock: a preparation's end frees its tables.
    }

    void forget() {
        std::list<std::pair<Key, std::shared_ptr<const Preparation>>> gone;
        const std::lock_guard<std::mutex> lock(mMutex);
        gone.swap(mKept);
    }

private:
    const size_t mMost;
    std::mutex mMutex;
    std::list<std::pair<Key, std::shared_ptr<const Preparation>>> mKept;
};

}   // namespace trelmo
