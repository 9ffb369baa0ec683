// MirrorLink extension messages (RFB message type 128): the dispatcher, the configuration
// exchange, device status, blocking notifications, touch events and ByeBye, with the
// getters and setters the application uses. Runs with the send mutex held.
#include <cstring>
#include <vector>

#include "client_messages.h"
#include "extension.h"
#include "extension_payloads.h"
#include "handle.h"
#include "log.h"
#include "oxel_osal_mem.h"
#include "session_end.h"

namespace vdsrv {

namespace {

// Sends an encoded message in one call to mls_vnc_send_data, so a failed or short write comes back
// as VDSRV_EXT_SEND_FAILED.
uint32_t SendExtension(VncHandle* h, const Bytes& b) {
    return mls_vnc_send_data(h, b.data(), static_cast<int32_t>(b.size()));
}

// Passes each touch event to the application as its own 6-byte MLS_EXT_TOUCH record.
void Touches(VncHandle* h, const uint8_t* payload, size_t kept) {
    // The count byte is capped by the bytes kept: with 14 bytes kept and a count of 5, (14 - 1) /
    // 6 gives 2, so only two events are read.
    size_t events = TouchEventsHeld(payload[0], kept);
    VLOG(kLogDetail, kTagExtension, "number of individual events : %d \n", payload[0]);
    for (size_t i = 0; i < events; ++i) {
        // Events follow the count byte back to back, 6 bytes each.
        const uint8_t* e = payload + 1 + i * kTouchEventSize;
        uint8_t record[6];
        // The two coordinates go into the record in host byte order, and the last two bytes of the
        // event are copied unchanged.
        uint16_t x = GetU16(e), y = GetU16(e + 2);
        memcpy(record, &x, 2);
        memcpy(record + 2, &y, 2);
        record[4] = e[4];
        record[5] = e[5];
        NotifyExtension(h, MLS_EXT_TOUCH, sizeof record, record);
    }
}

}  // namespace

// Checks the length first, then dispatches on the type. Every path returns true except ByeBye,
// whose false tells mls_extension_msg_handler to end the session.
bool HandleExtension(VncHandle* h, SendGuarded& guarded, uint8_t type, const uint8_t* payload,
                     size_t kept) {
    VLOG(kLogDetail, kTagExtension, "extension type :%x \n", type);
    // Unknown types have a minimum of 0, so they pass this check and are ignored by the default
    // case.
    if (kept < MinimumPayload(type)) {
        // Parsing it would read bytes the client never sent.
        VLOG(kLogWarning, kTagExtension, "extension message %d too short (%zu bytes): dropped\n",
             type, kept);
        return true;
    }
    switch (type) {
        case kExtByeBye:
            VLOG(kLogInfo, kTagExtension, "MirrorLinkEXtensionMessage: bye");
            // Marks that the client said goodbye before the server's own ByeBye reply is sent.
            h->link.bye_called = 1;
            mls_vnc_send_server_bye_msg(h);
            return false;
        case kExtClientDisplayConfig:
            mls_vnc_store_client_disp_msg(h, payload);
            // A client display configuration is answered with the server's event configuration.
            mls_vnc_send_server_event_config_msg(h);
            return true;
        case kExtClientEventConfig:
            mls_vnc_store_client_event_msg(h, payload);
            return true;
        case kExtEventMappingRequest:
            mls_vnc_form_server_event_mapping_msg(h, payload);
            return true;
        case kExtKeyEventListingRequest: {
            mls_vnc_store_key_event_listing(h, payload);
            // listing_flags is filled by the store call just above; when its first flag is clear,
            // nothing is sent back.
            if (!guarded.listing_flags[0]) {
                VLOG(kLogDetail, kTagExtension, " Client stops Server Key event listing \n");
                return true;
            }
            const std::vector<uint32_t> server_keys = h->records.ServerKeys();
            const uint8_t n = static_cast<uint8_t>(server_keys.size());
            // At least 4 bytes are asked for, so the allocation is never zero-sized when the
            // server has no keys.
            auto* keys = static_cast<uint32_t*>(oxel_osal_mem_malloc(n ? n * 4u : 4u));
            if (!keys) return true;
            for (uint8_t i = 0; i < n; ++i) keys[i] = server_keys[i];
            const uint8_t capability[4] = {0, 1, 1, 0};
            memcpy(guarded.listing_capability, capability, 4);
            mls_vnc_form_server_key_event_listing_msg(h, keys, n);
            return true;
        }
        case kExtVirtualKeyboardTrigger:
            mls_vnc_store_virtual_keyboard_trig_request(h, payload);
            return true;
        case kExtDeviceStatusRequest:
            // On the first request, the server status is reset to its defaults before the request
            // is handled. The flag is cleared only afterwards, so mls_handle_dev_status_req still
            // sees this request as the first.
            if (guarded.first_device_status_request) {
                mls_update_default_server_device_status(h);
                mls_handle_dev_status_req(h, payload);
                guarded.first_device_status_request = 0;
            } else {
                mls_handle_dev_status_req(h, payload);
            }
            return true;
        case kExtFbBlocking:
            mls_handle_fb_blocking_req(h, payload);
            return true;
        case kExtAudioBlocking:
            mls_handle_audio_blocking_req(h, payload);
            return true;
        // Passes the kept length, not the declared one, so touch parsing never reads past what was
        // received.
        case kExtTouchEvent:
            Touches(h, payload, kept);
            return true;
        case kExtFbAltTextRequest:
            mls_vnc_store_fb_alt_text(h, payload);
            return true;
        default:
            VLOG(kLogDetail, kTagExtension, "Default message request\n");
            return true;
    }
}

}  // namespace vdsrv

