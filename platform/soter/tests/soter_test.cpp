// The ISoter client package against the scriptable server, across processes.
#include <gtest/gtest.h>

#include <hidl/ServiceManagement.h>
#include <hidl/testing/ChildProcess.h>
#include <hidl/testing/ServiceManagerProcess.h>
#include <platform/temp_root.h>
#include <vendor/zev/hardware/soter/1.0/ISoter.h>

#include "SoterScript.h"

namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::testing::ChildProcess;
using ::android::hardware::testing::PipeSignal;
using ::android::hardware::testing::ServiceManagerProcess;
using soter::testing::Mode;
using soter::testing::SoterScript;
using ::vendor::zev::hardware::soter::V1_0::ISoter;

// Members are built in declaration order and destroyed in reverse, so the server's ChildProcess is
// destroyed before the registration pipe, the service manager and the temporary root.
class SoterTest : public ::testing::Test {
  protected:
    // Starts the scripted server and waits until it is registered.
    void serve(const SoterScript& script) {
        // The lambda runs in the child process, and the script is captured by value so the child
        // has its own copy. The child calls registered_.send() once RunSoterServer has registered
        // the service, and the parent waits for that signal below.
        server_ = std::make_unique<ChildProcess>([this, script] {
            return soter::testing::RunSoterServer(script, [this] { registered_.send(); });
        });
        // If this fails, only serve returns; each test's ASSERT_NE on getService then stops the
        // test.
        ASSERT_EQ(registered_.receive(), 1);
    }

    platform::TempRoot root_;
    ServiceManagerProcess manager_;
    PipeSignal registered_;
    std::unique_ptr<ChildProcess> server_;
};

// Fields stay at their defaults when the callback never runs, which the header gives for status
// and crash replies.
struct ExportResult {
    bool called = false;
    int32_t code = 0;
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
};

// The callback writes into r by reference while the call is in progress, and the Return is handed
// out so callers can tell a failed status or dead server apart from the callback's own values.
ExportResult exportKey(const sp<ISoter>& soter, Return<void>* ret) {
    ExportResult r;
    *ret = soter->exportAttkPublicKey(
        [&](int32_t code, const hidl_vec<uint8_t>& data, uint32_t length) {
            r.called = true;
            r.code = code;
            r.bytes = data;
            r.length = length;
        });
    return r;
}

TEST_F(SoterTest, RepliesCodesAndBytesWithZerosAsScripted) {
    SoterScript script;
    script.generate.code = -7;
    script.verify.code = 0;
    // Length -1 means the byte count, so 4 is expected, and the embedded zero bytes must arrive
    // intact.
    script.exportKey = {Mode::kReply, 0, {0x04, 0x00, 0xff, 0x00}, -1};
    // Length 99 disagrees with the two bytes on purpose: the server sends the scripted length as
    // given, and the client sees 99.
    script.deviceId = {Mode::kReply, 3, {0x0a, 0xff}, 99};
    serve(script);

    sp<ISoter> soter = ISoter::getService();
    ASSERT_NE(soter, nullptr);
    // The argument 2 plays no part in the script; the server returns the scripted -7 whatever it
    // is.
    EXPECT_EQ(static_cast<int32_t>(soter->generateAttkKeyPair(2)), -7);
    EXPECT_EQ(static_cast<int32_t>(soter->verifyAttkKeyPair()), 0);

    Return<void> ret;
    ExportResult key = exportKey(soter, &ret);
    ASSERT_TRUE(ret.isOk());
    EXPECT_TRUE(key.called);
    EXPECT_EQ(key.code, 0);
    EXPECT_EQ(key.bytes, (std::vector<uint8_t>{0x04, 0x00, 0xff, 0x00}));
    EXPECT_EQ(key.length, 4u);

    std::vector<uint8_t> id;
    uint32_t idLength = 0;
    int32_t idCode = 0;
    ASSERT_TRUE(
        soter
            ->getDeviceId([&](int32_t code, const hidl_vec<uint8_t>& data, uint32_t length) {
                idCode = code;
                id = data;
                idLength = length;
            })
            .isOk());
    EXPECT_EQ(idCode, 3);
    EXPECT_EQ(id, (std::vector<uint8_t>{0x0a, 0xff}));
    EXPECT_EQ(idLength, 99u);
}

