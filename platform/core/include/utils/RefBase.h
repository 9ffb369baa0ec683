// Reference-counted objects: RefBase (strong and weak references), LightRefBase (strong
// only), and the pointers sp<T> and wp<T>.
//
// A RefBase object is created with no references and must be put into an sp right away; it
// is deleted when its last strong reference goes (OBJECT_LIFETIME_STRONG, the default), or
// when its last weak reference goes if it called extendObjectLifetime(OBJECT_LIFETIME_WEAK).
// A wp does not keep the object alive; wp::promote() returns an sp to it while it has a
// strong reference (or never had one), and a null sp once the last strong reference went.
//
// Hooks a subclass may override:
//   onFirstRef()             the first strong reference was taken;
//   onLastStrongRef(id)      the last strong reference is going (called before deletion);
//   onIncStrongAttempted()   a weak-lifetime object with no strong reference is promoted:
//                            return true to allow it (the default for the first promotion);
//   onLastWeakRef(id)        a weak-lifetime object loses its last weak reference.
// The `id` arguments identify the reference holder for debugging; any pointer will do.
// Counting is thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

#include <utils/StrongPointer.h>

namespace android {

class RefBase {
  public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    // Adds a strong reference even when the count dropped to zero before (weak lifetime).
    void forceIncStrong(const void* id) const;
    // The number of strong references (for debugging; may change at once).
    int32_t getStrongCount() const;

    class weakref_type {
      public:
        RefBase* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        // Adds a strong reference when the object can still be reached; false otherwise.
        bool attemptIncStrong(const void* id);
        int32_t getWeakCount() const;
    };

    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;

  protected:
    RefBase();
    virtual ~RefBase();

    enum {
        OBJECT_LIFETIME_STRONG = 0x0000,
        OBJECT_LIFETIME_WEAK = 0x0001,
        OBJECT_LIFETIME_MASK = 0x0001,
    };
    // Chooses when the object is deleted; call from the constructor.
    void extendObjectLifetime(int32_t mode);

    enum { FIRST_INC_STRONG = 0x0001 };

    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);
    virtual bool onIncStrongAttempted(uint32_t flags, const void* id);
    virtual void onLastWeakRef(const void* id);

  private:
    friend class weakref_type;
    class weakref_impl;

    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

    weakref_impl* const mRefs;
};

// A strong count only, no weak references: cheaper, for objects held by sp alone. The
// object (as T, so T's destructor runs even when it is not virtual) is deleted with its
// last strong reference.
template <class T>
class LightRefBase {
  public:
    LightRefBase() : mCount(0) {}
    void incStrong(const void* /*id*/) const { mCount.fetch_add(1, std::memory_order_relaxed); }
    void decStrong(const void* /*id*/) const {
        if (mCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete static_cast<const T*>(this);
        }
    }
    int32_t getStrongCount() const { return mCount.load(std::memory_order_relaxed); }

  protected:
    ~LightRefBase() = default;

  private:
    mutable std::atomic<int32_t> mCount;
};

// LightRefBase with a virtual destructor, for class hierarchies.
class VirtualLightRefBase : public LightRefBase<VirtualLightRefBase> {
  public:
    virtual ~VirtualLightRefBase() = default;
};

// A weak pointer to a RefBase object.
template <typename T>
class wp {
  public:
    typedef RefBase::weakref_type weakref_type;

    wp() : m_ptr(nullptr), m_refs(nullptr) {}
    wp(T* other) : m_ptr(other), m_refs(other ? other->createWeak(this) : nullptr) {}
    wp(const wp<T>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        if (m_ptr) m_refs->incWeak(this);
    }
    wp(wp<T>&& other) noexcept : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        other.m_ptr = nullptr;
        other.m_refs = nullptr;
    }
    wp(const sp<T>& other) : wp(other.get()) {}
    template <typename U>
    wp(const sp<U>& other) : wp(static_cast<T*>(other.get())) {}
    template <typename U>
    wp(const wp<U>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        if (m_ptr) m_refs->incWeak(this);
    }
    ~wp() {
        if (m_ptr) m_refs->decWeak(this);
    }

    wp& operator=(const wp<T>& other) {
        if (other.m_ptr) other.m_refs->incWeak(this);
        if (m_ptr) m_refs->decWeak(this);
        m_ptr = other.m_ptr;
        m_refs = other.m_refs;
        return *this;
    }
    wp& operator=(wp<T>&& other) noexcept {
        if (this != &other) {
            if (m_ptr) m_refs->decWeak(this);
            m_ptr = other.m_ptr;
            m_refs = other.m_refs;
            other.m_ptr = nullptr;
            other.m_refs = nullptr;
        }
        return *this;
    }
    wp& operator=(T* other) {
        weakref_type* refs = other ? other->createWeak(this) : nullptr;
        if (m_ptr) m_refs->decWeak(this);
        m_ptr = other;
        m_refs = refs;
        return *this;
    }
    wp& operator=(const sp<T>& other) { return *this = other.get(); }

    // A strong pointer to the object, or null when it has gone (or was never set).
    sp<T> promote() const {
        sp<T> result;
        if (m_ptr && m_refs->attemptIncStrong(&result)) result.force_set(m_ptr);
        return result;
    }

    void clear() {
        if (m_ptr) {
            m_refs->decWeak(this);
            m_ptr = nullptr;
            m_refs = nullptr;
        }
    }

    // The raw pointer, which may dangle; for comparisons and debugging only.
    T* unsafe_get() const { return m_ptr; }
    weakref_type* get_refs() const { return m_refs; }

    bool operator==(const wp<T>& o) const { return m_ptr == o.m_ptr && m_refs == o.m_refs; }
    bool operator!=(const wp<T>& o) const { return !(*this == o); }
    bool operator<(const wp<T>& o) const {
        return m_ptr == o.m_ptr ? m_refs < o.m_refs : m_ptr < o.m_ptr;
    }
    bool operator==(const T* o) const { return m_ptr == o; }
    bool operator!=(const T* o) const { return m_ptr != o; }

  private:
    template <typename Y>
    friend class wp;
    T* m_ptr;
    weakref_type* m_refs;
};

}  // namespace android
