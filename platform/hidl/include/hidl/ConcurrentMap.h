// A map guarded by its own mutex, for the runtime's process-wide tables.
#pragma once

#include <map>
#include <mutex>

namespace android {
namespace hardware {

template <typename K, typename V>
class ConcurrentMap {
  public:
    void set(K&& k, V&& v) {
        std::unique_lock<std::mutex> lock(mMutex);
        mMap[std::forward<K>(k)] = std::forward<V>(v);
    }
    void set(const K& k, const V& v) {
        std::unique_lock<std::mutex> lock(mMutex);
        mMap[k] = v;
    }

    // The value of k, or def when absent.
    V get(const K& k, const V& def = V()) const {
        std::unique_lock<std::mutex> lock(mMutex);
        auto it = mMap.find(k);
        return it == mMap.end() ? def : it->second;
    }

    bool contains(const K& k) const {
        std::unique_lock<std::mutex> lock(mMutex);
        return mMap.find(k) != mMap.end();
    }

    size_t erase(const K& k) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mMap.erase(k);
    }

    // Erases k only while it still maps to v.
    size_t eraseIfEqual(const K& k, const V& v) {
        std::unique_lock<std::mutex> lock(mMutex);
        auto it = mMap.find(k);
        if (it == mMap.end() || !(it->second == v)) return 0;
        mMap.erase(it);
        return 1;
    }

    // For a check and an update under one lock: lock(), the *Locked calls, unlock().
    void lock() { mMutex.lock(); }
    void unlock() { mMutex.unlock(); }
    void setLocked(const K& k, const V& v) { mMap[k] = v; }
    V getLocked(const K& k, const V& def = V()) const {
        auto it = mMap.find(k);
        return it == mMap.end() ? def : it->second;
    }

  private:
    mutable std::mutex mMutex;
    std::map<K, V> mMap;
};

}  // namespace hardware
}  // namespace android
