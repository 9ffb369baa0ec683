/*
 * Starts a child process that builds the five test services and registers them: the plain P2p
 * interface as "plain", the others under their default names. The child then signals that
 * registration is done and serves binder calls until it is ended. SetUp returns only after that
 * signal.
 */
#include "extension_fixture.h"

#include <hidl/HidlTransportSupport.h>

namespace extension_test {

void ExtensionRemoteTest::SetUp() {
    ASSERT_TRUE(manager_.ok());
    server_ = std::make_unique<::android::hardware::testing::ChildProcess>([this] {
        ::android::hardware::configureRpcThreadpool(1, true);
        // Held for the life of the server: the runtime keeps only weak references.
        sp<vmsup::IVmSupplicantP2pIface> supplicant = MakeVmSupplicant();
        sp<sup::ISupplicantP2pIface> plain = MakePlainP2p();
        sp<wifi2::IVmWifiStaIface> sta = MakeVmWifiSta();
        sp<face::IFaceUnlockNativeService> faceUnlock = MakeFaceUnlock();
        sp<recovery::IVelmoraRecovery> recoveryService = MakeRecovery();
        if (supplicant->registerAsService() != ::android::OK ||
            plain->registerAsService("plain") != ::android::OK ||
            sta->registerAsService() != ::android::OK ||
            faceUnlock->registerAsService() != ::android::OK ||
            recoveryService->registerAsService() != ::android::OK) {
            return 3;
        }
        registered_.send();
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    // A failed registration returns 3 before send, so the server never signals and this assertion
    // stops the test.
    ASSERT_EQ(registered_.receive(), 1);
}

}  // namespace extension_test
