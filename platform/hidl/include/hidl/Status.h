// The outcome of a HIDL call: Status (an exception code, the transport error behind it and a
// message) and Return<T> (a Status and, for a method with one scalar result, that value).
//
// A Return must be looked at: isOk(), isDeadObject(), assertOk(), description() or taking its
// value mark it checked. A Return that carries a failure and was never checked aborts the
// process when it is destroyed, so transport failures cannot pass unnoticed.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>

#include <utils/Errors.h>
#include <utils/StrongPointer.h>
#include <vendor_export.h>

namespace android {
namespace hardware {

class VENDOR_EXPORT Status final {
  public:
    enum Exception {
        EX_NONE = 0,
        EX_SECURITY = -1,
        EX_BAD_PARCELABLE = -2,
        EX_ILLEGAL_ARGUMENT = -3,
        EX_NULL_POINTER = -4,
        EX_ILLEGAL_STATE = -5,
        EX_NETWORK_MAIN_THREAD = -6,
        EX_UNSUPPORTED_OPERATION = -7,
        EX_HAS_REPLY_HEADER = -128,
        EX_TRANSACTION_FAILED = -129,
    };

    static Status ok() { return Status(); }
    static Status fromExceptionCode(int32_t exceptionCode);
    static Status fromExceptionCode(int32_t exceptionCode, const char* message);
    // OK stays OK; any other status_t becomes EX_TRANSACTION_FAILED carrying it.
    static Status fromStatusT(status_t status);

    Status() = default;
    ~Status() = default;
    Status(const Status&) = default;
    Status(Status&&) = default;
    Status& operator=(const Status&) = default;
    Status& operator=(Status&&) = default;

    void setException(int32_t ex, const std::string& message);
    void setFromStatusT(status_t status);

    int32_t exceptionCode() const { return mException; }
    const std::string& exceptionMessage() const { return mMessage; }
    status_t transactionError() const {
        return mException == EX_TRANSACTION_FAILED ? mErrorCode : OK;
    }

    bool isOk() const { return mException == EX_NONE; }

    // "No error" or "Status(<exception>, <error>): '<message>'".
    std::string description() const;

  private:
    Status(int32_t exceptionCode, int32_t errorCode);
    Status(int32_t exceptionCode, int32_t errorCode, const std::string& message);

    int32_t mException = EX_NONE;
    int32_t mErrorCode = 0;
    std::string mMessage;
};

VENDOR_EXPORT std::ostream& operator<<(std::ostream& stream, const Status& s);

namespace details {

// The checked-status part of every Return.
class VENDOR_EXPORT return_status {
  public:
    return_status() {}
    return_status(const Status& s) : mStatus(s) {}

    return_status(const return_status&) = delete;
    return_status& operator=(const return_status&) = delete;

    return_status(return_status&& other) noexcept { *this = std::move(other); }
    return_status& operator=(return_status&& other) noexcept;

    ~return_status();

    bool isOkUnchecked() const { return mStatus.isOk(); }

    bool isOk() const {
        mCheckedStatus = true;
        return mStatus.isOk();
    }

    // Aborts with the status' description unless it is OK.
    void assertOk() const;

    bool isDeadObject() const {
        mCheckedStatus = true;
        return mStatus.transactionError() == DEAD_OBJECT;
    }

    std::string description() const {
        mCheckedStatus = true;
        return mStatus.description();
    }

    // The status (for passing it on); marks it checked.
    const Status& status() const {
        mCheckedStatus = true;
        return mStatus;
    }

  protected:
    void assertOkOrAbort() const;

  private:
    Status mStatus;
    mutable bool mCheckedStatus = false;
};

}  // namespace details

template <typename T>
class Return : public details::return_status {
  public:
    Return(T v) : details::return_status(), mVal{std::move(v)} {}
    Return(Status s) : details::return_status(s), mVal{} {}

    Return(Return&& other) noexcept = default;
    Return& operator=(Return&&) noexcept = default;
    Return(const Return&) = delete;
    Return& operator=(const Return&) = delete;

    ~Return() = default;

    // The value; aborts when the call failed.
    operator T() const {
        assertOk();
        return mVal;
    }

    T withDefault(T t) { return isOk() ? mVal : t; }

  private:
    T mVal;
};

template <typename T>
class Return<sp<T>> : public details::return_status {
  public:
    Return(sp<T> v) : details::return_status(), mVal{std::move(v)} {}
    Return(T* v) : details::return_status(), mVal{v} {}
    template <typename U>
    Return(sp<U> v) : details::return_status(), mVal{v} {}
    Return(Status s) : details::return_status(s) {}

    Return(Return&& other) noexcept = default;
    Return& operator=(Return&&) noexcept = default;
    Return(const Return&) = delete;
    Return& operator=(const Return&) = delete;

    ~Return() = default;

    operator sp<T>() const {
        assertOk();
        return mVal;
    }

    sp<T> withDefault(sp<T> t) { return isOk() ? mVal : t; }

  private:
    sp<T> mVal;
};

template <>
class Return<void> : public details::return_status {
  public:
    Return() : details::return_status() {}
    Return(const Status& s) : details::return_status(s) {}

    Return(Return&& other) noexcept = default;
    Return& operator=(Return&&) noexcept = default;
    Return(const Return&) = delete;
    Return& operator=(const Return&) = delete;

    ~Return() = default;
};

static inline Return<void> Void() {
    return Return<void>();
}

}  // namespace hardware
}  // namespace android
