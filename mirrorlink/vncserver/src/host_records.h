// What the host stores in a session for the session to read: the context records that go with
// updates and the server key list that answers Key Event Listing Requests. They have a lock of
// their own, held only to copy them in or out: never across a write to the client (the send
// mutex orders those) nor across a call into the application. A host call that stores or reads
// them therefore returns at once even while a write to a client that stopped reading holds the
// send mutex, and may be made from inside any callback. Threads holding the send mutex may take
// this lock; nothing takes the send mutex while holding it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "vdsrv/vdsrv.h"
#include "writer.h"

namespace vdsrv {

// The context records as one update carries them: a copy, so the update's records are one
// consistent set whatever the host stores while the update is made.
struct ContextSnapshot {
    ContextRecord records[VDSRV_MAX_CONTEXT_RECORDS] = {};
    uint32_t count = 0;
    // Stored since the last change was settled: until it is, context rectangles go with
    // incremental updates and RLE sends the whole frame.
    bool changed = false;
    // Which store they come from (each store counts one up).
    uint64_t generation = 0;
};

class HostRecords {
  public:
    // Replaces the context records (count at most VDSRV_MAX_CONTEXT_RECORDS).
    void StoreContext(const ContextRecord* records, uint32_t count);
    ContextSnapshot SnapshotContext() const;
    // An update holds the snapshot's records as its context rectangles, record 0 as refreshed
    // from the foreground application: their change is settled, and the store keeps that
    // record 0. Neither when the host has stored other records since the snapshot: the host's
    // are newer than the refresh, and their change is still to settle.
    void ContextSent(const ContextSnapshot& sent);
    // The change of the store with this generation is settled though no context rectangles
    // carried its records. A change the host has made since stays.
    void ContextSettled(uint64_t generation);

    void StoreServerKeys(std::vector<uint32_t> keys);
    std::vector<uint32_t> ServerKeys() const;

  private:
    mutable std::mutex lock_;
    ContextRecord context_[VDSRV_MAX_CONTEXT_RECORDS] = {};
    uint32_t context_count_ = 0;
    uint64_t stored_generation_ = 0, settled_generation_ = 0;
    std::vector<uint32_t> server_keys_;
};

}  // namespace vdsrv
