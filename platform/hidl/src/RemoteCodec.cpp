// Binders on the wire: exporting local objects, passing on references to other processes'
// objects, and turning received records into proxies.
#include "RemoteCodec.h"

#include <cstring>

namespace android {
namespace hardware {
namespace details {

namespace {

struct BinderRecord {
    uint32_t kind;
    int32_t pid;
    uint64_t token;
    uint64_t objectId;
};
static_assert(sizeof(BinderRecord) == Parcel::kBinderRecordSize, "binder record layout");

constexpr uint32_t kNullBinder = 0;
constexpr uint32_t kObjectBinder = 1;

}  // namespace

status_t RemoteCodec::flattenBinder(const sp<IBinder>& binder, uint8_t* out) {
    BinderRecord rec{};
    if (binder == nullptr) {
        rec.kind = kNullBinder;
    } else if (BHwBinder* local = binder->localBinder()) {
        Runtime& rt = Runtime::get();
        PeerId self = rt.selfId();
        rec.kind = kObjectBinder;
        // The peer is credited at once, in the same step that exports the object, so that
        // the object cannot be dropped before the reference arrives.
        rec.objectId = rt.exportObject(local, &mPeer);
        rec.pid = self.pid;
        rec.token = self.token;
        mLocalCredits.push_back(rec.objectId);
    } else if (BpHwBinder* remote = binder->remoteBinder()) {
        rec.kind = kObjectBinder;
        rec.pid = remote->endpoint()->id.pid;
        rec.token = remote->endpoint()->id.token;
        rec.objectId = remote->objectId();
        // A reference that goes back to its owner needs no count; one that goes to a third
        // process is announced to the owner first.
        if (remote->endpoint()->id != mPeer) mForwarded.push_back(remote);
    } else {
        return BAD_TYPE;
    }
    memcpy(out, &rec, sizeof(rec));
    return OK;
}

status_t RemoteCodec::unflattenBinder(const uint8_t* in, sp<IBinder>* out) {
    BinderRecord rec;
    memcpy(&rec, in, sizeof(rec));
    if (rec.kind == kNullBinder) {
        *out = nullptr;
        return OK;
    }
    if (rec.kind != kObjectBinder || rec.pid <= 0) return BAD_VALUE;
    Runtime& rt = Runtime::get();
    PeerId owner{rec.pid, rec.token};
    if (owner == rt.selfId()) {
        sp<BHwBinder> local = rt.findObject(rec.objectId);
        if (local == nullptr) return BAD_VALUE;
        *out = local;
        return OK;
    }
    sp<BpHwBinder> proxy = rt.proxyFor(rt.endpointFor(owner), rec.objectId);
    proxy->adoptReference();
    *out = proxy;
    return OK;
}

void RemoteCodec::commit() {
    for (const sp<BpHwBinder>& remote : mForwarded) {
        MessageHeader h{};
        h.type = kAcquireFor;
        h.target = remote->objectId();
        h.code = 1;
        h.arg = static_cast<uint64_t>(mPeer.pid);
        h.arg2 = mPeer.token;
        remote->endpoint()->sendControl(h);
    }
}

void RemoteCodec::rollback() {
    Runtime& rt = Runtime::get();
    for (uint64_t id : mLocalCredits) rt.credit(id, mPeer, -1);
    mLocalCredits.clear();
}

}  // namespace details
}  // namespace hardware
}  // namespace android
