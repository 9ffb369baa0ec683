// The service manager's registry.
#define LOG_TAG "hwservicemanager"

#include "ServiceManager.h"

#include <hwbinder/IPCThreadState.h>
#include <log/log.h>

namespace android {
namespace hidl {
namespace manager {
namespace implementation {

using ::android::hardware::IPCThreadState;
using ::android::hardware::Void;

ServiceManager::ServiceManager() = default;

// Looks up the exact (descriptor, instance) pair; an absent pair is answered with a null service,
// not with a transport error.
Return<sp<IBase>> ServiceManager::get(const hidl_string& fqName, const hidl_string& name) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mServices.find(Key(fqName, name));
    if (it == mServices.end()) return sp<IBase>(nullptr);
    return it->second.service;
}

Return<bool> ServiceManager::add(const hidl_string& name, const sp<IBase>& service,
                                 const hidl_vec<hidl_string>& chain) {
    // The ids come from the connection's peer credentials and are read before any check, so the
    // registration records the process and user that made this call.
    pid_t pid = IPCThreadState::self()->getCallingPid();
    uid_t uid = IPCThreadState::self()->getCallingUid();
    if (service == nullptr || name.empty() || chain.size() == 0) return false;
    for (const hidl_string& fqName : chain) {
        // Rejects a name with an embedded NUL: for "a\0b" size() is 3 but strlen() stops at 1.
        if (fqName.empty() || fqName.size() != strlen(fqName.c_str())) return false;
    }

    // Refused at once when another user's registration lives under one of the names.
    uint64_t cookie;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // First ownership check, before any remote call; the cookie counter is shared with
        // listeners, so every add and every listener gets a distinct cookie for serviceDied to
        // match.
        if (!mayReplaceLocked(name, chain, uid)) return false;
        cookie = mNextCookie++;
        // Marks this add as pending: a death notification that arrives before the entries exist
        // erases the cookie, and the second locked step then refuses the add.
        mPendingAdds.insert(cookie);
    }
    // Linked before anything changes (outside the lock: it may call the service's process):
    // an object nobody serves is refused here and the registrations stay as they were.
    if (!service->linkToDeath(this, cookie).withDefault(false)) {
        std::lock_guard<std::mutex> guard(mLock);
        mPendingAdds.erase(cookie);
        ALOGE("Refusing %s/%s from pid %d: the object is not served", chain[0].c_str(),
              name.c_str(), pid);
        return false;
    }

    std::vector<sp<IBase>> replaced;
    std::vector<std::pair<sp<IServiceNotification>, Key>> targets;
    bool refused;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Its death notification may have come already (it takes the cookie out of the
        // pending set), and another user may have registered meanwhile.
        refused = mPendingAdds.erase(cookie) == 0 || !mayReplaceLocked(name, chain, uid);
        // Each descriptor of the chain gets a registration with the same cookie, so one death
        // removes the whole chain; operator[] creates the entries that are missing.
        if (!refused) {
            for (const hidl_string& fqName : chain) {
                Registration& reg = mServices[Key(fqName, name)];
                // Earlier holders of these names are collected here and unlinked only after the
                // lock is released.
                if (reg.service != nullptr) replaced.push_back(reg.service);
                reg = Registration{service, cookie, pid, uid};
                for (const Listener& l : mListeners) {
                    // A listener with an empty name matches every instance of its descriptor.
                    if (l.fqName == fqName && (l.name.empty() || l.name == name)) {
                        targets.emplace_back(l.callback, Key(fqName, name));
                    }
                }
            }
        }
    }
    if (refused) {
        // No entry refers to this cookie, so the link made above is dropped.
        service->unlinkToDeath(this).isOk();
        return false;
    }
    for (const sp<IBase>& old : replaced) {
        // Skips an old entry that is the object just added, so the link made above for it stays in
        // place.
        if (old != service) old->unlinkToDeath(this).isOk();
    }
    ALOGI("Registered %s/%s (pid %d)", chain[0].c_str(), name.c_str(), pid);
    // Listeners hear of the new registration with preexisting false, outside the lock.
    notify(targets, false);
    return true;
}

bool ServiceManager::mayReplaceLocked(const hidl_string& name, const hidl_vec<hidl_string>& chain,
                                      uid_t uid) {
    // A live registration of another user is not taken over.
    for (const hidl_string& fqName : chain) {
        auto it = mServices.find(Key(fqName, name));
        // A name is free when it is absent, held by the same uid, or the caller is root (uid 0).
        if (it != mServices.end() && it->second.uid != uid && uid != 0) {
            ALOGE("Refusing %s/%s from uid %u: registered by uid %u", fqName.c_str(), name.c_str(),
                  uid, it->second.uid);
            return false;
        }
    }
    return true;
}

Return<void> ServiceManager::list(list_cb _hidl_cb) {
    std::vector<hidl_string> names;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // std::map iterates in key order, so the names come sorted by descriptor, then by
        // instance, each as "descriptor/instance"; the callback runs after the lock is released.
        for (const auto& entry : mServices)
            names.push_back(entry.first.first + "/" + entry.first.second);
    }
    _hidl_cb(names);
    return Void();
}

Return<void> ServiceManager::listByInterface(const hidl_string& fqName,
                                             listByInterface_cb _hidl_cb) {
    std::vector<hidl_string> names;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (const auto& entry : mServices) {
            // Only instance names are returned, and only for an exact descriptor match.
            if (entry.first.first == std::string(fqName)) names.push_back(entry.first.second);
        }
    }
    _hidl_cb(names);
    return Void();
}