using namespace vdsrv;

// Reads one extension message: a 3-byte header (type, then a 16-bit payload length), the payload,
// and any overflow. Every path returns 1.
extern "C" uint32_t mls_extension_msg_handler(VncHandle* h) {
    if (!h) return 1;
    uint8_t header[3];
    if (mls_vnc_receive_data(h, header, 3) != 0) return 1;
    const uint16_t declared = GetU16(header + 1);
    uint8_t payload[kExtensionPayloadLimit];
    // Keeps at most kExtensionPayloadLimit bytes. The rest is still read below, so the next
    // message starts at the right byte.
    const size_t kept = declared < sizeof payload ? declared : sizeof payload;
    // A declared length of 0 reads nothing, because mls_vnc_receive_data returns VDSRV_OK at once
    // for a count of 0.
    if (mls_vnc_receive_data(h, payload, static_cast<int32_t>(kept)) != 0) return 1;
    // Discards the excess in 256-byte reads: an excess of 600 bytes is read as 256, 256 and 88.
    for (size_t left = declared - kept; left > 0;) {
        uint8_t drain[256];
        size_t n = left < sizeof drain ? left : sizeof drain;
        if (mls_vnc_receive_data(h, drain, static_cast<int32_t>(n)) != 0) return 1;
        left -= n;
    }
    // True covers every message except ByeBye, and the session carries on.
    if (HandleExtension(h, h->locked.HeldByCaller(), header[0], payload, kept)) return 1;
    // ByeBye, answered under the caller's hold. The application's session-ended callback may
    // send or take the mutex itself, as it may when the client-message thread ends the
    // session: it runs without the hold, which the caller gets back. A close on another
    // thread meanwhile waits until the caller has let the mutex go (handler_callers_released).
    SendGuarded& guarded = h->locked.HeldByCaller();
    ++guarded.handler_callers_released;
    WithSendMutexReleased(h, [h] { EndFromClient(h); });
    --guarded.handler_callers_released;
    return 1;
}

// A count of 0 or less is a failure, as is any write that sends fewer bytes than count.
extern "C" uint32_t mls_vnc_send_data(VncHandle* h, const void* buffer, int32_t count) {
    if (!h) {
        VLOG(kLogError, kTagExtension, "Exited++ NULL Handle\n");
        return VDSRV_EXT_SEND_FAILED;
    }
    if (count <= 0 || vdsrv_send_data_to_client(h, buffer, count) != count) {
        VLOG(kLogError, kTagExtension, "handleMirrorLinkEXtensionMessage: write\n");
        return VDSRV_EXT_SEND_FAILED;
    }
    return VDSRV_OK;
}

