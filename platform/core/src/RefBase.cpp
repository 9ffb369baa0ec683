#include <utils/RefBase.h>

namespace android {

namespace {
// The strong count before the first strong reference: tells "never referenced" from "all
// references gone" (0).
const int32_t kInitialStrong = 1 << 28;
}  // namespace

// The counts live apart from the object so that weak references outlive it.
class RefBase::weakref_impl : public RefBase::weakref_type {
  public:
    explicit weakref_impl(RefBase* base) : mBase(base) {}

    std::atomic<int32_t> mStrong{kInitialStrong};
    std::atomic<int32_t> mWeak{0};
    std::atomic<int32_t> mFlags{0};
    // Null once a never-strongly-referenced object was destroyed while weak refs remained.
    RefBase* mBase;

    bool weakLifetime() const {
        return (mFlags.load(std::memory_order_relaxed) & OBJECT_LIFETIME_MASK) ==
               OBJECT_LIFETIME_WEAK;
    }
};

RefBase::RefBase() : mRefs(new weakref_impl(this)) {}

RefBase::~RefBase() {
    int32_t strong = mRefs->mStrong.load(std::memory_order_relaxed);
    int32_t weak = mRefs->mWeak.load(std::memory_order_relaxed);
    bool owned_by_weak = mRefs->weakLifetime() || strong == kInitialStrong;
    if (owned_by_weak) {
        // Deleted by the last weak reference, never referenced at all, or (misuse) deleted
        // by hand while weak references remain: those then find nothing to promote and the
        // last of them frees the counts.
        if (weak == 0) {
            delete mRefs;
        } else {
            mRefs->mStrong.store(0, std::memory_order_relaxed);
            mRefs->mBase = nullptr;
        }
    }
    // Otherwise the last strong reference deleted us; decStrong's decWeak frees the counts.
}

void RefBase::incStrong(const void* id) const {
    mRefs->incWeak(id);
    int32_t old = mRefs->mStrong.fetch_add(1, std::memory_order_relaxed);
    if (old != kInitialStrong) return;
    mRefs->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
    const_cast<RefBase*>(this)->onFirstRef();
}

void RefBase::forceIncStrong(const void* id) const {
    mRefs->incWeak(id);
    int32_t old = mRefs->mStrong.fetch_add(1, std::memory_order_relaxed);
    if (old == kInitialStrong) {
        mRefs->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
        const_cast<RefBase*>(this)->onFirstRef();
    }
}

void RefBase::decStrong(const void* id) const {
    weakref_impl* refs = mRefs;
    int32_t old = refs->mStrong.fetch_sub(1, std::memory_order_acq_rel);
    if (old == 1) {
        RefBase* self = const_cast<RefBase*>(this);
        self->onLastStrongRef(id);
        if (!refs->weakLifetime()) delete self;
    }
    refs->decWeak(id);
}

int32_t RefBase::getStrongCount() const {
    int32_t strong = mRefs->mStrong.load(std::memory_order_relaxed);
    return strong == kInitialStrong ? 0 : strong;
}

RefBase::weakref_type* RefBase::createWeak(const void* id) const {
    mRefs->incWeak(id);
    return mRefs;
}

RefBase::weakref_type* RefBase::getWeakRefs() const {
    return mRefs;
}

void RefBase::extendObjectLifetime(int32_t mode) {
    mRefs->mFlags.fetch_or(mode, std::memory_order_relaxed);
}

void RefBase::onFirstRef() {}
void RefBase::onLastStrongRef(const void* /*id*/) {}
bool RefBase::onIncStrongAttempted(uint32_t flags, const void* /*id*/) {
    return (flags & FIRST_INC_STRONG) != 0;
}
void RefBase::onLastWeakRef(const void* /*id*/) {}

RefBase* RefBase::weakref_type::refBase() const {
    return static_cast<const weakref_impl*>(this)->mBase;
}

void RefBase::weakref_type::incWeak(const void* /*id*/) {
    static_cast<weakref_impl*>(this)->mWeak.fetch_add(1, std::memory_order_relaxed);
}

void RefBase::weakref_type::decWeak(const void* id) {
    weakref_impl* impl = static_cast<weakref_impl*>(this);
    int32_t old = impl->mWeak.fetch_sub(1, std::memory_order_acq_rel);
    if (old != 1) return;
    if (impl->weakLifetime()) {
        // The object lives as long as its weak references; its destructor frees the counts.
        if (impl->mBase == nullptr) {
            delete impl;
            return;
        }
        impl->mBase->onLastWeakRef(id);
        delete impl->mBase;
    } else if (impl->mStrong.load(std::memory_order_relaxed) == kInitialStrong &&
               impl->mBase != nullptr) {
        // Only ever weakly referenced: the last weak reference owns the object.
        delete impl->mBase;
    } else {
        // The object is gone already.
        delete impl;
    }
}

bool RefBase::weakref_type::attemptIncStrong(const void* id) {
    incWeak(id);
    weakref_impl* impl = static_cast<weakref_impl*>(this);
    int32_t current = impl->mStrong.load(std::memory_order_relaxed);
    while (current > 0) {
        if (impl->mStrong.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) {
            break;
        }
    }
    if (current <= 0 || current == kInitialStrong) {
        if (current <= 0 && !impl->weakLifetime()) {
            // Strong lifetime and every strong reference gone: the object is deleted.
            decWeak(id);
            return false;
        }
        if (current <= 0) {
            // Weak lifetime: the object still exists; it decides whether to come back.
            if (impl->mBase == nullptr ||
                !impl->mBase->onIncStrongAttempted(FIRST_INC_STRONG, id)) {
                decWeak(id);
                return false;
            }
            impl->mStrong.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        // First strong reference of an object that had only weak ones.
        impl->mStrong.fetch_sub(kInitialStrong, std::memory_order_relaxed);
        impl->mBase->onFirstRef();
    }
    return true;
}

int32_t RefBase::weakref_type::getWeakCount() const {
    return static_cast<const weakref_impl*>(this)->mWeak.load(std::memory_order_relaxed);
}

}  // namespace android
