/*
 * Tests an intrusive red-black tree whose rb_node is embedded in each Item and mapped back with
 * rb_entry. Insert walks by key to an empty link, then calls rb_link_node and rb_insert_color.
 * CheckTree reads the packed parent and colour word directly to verify parent links, key order,
 * red rules and black heights. One test follows a random mix of inserts and erases against a
 * std::set model; the others cover ascending inserts, postorder walks, node replacement and
 * unlinked nodes.
 */
#include <math.h>

#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "preload/rbtree.h"

namespace {

// Items sit in vectors that are never resized, so node addresses stay valid while linked.
struct Item {
    int key;
    rb_node node;
};

rb_node* ParentOf(const rb_node* n) {
    // Parent pointer and colour share one word: the low two bits are masked off to leave the
    // parent address.
    return reinterpret_cast<rb_node*>(n->__rb_parent_color & ~3UL);
}
bool IsBlack(const rb_node* n) {
    // A set low bit means black; null children count as black.
    return n == nullptr || (n->__rb_parent_color & 1) != 0;
}
int KeyOf(const rb_node* n) {
    return rb_entry(n, Item, node)->key;
}

// Checks parent links, key order, no red node with a red child and equal
// black heights. Returns the black height of the subtree.
int CheckSubtree(const rb_node* n, const rb_node* parent, long lo, long hi) {
    // Null counts as one black level, so a lone black node returns 1 + 1 = 2.
    if (n == nullptr) return 1;
    // Bounds are exclusive and narrow on the way down; the initial ±2^40 lies outside int range,
    // so any key passes at the root.
    EXPECT_EQ(ParentOf(n), parent);
    EXPECT_GT(KeyOf(n), lo);
    EXPECT_LT(KeyOf(n), hi);
    if (!IsBlack(n)) {
        EXPECT_TRUE(IsBlack(n->rb_left)) << "red node " << KeyOf(n) << " has a red child";
        EXPECT_TRUE(IsBlack(n->rb_right)) << "red node " << KeyOf(n) << " has a red child";
    }
    int left = CheckSubtree(n->rb_left, n, lo, KeyOf(n));
    int right = CheckSubtree(n->rb_right, n, KeyOf(n), hi);
    EXPECT_EQ(left, right) << "black heights differ below " << KeyOf(n);
    // left stands for both sides, since they must match.
    return left + (IsBlack(n) ? 1 : 0);
}

void CheckTree(const rb_root& root) {
    if (root.rb_node != nullptr) {
        EXPECT_TRUE(IsBlack(root.rb_node)) << "red root";
    }
    // An empty tree passes with no expectations checked.
    CheckSubtree(root.rb_node, nullptr, -(1L << 40), 1L << 40);
}

// Counts nodes on the longest root-to-leaf path.
int Height(const rb_node* n) {
    return n == nullptr ? 0 : 1 + std::max(Height(n->rb_left), Height(n->rb_right));
}

// The media study's insertion pattern: walk by key, refuse an equal key.
bool Insert(rb_root* root, Item* item) {
    rb_node** link = &root->rb_node;
    rb_node* parent = nullptr;
    while (*link != nullptr) {
        parent = *link;
        int key = KeyOf(parent);
        if (item->key < key) {
            link = &parent->rb_left;
        } else if (item->key > key) {
            link = &parent->rb_right;
        } else {
            return false;
        }
    }
    // Links the node into the empty slot the walk found, then recolours and rotates.
    rb_link_node(&item->node, parent, link);
    rb_insert_color(&item->node, root);
    return true;
}

rb_node* Find(const rb_root& root, int key) {
    rb_node* n = root.rb_node;
    while (n != nullptr && KeyOf(n) != key) n = key < KeyOf(n) ? n->rb_left : n->rb_right;
    return n;
}

std::vector<int> InOrder(const rb_root& root) {
    std::vector<int> keys;
    for (rb_node* n = rb_first(&root); n != nullptr; n = rb_next(n)) keys.push_back(KeyOf(n));
    return keys;
}

TEST(RbTree, RandomOperationsMatchStdSet) {
    std::mt19937 rng(20240611);
    // One Item per key 0..511; a duplicate insert is refused before linking, so no node is ever
    // linked twice.
    std::vector<Item> items(512);
    for (int i = 0; i < 512; ++i) items[static_cast<size_t>(i)].key = i;
    rb_root root = RB_ROOT_INIT;
    std::set<int> model;
    for (int step = 0; step < 20000; ++step) {
        int key = static_cast<int>(rng() % 512);
        Item* item = &items[static_cast<size_t>(key)];
        if (rng() % 2 == 0) {
            EXPECT_EQ(Insert(&root, item), model.insert(key).second);
        } else if (model.erase(key) == 1) {
            rb_node* n = Find(root, key);
            ASSERT_NE(n, nullptr);
            rb_erase(n, &root);
        } else {
            EXPECT_EQ(Find(root, key), nullptr);
        }
        // The full check runs on steps 0, 97, 194 and so on, to keep the cost down.
        if (step % 97 == 0) {
            CheckTree(root);
            ASSERT_EQ(InOrder(root), std::vector<int>(model.begin(), model.end()));
        }
    }
    CheckTree(root);
    std::vector<int> backwards;
    // Checks backward traversal against the model in reverse.
    for (rb_node* n = rb_last(&root); n != nullptr; n = rb_prev(n)) backwards.push_back(KeyOf(n));
    EXPECT_EQ(backwards, std::vector<int>(model.rbegin(), model.rend()));
}

TEST(RbTree, AscendingInsertsStayBalancedAndEraseInOrderEmpties) {
    std::vector<Item> items(1000);
    rb_root root = RB_ROOT_INIT;
    for (int i = 0; i < 1000; ++i) {
        items[static_cast<size_t>(i)].key = i + 1;
        ASSERT_TRUE(Insert(&root, &items[static_cast<size_t>(i)]));
    }
    CheckTree(root);
    // Red-black height bound 2·log2(n+1): for 1000 nodes about 19.93, so a height of at most 19.
    EXPECT_LE(Height(root.rb_node), 2 * log2(1001.0));
    std::vector<int> expected;
    for (int i = 1; i <= 1000; ++i) expected.push_back(i);
    EXPECT_EQ(InOrder(root), expected);
    EXPECT_EQ(rb_next(rb_last(&root)), nullptr);
    EXPECT_EQ(rb_prev(rb_first(&root)), nullptr);

    rb_node* n = rb_first(&root);
    while (n != nullptr) {
        // The successor is fetched before rb_erase unlinks n.
        rb_node* next = rb_next(n);
        rb_erase(n, &root);
        n = next;
    }
    EXPECT_EQ(rb_first(&root), nullptr);
    EXPECT_EQ(rb_first_postorder(&root), nullptr);
}

TEST(RbTree, PostorderVisitsChildrenFirstAndEveryNodeOnce) {
    std::vector<Item> items(100);
    rb_root root = RB_ROOT_INIT;
    for (int i = 0; i < 100; ++i) {
        // 37 and 100 are coprime, so the keys are a permutation of 0..99 (i = 3 gives 11) and all
        // 100 inserts succeed.
        items[static_cast<size_t>(i)].key = (i * 37) % 100;
        Insert(&root, &items[static_cast<size_t>(i)]);
    }
    std::set<const rb_node*> seen;
    for (rb_node* n = rb_first_postorder(&root); n != nullptr; n = rb_next_postorder(n)) {
        if (n->rb_left != nullptr) {
            // Postorder requires each child to be seen before its parent.
            EXPECT_EQ(seen.count(n->rb_left), 1U);
        }
        if (n->rb_right != nullptr) {
            EXPECT_EQ(seen.count(n->rb_right), 1U);
        }
        EXPECT_TRUE(seen.insert(n).second);
    }
    EXPECT_EQ(seen.size(), 100U);
}

TEST(RbTree, ReplaceNodeKeepsShapeAndUnlinkedNodeHasNoNeighbours) {
    std::vector<Item> items(7);
    rb_root root = RB_ROOT_INIT;
    for (int i = 0; i < 7; ++i) {
        items[static_cast<size_t>(i)].key = i * 10;
        Insert(&root, &items[static_cast<size_t>(i)]);
    }
    // Same key as the node replaced, so order holds; CheckTree confirms that shape and colours
    // carry over.
    Item replacement{30, {}};
    rb_replace_node(&items[3].node, &replacement.node, &root);
    CheckTree(root);
    EXPECT_EQ(Find(root, 30), &replacement.node);
    EXPECT_EQ(InOrder(root), (std::vector<int>{0, 10, 20, 30, 40, 50, 60}));

    Item loose{99, {}};
    // A cleared node counts as unlinked, so it has no neighbours.
    rb_clear_node(&loose.node);
    EXPECT_EQ(rb_next(&loose.node), nullptr);
    EXPECT_EQ(rb_prev(&loose.node), nullptr);
}

}  // namespace
