// KeyedVector<K, V>: a map kept as a vector of (key, value) pairs sorted by key (K's
// operator<). Indices run from 0 to size() - 1 in key order. DefaultKeyedVector returns a
// default value for missing keys. Not thread-safe.
#pragma once

#include <sys/types.h>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <utils/Errors.h>

// Declared here rather than through <log/log.h>, which would fix LOG_TAG for the includer.
extern "C" void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...)
    __attribute__((noreturn, format(printf, 3, 4)));

namespace android {

template <typename KEY, typename VALUE>
class KeyedVector {
  public:
    typedef KEY key_type;
    typedef VALUE value_type;

    void clear() { mItems.clear(); }
    size_t size() const { return mItems.size(); }
    bool isEmpty() const { return mItems.empty(); }
    size_t capacity() const { return mItems.capacity(); }
    ssize_t setCapacity(size_t size) {
        mItems.reserve(size);
        return static_cast<ssize_t>(mItems.capacity());
    }

    // Index of key, or NAME_NOT_FOUND.
    ssize_t indexOfKey(const KEY& key) const {
        auto it = lowerBound(key);
        if (it == mItems.end() || key < it->first) return NAME_NOT_FOUND;
        return it - mItems.begin();
    }
    // The value of key, which must be present (the process aborts otherwise).
    const VALUE& valueFor(const KEY& key) const {
        ssize_t index = indexOfKey(key);
        if (index < 0) __android_log_assert("index < 0", "KeyedVector", "key not found");
        return mItems[index].second;
    }
    const VALUE& valueAt(size_t index) const { return mItems.at(index).second; }
    const KEY& keyAt(size_t index) const { return mItems.at(index).first; }
    const VALUE& operator[](size_t index) const { return valueAt(index); }

    VALUE& editValueFor(const KEY& key) {
        ssize_t index = indexOfKey(key);
        if (index < 0) __android_log_assert("index < 0", "KeyedVector", "key not found");
        return mItems[index].second;
    }
    VALUE& editValueAt(size_t index) { return mItems.at(index).second; }

    // Inserts (key, value), or replaces the value of an existing key. Returns the index.
    ssize_t add(const KEY& key, const VALUE& value) {
        auto it = lowerBoundMutable(key);
        if (it != mItems.end() && !(key < it->first)) {
            it->second = value;
        } else {
            it = mItems.insert(it, std::make_pair(key, value));
        }
        return it - mItems.begin();
    }
    // Same as add().
    ssize_t replaceValueFor(const KEY& key, const VALUE& value) { return add(key, value); }
    // Replaces the value at index. Returns index, or BAD_INDEX.
    ssize_t replaceValueAt(size_t index, const VALUE& value) {
        if (index >= mItems.size()) return BAD_INDEX;
        mItems[index].second = value;
        return static_cast<ssize_t>(index);
    }
    // Removes key. Returns the index it had, or NAME_NOT_FOUND.
    ssize_t removeItem(const KEY& key) {
        ssize_t index = indexOfKey(key);
        if (index >= 0) mItems.erase(mItems.begin() + index);
        return index;
    }
    // Removes count entries from index. Returns index, or BAD_INDEX when out of range.
    ssize_t removeItemsAt(size_t index, size_t count = 1) {
        if (index > mItems.size() || count > mItems.size() - index) return BAD_INDEX;
        mItems.erase(mItems.begin() + index, mItems.begin() + index + count);
        return static_cast<ssize_t>(index);
    }

  private:
    typedef std::vector<std::pair<KEY, VALUE>> Items;

    static bool keyLess(const std::pair<KEY, VALUE>& item, const KEY& key) {
        return item.first < key;
    }
    typename Items::const_iterator lowerBound(const KEY& key) const {
        return std::lower_bound(mItems.begin(), mItems.end(), key, keyLess);
    }
    typename Items::iterator lowerBoundMutable(const KEY& key) {
        return std::lower_bound(mItems.begin(), mItems.end(), key, keyLess);
    }

    Items mItems;
};

// A KeyedVector whose valueFor() returns the default value for a missing key.
template <typename KEY, typename VALUE>
class DefaultKeyedVector : public KeyedVector<KEY, VALUE> {
  public:
    explicit DefaultKeyedVector(const VALUE& defValue = VALUE()) : mDefault(defValue) {}

    const VALUE& valueFor(const KEY& key) const {
        ssize_t index = this->indexOfKey(key);
        return index >= 0 ? this->valueAt(index) : mDefault;
    }
    void setDefaultValue(const VALUE& v) { mDefault = v; }
    const VALUE& getDefaultValue() const { return mDefault; }

  private:
    VALUE mDefault;
};

}  // namespace android
