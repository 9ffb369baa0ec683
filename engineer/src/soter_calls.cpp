// Wraps each SOTER call in a function that looks the service up, makes one call, logs the outcome
// and folds failures into the codes from soter_calls.h. Generate and verify return SOTER's code as
// an int. Export and device ID collect their results through a HIDL callback into captured locals
// and return a SoterResult. A missing service gives kSoterUnavailable before any call is made. A
// failed transport gives kSoterCallFailed, except for the export, which gives kSoterNoResult. No
// state is kept between calls, so they can come in any order.
#define LOG_TAG "VurnEngineerService"

#include "soter_calls.h"

#include <log/log.h>
#include <vendor/zev/hardware/soter/1.0/ISoter.h>

#include <vector>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::vendor::zev::hardware::soter::V1_0::ISoter;
using ::vendor::zev::hardware::soter::V1_0::SoterErrorCode;

namespace {

// Fetched afresh on each call; a null result is only logged here, and the caller turns it into
// kSoterUnavailable.
sp<ISoter> ConnectSoter() {
    ALOGI("Trying to connect to service ISoter V1.0");
    sp<ISoter> soter = ISoter::getService("default");
    if (soter == nullptr) ALOGE("Failed to get Soter service");
    return soter;
}

// A code as the service reports it: SOTER's own value, or ours for a failed transport.
int32_t CodeOf(const Return<SoterErrorCode>& ret) {
    // A failed transport carries no SoterErrorCode, so it is mapped to kSoterCallFailed before any
    // conversion is tried.
    if (!ret.isOk()) {
        ALOGE("Soter call failed: %s", ret.description().c_str());
        return kSoterCallFailed;
    }
    // The enum's underlying value is passed on unchanged, so SOTER's 0 stays success and its other
    // codes reach the caller as they are.
    return static_cast<int32_t>(static_cast<SoterErrorCode>(ret));
}

}  // namespace

std::string LowerHex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        // Example: byte 0x0A gives 0x0A >> 4 = 0 and 0x0A & 0x0F = 10, so '0' then 'a'; bytes
        // {0x0A, 0xF3} give "0af3".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

int32_t SoterGenerateAttkKeyPair(uint32_t copyCount) {
    sp<ISoter> soter = ConnectSoter();
    if (soter == nullptr) return kSoterUnavailable;
    ALOGI("calling Soter service api : generateAttkKeyPair()");
    int32_t code = CodeOf(soter->generateAttkKeyPair(copyCount));
    if (code != 0) {
        ALOGE("Failed to generate attk, error %d", code);
    } else {
        ALOGE("success to generate attk  %d", code);
    }
    return code;
}

int32_t SoterVerifyAttkKeyPair() {
    sp<ISoter> soter = ConnectSoter();
    if (soter == nullptr) return kSoterUnavailable;
    ALOGI("calling Soter service api : verifyAttkKeyPair()");
    int32_t code = CodeOf(soter->verifyAttkKeyPair());
    if (code != 0) {
        ALOGE("Failed to VerifyAttkKeyPair, error %d", code);
    } else {
        ALOGE("success to VerifyAttkKeyPair");
    }
    return code;
}

SoterResult SoterExportAttkPublicKey() {
    sp<ISoter> soter = ConnectSoter();
    if (soter == nullptr) return {kSoterUnavailable, {}};
    // Preset so that an export whose callback is never called reports kSoterNoResult rather than
    // success.
    SoterResult result{kSoterNoResult, {}};
    uint32_t length = 0;
    ALOGI("calling Soter service api : exportAttkPublicKey()");
    // The callback runs inside the call, before it returns, so the captures by reference are still
    // alive; the key is copied out because the hidl_vec belongs to the call.
    Return<void> ret = soter->exportAttkPublicKey(
        [&](SoterErrorCode code, const hidl_vec<uint8_t>& key, uint32_t keyLength) {
            result.code = static_cast<int32_t>(code);
            // Assigning with an explicit size keeps zero bytes inside the key that a C-string copy
            // would cut off.
            result.text.assign(reinterpret_cast<const char*>(key.data()), key.size());
            length = keyLength;
        });
    // A call that failed in transport delivered nothing: the preset -1000 stands.
    if (!ret.isOk()) {
        ALOGE("Soter call failed: %s", ret.description().c_str());
        // Drops anything the callback may already have set, so a failed transport never returns
        // partial key bytes.
        result = {kSoterNoResult, {}};
    }
    if (result.code == 0) {
        ALOGE("PubKeyLen %d\n", static_cast<int>(length));
    } else {
        ALOGE("Failed to export attk, error %d", result.code);
    }
    return result;
}

SoterResult SoterGetDeviceId() {
    sp<ISoter> soter = ConnectSoter();
    if (soter == nullptr) return {kSoterUnavailable, {}};
    int32_t code = 0;
    std::vector<uint8_t> id;
    ALOGI("calling Soter service api : getDeviceId()");
    Return<void> ret = soter->getDeviceId(
        [&](SoterErrorCode c, const hidl_vec<uint8_t>& bytes, uint32_t /*length*/) {
            code = static_cast<int32_t>(c);
            id.assign(bytes.data(), bytes.data() + bytes.size());
        });
    if (!ret.isOk()) {
        ALOGE("Soter call failed: %s", ret.description().c_str());
        code = kSoterCallFailed;
        // Clearing keeps the hex text empty after a failed transport.
        id.clear();
    }
    if (code != 0) {
        ALOGE("Failed to get device id, error %d", code);
    } else {
        for (uint8_t byte : id) {
            ALOGE("%02x", byte);
            ALOGE("\n");
        }
    }
    // The hex text is built whatever the code, so a SOTER error can still come with the bytes its
    // callback delivered.
    return {code, LowerHex(id.data(), id.size())};
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
