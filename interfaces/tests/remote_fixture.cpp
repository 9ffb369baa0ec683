#include "remote_fixture.h"

namespace hidltest {

using ::android::OK;
using ::android::sp;

void RemoteTest::startServer(size_t threads) {
    server_ = std::make_unique<::android::hardware::testing::ChildProcess>([this, threads] {
        ::android::hardware::configureRpcThreadpool(threads, true);
        Recorder recorder = [this](const std::string& line) { records_.sendLine(line); };
        sp<RecordingEngineer> engineer = new RecordingEngineer(recorder);
        sp<RecordingBrain> brain = new RecordingBrain(recorder);
        if (engineer->registerAsService() != OK || brain->registerAsService() != OK) return 3;
        registered_.send();
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    ASSERT_EQ(registered_.receive(), 1);
}

std::string RemoteTest::nextRecord() {
    std::string line;
    EXPECT_TRUE(records_.receiveLine(&line)) << "no call recorded";
    return line;
}

}  // namespace hidltest
