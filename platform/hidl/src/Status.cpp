// Status and the checked Return.
#include <hidl/Status.h>

#include <hidl/HidlInternal.h>

namespace android {
namespace hardware {

namespace {
// Any code without a case here is shown as EX_UNKNOWN.
const char* exceptionToString(int32_t ex) {
    switch (ex) {
        case Status::EX_NONE:
            return "EX_NONE";
        case Status::EX_SECURITY:
            return "EX_SECURITY";
        case Status::EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case Status::EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case Status::EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case Status::EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case Status::EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case Status::EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case Status::EX_HAS_REPLY_HEADER:
            return "EX_HAS_REPLY_HEADER";
        case Status::EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
    }
    return "EX_UNKNOWN";
}
}  // namespace

Status Status::fromExceptionCode(int32_t exceptionCode) {
    // Only EX_TRANSACTION_FAILED carries a nonzero transactionError, FAILED_TRANSACTION; every
    // other exception keeps OK.
    if (exceptionCode == EX_TRANSACTION_FAILED) return Status(exceptionCode, FAILED_TRANSACTION);
    return Status(exceptionCode, OK);
}

Status Status::fromExceptionCode(int32_t exceptionCode, const char* message) {
    if (exceptionCode == EX_TRANSACTION_FAILED) {
        // A null message becomes an empty string.
        return Status(exceptionCode, FAILED_TRANSACTION, message ? message : "");
    }
    return Status(exceptionCode, OK, message ? message : "");
}

Status Status::fromStatusT(status_t status) {
    Status ret;
    ret.setFromStatusT(status);
    return ret;
}

Status::Status(int32_t exceptionCode, int32_t errorCode)
    : mException(exceptionCode), mErrorCode(errorCode) {}

Status::Status(int32_t exceptionCode, int32_t errorCode, const std::string& message)
    : mException(exceptionCode), mErrorCode(errorCode), mMessage(message) {}

void Status::setException(int32_t ex, const std::string& message) {
    mException = ex;
    // The error code follows the same rule as fromExceptionCode, so setting an exception never
    // keeps a stale status_t.
    mErrorCode = ex == EX_TRANSACTION_FAILED ? FAILED_TRANSACTION : OK;
    mMessage = message;
}

void Status::setFromStatusT(status_t status) {
    // OK maps to EX_NONE; any other status_t becomes EX_TRANSACTION_FAILED carrying that status,
    // and the old message is dropped.
    mException = (status == OK) ? EX_NONE : EX_TRANSACTION_FAILED;
    mErrorCode = status;
    mMessage.clear();
}

std::string Status::description() const {
    std::ostringstream oss;
    oss << *this;
    return oss.str();
}

std::ostream& operator<<(std::ostream& stream, const Status& s) {
    if (s.exceptionCode() == Status::EX_NONE) {
        stream << "No error";
    } else {
        // A failed transaction prints as Status(EX_TRANSACTION_FAILED): 'status_t <code>
        // <message>'; the status_t part appears only for that exception.
        stream << "Status(" << exceptionToString(s.exceptionCode()) << "): '";
        if (s.exceptionCode() == Status::EX_TRANSACTION_FAILED) {
            stream << "status_t " << s.transactionError() << " ";
        }
        stream << s.exceptionMessage() << "'";
    }
    return stream;
}

namespace details {

void return_status::assertOk() const {
    assertOkOrAbort();
}

void return_status::assertOkOrAbort() const {
    // Marked checked first, so a failed status aborts here with its own message instead of being
    // reported later as unchecked.
    mCheckedStatus = true;
    if (!isOkUnchecked()) {
        std::string msg = "Attempted to retrieve value from failed HIDL call: " + description();
        logAlwaysFatal(msg.c_str());
    }
}

return_status& return_status::operator=(return_status&& other) noexcept {
    // Overwriting a failed status nobody checked aborts, as the destructor would.
    if (!mCheckedStatus && !isOkUnchecked()) {
        std::string msg = "Failed HIDL return status not checked: " + mStatus.description();
        logAlwaysFatal(msg.c_str());
    }
    std::swap(mStatus, other.mStatus);
    std::swap(mCheckedStatus, other.mCheckedStatus);
    // The moved-from object is left ok and checked, so its destructor never aborts for a status
    // that now lives here.
    other.mStatus = Status::ok();
    other.mCheckedStatus = true;
    return *this;
}

return_status::~return_status() {
    // A failed call whose Return nobody looked at: the caller would carry on as if it had
    // worked, so the process stops here with the reason.
    if (!mCheckedStatus && !isOkUnchecked()) {
        std::string msg =
            "Failed HIDL return status not checked. Usually this happens because "
            "of a transport error (error parcel or binder transaction failed). "
            "Status: " +
            mStatus.description();
        logAlwaysFatal(msg.c_str());
    }
}

}  // namespace details
}  // namespace hardware
}  // namespace android
