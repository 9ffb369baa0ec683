// Intrusive red-black tree. Nodes live inside the caller's records; the tree
// never compares keys and never allocates. The caller walks from the root by
// its own key, links the new node as a red leaf (rb_link_node) and then calls
// rb_insert_color to rebalance. No locking: the owner guards its tree.
#pragma once

#include <stddef.h>

#include <vendor_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Three machine words: the parent's address with the colour in bit 0
// (0 red, 1 black), then the right and the left child. Nodes are at least
// 4-byte aligned. A node whose parent word equals its own address is unlinked.
struct rb_node {
    unsigned long __rb_parent_color;
    struct rb_node* rb_right;
    struct rb_node* rb_left;
} __attribute__((aligned(sizeof(long))));

struct rb_root {
    struct rb_node* rb_node;
};

#define RB_ROOT_INIT \
    { NULL }
#define rb_entry(ptr, type, member) ((type*)((char*)(ptr)-offsetof(type, member)))

// Rebalances after `node` was linked as a red leaf below its parent (or as the root).
VENDOR_EXPORT void rb_insert_color(struct rb_node* node, struct rb_root* root);
// Unlinks `node` and rebalances. The node's own words are left undefined.
VENDOR_EXPORT void rb_erase(struct rb_node* node, struct rb_root* root);

// Leftmost / rightmost node, or NULL for an empty tree.
VENDOR_EXPORT struct rb_node* rb_first(const struct rb_root* root);
VENDOR_EXPORT struct rb_node* rb_last(const struct rb_root* root);
// In-order successor / predecessor, or NULL at the end or for an unlinked node.
VENDOR_EXPORT struct rb_node* rb_next(const struct rb_node* node);
VENDOR_EXPORT struct rb_node* rb_prev(const struct rb_node* node);

// Puts `replacement` where `victim` is (parent, children, colour), without
// rebalancing: the caller keeps the key order intact.
VENDOR_EXPORT void rb_replace_node(struct rb_node* victim, struct rb_node* replacement,
                                   struct rb_root* root);

// Post-order walk (children before their parent), so every node can be freed
// while walking.
VENDOR_EXPORT struct rb_node* rb_first_postorder(const struct rb_root* root);
VENDOR_EXPORT struct rb_node* rb_next_postorder(const struct rb_node* node);

// Fix-ups with a rotation callback, for trees that keep per-subtree data:
// `rotate(old, new)` runs after each rotation in which `new` took `old`'s place.
typedef void (*rb_rotate_fn)(struct rb_node* old_top, struct rb_node* new_top);
VENDOR_EXPORT void __rb_insert_augmented(struct rb_node* node, struct rb_root* root,
                                         rb_rotate_fn rotate);
// Restores the black heights after a black node was removed below `parent`,
// whose child on the removed side is now NULL or the spliced-in node.
VENDOR_EXPORT void __rb_erase_color(struct rb_node* parent, struct rb_root* root,
                                    rb_rotate_fn rotate);

// Links `node` as a red leaf below `parent` at `*link` (a child pointer of
// `parent`, or the root pointer when `parent` is NULL).
static inline void rb_link_node(struct rb_node* node, struct rb_node* parent,
                                struct rb_node** link) {
    node->__rb_parent_color = (unsigned long)parent;
    node->rb_left = node->rb_right = NULL;
    *link = node;
}

static inline int rb_node_is_unlinked(const struct rb_node* node) {
    return node->__rb_parent_color == (unsigned long)node;
}

static inline void rb_clear_node(struct rb_node* node) {
    node->__rb_parent_color = (unsigned long)node;
}

#ifdef __cplusplus
}
#endif