// Fails unless exactly count bytes arrive.
extern "C" uint32_t mls_vnc_receive_data(VncHandle* h, void* buffer, int32_t count) {
    if (!h) return VDSRV_EXT_RECEIVE_FAILED;
    if (count == 0) return VDSRV_OK;
    if (vdsrv_recieve_data_from_client(h, buffer, count) != count) {
        VLOG(kLogError, kTagExtension, "handleMirrorLinkEXtensionType: read\n");
        return VDSRV_EXT_RECEIVE_FAILED;
    }
    return VDSRV_OK;
}

extern "C" uint32_t mls_vnc_send_server_display_config_msg(VncHandle* h) {
    return SendExtension(h, ServerDisplayConfiguration());
}

extern "C" uint32_t mls_vnc_send_server_event_config_msg(VncHandle* h) {
    return SendExtension(h, ServerEventConfiguration());
}

extern "C" uint32_t mls_vnc_send_server_bye_msg(VncHandle* h) {
    return SendExtension(h, ByeBye());
}

// Needs 22 payload bytes: it reads from offset 2 through offset 21, the four bytes of the resize
// factor.
extern "C" void mls_vnc_store_client_disp_msg(VncHandle* h, const uint8_t* p) {
    if (!h || !p) return;
    SendGuarded& guarded = h->locked.HeldByCaller();
    VLOG(kLogDetail, kTagExtension, "Storing client Display Config parameters \n");
    guarded.client_fb_configuration = GetU16(p + 2);
    guarded.client_pixel_width = GetU16(p + 4);
    guarded.client_pixel_height = GetU16(p + 6);
    guarded.client_width_mm = GetU16(p + 8);
    guarded.client_height_mm = GetU16(p + 10);
    guarded.client_distance = GetU16(p + 12);
    guarded.client_pixel_format_support = GetU32(p + 14);
    guarded.client_resize_factor = GetU32(p + 18);
    // Resets the whole record before filling it, so no field from an earlier configuration
    // survives. It is marked valid only once filled.
    ClientDisplayInfo& info = guarded.display_info;
    info = ClientDisplayInfo{};
    info.pixel_width = guarded.client_pixel_width;
    info.pixel_height = guarded.client_pixel_height;
    info.width_mm = guarded.client_width_mm;
    info.height_mm = guarded.client_height_mm;
    info.distance = static_cast<float>(guarded.client_distance);
    info.valid = 1;
    NotifyExtension(h, MLS_EXT_DISPLAY_CONFIG, sizeof info, &info);
}

// Needs 28 payload bytes: five 32-bit words starting at offset 8.
extern "C" void mls_vnc_store_client_event_msg(VncHandle* h, const uint8_t* p) {
    if (!h || !p) return;
    SendGuarded& guarded = h->locked.HeldByCaller();
    VLOG(kLogDetail, kTagExtension, "Storing client event Config parameters \n");
    for (int i = 0; i < 5; ++i) guarded.client_event_config[i] = GetU32(p + 8 + 4 * i);
    EventConfiguration config;
    mls_vnc_server_get_event_configuration(h, &config);
    NotifyExtension(h, MLS_EXT_EVENT_CONFIG, sizeof config, &config);
}

// Reads the stored words without the send mutex. The language and country strings are fixed, and
// only the event words come from the client.
extern "C" uint32_t mls_vnc_server_get_event_configuration(VncHandle* h, EventConfiguration* out) {
    if (!h || !out) return VDSRV_INVALID_PARAMS;
    const SendGuarded& guarded = h->locked.UnlockedRead();
    *out = EventConfiguration{};
    strcpy(out->keyboard_language, "en");
    strcpy(out->keyboard_country, "IN");
    strcpy(out->ui_language, "en");
    strcpy(out->ui_country, "IN");
    out->knob_keys = guarded.client_event_config[0];
    out->device_keys = guarded.client_event_config[1];
    out->multimedia_keys = guarded.client_event_config[2];
    // Function keys come from bits 8 to 15 of word 3, and the ITU keypad flag from its bit 0.
    out->function_keys = static_cast<uint8_t>(guarded.client_event_config[3] >> 8);
    out->itu_keypad = guarded.client_event_config[3] & 1;
    // Word 4 = 0x0A000003 gives touch_events 0x03 and pressure_mask 0x0A.
    out->touch_events = guarded.client_event_config[4] & 0xFF;
    out->pressure_mask = static_cast<uint8_t>(guarded.client_event_config[4] >> 24);
    out->knob_keys_again = guarded.client_event_config[0];
    return VDSRV_OK;
}

