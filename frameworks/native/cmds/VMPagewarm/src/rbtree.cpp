// Red-black tree with parent pointers and the colour packed into bit 0 of
// the parent word. Insertion and deletion fix-ups follow the textbook cases.
#include "preload/rbtree.h"

namespace {

// Bit 0 of __rb_parent_color holds the colour, set for black. Masking both low bits leaves the
// parent pointer, so nodes must be at least 4-byte aligned.
constexpr unsigned long kBlack = 1;
constexpr unsigned long kFlagMask = 3;

rb_node* ParentOf(const rb_node* n) {
    return reinterpret_cast<rb_node*>(n->__rb_parent_color & ~kFlagMask);
}
// A null child counts as a black leaf, so the fix-ups can test missing children directly.
bool IsBlack(const rb_node* n) {
    return n == nullptr || (n->__rb_parent_color & kBlack) != 0;
}
bool IsRed(const rb_node* n) {
    return !IsBlack(n);
}
// Keeps only the colour bit of the old word. Bit 1 is cleared.
void SetParent(rb_node* n, rb_node* p) {
    n->__rb_parent_color = reinterpret_cast<unsigned long>(p) | (n->__rb_parent_color & kBlack);
}
void SetBlack(rb_node* n) {
    n->__rb_parent_color |= kBlack;
}
void SetRed(rb_node* n) {
    n->__rb_parent_color &= ~kBlack;
}
void CopyColour(rb_node* to, const rb_node* from) {
    to->__rb_parent_color = (to->__rb_parent_color & ~kBlack) | (from->__rb_parent_color & kBlack);
}

// A null parent means old_child was the root, so the root pointer is replaced instead.
void ChangeChild(rb_node* old_child, rb_node* new_child, rb_node* parent, rb_root* root) {
    if (parent == nullptr) {
        root->rb_node = new_child;
    } else if (parent->rb_left == old_child) {
        parent->rb_left = new_child;
    } else {
        parent->rb_right = new_child;
    }
}

// Passed by the plain entry points, where no augmented data needs refreshing.
void NoRotateCallback(rb_node*, rb_node*) {}

// Children by side: kLeft or kRight, so each fix-up case is written once and
// its mirror image comes from flipping the side.
enum Side { kLeft = 0, kRight = 1 };
// Returns a reference so the same call can read or relink either child.
rb_node*& Child(rb_node* n, int side) {
    return side == kLeft ? n->rb_left : n->rb_right;
}

// n's child on side `!side` takes n's place (a rotation towards `side`).
void Rotate(rb_node* n, int side, rb_root* root, rb_rotate_fn rotate) {
    // Example: Rotate(n, kLeft) takes up = n->rb_right. up's left subtree becomes n's right, up
    // takes n's place under n's old parent, and n becomes up's left child. The callback runs after
    // all links are set, with the node that went down and the one that came up.
    rb_node* up = Child(n, !side);
    Child(n, !side) = Child(up, side);
    if (Child(up, side) != nullptr) SetParent(Child(up, side), n);
    rb_node* p = ParentOf(n);
    SetParent(up, p);
    ChangeChild(n, up, p, root);
    Child(up, side) = n;
    SetParent(n, up);
    rotate(n, up);
}

// The node is already linked and is treated as red. The loop runs only while its parent is red
// too.
void InsertFixup(rb_node* node, rb_root* root, rb_rotate_fn rotate) {
    rb_node* parent;
    while ((parent = ParentOf(node)) != nullptr && IsRed(parent)) {
        rb_node* grand = ParentOf(parent);  // a red node is never the root
        int side = parent == grand->rb_left ? kLeft : kRight;
        rb_node* uncle = Child(grand, !side);
        // A red uncle is fixed by recolouring alone. This may leave grand red under a red parent,
        // so the loop continues two levels up.
        if (IsRed(uncle)) {
            SetBlack(uncle);
            SetBlack(parent);
            SetRed(grand);
            node = grand;
            continue;
        }
        // An inner grandchild is first rotated to the outer side, and the names are swapped so the
        // outer case below applies unchanged.
        if (node == Child(parent, !side)) {
            Rotate(parent, side, root, rotate);
            rb_node* tmp = parent;
            parent = node;
            node = tmp;
        }
        // After this rotation the subtree top is black, so the loop ends.
        SetBlack(parent);
        SetRed(grand);
        Rotate(grand, !side, root, rotate);
    }
    // The recolouring case can make the root red. The root is always painted black again.
    SetBlack(root->rb_node);
}

// `x` (possibly null) carries an extra black below `parent`.
void EraseFixup(rb_node* x, rb_node* parent, rb_root* root, rb_rotate_fn rotate) {
    // Stops when x is red, so a single black can absorb the extra one, or when x reaches the root.
    while (x != root->rb_node && IsBlack(x)) {
        int side = x == parent->rb_left ? kLeft : kRight;
        rb_node* w = Child(parent, !side);
        // A red sibling is rotated up so that x gets a black sibling. The cases below all assume
        // one.
        if (IsRed(w)) {
            SetBlack(w);
            SetRed(parent);
            Rotate(parent, side, root, rotate);
            w = Child(parent, !side);
        }
        // With both of w's children black, w turns red and the extra black moves up to parent.
        if (IsBlack(w->rb_left) && IsBlack(w->rb_right)) {
            SetRed(w);
            x = parent;
            parent = ParentOf(x);
            continue;
        }
        // If only the near child is red, w is rotated so that the red child becomes the far one.
        if (IsBlack(Child(w, !side))) {
            SetBlack(Child(w, side));
            SetRed(w);
            Rotate(w, !side, root, rotate);
            w = Child(parent, !side);
        }
        // w takes parent's colour, and parent and the far child become black. The rotation then
        // restores the black height and ends the loop.
        CopyColour(w, parent);
        SetBlack(parent);
        SetBlack(Child(w, !side));
        Rotate(parent, side, root, rotate);
        x = root->rb_node;
    }
    if (x != nullptr) SetBlack(x);
}

rb_node* Leftmost(rb_node* n) {
    while (n != nullptr && n->rb_left != nullptr) n = n->rb_left;
    return n;
}

rb_node* Rightmost(rb_node* n) {
    while (n != nullptr && n->rb_right != nullptr) n = n->rb_right;
    return n;
}

// Finds the first postorder node: it goes left when it can, else right, until it reaches a leaf.
rb_node* LeftDeepest(rb_node* n) {
    while (n != nullptr) {
        if (n->rb_left != nullptr) {
            n = n->rb_left;
        } else if (n->rb_right != nullptr) {
            n = n->rb_right;
        } else {
            return n;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

void rb_insert_color(rb_node* node, rb_root* root) {
    InsertFixup(node, root, NoRotateCallback);
}

void __rb_insert_augmented(rb_node* node, rb_root* root, rb_rotate_fn rotate) {
    InsertFixup(node, root, rotate);
}

// Called after the caller has removed a black node that left no child under parent.
void __rb_erase_color(rb_node* parent, rb_root* root, rb_rotate_fn rotate) {
    EraseFixup(nullptr, parent, root, rotate);
}

void rb_erase(rb_node* node, rb_root* root) {
    rb_node* child;
    rb_node* parent;
    unsigned long removed_colour;
    // With at most one child, the node is spliced out and its child (possibly null) takes its
    // place.
    if (node->rb_left == nullptr || node->rb_right == nullptr) {
        child = node->rb_left != nullptr ? node->rb_left : node->rb_right;
        parent = ParentOf(node);
        removed_colour = node->__rb_parent_color & kBlack;
        if (child != nullptr) SetParent(child, parent);
        ChangeChild(node, child, parent, root);
    } else {
        // Two children: the in-order successor takes the node's place and
        // colour; the successor's old spot is where a colour may go missing.
        rb_node* old = node;
        rb_node* succ = Leftmost(old->rb_right);
        child = succ->rb_right;
        parent = ParentOf(succ);
        removed_colour = succ->__rb_parent_color & kBlack;
        // When the successor is the node's own right child, it keeps its right subtree, and the
        // fix-up starts from the successor itself.
        if (parent == old) {
            parent = succ;
        } else {
            if (child != nullptr) SetParent(child, parent);
            parent->rb_left = child;
            succ->rb_right = old->rb_right;
            SetParent(old->rb_right, succ);
        }
        // The successor takes over old's parent word, so its colour too. The colour that went
        // missing is the successor's own.
        succ->__rb_parent_color = old->__rb_parent_color;
        succ->rb_left = old->rb_left;
        SetParent(old->rb_left, succ);
        ChangeChild(old, succ, ParentOf(old), root);
    }
    // Only removing a black node changes black heights, so a red removal needs no fix-up.
    if (removed_colour == kBlack) EraseFixup(child, parent, root, NoRotateCallback);
}

rb_node* rb_first(const rb_root* root) {
    return Leftmost(root->rb_node);
}

rb_node* rb_last(const rb_root* root) {
    return Rightmost(root->rb_node);
}

// Returns null when rb_node_is_unlinked reports the node. Otherwise it climbs while it is a right
// child; the first ancestor reached from the left is the next node, or null after the last.
rb_node* rb_next(const rb_node* node) {
    if (rb_node_is_unlinked(node)) return nullptr;
    if (node->rb_right != nullptr) return Leftmost(node->rb_right);
    rb_node* parent;
    while ((parent = ParentOf(node)) != nullptr && node == parent->rb_right) node = parent;
    return parent;
}

rb_node* rb_prev(const rb_node* node) {
    if (rb_node_is_unlinked(node)) return nullptr;
    if (node->rb_left != nullptr) return Rightmost(node->rb_left);
    rb_node* parent;
    while ((parent = ParentOf(node)) != nullptr && node == parent->rb_left) node = parent;
    return parent;
}

// No rebalancing or reordering happens: the replacement copies the victim's parent word, colour
// and children, so it must sort where the victim did.
void rb_replace_node(rb_node* victim, rb_node* replacement, rb_root* root) {
    rb_node* parent = ParentOf(victim);
    ChangeChild(victim, replacement, parent, root);
    if (victim->rb_left != nullptr) SetParent(victim->rb_left, replacement);
    if (victim->rb_right != nullptr) SetParent(victim->rb_right, replacement);
    *replacement = *victim;
}

rb_node* rb_first_postorder(const rb_root* root) {
    return LeftDeepest(root->rb_node);
}

// A left child with a right sibling is followed by the deepest-left node of that sibling's
// subtree. Any other node is followed by its parent, and the root by null.
rb_node* rb_next_postorder(const rb_node* node) {
    if (node == nullptr) return nullptr;
    rb_node* parent = ParentOf(node);
    if (parent != nullptr && node == parent->rb_left && parent->rb_right != nullptr) {
        return LeftDeepest(parent->rb_right);
    }
    return parent;
}

}  // extern "C"