Return<bool> ServiceManager::registerForNotifications(const hidl_string& fqName,
                                                      const hidl_string& name,
                                                      const sp<IServiceNotification>& callback) {
    if (callback == nullptr || fqName.empty()) return false;
    uint64_t cookie;
    std::vector<std::pair<sp<IServiceNotification>, Key>> targets;
    {
        std::lock_guard<std::mutex> guard(mLock);
        cookie = mNextCookie++;
        // The listener is stored and the snapshot taken under one lock, so any add that follows
        // sees this listener and no registration falls between the two.
        mListeners.push_back(Listener{callback, fqName, name, cookie});
        for (const auto& entry : mServices) {
            if (entry.first.first == std::string(fqName) &&
                (name.empty() || entry.first.second == std::string(name))) {
                targets.emplace_back(callback, entry.first);
            }
        }
    }
    if (!callback->linkToDeath(this, cookie).withDefault(false)) {
        // The callback cannot be linked: serviceDied with this cookie removes the listener stored
        // above.
        serviceDied(cookie, callback);
        return false;
    }
    // Registrations that already exist are reported with preexisting true.
    notify(targets, true);
    return true;
}

Return<void> ServiceManager::debugDump(debugDump_cb _hidl_cb) {
    std::vector<InstanceDebugInfo> out;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (const auto& entry : mServices) {
            InstanceDebugInfo info;
            info.interfaceName = entry.first.first;
            info.instanceName = entry.first.second;
            // The pid and uid are those of the add() caller.
            info.pid = entry.second.pid;
            info.uid = entry.second.uid;
            out.push_back(info);
        }
    }
    _hidl_cb(out);
    return Void();
}

void ServiceManager::serviceDied(uint64_t cookie, const wp<IBase>& /*who*/) {
    // The removed objects are moved into these vectors, so their last references are released only
    // at function end, after the lock has been released.
    std::vector<sp<IBase>> dropped;
    std::vector<sp<IServiceNotification>> droppedListeners;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // An add still between its link and its entries learns of the death here.
        mPendingAdds.erase(cookie);
        // All entries of one chain share the cookie and are removed together.
        for (auto it = mServices.begin(); it != mServices.end();) {
            if (it->second.cookie == cookie) {
                ALOGI("Dropping %s/%s (pid %d)", it->first.first.c_str(), it->first.second.c_str(),
                      it->second.pid);
                dropped.push_back(std::move(it->second.service));
                it = mServices.erase(it);
            } else {
                ++it;
            }
        }
        // Cookies are never shared between a listener and a registration, so at most one of the
        // two loops removes anything.
        for (auto it = mListeners.begin(); it != mListeners.end();) {
            if (it->cookie == cookie) {
                droppedListeners.push_back(std::move(it->callback));
                it = mListeners.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void ServiceManager::notify(const std::vector<std::pair<sp<IServiceNotification>, Key>>& targets,
                            bool preexisting) {
    for (const auto& t : targets) {
        // One-way: a listener that does not read cannot hold the manager up.
        t.first->onRegistration(t.second.first, t.second.second, preexisting).isOk();
    }
}

}  // namespace implementation
}  // namespace manager
}  // namespace hidl
}  // namespace android
