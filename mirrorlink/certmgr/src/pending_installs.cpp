/*
 * Records the installs handed to retrieval threads, each by the address of its InstallAppInfo plus
 * its application id, with a withdrawn mark. AddPendingInstall appends a record,
 * WithdrawPendingInstalls marks records by application, and TakeWithdrawnInstall removes the
 * thread's own record by address and returns its mark. The vector has no lock of its own.
 */
#include "pending_installs.h"

#include <algorithm>
#include <new>
#include <vector>

struct CertPendingInstalls {
    struct Install {
        const InstallAppInfo* info;  // only compared: the thread may release it at any time
        uint32_t app_id;
        bool withdrawn;
    };
    std::vector<Install> installs;
};

namespace mlcert {

CertPendingInstalls* NewPendingInstalls() {
    return new (std::nothrow) CertPendingInstalls;
}

void DeletePendingInstalls(CertPendingInstalls* pending) {
    delete pending;
}

bool AddPendingInstall(CertPendingInstalls* pending, const InstallAppInfo* info) {
    try {
        pending->installs.push_back({info, info->appId, false});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TakeWithdrawnInstall(CertPendingInstalls* pending, const InstallAppInfo* info) {
    auto& installs = pending->installs;
    auto it =
        std::find_if(installs.begin(), installs.end(),
                     [info](const CertPendingInstalls::Install& i) { return i.info == info; });
    if (it == installs.end()) return false;  // a thread started by other means
    bool withdrawn = it->withdrawn;
    installs.erase(it);
    return withdrawn;
}

void WithdrawPendingInstalls(CertPendingInstalls* pending, uint32_t app_id) {
    for (auto& install : pending->installs) {
        // Every pending install of the application is marked, not only the first; an id with
        // nothing pending changes nothing.
        if (install.app_id == app_id) install.withdrawn = true;
    }
}

}  // namespace mlcert