extern "C" void mls_update_default_server_device_status(VncHandle* h) {
    if (!h) return;
    SendGuarded& guarded = h->locked.HeldByCaller();
    VLOG(kLogDetail, kTagExtension, "Update the server device status with default valuse\n");
    // Every item goes back to 0 (not given), except the rotation and orientation values set below.
    guarded.server_status = DeviceStatus{};
    guarded.server_status.rotation = 4;
    guarded.server_status.orientation = 2;
}

// Tells the application about each of four items the client changed, then stores and reports the
// client's full status.
extern "C" void mls_handle_dev_status_req(VncHandle* h, const uint8_t* p) {
    if (!h || !p) return;
    SendGuarded& guarded = h->locked.HeldByCaller();
    VLOG(kLogDetail, kTagExtension, "Storing client Device Status Request message\n");
    // Read before HandleExtension clears the flag, so the first request reports every item the
    // client gave.
    const bool first = guarded.first_device_status_request != 0;
    DeviceStatus s = SplitDeviceStatus(GetU32(p));
    struct Item {
        uint8_t requested, server;
        uint32_t code;
    } items[] = {{s.night_mode, guarded.server_status.night_mode, MLS_EXT_NIGHT_MODE},
                 {s.voice_input, guarded.server_status.voice_input, MLS_EXT_VOICE_INPUT},
                 {s.microphone, guarded.server_status.microphone, MLS_EXT_MICROPHONE},
                 {s.drive_mode, guarded.server_status.drive_mode, MLS_EXT_DRIVE_MODE}};
    for (const Item& item : items) {
        // An item is skipped when it is not given. After the first request, it is also skipped
        // when it already matches the server's value.
        if (item.requested == 0 || (!first && item.requested == item.server)) continue;
        // Maps kStatusDisabled (2) to 0 and kStatusEnabled (3) to 1.
        uint8_t on = static_cast<uint8_t>(item.requested - kStatusDisabled);
        NotifyExtension(h, item.code, 1, &on);
    }
    // Marked valid so readers can tell a received status from the zeroed default.
    s.valid = 1;
    guarded.client_status = s;
    NotifyExtension(h, MLS_EXT_DEVICE_STATUS, sizeof s, &guarded.client_status);
}

// Needs 14 payload bytes: four 16-bit fields, a 32-bit field at offset 8 and a 16-bit reason at
// offset 12.
extern "C" void mls_handle_fb_blocking_req(VncHandle* h, const uint8_t* p) {
    if (!h || !p) return;
    SendGuarded& guarded = h->locked.HeldByCaller();
    VncBlockingRecord r{
        GetU16(p), GetU16(p + 2), GetU16(p + 4), GetU16(p + 6), GetU32(p + 8), GetU16(p + 12), {}};
    VLOG(kLogDetail, kTagExtension, "AppId is %d, Blocking reason is %x\n", r.app_id, r.reason);
    // Only the UI-not-visible reason is remembered, along with the application it names. Every
    // blocking record is still forwarded.
    if (r.reason == kBlockingUiNotVisible) {
        guarded.ui_not_visible = 1;
        guarded.ui_app_id = r.app_id;
    }
    NotifyExtension(h, MLS_EXT_FB_BLOCKING, sizeof r, &r);
}

extern "C" void mls_handle_audio_blocking_req(VncHandle* h, const uint8_t* p) {
    if (!h || !p) return;
    VLOG(kLogDetail, kTagExtension, "Handling audio blocking notification message\n");
    // 8-byte record: the application id at byte 0, the reason at byte 4, and bytes 6 and 7 left at
    // zero.
    uint8_t record[8] = {};
    uint32_t app = GetU32(p);
    uint16_t reason = GetU16(p + 4);
    memcpy(record, &app, 4);
    memcpy(record + 4, &reason, 2);
    NotifyExtension(h, MLS_EXT_AUDIO_BLOCKING, sizeof record, record);
}

