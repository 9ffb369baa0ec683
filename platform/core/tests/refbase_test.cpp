/*
 * Checks strong and weak reference counting in RefBase and LightRefBase: when the lifecycle hooks
 * run, when the object is deleted, and when a weak pointer can still be promoted. Tracked appends
 * each hook to a vector owned by the test, so every test compares the recorded sequence after a
 * scope closes. The cases cover the default strong lifetime, an object only ever held weakly,
 * OBJECT_LIFETIME_WEAK, and concurrent copies and promotions.
 */
#include <utils/RefBase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using android::LightRefBase;
using android::RefBase;
using android::sp;
using android::wp;

// Records its lifecycle hooks in a journal the test owns.
class Tracked : public RefBase {
  public:
    explicit Tracked(std::vector<std::string>* journal, bool weak_lifetime = false)
        : journal_(journal) {
        // Set in the constructor, before any sp or wp exists, so the object outlives its last
        // strong reference and is deleted with its last weak one.
        if (weak_lifetime) extendObjectLifetime(OBJECT_LIFETIME_WEAK);
    }
    ~Tracked() override { journal_->push_back("destroyed"); }

  protected:
    void onFirstRef() override { journal_->push_back("first"); }
    void onLastStrongRef(const void*) override { journal_->push_back("last strong"); }
    void onLastWeakRef(const void*) override { journal_->push_back("last weak"); }

  private:
    std::vector<std::string>* journal_;
};

using Journal = std::vector<std::string>;

TEST(RefBase, HooksRunOnceAndTheLastStrongReferenceDeletes) {
    Journal journal;
    {
        sp<Tracked> a = new Tracked(&journal);
        sp<Tracked> b = a;
        EXPECT_EQ(2, a->getStrongCount());
        b.clear();
        EXPECT_EQ(1, a->getStrongCount());
        // onFirstRef runs only for the first strong reference; copying into b and clearing it adds
        // no entry.
        EXPECT_EQ(Journal({"first"}), journal);
    }
    EXPECT_EQ(Journal({"first", "last strong", "destroyed"}), journal);
}

TEST(RefBase, PromotionFailsAfterTheLastStrongPointerGoes) {
    Journal journal;
    wp<Tracked> weak;
    {
        sp<Tracked> strong = new Tracked(&journal);
        weak = strong;
        sp<Tracked> promoted = weak.promote();
        ASSERT_NE(nullptr, promoted);
        EXPECT_EQ(strong.get(), promoted.get());
        // The promoted sp counts as a second strong reference to the same object.
        EXPECT_EQ(2, strong->getStrongCount());
    }
    EXPECT_EQ(Journal({"first", "last strong", "destroyed"}), journal);
    EXPECT_EQ(nullptr, weak.promote());
    EXPECT_EQ(nullptr, weak.promote()) << "a failed promotion must not disturb the counts";
}

TEST(RefBase, AnObjectOnlyWeaklyHeldCanBePromotedOnceAndDiesWithTheWeakRef) {
    Journal journal;
    {
        wp<Tracked> weak = new Tracked(&journal);
        EXPECT_TRUE(journal.empty());
        {
            sp<Tracked> strong = weak.promote();
            ASSERT_NE(nullptr, strong);
            EXPECT_EQ(Journal({"first"}), journal);
        }
        // The promotion's sp was the only strong reference, so its end deletes the object though
        // the wp remains.
        EXPECT_EQ(Journal({"first", "last strong", "destroyed"}), journal);
        EXPECT_EQ(nullptr, weak.promote());
    }
    Journal never_strong;
    { wp<Tracked> weak = new Tracked(&never_strong); }
    // An object never held strongly is deleted with its last weak reference and gets neither
    // onFirstRef nor onLastStrongRef.
    EXPECT_EQ(Journal({"destroyed"}), never_strong);
}

TEST(RefBase, WeakLifetimeKeepsTheObjectUntilTheLastWeakReference) {
    Journal journal;
    wp<Tracked> weak;
    {
        sp<Tracked> strong = new Tracked(&journal, /*weak_lifetime=*/true);
        weak = strong;
    }
    EXPECT_EQ(Journal({"first", "last strong"}), journal);
    sp<Tracked> again = weak.promote();
    EXPECT_NE(nullptr, again) << "the default onIncStrongAttempted allows revival";
    again.clear();
    weak.clear();
    // Two "last strong" entries: one when the first sp ended and one when the revived sp was
    // cleared; only clearing the wp then runs onLastWeakRef and deletes.
    EXPECT_EQ(Journal({"first", "last strong", "last strong", "last weak", "destroyed"}), journal);
}

TEST(RefBase, ConcurrentCopiesAndPromotionsKeepTheCountsRight) {
    Journal journal;
    sp<Tracked> strong = new Tracked(&journal);
    wp<Tracked> weak = strong;
    std::atomic<int> promoted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                sp<Tracked> copy = strong;
                if (weak.promote() != nullptr) promoted.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // 4 threads times 10000 loops gives 40000; each promotion must succeed because strong is held
    // throughout, and once the copies end the count is back to 1.
    EXPECT_EQ(40000, promoted.load());
    EXPECT_EQ(1, strong->getStrongCount());
    strong.clear();
    EXPECT_EQ(Journal({"first", "last strong", "destroyed"}), journal);
}

// LightRefBase deletes through the derived type even without a virtual destructor.
struct Light : LightRefBase<Light> {
    explicit Light(int* destroyed) : destroyed_(destroyed) {}
    ~Light() { ++*destroyed_; }
    int* destroyed_;
};

TEST(LightRefBase, DeletesWithTheLastStrongPointer) {
    int destroyed = 0;
    {
        sp<Light> a = sp<Light>::make(&destroyed);
        sp<Light> b = a;
        sp<Light> c = std::move(b);
        // Moving from b leaves it null without changing the count, so a and c make 2.
        EXPECT_EQ(nullptr, b);
        EXPECT_EQ(2, a->getStrongCount());
        // Dropping a leaves c holding the object, so nothing is destroyed until the scope ends.
        a = nullptr;
        EXPECT_EQ(0, destroyed);
    }
    EXPECT_EQ(1, destroyed);
}

}  // namespace
