// The service program in a process of its own, called through the HIDL transport: every method
// of IEngineer answers, and every result callback is called exactly once on every path.
#include <cutils/properties.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hidl/ServiceManagement.h>
#include <hidl/testing/ChildProcess.h>
#include <hidl/testing/ServiceManagerProcess.h>
#include <log/log.h>
#include <log/log_capture.h>
#include <unistd.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/IEngineer.h>

#include <functional>
#include <memory>

#include "engineer_settings.h"
#include "engineer_tree.h"
#include "openssl_cipher.h"
#include "soter_calls.h"

namespace engineer_test {
namespace {

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::testing::ChildProcess;
using ::android::hardware::testing::ServiceManagerProcess;
using ::vendor::velmora::zezodazoz::engineer::V1_0::IEngineer;
using namespace ::vendor::velmora::zezodazoz::engineer::V1_0::implementation;

using Bytes = std::vector<uint8_t>;

// Copies the characters byte for byte with no terminating zero, so Text("12GB\n") has five bytes.
Bytes Text(const std::string& s) {
    return {s.begin(), s.end()};
}

// Runs a callback method and gives what its one callback call delivered.
template <typename Call>
Bytes CallForBytes(Call call) {
    // The callback captures calls and out by reference. If it never runs, out stays empty and the
    // count check fails. If it runs twice, the last value wins and the count check fails too.
    int calls = 0;
    Bytes out;
    Return<void> ret = call([&](const hidl_vec<uint8_t>& v) {
        ++calls;
        out = v;
    });
    // isOk() is false on a transport failure, and the description puts the transport error into
    // the failure message.
    EXPECT_TRUE(ret.isOk()) << ret.description();
    EXPECT_EQ(calls, 1);
    return out;
}

// Does the same as CallForBytes for methods whose callback delivers one hidl_string.
template <typename Call>
std::string CallForText(Call call) {
    int calls = 0;
    std::string out;
    Return<void> ret = call([&](const hidl_string& s) {
        ++calls;
        out = s;
    });
    EXPECT_TRUE(ret.isOk()) << ret.description();
    EXPECT_EQ(calls, 1);
    return out;
}

// Holds the integer code and the text from a two-argument callback, so one EXPECT_EQ checks both.
// The operator<< below lets gtest print both halves on a mismatch.
struct CodeText {
    int32_t code;
    std::string text;
    bool operator==(const CodeText& o) const { return code == o.code && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const CodeText& c) {
    return os << "{" << c.code << ", \"" << c.text << "\"}";
}

template <typename Call>
CodeText CallForCodeText(Call call) {
    int calls = 0;
    // Starting at {0, ""} means a callback that never ran would look like a success with empty
    // text; only the calls check below tells the two apart.
    CodeText out{0, {}};
    Return<void> ret = call([&](int32_t code, const hidl_string& s) {
        ++calls;
        out = {code, s};
    });
    EXPECT_TRUE(ret.isOk()) << ret.description();
    EXPECT_EQ(calls, 1);
    return out;
}

// Unwraps a plain HIDL return value. On a transport failure it records a failure and gives T{} (0
// or false), which the caller's own expectation then compares as well.
template <typename T>
T Value(Return<T> ret) {
    EXPECT_TRUE(ret.isOk()) << ret.description();
    return ret.isOk() ? static_cast<T>(ret) : T{};
}

// Where the service program's log lines go (a file of the tree).
constexpr char kServiceLog[] = "/data/engineer-service.log";

// Runs the service program with its standard error in `logPath`.
std::unique_ptr<ChildProcess> StartServiceProgram(const std::string& logPath) {
    // The child sends its standard error into the log file and then replaces itself with the
    // service binary. Exit code 126 means the file could not be opened or redirected; 127 means
    // execl returned, so the program never started.
    return std::make_unique<ChildProcess>([logPath] {
        int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 126;
        execl(ENGINEER_SERVICE_PATH, ENGINEER_SERVICE_PATH, nullptr);
        return 127;
    });
}

// Each test gets a fresh integrated-eMMC tree, a service manager process and the service program
// in its own process. Every call goes through the remote IEngineer proxy.
class ServiceProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree_ = std::make_unique<EngineerTree>(Layout::kIntegratedEmmc);
        // Every vibrator node exists empty so the service's writes to them succeed; f0 is then
        // filled in for getF0CalibrateResult to read back.
        for (const char* node : {"cali", "f0", "duration", "index", "activate", "motor_old"}) {
            tree_->MakeFile(std::string(kVibratorDir) + node, "");
        }
        tree_->MakeFile(std::string(kVibratorDir) + "f0", "1703\n");
        tree_->MakeFile("/proc/vurnVersion/ramSize", "12GB\n");
        // Puts the factory flag at the integrated-eMMC adb-flag offset, so start-up sets the
        // adb-flag property to "0"; StartupRanBeforeRegistration relies on that.
        tree_->Write(kVurnReserve1, 0x41B000, Text("ENABLE_BY_FTM"));
        // The service looks SOTER up on every call; keep the wait for an absent one short.
        property_set("hidl.getservice.wait_ms", "50");
        // The manager must be up before the service program starts, because the program registers
        // with it and ends if it cannot.
        manager_ = std::make_unique<ServiceManagerProcess>();
        ASSERT_TRUE(manager_->ok());
        // The service's log lines go to a file of the tree, for the tests to read.
        service_ = StartServiceProgram(tree_->Path(kServiceLog));
        ::android::hardware::details::setGetServiceWaitMs(20000);
        // getService waits for the program to register, up to the 20 seconds set just above.
        engineer_ = IEngineer::getService("default");
        ASSERT_NE(engineer_, nullptr);
        // Confirms the calls cross the process boundary instead of reaching an in-process object.
        ASSERT_TRUE(engineer_->isRemote());
    }

