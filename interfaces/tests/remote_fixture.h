// A fixture for cross-process tests: a private root, the service manager, and a forked
// server that serves a RecordingEngineer and a RecordingBrain as "default" and sends every
// recorded call back through a pipe.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <hidl/HidlTransportSupport.h>
#include <hidl/testing/ChildProcess.h>
#include <hidl/testing/ServiceManagerProcess.h>
#include <platform/temp_root.h>

#include "test_services.h"

namespace hidltest {

// What the listing tool prints (one line per registration: pid, interface, instance), or
// an error text beginning with "lshal failed".
std::string RunLshal();

class RemoteTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(manager_.ok()); }

    // Forks the server with a pool of `threads` threads and waits until it is registered.
    void startServer(size_t threads = 1);

    // The next call the server recorded.
    std::string nextRecord();

    platform::TempRoot root_;
    ::android::hardware::testing::ServiceManagerProcess manager_;
    ::android::hardware::testing::PipeSignal records_;
    ::android::hardware::testing::PipeSignal registered_;
    std::unique_ptr<::android::hardware::testing::ChildProcess> server_;
};

}  // namespace hidltest
