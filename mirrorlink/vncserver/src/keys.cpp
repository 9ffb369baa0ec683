// The key symbol table of a session: filling, Event Mapping, Key Event Listing and the
// mappings handed to the application.
#include <cstring>
#include <vector>

#include "handle.h"
#include "key_table.h"
#include "log.h"
#include "oxel_osal_mem.h"

using namespace vdsrv;

// Runs before the client-message thread exists, hence the unshared access; map_count restarts at
// zero so each session counts only its own mapping requests.
extern "C" void mls_init_server_key_symbol_values(VncHandle* h) {
    if (!h) return;
    SendGuarded& guarded = h->locked.Unshared();
    VLOG(kLogEntryExit, kTagKeys, "mls_init_server_key_symbol_values entered\n");
    FillKeyTable(guarded.keys);
    guarded.map_count = 0;
}

// Returns 0 only when the key has no row; every other outcome returns the row's mapping as the
// rule left it. Only TargetZero and Mapped pass the row to the extension callback, and only Mapped
// raises map_count, so mapping the same key twice counts two.
extern "C" uint32_t mls_key_symbol_map(VncHandle* h, uint32_t key, uint32_t target) {
    if (!h) return 0;
    SendGuarded& guarded = h->locked.HeldByCaller();
    VLOG(kLogEntryExit, kTagKeys, "mls_key_symbol_map entered\n");
    MapResult r = MapKey(guarded.keys, key, target);
    switch (r.outcome) {
        case MapOutcome::NotInTable:
            VLOG(kLogDetail, kTagKeys,
                 "server doesn't support requested client key symbol value will return zero\n");
            return 0;
        case MapOutcome::TargetZero:
            VLOG(kLogDetail, kTagKeys, "client sends server key symbol value zero\n");
            NotifyExtension(h, MLS_EXT_KEY_MAPPING, sizeof(KeySymbolEntry), &guarded.keys[r.row]);
            return r.mapping;
        case MapOutcome::OutsideContext:
            VLOG(kLogError, kTagKeys,
                 "Mapping not allowed outside context!! Return existing mapping\n");
            return r.mapping;
        case MapOutcome::InvalidTarget:
            VLOG(kLogError, kTagKeys,
                 "Mapping request came for an invalid server key!! Return existing mapping.\n");
            return r.mapping;
        case MapOutcome::Mapped:
            ++guarded.map_count;
            NotifyExtension(h, MLS_EXT_KEY_MAPPING, sizeof(KeySymbolEntry), &guarded.keys[r.row]);
            VLOG(kLogDetail, kTagKeys, "value mapped:%x\n", r.mapping);
            return r.mapping;
    }
    // Reached only for a value outside the five outcomes.
    return r.mapping;
}

// The payload's first four bytes are the client key and the next four the target; the 12-byte
// reply carries the mapping, which is 0 for an unsupported key.
extern "C" uint32_t mls_vnc_form_server_event_mapping_msg(VncHandle* h, const uint8_t* payload) {
    if (!h || !payload) return VDSRV_INVALID_PARAMS;
    VLOG(kLogDetail, kTagKeys, "Server event mapping\n");
    uint32_t mapping = mls_key_symbol_map(h, GetU32(payload), GetU32(payload + 4));
    VLOG(kLogDetail, kTagKeys, "uiKeyMapRetValue = %x\n", mapping);
    return mls_vnc_send_data(h, EventMappingMessage(payload, mapping).data(), 12);
}

// Bits 0, 1 and 2 of the payload's fourth byte become the three flags; in this file only the third
// is read, by the listing message.
extern "C" void mls_vnc_store_key_event_listing(VncHandle* h, const uint8_t* payload) {
    if (!h || !payload) return;
    SendGuarded& guarded = h->locked.HeldByCaller();
    guarded.listing_flags[0] = payload[3] & 1;
    guarded.listing_flags[1] = payload[3] & 2;
    guarded.listing_flags[2] = payload[3] & 4;
}

extern "C" uint32_t mls_vnc_form_server_key_event_listing_msg(VncHandle* h, uint32_t* keys,
                                                              uint8_t n) {
    if (!h || !keys) {
        VLOG(kLogError, kTagKeys, "Invalid Params passed!!\n");
        return 1;
    }
    const SendGuarded& guarded = h->locked.HeldByCaller();
    Bytes message =
        KeyEventListingMessage(guarded.listing_capability, guarded.listing_flags[2] != 0, keys, n);
    // keys is freed here whatever the send returns, so it must come from the OS layer's allocator,
    // and the caller must not touch it after a call that got past the checks.
    oxel_osal_mem_free(keys);
    uint32_t rc = mls_vnc_send_data(h, message.data(), static_cast<int32_t>(message.size()));
    VLOG(kLogDetail, kTagKeys, "server key event listing is formed \n");
    return rc;
}

extern "C" uint32_t mls_vnc_server_get_event_mappings(VncHandle* h, KeySymbolEntry** list,
                                                      int32_t* count) {
    if (!h || !list || !count) return VDSRV_INVALID_PARAMS;
    const SendGuarded& guarded = h->locked.UnlockedRead();
    VLOG(kLogDetail, kTagKeys, "iMapCount %d\n", guarded.map_count);
    *list = nullptr;
    *count = guarded.map_count;
    if (guarded.map_count <= 0) return VDSRV_OK;
    auto* out = static_cast<KeySymbolEntry*>(
        oxel_osal_mem_malloc(sizeof(KeySymbolEntry) * size_t(guarded.map_count)));
    // On this failure *count still holds map_count while *list stays null.
    if (!out) {
        VLOG(kLogError, kTagKeys, "Malloc failed\n");
        return VDSRV_LIST_NO_MEMORY;
    }
    // There are fewer mapped rows than map_count when a key was mapped more than once: mapping one
    // key twice gives map_count 2, one mapped row, and out[1] left all zero.
    memset(out, 0, sizeof(KeySymbolEntry) * size_t(guarded.map_count));
    // Every row of the table is scanned; the count stays the number of mapping requests.
    int32_t n = 0;
    for (int i = 0; i < kKeyRows && n < guarded.map_count; ++i) {
        if (guarded.keys[i].mapped) out[n++] = guarded.keys[i];
    }
    *list = out;
    return VDSRV_OK;
}

extern "C" uint32_t mls_vnc_set_server_key_list(VncHandle* h, const uint32_t* keys, uint8_t n) {
    // A null keys with n of 0 gives an empty list; the vector copies the keys, so the caller keeps
    // its array.
    if (!h || (!keys && n)) return VDSRV_INVALID_PARAMS;
    h->records.StoreServerKeys(std::vector<uint32_t>(keys, keys + n));
    return VDSRV_OK;
}