    // True when the service logged exactly this line (as "<level> <tag>: <text>").
    bool ServiceLogged(int priority, const std::string& text) const {
        std::string line = platform::log::FormatLine(priority, "VurnEngineerService", text);
        std::string log = tree_->root().ReadFile(kServiceLog);
        // The leading newline lets the first log line match. The trailing newline stops a longer
        // line that merely begins with the same text from counting.
        return ("\n" + log).find("\n" + line + "\n") != std::string::npos;
    }

    // Releases the proxy, the service and the manager in the reverse of the order SetUp made them.
    void TearDown() override {
        engineer_.clear();
        service_.reset();
        manager_.reset();
    }

    std::unique_ptr<EngineerTree> tree_;
    std::unique_ptr<ServiceManagerProcess> manager_;
    std::unique_ptr<ChildProcess> service_;
    sp<IEngineer> engineer_;
};

TEST_F(ServiceProcessTest, StartupRanBeforeRegistration) {
    // The property already holds "0" when getService returns, so the start-up step that reads the
    // factory flag ran before the service registered.
    EXPECT_EQ(Property(kPropAdbFlag), "0");
}

TEST_F(ServiceProcessTest, TypedItems) {
    Bytes imsi = Text("460001234567890");
    // Saving item 1000036 lands in the radio directory's IMSI config file, and reading item
    // 1000035 gives the same bytes back.
    EXPECT_TRUE(Value(engineer_->saveEngineerData(1000036, imsi, 15)));
    EXPECT_EQ(tree_->Read(std::string(kRadioDir) + "exp_operator_devicelock_imsi.config"), imsi);
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->readEngineerData(1000035, cb); }),
              imsi);
    // A length that disagrees with the vector (8 bytes, length 7) and an empty vector with length
    // 0 are both refused for item 100006.
    EXPECT_FALSE(Value(engineer_->saveEngineerData(100006, Bytes(8, 1), 7)));
    EXPECT_FALSE(Value(engineer_->saveEngineerData(100006, Bytes{}, 0)));
    // An unknown item number still answers through exactly one callback, with an empty vector.
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->readEngineerData(12345, cb); }),
              Bytes{});
    // Item 1000049 reads the RAM-size file made in SetUp, trailing newline included.
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->readEngineerData(1000049, cb); }),
              Text("12GB\n"));
}

