/*
 * Checks the sorted containers from utils: KeyedVector keeps keys in order and reports where each
 * add lands, DefaultKeyedVector answers missing keys with a default that can be changed, and
 * SortedVector holds each value once. Keys copies the keys out in index order so that a whole
 * ordering can be compared in one assertion.
 */
#include <utils/KeyedVector.h>
#include <utils/RefBase.h>
#include <utils/SortedVector.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using android::DefaultKeyedVector;
using android::KeyedVector;
using android::SortedVector;

template <typename K, typename V>
std::vector<K> Keys(const KeyedVector<K, V>& v) {
    std::vector<K> keys;
    for (size_t i = 0; i < v.size(); ++i) keys.push_back(v.keyAt(i));
    return keys;
}

TEST(KeyedVector, KeepsKeysSortedAndReplacesOnAdd) {
    KeyedVector<int, std::string> v;
    EXPECT_TRUE(v.isEmpty());
    // add returns the index the key lands at: 30 goes in at 0, then 10 takes 0 and pushes 30
    // along, then 20 lands between them at 1.
    EXPECT_EQ(0, v.add(30, "c"));
    EXPECT_EQ(0, v.add(10, "a"));
    EXPECT_EQ(1, v.add(20, "b"));
    // A repeated key replaces its value in place and returns the same index.
    EXPECT_EQ(1, v.add(20, "B"));
    EXPECT_EQ(std::vector<int>({10, 20, 30}), Keys(v));
    EXPECT_EQ("B", v.valueFor(20));
    EXPECT_EQ("c", v.valueAt(2));
    EXPECT_EQ(android::NAME_NOT_FOUND, v.indexOfKey(25));
    v.editValueFor(10) += "!";
    EXPECT_EQ("a!", v[0]);
    // Index-based calls return the index on success and BAD_INDEX past the end; the size here is
    // 3.
    EXPECT_EQ(1, v.replaceValueAt(1, "bb"));
    EXPECT_EQ(android::BAD_INDEX, v.replaceValueAt(3, "x"));
    EXPECT_EQ(1, v.removeItem(20));
    EXPECT_EQ(android::NAME_NOT_FOUND, v.removeItem(20));
    EXPECT_EQ(std::vector<int>({10, 30}), Keys(v));
    // Removing 2 items from index 1 of a two-item vector overruns the end and is refused; from
    // index 0 it clears both.
    EXPECT_EQ(android::BAD_INDEX, v.removeItemsAt(1, 2));
    EXPECT_EQ(0, v.removeItemsAt(0, 2));
    EXPECT_TRUE(v.isEmpty());
}

TEST(KeyedVectorDeathTest, ValueForAMissingKeyAborts) {
    KeyedVector<int, int> v;
    v.add(1, 1);
    // valueFor on a missing key ends the process with a fatal log line instead of returning a
    // value.
    EXPECT_DEATH(v.valueFor(2), "F KeyedVector: key not found");
}

struct Brain : android::LightRefBase<Brain> {
    explicit Brain(int p) : pid(p) {}
    int pid;
};

TEST(DefaultKeyedVector, MissingKeysGiveTheDefault) {
    // The shape of a pid-to-brain map whose default is a null pointer.
    DefaultKeyedVector<int, android::sp<Brain>> brains(nullptr);
    EXPECT_EQ(nullptr, brains.valueFor(1234));
    brains.add(1234, new Brain(1234));
    EXPECT_EQ(1234, brains.valueFor(1234)->pid);
    EXPECT_EQ(nullptr, brains.valueFor(99));

    DefaultKeyedVector<std::string, int> counts(-1);
    counts.add("a", 3);
    EXPECT_EQ(3, counts.valueFor("a"));
    EXPECT_EQ(-1, counts.valueFor("b"));
    counts.setDefaultValue(0);
    EXPECT_EQ(0, counts.valueFor("b"));
}

TEST(SortedVector, HoldsEachItemOnceInOrder) {
    SortedVector<int> v;
    for (int x : {5, 1, 3, 5, 1}) v.add(x);
    EXPECT_EQ(std::vector<int>({1, 3, 5}), std::vector<int>(v.begin(), v.end()));
    EXPECT_EQ(1, v.indexOf(3));
    EXPECT_EQ(android::NAME_NOT_FOUND, v.indexOf(4));
    // orderOf gives the place a missing value would be inserted: 4 goes after 1 and 3, at index 2.
    EXPECT_EQ(2u, v.orderOf(4));
    EXPECT_EQ(5, v.top());
    EXPECT_EQ(1, v.remove(3));
    EXPECT_EQ(android::NAME_NOT_FOUND, v.remove(3));
    SortedVector<int> other;
    other.add(2);
    other.add(5);
    // merge adds the other vector's items in order; the 5 already present is not doubled.
    v.merge(other);
    EXPECT_EQ(std::vector<int>({1, 2, 5}), std::vector<int>(v.begin(), v.end()));
    EXPECT_EQ(android::BAD_INDEX, v.removeItemsAt(2, 2));
    EXPECT_EQ(0, v.removeAt(0));
    EXPECT_EQ(2, v[0]);
}

}  // namespace
