// The runtime's process-wide tables:
//   gBnMap            implementation -> its stub, while the stub lives;
//   gServicePrioMap   implementation -> scheduling of its stub's threads;
//   gServiceSidMap    implementation -> whether its stub wants the caller's security context;
//   the stub and passthrough constructor maps, descriptor -> a function that makes the stub
//   or the passthrough wrapper of an implementation; each interface package fills them when
//   it is loaded and erases its entries when it is unloaded.
#pragma once

#include <sched.h>
#include <functional>
#include <string>

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/ConcurrentMap.h>
#include <hwbinder/Binder.h>
#include <vendor_export.h>

#ifndef SCHED_NORMAL
#define SCHED_NORMAL SCHED_OTHER
#endif

namespace android {
namespace hardware {
namespace details {

struct SchedPrio {
    int sched_policy = 0;  // SCHED_NORMAL
    int prio = 0;
};

using BnConstructorMap = ConcurrentMap<std::string, std::function<sp<IBinder>(void*)>>;
using BsConstructorMap =
    ConcurrentMap<std::string, std::function<sp<::android::hidl::base::V1_0::IBase>(void*)>>;

// Keys are the implementation objects' addresses.
VENDOR_EXPORT extern ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, wp<BHwBinder>>*
    gBnMap;
VENDOR_EXPORT extern ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, SchedPrio>*
    gServicePrioMap;
VENDOR_EXPORT extern ConcurrentMap<const ::android::hidl::base::V1_0::IBase*, bool>* gServiceSidMap;

VENDOR_EXPORT BnConstructorMap& getBnConstructorMap();
VENDOR_EXPORT BsConstructorMap& getBsConstructorMap();

}  // namespace details
}  // namespace hardware
}  // namespace android