// With no bytes and length -1, the callback must still run, with an empty vector and length 0.
TEST_F(SoterTest, EmptyResultBytesArriveEmpty) {
    SoterScript script;
    script.deviceId = {Mode::kReply, 0, {}, -1};
    serve(script);
    sp<ISoter> soter = ISoter::getService();
    ASSERT_NE(soter, nullptr);
    bool called = false;
    ASSERT_TRUE(soter
                    ->getDeviceId([&](int32_t, const hidl_vec<uint8_t>& data, uint32_t length) {
                        called = true;
                        EXPECT_EQ(data.size(), 0u);
                        EXPECT_EQ(length, 0u);
                    })
                    .isOk());
    EXPECT_TRUE(called);
}

TEST_F(SoterTest, FailedStatusSkipsTheCallback) {
    SoterScript script;
    script.exportKey.mode = Mode::kStatus;
    // Both a callback method and a plain return method are given a failed status.
    script.verify.mode = Mode::kStatus;
    serve(script);
    sp<ISoter> soter = ISoter::getService();
    ASSERT_NE(soter, nullptr);
    Return<void> ret;
    ExportResult key = exportKey(soter, &ret);
    EXPECT_FALSE(key.called);
    ASSERT_FALSE(ret.isOk());
    EXPECT_EQ(ret.status().exceptionCode(), Status::EX_ILLEGAL_STATE);
    // The later generate call, left at its default reply with code 0, shows that a status reply
    // does not end the server process.
    Return<int32_t> verify = soter->verifyAttkKeyPair();
    EXPECT_FALSE(verify.isOk());
    // The server is still there.
    EXPECT_EQ(static_cast<int32_t>(soter->generateAttkKeyPair(1)), 0);
}

TEST_F(SoterTest, CrashIsATransportFailure) {
    SoterScript script;
    // The server dies inside exportAttkPublicKey, so the callback never runs and the client gets
    // DEAD_OBJECT.
    script.exportKey.mode = Mode::kCrash;
    serve(script);
    sp<ISoter> soter = ISoter::getService();
    ASSERT_NE(soter, nullptr);
    Return<void> ret;
    ExportResult key = exportKey(soter, &ret);
    EXPECT_FALSE(key.called);
    ASSERT_FALSE(ret.isOk());
    EXPECT_TRUE(ret.isDeadObject());
}

TEST_F(SoterTest, AbsentServiceIsNull) {
    ::android::hardware::details::setGetServiceWaitMs(0);
    // serve is never called, so the fixture's service manager has no ISoter registered. The wait
    // set to 0 above keeps getService from waiting for one.
    EXPECT_EQ(ISoter::getService(), nullptr);
    EXPECT_EQ(ISoter::tryGetService(), nullptr);
    ::android::hardware::details::setGetServiceWaitMs(-1);
}

struct ArgsCase {
    std::vector<std::string> args;
    bool ok;
};

TEST(SoterScriptArgs, ParsesEveryForm) {
    // The cases that must fail are a non-hex digit, an odd count of hex digits, a value that is
    // neither a code nor a mode, an unknown flag and a flag without a value.
    const ArgsCase cases[] = {
        {{"--generate", "-5"}, true},
        {{"--verify", "crash"}, true},
        {{"--export", "status"}, true},
        {{"--export", "0:0400ff"}, true},
        {{"--device-id", "0:0aff:7"}, true},
        {{"--instance", "other", "--ready-fd", "3"}, true},
        {{"--export", "0:0g"}, false},
        {{"--export", "0:abc"}, false},
        {{"--generate", "x"}, false},
        {{"--unknown", "1"}, false},
        {{"--generate"}, false},
    };
    for (const ArgsCase& c : cases) {
        // argv[0] is a program name, as main would pass it. The other pointers point into c.args,
        // which outlives the parse call.
        std::vector<char*> argv{const_cast<char*>("soter_test_server")};
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        SoterScript script;
        std::string error;
        // The streamed text names the case that failed.
        EXPECT_EQ(soter::testing::ParseScriptArgs(static_cast<int>(argv.size()), argv.data(),
                                                  &script, &error),
                  c.ok)
            << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    }
    // The parsed fields are checked as well as the result: length 7 is kept even though only two
    // bytes are given.
    std::vector<const char*> argv{"x", "--device-id", "0:0aff:7", "--generate", "crash"};
    SoterScript script;
    std::string error;
    // argc 5 matches the five entries of argv.
    ASSERT_TRUE(
        soter::testing::ParseScriptArgs(5, const_cast<char**>(argv.data()), &script, &error));
    EXPECT_EQ(script.deviceId.bytes, (std::vector<uint8_t>{0x0a, 0xff}));
    EXPECT_EQ(script.deviceId.length, 7);
    EXPECT_EQ(script.generate.mode, Mode::kCrash);
}

}  // namespace
