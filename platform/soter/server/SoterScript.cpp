// The scriptable ISoter server.
#define LOG_TAG "soter_test_server"

#include "SoterScript.h"

#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/Static.h>
#include <log/log.h>
#include <vendor/zev/hardware/soter/1.0/BnHwSoter.h>
#include <vendor/zev/hardware/soter/1.0/ISoter.h>

namespace soter {
namespace testing {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;
using ::vendor::zev::hardware::soter::V1_0::BnHwSoter;
using ::vendor::zev::hardware::soter::V1_0::ISoter;
using ::vendor::zev::hardware::soter::V1_0::SoterErrorCode;

namespace {

// Kills the process with SIGKILL so a client sees the server die without an answer; `_exit(137)`
// only runs if `kill` returns, and 137 is the shell's status for a process ended by signal 9.
[[noreturn]] void crashNow() {
    kill(getpid(), SIGKILL);
    _exit(137);
}

// Answers each ISoter call from the script given at construction: it crashes, returns the scripted
// code, or hands the scripted bytes to the callback. Calls scripted as "status" are caught by
// ScriptedStub and never reach these methods.
class ScriptedSoter : public ISoter {
  public:
    explicit ScriptedSoter(const SoterScript& script) : mScript(script) {}

    // The copy count is ignored; only the scripted mode and code decide the answer.
    Return<SoterErrorCode> generateAttkKeyPair(uint32_t /*copyNum*/) override {
        if (mScript.generate.mode == Mode::kCrash) crashNow();
        return mScript.generate.code;
    }

    Return<SoterErrorCode> verifyAttkKeyPair() override {
        if (mScript.verify.mode == Mode::kCrash) crashNow();
        return mScript.verify.code;
    }

    Return<void> exportAttkPublicKey(exportAttkPublicKey_cb _hidl_cb) override {
        return answerBytes(mScript.exportKey, _hidl_cb);
    }

    Return<void> getDeviceId(getDeviceId_cb _hidl_cb) override {
        return answerBytes(mScript.deviceId, _hidl_cb);
    }

  private:
    // Shared by both byte-returning calls. A negative scripted length means the real size of the
    // bytes. For example, bytes {0x0a, 0x0b} with length -1 report 2. A length of 0 or more is
    // passed as is, even when it differs from the byte count.
    template <typename Cb>
    Return<void> answerBytes(const BytesAnswer& answer, const Cb& cb) {
        if (answer.mode == Mode::kCrash) crashNow();
        hidl_vec<uint8_t> bytes(answer.bytes);
        uint32_t length = answer.length < 0 ? static_cast<uint32_t>(answer.bytes.size())
                                            : static_cast<uint32_t>(answer.length);
        cb(answer.code, bytes, length);
        return Void();
    }

    SoterScript mScript;
};

// Answers the methods scripted as "status" with a failed Status before the generated stub
// sees them (the generated stub would insist on a result).
class ScriptedStub : public BnHwSoter {
  public:
    ScriptedStub(const sp<ISoter>& impl, const SoterScript& script)
        : BnHwSoter(impl), mScript(script) {}

    ::android::status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                                   TransactCallback cb) override {
        using namespace ::vendor::zev::hardware::soter::V1_0;
        // Only the four ISoter transaction codes can be failed. Any other code goes to the
        // generated stub unchanged.
        bool failed =
            (code == kSoterCode_generateAttkKeyPair && mScript.generate.mode == Mode::kStatus) ||
            (code == kSoterCode_verifyAttkKeyPair && mScript.verify.mode == Mode::kStatus) ||
            (code == kSoterCode_exportAttkPublicKey && mScript.exportKey.mode == Mode::kStatus) ||
            (code == kSoterCode_getDeviceId && mScript.deviceId.mode == Mode::kStatus);
        if (!failed) return BnHwSoter::onTransact(code, data, reply, flags, cb);
        // The interface token is checked before writing a reply, as the generated stub would do. A
        // parcel for another interface gets BAD_TYPE instead of the scripted failure.
        if (!data.enforceInterface(ISoter::descriptor)) return ::android::BAD_TYPE;
        return ::android::hardware::writeToParcel(
            Status::fromExceptionCode(Status::EX_ILLEGAL_STATE, "scripted failure"), reply);
    }

