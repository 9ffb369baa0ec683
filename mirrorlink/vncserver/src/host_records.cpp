/*
 * Every read and write of the stored records happens under one mutex; generations let a sender
 * settle a context change only when no newer store came after its snapshot.
 */
#include "host_records.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vdsrv {

void HostRecords::StoreContext(const ContextRecord* records, uint32_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    // Counts above the limit are cut to it; entries past the new count keep earlier values, and
    // SnapshotContext still copies them.
    context_count_ = std::min(count, VDSRV_MAX_CONTEXT_RECORDS);
    std::copy(records, records + context_count_, context_);
    ++stored_generation_;
}

ContextSnapshot HostRecords::SnapshotContext() const {
    std::lock_guard<std::mutex> guard(lock_);
    ContextSnapshot copy;
    std::copy(std::begin(context_), std::end(context_), copy.records);
    copy.count = context_count_;
    copy.changed = stored_generation_ != settled_generation_;
    copy.generation = stored_generation_;
    return copy;
}

void HostRecords::ContextSent(const ContextSnapshot& sent) {
    std::lock_guard<std::mutex> guard(lock_);
    // A store made after the snapshot raised stored_generation_, so the refreshed record 0 is
    // dropped and the newer change stays unsettled.
    if (sent.generation != stored_generation_) return;
    context_[0] = sent.records[0];
    settled_generation_ = sent.generation;
}

void HostRecords::ContextSettled(uint64_t generation) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation == stored_generation_) settled_generation_ = generation;
}

void HostRecords::StoreServerKeys(std::vector<uint32_t> keys) {
    std::lock_guard<std::mutex> guard(lock_);
    server_keys_.swap(keys);
    // The old list is freed after the lock is let go.
}

std::vector<uint32_t> HostRecords::ServerKeys() const {
    std::lock_guard<std::mutex> guard(lock_);
    return server_keys_;
}

}  // namespace vdsrv