extern "C" void mls_vnc_store_virtual_keyboard_trig_request(VncHandle* h, const uint8_t* p) {
    if (!h || !p) return;
    SendGuarded& guarded = h->locked.HeldByCaller();
    guarded.virtual_keyboard[0] = p[3] & 1;
    // Holds 0 or 2, not 0 or 1, because the bit is not shifted down.
    guarded.virtual_keyboard[1] = p[3] & 2;
    guarded.virtual_keyboard[2] = p[2];
}

extern "C" void mls_vnc_store_fb_alt_text(VncHandle* h, const uint8_t* p) {
    if (!h || !p) return;
    SendGuarded& guarded = h->locked.HeldByCaller();
    guarded.alt_text_request = GetU16(p);
    // Wanted when the 16-bit value is nonzero, that is, when either byte is nonzero.
    guarded.alt_text_wanted = p[0] || p[1];
}

namespace {
// Changes the server's device status and sends it, all under the send mutex: taken here when
// take_lock, else held by the caller.
template <typename Change>
uint32_t ChangeAndSendDeviceStatus(VncHandle* h, bool take_lock, Change change) {
    // Applies the change to the server status (the client status is read-only), then sends the
    // whole status word.
    auto run = [&](SendGuarded& guarded) {
        change(guarded.server_status, guarded.client_status);
        uint32_t rc =
            SendExtension(h, DeviceStatusMessage(DeviceStatusWord(guarded.server_status)));
        if (rc != 0) VLOG(kLogError, kTagExtension, "Error in sending the device status message\n");
        return rc;
    };
    // The caller already holds the mutex, so taking it here would block on it.
    if (!take_lock) return run(h->locked.HeldByCaller());
    // Before open there is no send mutex and no other thread, so the state is changed directly.
    if (!h->link.send_mutex) return run(h->locked.Unshared());  // before open: no thread yet
    if (!TakeSendMutexToSend(h)) {
        VLOG(kLogError, kTagExtension, "Error in sending the device status message\n");
        return uint32_t(VDSRV_EXT_SEND_FAILED);
    }
    // Built with the Taken tag because the mutex was taken just above.
    SendLock lock(h, SendLock::Taken{});
    return run(*lock);
}
}  // namespace

// A zero argument leaves that item as it was. Only lock == 1 takes the mutex; any other value
// means the caller holds it.
extern "C" uint32_t mls_vnc_set_device_status(VncHandle* h, uint8_t screen_saver,
                                              uint8_t device_lock, uint8_t key_lock,
                                              uint8_t drive_mode, uint8_t night_mode,
                                              uint8_t lock) {
    if (!h) return VDSRV_INVALID_PARAMS;
    VLOG(kLogDetail, kTagExtension, "Entered SET device status!!!\n");
    return ChangeAndSendDeviceStatus(h, lock == 1, [&](DeviceStatus& s, const DeviceStatus& c) {
        if (key_lock) s.key_lock = key_lock;
        if (device_lock) s.device_lock = device_lock;
        if (screen_saver) s.screen_saver = screen_saver;
        if (drive_mode) s.drive_mode = drive_mode;
        if (night_mode) s.night_mode = night_mode;
        // The client's voice-input setting wins over its microphone setting. Voice enabled turns
        // both on and voice disabled turns both off, whatever the microphone said. Otherwise the
        // microphone follows the client's microphone value when it was given.
        if (c.voice_input == kStatusEnabled) {
            s.voice_input = s.microphone = kStatusEnabled;
        } else if (c.microphone == kStatusDisabled) {
            s.microphone = kStatusDisabled;
        } else if (c.microphone == kStatusEnabled) {
            s.microphone = kStatusEnabled;
        }
        if (c.voice_input == kStatusDisabled) s.voice_input = s.microphone = kStatusDisabled;
    });
}