  private:
    SoterScript mScript;
};

// Takes two characters at a time and needs both to be consumed by `strtol`. An odd length, or a
// pair holding a non-hex character, fails. An empty string gives an empty vector.
bool parseHex(const std::string& hex, std::vector<uint8_t>* out) {
    if (hex.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string pair = hex.substr(i, 2);
        long v = strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) return false;
        out->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// When neither word matches, the mode is set to reply and false is returned. A plain code
// therefore resets an earlier "crash" or "status" for the same call.
bool parseMode(const std::string& text, Mode* mode) {
    if (text == "crash") {
        *mode = Mode::kCrash;
        return true;
    }
    if (text == "status") {
        *mode = Mode::kStatus;
        return true;
    }
    *mode = Mode::kReply;
    return false;
}

bool parseCode(const std::string& text, int32_t* code) {
    char* end = nullptr;
    // Base 0 accepts decimal, "0x" hex and leading-zero octal. For example, "-3" gives -3 and
    // "0x10" gives 16. The empty check comes after the call because `strtol` on "" leaves `end` at
    // the terminator.
    long v = strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') return false;
    *code = static_cast<int32_t>(v);
    return true;
}

bool parseDirect(const std::string& text, DirectAnswer* answer) {
    if (parseMode(text, &answer->mode)) return true;
    return parseCode(text, &answer->code);
}

// The text has the form code[:hex[:length]]. For example, "0:0a0b:5" gives code 0, bytes {0x0a,
// 0x0b} and length 5. A bare "crash" or "status" sets only the mode.
bool parseBytes(const std::string& text, BytesAnswer* answer) {
    if (parseMode(text, &answer->mode)) return true;
    size_t c1 = text.find(':');
    if (!parseCode(text.substr(0, c1), &answer->code)) return false;
    if (c1 == std::string::npos) return true;
    size_t c2 = text.find(':', c1 + 1);
    if (!parseHex(text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1),
                  &answer->bytes)) {
        return false;
    }
    if (c2 == std::string::npos) return true;
    int32_t length;
    if (!parseCode(text.substr(c2 + 1), &length)) return false;
    answer->length = static_cast<uint32_t>(length);
    return true;
}

}  // namespace

// Arguments start at argv[1] and come in option/value pairs. A later option overwrites an earlier
// one of the same name. Parsing stops at the first error, and the error text names it.
bool ParseScriptArgs(int argc, char** argv, SoterScript* script, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (i + 1 >= argc) {
            *error = "missing value after " + opt;
            return false;
        }
        std::string value = argv[++i];
        bool ok;
        if (opt == "--generate") {
            ok = parseDirect(value, &script->generate);
        } else if (opt == "--verify") {
            ok = parseDirect(value, &script->verify);
        } else if (opt == "--export") {
            ok = parseBytes(value, &script->exportKey);
        } else if (opt == "--device-id") {
            ok = parseBytes(value, &script->deviceId);
        } else if (opt == "--instance") {
            script->instance = value;
            ok = !value.empty();
        } else if (opt == "--ready-fd") {
            ok = parseCode(value, &script->readyFd);
        } else {
            *error = "unknown option " + opt;
            return false;
        }
        if (!ok) {
            *error = "bad value for " + opt + ": " + value;
            return false;
        }
    }
    return true;
}

int RunSoterServer(const SoterScript& script, std::function<void()> onRegistered) {
    ::android::hardware::configureRpcThreadpool(1, true /* callerWillJoin */);
    // The map entry must be set before `registerAsService`, so that registration uses ScriptedStub
    // for this object instead of building the generated stub.
    sp<ISoter> impl = new ScriptedSoter(script);
    // The scripted stub stands in for the generated one when the object is registered.
    sp<ScriptedStub> stub = new ScriptedStub(impl, script);
    ::android::hardware::details::gBnMap->set(impl.get(), stub.get());
    if (impl->registerAsService(script.instance) != ::android::OK) {
        ALOGE("Cannot register ISoter/%s", script.instance.c_str());
        return 1;
    }
    if (onRegistered) onRegistered();
    // The readiness byte is written only after registration and the callback have finished, so a
    // waiting reader knows the service can be found. The descriptor is closed even if the write
    // fails.
    if (script.readyFd >= 0) {
        char ready = 1;
        if (write(script.readyFd, &ready, 1) != 1) ALOGW("Cannot report readiness");
        close(script.readyFd);
    }
    ::android::hardware::joinRpcThreadpool();
    // Reaching this line means the thread pool returned, which is reported as failure.
    return 1;
}

}  // namespace testing
}  // namespace soter
