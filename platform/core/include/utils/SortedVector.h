// SortedVector<T>: a vector kept in ascending order (by T's operator<) without duplicates.
// Indices run from 0 to size() - 1; lookups are binary searches. Not thread-safe.
#pragma once

#include <sys/types.h>
#include <algorithm>
#include <cstddef>
#include <vector>

#include <utils/Errors.h>

namespace android {

template <class T>
class SortedVector {
  public:
    size_t size() const { return mItems.size(); }
    bool isEmpty() const { return mItems.empty(); }
    size_t capacity() const { return mItems.capacity(); }
    ssize_t setCapacity(size_t size) {
        mItems.reserve(size);
        return static_cast<ssize_t>(mItems.capacity());
    }
    const T* array() const { return mItems.data(); }

    // Index of item, or NAME_NOT_FOUND.
    ssize_t indexOf(const T& item) const {
        auto it = std::lower_bound(mItems.begin(), mItems.end(), item);
        if (it == mItems.end() || item < *it) return NAME_NOT_FOUND;
        return it - mItems.begin();
    }
    // Index where item is or would be inserted.
    size_t orderOf(const T& item) const {
        return std::lower_bound(mItems.begin(), mItems.end(), item) - mItems.begin();
    }

    const T& itemAt(size_t index) const { return mItems.at(index); }
    const T& operator[](size_t index) const { return itemAt(index); }
    const T& top() const { return mItems.back(); }

    // Inserts item, or replaces the equal one. Returns its index.
    ssize_t add(const T& item) {
        auto it = std::lower_bound(mItems.begin(), mItems.end(), item);
        if (it != mItems.end() && !(item < *it)) {
            *it = item;
        } else {
            it = mItems.insert(it, item);
        }
        return it - mItems.begin();
    }
    // Adds every item of other. Returns OK.
    ssize_t merge(const SortedVector<T>& other) {
        for (const T& item : other.mItems) add(item);
        return OK;
    }
    // Removes item. Returns the index it had, or NAME_NOT_FOUND.
    ssize_t remove(const T& item) {
        ssize_t index = indexOf(item);
        if (index >= 0) mItems.erase(mItems.begin() + index);
        return index;
    }
    // Removes count items from index. Returns index, or BAD_INDEX when out of range.
    ssize_t removeItemsAt(size_t index, size_t count = 1) {
        if (index > mItems.size() || count > mItems.size() - index) return BAD_INDEX;
        mItems.erase(mItems.begin() + index, mItems.begin() + index + count);
        return static_cast<ssize_t>(index);
    }
    ssize_t removeAt(size_t index) { return removeItemsAt(index); }
    void clear() { mItems.clear(); }

    typename std::vector<T>::const_iterator begin() const { return mItems.begin(); }
    typename std::vector<T>::const_iterator end() const { return mItems.end(); }

  private:
    std::vector<T> mItems;
};

}  // namespace android