TEST_F(ServiceProcessTest, Records) {
    EXPECT_TRUE(Value(engineer_->setPartionWriteProtectState(true)));
    EXPECT_TRUE(Value(engineer_->getPartionWriteProtectState()));

    // The call returns 3, the length argument, not the vector's size of four; reading three bytes
    // at index 10 gives the first three back.
    EXPECT_EQ(Value(engineer_->setBatteryBatteryConfig(10, 3, Bytes{7, 8, 9, 10})), 3);
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->getBadBatteryConfig(10, 3, cb); }),
              (Bytes{7, 8, 9}));
    // A far index with length 24 answers with an empty vector rather than no callback.
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->getBadBatteryConfig(1000, 24, cb); }),
              Bytes{});

    // A fresh tree gives 128 zero bytes, one per result slot.
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->getProductLineTestResult(cb); }),
              Bytes(128, 0));
    EXPECT_TRUE(Value(engineer_->setProductLineTestResult(2, 200)));
    // Index 128 is one past the last of the 128 slots, so it is refused.
    EXPECT_FALSE(Value(engineer_->setProductLineTestResult(128, 1)));
    Bytes results(128, 0);
    results[2] = 200;
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->getProductLineTestResult(cb); }),
              results);
    EXPECT_TRUE(Value(engineer_->resetProductLineTestResult()));

    EXPECT_EQ(Value(engineer_->saveCameraPersistParams("rear.bin", Bytes{1, 2, 3}, 1, 3, true)), 3);
    // The saved file reads back as one zero byte ahead of the three data bytes.
    EXPECT_EQ(tree_->Read(std::string(kCameraParamDir) + "/rear.bin"), (Bytes{0, 1, 2, 3}));
    // A name that climbs out of the camera directory with ".." gets -1.
    EXPECT_EQ(Value(engineer_->saveCameraPersistParams("../escape", Bytes{1}, 0, 1, false)), -1);

    // Saving a config with encrypt_adb=true also sets the adb-state property to "1". Loading gives
    // a fixed 2048-byte block that starts with the saved text.
    EXPECT_TRUE(
        Value(engineer_->saveSecrecyConfig("rc4_key=0123456789abcdef\nencrypt_adb=true\n")));
    Bytes config = CallForBytes([&](auto cb) { return engineer_->loadSecrecyConfig(cb); });
    ASSERT_EQ(config.size(), 2048u);
    EXPECT_EQ(std::string(config.begin(), config.begin() + 24), "rc4_key=0123456789abcdef");
    EXPECT_EQ(Property(kPropAdbState), "1");
}

TEST_F(ServiceProcessTest, UsageRecords) {
    const std::string path = std::string(kDefaultUsageRecordDir) + "/launch_records_of_apps.txt";
    EXPECT_TRUE(Value(engineer_->saveVelmoraUsageRecords(path, "com.example.app 3")));
    // Each saved record comes back with a line break appended.
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->readVelmoraUsageRecords(path, cb); }),
              Text("com.example.app 3\n"));
    // This path starts under the persist tree but climbs out of the usage directory with "..". It
    // is refused for both saving and reading, as is a path as short as "short".
    const std::string outside = "/mnt/vendor/persist/engineermode/../usage/launch_records.txt";
    EXPECT_FALSE(Value(engineer_->saveVelmoraUsageRecords(outside, "x")));
    EXPECT_EQ(
        CallForBytes([&](auto cb) { return engineer_->readVelmoraUsageRecords(outside, cb); }),
        Bytes{});
    EXPECT_EQ(
        CallForBytes([&](auto cb) { return engineer_->readVelmoraUsageRecords("short", cb); }),
        Bytes{});

    // A file larger than one transaction can carry comes back cut to the read cap.
    const std::string big = std::string(kDefaultUsageRecordDir) + "/grown_records_of_apps.txt";
    // 2 MiB of data comes back as exactly kUsageRecordReadCap bytes.
    tree_->MakeFile(big, std::string(2 * 1024 * 1024, 'r'));
    EXPECT_EQ(CallForBytes([&](auto cb) { return engineer_->readVelmoraUsageRecords(big, cb); }),
              Bytes(kUsageRecordReadCap, 'r'));
}

