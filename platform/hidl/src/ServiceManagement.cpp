// Registration and lookup through the service manager daemon.
#define LOG_TAG "HidlServiceManagement"

#include <hidl/ServiceManagement.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <android/hidl/manager/1.0/BpHwServiceManager.h>
#include <android/hidl/manager/1.0/IServiceManager.h>
#include <cutils/properties.h>
#include <hidl/HidlTransportSupport.h>
#include <log/log.h>

#include "Runtime.h"

namespace android {
namespace hardware {

using ::android::hidl::base::V1_0::IBase;
using ::android::hidl::manager::V1_0::BpHwServiceManager;
using ::android::hidl::manager::V1_0::IServiceManager;

namespace {

std::mutex gManagerLock;
sp<IServiceManager>* gManager = nullptr;  // never destroyed
// Minus one means no override; any value from zero up replaces the wait read from the property.
std::atomic<int64_t> gWaitOverrideMs{-1};

// The objects this process registered itself, for lookups that ask for the local object.
std::mutex gLocalLock;
// Weak references: the map does not keep a registered service alive, and a local lookup after its
// last strong reference is gone yields null.
std::map<std::string, wp<IBase>>* gLocal = nullptr;

// The override wins when not negative, so setGetServiceWaitMs(-1) returns to the property, which
// gives 5000 ms when it is unset.
int64_t waitMs() {
    int64_t override = gWaitOverrideMs.load();
    if (override >= 0) return override;
    return property_get_int64("hidl.getservice.wait_ms", 5000);
}

std::string key(const std::string& descriptor, const std::string& instance) {
    return descriptor + "/" + instance;
}

}  // namespace

sp<IServiceManager> defaultServiceManager() {
    std::shared_ptr<details::RemoteEndpoint> endpoint = details::Runtime::get().contextEndpoint();
    if (endpoint == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(gManagerLock);
    if (gManager == nullptr) gManager = new sp<IServiceManager>();
    // A cached proxy is reused only while its binder still talks to the runtime's current context
    // endpoint; otherwise a new proxy replaces it under the same lock.
    if (*gManager != nullptr) {
        auto* proxy = static_cast<BpHwServiceManager*>(gManager->get());
        BpHwBinder* binder = proxy->remote()->remoteBinder();
        if (binder != nullptr && binder->endpoint() == endpoint) return *gManager;
    }
    sp<BpHwBinder> binder = details::Runtime::get().proxyFor(endpoint, details::kContextObjectId);
    *gManager = new BpHwServiceManager(binder);
    return *gManager;
}

namespace details {

void setGetServiceWaitMs(int64_t ms) {
    gWaitOverrideMs.store(ms);
}

sp<IBase> getRawServiceInternal(const std::string& descriptor, const std::string& instance,
                                bool retry, bool getStub) {
    // Local lookups never contact the service manager; they find only objects registered in this
    // process through registerAsServiceInternal.
    if (getStub) {
        std::lock_guard<std::mutex> guard(gLocalLock);
        if (gLocal == nullptr) return nullptr;
        auto it = gLocal->find(key(descriptor, instance));
        return it == gLocal->end() ? nullptr : it->second.promote();
    }
    sp<IServiceManager> sm = defaultServiceManager();
    if (sm == nullptr) {
        ALOGE("getService: no service manager for %s/%s", descriptor.c_str(), instance.c_str());
        return nullptr;
    }
    using Clock = std::chrono::steady_clock;
    // Without retry the deadline is now, so the loop makes one query and returns.
    const auto deadline = Clock::now() + std::chrono::milliseconds(retry ? waitMs() : 0);
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        Return<sp<IBase>> ret = sm->get(descriptor, instance);
        // A transport failure ends the lookup at once; only a null answer is asked again.
        if (!ret.isOk()) {
            ALOGE("getService: %s/%s: %s", descriptor.c_str(), instance.c_str(),
                  ret.description().c_str());
            return nullptr;
        }
        sp<IBase> base = ret;
        if (base != nullptr) return base;
        if (!retry || Clock::now() >= deadline) return nullptr;
        // Waiting for a service that is still starting: ask again, less and less often.
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
        // The pauses run 5, 10, 20, 40, 80 and then 100 ms each, and each is cut to the time left
        // before the deadline.
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

status_t registerAsServiceInternal(const sp<IBase>& service, const std::string& instance) {
    if (service == nullptr) return UNEXPECTED_NULL;
    sp<IServiceManager> sm = defaultServiceManager();
    if (sm == nullptr) {
        ALOGE("registerAsService: no service manager for instance %s", instance.c_str());
        return NO_INIT;
    }
    hidl_vec<hidl_string> chain;
    Return<void> chainRet = service->interfaceChain(
        [&](const hidl_vec<hidl_string>& descriptors) { chain = descriptors; });
    // The first descriptor of the chain is logged below, so an empty chain is refused here.
    if (!chainRet.isOk() || chain.size() == 0) return UNKNOWN_ERROR;

    Return<bool> added = sm->add(instance, service, chain);
    if (!added.isOk()) {
        ALOGE("registerAsService %s/%s: %s", chain[0].c_str(), instance.c_str(),
              added.description().c_str());
        status_t err = added.status().transactionError();
        // A failed Return whose status_t is OK still yields an error code, so a failed add never
        // returns OK.
        return err != OK ? err : UNKNOWN_ERROR;
    }
    if (!added) {
        ALOGE("registerAsService %s/%s: refused by the service manager", chain[0].c_str(),
              instance.c_str());
        return UNKNOWN_ERROR;
    }
    std::lock_guard<std::mutex> guard(gLocalLock);
    if (gLocal == nullptr) gLocal = new std::map<std::string, wp<IBase>>();
    // Recorded under every descriptor of the chain, so a local lookup by any of them finds the
    // object; an earlier entry with the same key is overwritten.
    for (const hidl_string& descriptor : chain) (*gLocal)[key(descriptor, instance)] = service;
    return OK;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
