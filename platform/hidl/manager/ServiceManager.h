// The registry behind the service manager daemon (see IServiceManager.hal).
//
// A registration belongs to the process that made it: it goes when that process ends (death
// notification of the registered object) and only the same user (or root) may replace it
// while it lives.
#pragma once

#include <sys/types.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <android/hidl/manager/1.0/IServiceManager.h>
#include <android/hidl/manager/1.0/IServiceNotification.h>

namespace android {
namespace hidl {
namespace manager {
namespace implementation {

using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hidl::base::V1_0::IBase;
using ::android::hidl::manager::V1_0::IServiceManager;
using ::android::hidl::manager::V1_0::IServiceNotification;

class ServiceManager : public IServiceManager, public ::android::hardware::hidl_death_recipient {
  public:
    ServiceManager();

    Return<sp<IBase>> get(const hidl_string& fqName, const hidl_string& name) override;
    Return<bool> add(const hidl_string& name, const sp<IBase>& service,
                     const hidl_vec<hidl_string>& chain) override;
    Return<void> list(list_cb _hidl_cb) override;
    Return<void> listByInterface(const hidl_string& fqName, listByInterface_cb _hidl_cb) override;
    Return<bool> registerForNotifications(const hidl_string& fqName, const hidl_string& name,
                                          const sp<IServiceNotification>& callback) override;
    Return<void> debugDump(debugDump_cb _hidl_cb) override;

    // A registered service or a listener has died.
    void serviceDied(uint64_t cookie, const wp<IBase>& who) override;

  private:
    struct Registration {
        sp<IBase> service;
        uint64_t cookie;  // identifies one add() for the death notification
        pid_t pid;
        uid_t uid;
    };
    struct Listener {
        sp<IServiceNotification> callback;
        std::string fqName;
        std::string name;  // empty: every instance
        uint64_t cookie;
    };
    using Key = std::pair<std::string, std::string>;  // (descriptor, instance)

    // Sends the notifications (one-way) outside the lock.
    static void notify(const std::vector<std::pair<sp<IServiceNotification>, Key>>& targets,
                       bool preexisting);

    // False (logged) when a live registration of another user holds one of the names.
    bool mayReplaceLocked(const hidl_string& name, const hidl_vec<hidl_string>& chain, uid_t uid);

    std::mutex mLock;
    std::map<Key, Registration> mServices;
    // Cookies of add() calls that linked but have not entered their registrations yet.
    std::set<uint64_t> mPendingAdds;
    std::vector<Listener> mListeners;
    uint64_t mNextCookie = 1;
};

}  // namespace implementation
}  // namespace manager
}  // namespace hidl
}  // namespace android