TEST_F(ServiceProcessTest, CommandTranslation) {
    // Before any secrecy config exists, both the empty string and the hex "00" translate to empty
    // text.
    EXPECT_EQ(CallForText([&](auto cb) { return engineer_->translateCommand("", cb); }), "");
    EXPECT_EQ(CallForText([&](auto cb) { return engineer_->translateCommand("00", cb); }), "");
    tree_->MakeFile(kSecrecyConfigFile, "rc4_key=0123456789abcdef\n");
    std::array<uint8_t, 16> key;
    std::string keyText = "0123456789abcdef";
    // The key is the 16 ASCII characters of the rc4_key value themselves, not a hex decoding of
    // them, and openssl uses them as both key and IV.
    std::copy(keyText.begin(), keyText.end(), key.begin());
    std::string hex = OpensslEncipherHex(tree_->root().dir(), key, "AT+FACTORY=1");
    EXPECT_EQ(CallForText([&](auto cb) { return engineer_->translateCommand(hex, cb); }),
              "AT+FACTORY=1");
}

TEST_F(ServiceProcessTest, Vibrator) {
    // Calibration returns 0, and the result text is the f0 node's contents, newline included.
    EXPECT_EQ(Value(engineer_->startF0Calibrate()), 0);
    EXPECT_EQ(CallForCodeText([&](auto cb) { return engineer_->getF0CalibrateResult(cb); }),
              (CodeText{0, "1703\n"}));
    // With this set of nodes, impedance answers code -1 and empty text.
    EXPECT_EQ(CallForCodeText([&](auto cb) { return engineer_->getImpedance(cb); }),
              (CodeText{-1, ""}));
    EXPECT_EQ(Value(engineer_->startVibrate(30, 2, 9)), 0);
    // The duration argument is written to the duration node as decimal text with a line break.
    EXPECT_EQ(tree_->root().ReadFile(std::string(kVibratorDir) + "duration"), "30\n");
    EXPECT_EQ(Value(engineer_->startAgeVibrate(7, 3)), 0);
    // Removing the index node makes the next startVibrate return -1.
    ASSERT_EQ(::unlink(tree_->Path(std::string(kVibratorDir) + "index").c_str()), 0);
    EXPECT_EQ(Value(engineer_->startVibrate(40, 2, 9)), -1);
}

// Without a service manager registration fails: the program says so and ends with 1.
TEST(ServiceProgramTest, RegistrationFailureEndsTheProgram) {
    // No service manager runs in this test, so registration fails. The error line carries the
    // program's own tag, not the service's.
    EngineerTree tree(Layout::kLegacy);
    std::unique_ptr<ChildProcess> service = StartServiceProgram(tree.Path(kServiceLog));
    EXPECT_EQ(service->wait(), 1);
    std::string line = platform::log::FormatLine(ANDROID_LOG_ERROR,
                                                 "vendor.velmora.zezodazoz.engineer@1.0-service",
                                                 "Could not register service.");
    EXPECT_NE(tree.root().ReadFile(kServiceLog).find(line + "\n"), std::string::npos);
}

// A scripted SOTER service and what the engineering service makes of each answer.
struct SoterCase {
    const char* name;
    std::vector<std::string> script;  // soter_test_server arguments
    // The result expected from generateAttkKeyPair, then from verifyAttkKeyPair, then the
    // code-and-text pairs expected from exportAttkKeyPair and getDeviceId.
    int32_t generate;
    int32_t verify;
    CodeText exportKey;
    CodeText deviceId;
};

