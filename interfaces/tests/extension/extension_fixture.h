// Two-process fixture of the extension packages: a private root, the service manager, and a
// forked server that serves the four extension interfaces as "default" and the plain
// platform P2P interface as "plain". Tests reach the server through proxies whose binder is
// a WireTap, so that each request and reply can be read back strictly.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <hidl/HidlBinderSupport.h>
#include <hidl/testing/ChildProcess.h>
#include <hidl/testing/ServiceManagerProcess.h>
#include <platform/temp_root.h>

#include "extension_services.h"
#include "wire_tap.h"

namespace extension_test {

class ExtensionRemoteTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // A proxy of type Proxy on the remote object behind service, through a tap that calls
    // inspect with every request and reply.
    template <typename Proxy, typename Interface>
    sp<Interface> Tapped(const sp<Interface>& service, WireTap::Inspector inspect) {
        tap_ = new WireTap(::android::hardware::getOrCreateCachedBinder(service.get()),
                           std::move(inspect));
        return new Proxy(tap_);
    }

    platform::TempRoot root_;
    ::android::hardware::testing::ServiceManagerProcess manager_;
    ::android::hardware::testing::PipeSignal registered_;
    std::unique_ptr<::android::hardware::testing::ChildProcess> server_;
    sp<WireTap> tap_;
};

}  // namespace extension_test