// Reports through microphone_open whether the microphone ends up open (1 when enable_both is 1 or
// keep_microphone is nonzero), then sends the new status under the mutex.
extern "C" uint32_t mls_vnc_set_microphone_open(VncHandle* h, uint8_t keep_microphone,
                                                uint8_t enable_both, uint8_t* microphone_open) {
    if (!h) {
        VLOG(kLogError, kTagExtension, "Invalid parameters!!\n");
        return VDSRV_INVALID_PARAMS;
    }
    uint8_t open;
    if (enable_both == 1) {
        open = 1;
    } else {
        open = keep_microphone ? 1 : 0;
    }
    if (microphone_open) *microphone_open = open;
    return ChangeAndSendDeviceStatus(h, true, [&](DeviceStatus& s, const DeviceStatus&) {
        if (enable_both == 1) {
            s.voice_input = s.microphone = kStatusEnabled;
        } else if (keep_microphone) {
            s.voice_input = kStatusDisabled;
            s.microphone = kStatusEnabled;
        } else {
            s.voice_input = s.microphone = kStatusDisabled;
        }
    });
}

namespace {
// Only kStatusEnabled gives 1; 0 (not given) and kStatusDisabled give 0.
uint32_t Enabled(VncHandle* h, uint8_t value, uint8_t* out) {
    if (!h || !out) return VDSRV_INVALID_PARAMS;
    *out = value == kStatusEnabled;
    return VDSRV_OK;
}
}  // namespace

// With a null handle, 0 is passed and Enabled returns VDSRV_INVALID_PARAMS. These getters read the
// client status without the send mutex.
extern "C" uint32_t mls_vnc_is_in_drive_mode(VncHandle* h, uint8_t* out) {
    return Enabled(h, h ? h->locked.UnlockedRead().client_status.drive_mode : 0, out);
}
extern "C" uint32_t mls_vnc_is_in_night_mode(VncHandle* h, uint8_t* out) {
    return Enabled(h, h ? h->locked.UnlockedRead().client_status.night_mode : 0, out);
}
extern "C" uint32_t mls_vnc_is_microphone_on(VncHandle* h, uint8_t* out) {
    return Enabled(h, h ? h->locked.UnlockedRead().client_status.microphone : 0, out);
}

// The answer is fixed, and the handle is not used.
extern "C" uint32_t mls_vnc_get_server_virtual_keyboard_support(VncHandle*, uint8_t* f1,
                                                                uint8_t* f2, uint8_t* f3,
                                                                uint8_t* f4) {
    if (!f1 || !f2 || !f3 || !f4) return VDSRV_INVALID_PARAMS;
    *f1 = 0;
    *f2 = *f3 = *f4 = 1;
    return VDSRV_OK;
}

extern "C" uint32_t mls_vnc_get_display_configuration(VncHandle* h, ClientDisplayInfo** out) {
    if (!h || !out) {
        VLOG(kLogInfo, kTagExtension, "Error : Display configuration data not available\n");
        return VDSRV_DATA_NOT_AVAILABLE;
    }
    // The record lives as long as the handle; the application reads it without the lock.
    *out = const_cast<ClientDisplayInfo*>(&h->locked.UnlockedRead().display_info);
    return VDSRV_OK;
}

// The client's copy is used only when its first two bytes and the three 16-bit values at offsets
// 2, 4 and 6 are all nonzero; otherwise the server's own format is returned.
extern "C" uint32_t mls_vnc_get_pixel_format(VncHandle* h, const uint8_t** out) {
    if (!h || !out) {
        VLOG(kLogError, kTagExtension, "Error : Display pixel format data not available\n");
        return VDSRV_DATA_NOT_AVAILABLE;
    }
    const uint8_t* c = h->locked.UnlockedRead().pixel_copy;
    uint16_t r, g, b;
    // Only whether each value is zero matters, so host byte order makes no difference here.
    memcpy(&r, c + 2, 2);
    memcpy(&g, c + 4, 2);
    memcpy(&b, c + 6, 2);
    if (c[0] && c[1] && r && g && b) {
        *out = c;
    } else {
        VLOG(kLogDetail, kTagExtension,
             "Client Pixel format sturct is Empty, So return Default SERVER configs!!\n");
        *out = reinterpret_cast<const uint8_t*>(&h->config.server_format);
    }
    return VDSRV_OK;
}