// Starts soter_test_server with `script` and waits until it is registered; null on failure.
std::unique_ptr<ChildProcess> StartSoterServer(std::vector<std::string> script) {
    // The server gets the pipe's write end by number and writes one byte once it has registered. A
    // read of that byte therefore blocks until the server is registered or has exited.
    int ready[2];
    if (::pipe(ready) != 0) return nullptr;
    std::vector<std::string> args = {SOTER_SERVER_PATH};
    args.insert(args.end(), script.begin(), script.end());
    args.push_back("--ready-fd");
    args.push_back(std::to_string(ready[1]));
    // The lambda captures args by reference; the child uses them before execv replaces its image.
    auto server = std::make_unique<ChildProcess>([&] {
        ::close(ready[0]);
        std::vector<char*> argv;
        // execv wants mutable char pointers, so argv points into the strings of args, which stay
        // alive until execv runs.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 127;
    });
    ::close(ready[1]);
    char byte = 0;
    // The parent closed its own write end first. A server that dies before registering therefore
    // makes read return 0 instead of blocking forever.
    bool registered = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!registered) return nullptr;
    return server;
}

// Runs every SoterCase against the same service set-up as ServiceProcessTest.
class SoterScriptTest : public ServiceProcessTest,
                        public ::testing::WithParamInterface<SoterCase> {};

// The server starts before the first call, and the service logs its attempt to connect to ISoter
// on the calls made.
TEST_P(SoterScriptTest, PassesAnswersOn) {
    const SoterCase& c = GetParam();
    std::unique_ptr<ChildProcess> soter = StartSoterServer(c.script);
    ASSERT_NE(soter, nullptr);
    EXPECT_EQ(Value(engineer_->generateAttkKeyPair(2)), c.generate);
    EXPECT_EQ(Value(engineer_->verifyAttkKeyPair()), c.verify);
    EXPECT_EQ(CallForCodeText([&](auto cb) { return engineer_->exportAttkKeyPair(cb); }),
              c.exportKey);
    EXPECT_EQ(CallForCodeText([&](auto cb) { return engineer_->getDeviceId(cb); }), c.deviceId);
    EXPECT_TRUE(ServiceLogged(ANDROID_LOG_INFO, "Trying to connect to service ISoter V1.0"));
}

TEST_F(ServiceProcessTest, SoterOutcomesAreLogged) {
    // The service logs each call it makes, each success, the exported key's length of 4, and the
    // lines "0a" and "ff" each on their own.
    std::unique_ptr<ChildProcess> soter =
        StartSoterServer({"--export", "0:0a00ff00:4", "--device-id", "0:0aff"});
    ASSERT_NE(soter, nullptr);
    Value(engineer_->generateAttkKeyPair(2));
    Value(engineer_->verifyAttkKeyPair());
    CallForCodeText([&](auto cb) { return engineer_->exportAttkKeyPair(cb); });
    CallForCodeText([&](auto cb) { return engineer_->getDeviceId(cb); });
    for (const char* step : {"generateAttkKeyPair()", "verifyAttkKeyPair()",
                             "exportAttkPublicKey()", "getDeviceId()"}) {
        EXPECT_TRUE(
            ServiceLogged(ANDROID_LOG_INFO, std::string("calling Soter service api : ") + step))
            << step;
    }
    EXPECT_TRUE(ServiceLogged(ANDROID_LOG_ERROR, "success to generate attk  0"));
    EXPECT_TRUE(ServiceLogged(ANDROID_LOG_ERROR, "success to VerifyAttkKeyPair"));
    EXPECT_TRUE(ServiceLogged(ANDROID_LOG_ERROR, "PubKeyLen 4"));
    EXPECT_TRUE(ServiceLogged(ANDROID_LOG_ERROR, "0a"));
    EXPECT_TRUE(ServiceLogged(ANDROID_LOG_ERROR, "ff"));
}

