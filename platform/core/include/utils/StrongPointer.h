// sp<T>: a strong pointer to an object that counts its own references (RefBase or
// LightRefBase: anything with incStrong(const void*) and decStrong(const void*)).
// Copying an sp adds a reference; destroying or clearing it drops one, and the object goes
// away with its last strong reference (unless a RefBase object extended its lifetime).
// An sp is not thread-safe itself: one sp must not be written by one thread while another
// reads it; separate sp objects to one target may be used freely from any thread.
#pragma once

#include <cstddef>
#include <utility>

namespace android {

template <typename T>
class wp;

template <typename T>
class sp {
  public:
    sp() : m_ptr(nullptr) {}
    sp(std::nullptr_t) : m_ptr(nullptr) {}
    sp(T* other) : m_ptr(other) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    sp(const sp<T>& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    sp(sp<T>&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <typename U>
    sp(U* other) : m_ptr(other) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    template <typename U>
    sp(const sp<U>& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    template <typename U>
    sp(sp<U>&& other) : m_ptr(other.m_ptr) {
        other.m_ptr = nullptr;
    }
    ~sp() {
        if (m_ptr) m_ptr->decStrong(this);
    }

    // Creates a T with args and returns the first strong pointer to it.
    template <typename... Args>
    static sp<T> make(Args&&... args) {
        return sp<T>(new T(std::forward<Args>(args)...));
    }

    sp& operator=(const sp<T>& other) {
        T* old = m_ptr;
        if (other.m_ptr) other.m_ptr->incStrong(this);
        m_ptr = other.m_ptr;
        if (old) old->decStrong(this);
        return *this;
    }
    sp& operator=(sp<T>&& other) noexcept {
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            if (old) old->decStrong(this);
        }
        return *this;
    }
    sp& operator=(T* other) {
        T* old = m_ptr;
        if (other) other->incStrong(this);
        m_ptr = other;
        if (old) old->decStrong(this);
        return *this;
    }
    template <typename U>
    sp& operator=(const sp<U>& other) {
        return *this = static_cast<T*>(other.m_ptr);
    }
    template <typename U>
    sp& operator=(U* other) {
        return *this = static_cast<T*>(other);
    }
    sp& operator=(std::nullptr_t) {
        clear();
        return *this;
    }

    // Drops the reference (if any) and becomes null.
    void clear() {
        T* old = m_ptr;
        m_ptr = nullptr;
        if (old) old->decStrong(this);
    }

    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    // Takes over a reference the caller already added (used by wp::promote).
    void force_set(T* other) { m_ptr = other; }

  private:
    template <typename Y>
    friend class sp;
    template <typename Y>
    friend class wp;
    T* m_ptr;
};

template <typename T, typename U>
bool operator==(const sp<T>& a, const sp<U>& b) {
    return a.get() == b.get();
}
template <typename T, typename U>
bool operator!=(const sp<T>& a, const sp<U>& b) {
    return a.get() != b.get();
}
template <typename T, typename U>
bool operator<(const sp<T>& a, const sp<U>& b) {
    return a.get() < b.get();
}
template <typename T, typename U>
bool operator==(const sp<T>& a, const U* b) {
    return a.get() == b;
}
template <typename T, typename U>
bool operator!=(const sp<T>& a, const U* b) {
    return a.get() != b;
}
template <typename T>
bool operator==(const sp<T>& a, std::nullptr_t) {
    return a.get() == nullptr;
}
template <typename T>
bool operator!=(const sp<T>& a, std::nullptr_t) {
    return a.get() != nullptr;
}
template <typename T>
bool operator==(std::nullptr_t, const sp<T>& a) {
    return a.get() == nullptr;
}
template <typename T>
bool operator!=(std::nullptr_t, const sp<T>& a) {
    return a.get() != nullptr;
}

}  // namespace android