// Names the case in gtest output instead of dumping its fields.
void PrintTo(const SoterCase& c, std::ostream* os) {
    *os << c.name;
}

// Built with an explicit length because the key holds zero bytes that a C-string constructor would
// stop at; the Success case checks that they cross the transport intact.
const std::string kKeyWithZeros("\x0a\x00\xff\x00", 4);

// The export scripts give key bytes in hex after the colon, so "0:0a00ff00:4" yields four raw
// bytes. The device-id scripts give the text itself, so "0:0aff" yields the four characters
// "0aff". With a failed status, export answers kSoterNoResult while the other three answer
// kSoterCallFailed.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SoterScriptTest,
    ::testing::Values(
        SoterCase{"Success",
                  {"--generate", "0", "--verify", "0", "--export", "0:0a00ff00:4", "--device-id",
                   "0:0aff"},
                  0,
                  0,
                  {0, kKeyWithZeros},
                  {0, "0aff"}},
        SoterCase{"ErrorCodesPassThrough",
                  {"--generate", "5", "--verify", "-3", "--export", "7:01", "--device-id", "9:ab"},
                  5,
                  -3,
                  {7, "\x01"},
                  {9, "ab"}},
        SoterCase{
            "EmptyDeviceId", {"--export", "0::0", "--device-id", "4"}, 0, 0, {0, ""}, {4, ""}},
        SoterCase{"FailedStatus",
                  {"--generate", "status", "--verify", "status", "--export", "status",
                   "--device-id", "status"},
                  kSoterCallFailed,
                  kSoterCallFailed,
                  {kSoterNoResult, ""},
                  {kSoterCallFailed, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The server dies in the middle of each call: a transport failure, never success.
TEST_F(ServiceProcessTest, SoterDiesInTheCall) {
    // Pairs the server option that crashes with the call that triggers the crash and the result
    // the service must give.
    struct Death {
        const char* method;
        std::function<CodeText()> call;
        CodeText expected;
    };
    const Death deaths[] = {
        {"--generate",
         [&] {
             return CodeText{Value(engineer_->generateAttkKeyPair(1)), ""};
         },
         {kSoterCallFailed, ""}},
        {"--verify",
         [&] {
             return CodeText{Value(engineer_->verifyAttkKeyPair()), ""};
         },
         {kSoterCallFailed, ""}},
        {"--export",
         [&] { return CallForCodeText([&](auto cb) { return engineer_->exportAttkKeyPair(cb); }); },
         {kSoterNoResult, ""}},
        {"--device-id",
         [&] { return CallForCodeText([&](auto cb) { return engineer_->getDeviceId(cb); }); },
         {kSoterCallFailed, ""}},
    };
    for (const Death& death : deaths) {
        // Each server registers anew under "default", in place of the one that died.
        std::unique_ptr<ChildProcess> soter = StartSoterServer({death.method, "crash"});
        ASSERT_NE(soter, nullptr);
        EXPECT_EQ(death.call(), death.expected) << death.method;
        soter->wait();
    }
}

// No SOTER server is started, so every call answers kSoterUnavailable after the short lookup wait
// set in SetUp. This includes export, which answers kSoterNoResult when the server dies.
TEST_F(ServiceProcessTest, SoterAbsent) {
    EXPECT_EQ(Value(engineer_->generateAttkKeyPair(1)), kSoterUnavailable);
    EXPECT_EQ(Value(engineer_->verifyAttkKeyPair()), kSoterUnavailable);
    EXPECT_EQ(CallForCodeText([&](auto cb) { return engineer_->exportAttkKeyPair(cb); }),
              (CodeText{kSoterUnavailable, ""}));
    EXPECT_EQ(CallForCodeText([&](auto cb) { return engineer_->getDeviceId(cb); }),
              (CodeText{kSoterUnavailable, ""}));
}

}  // namespace
}  // namespace engineer_test
