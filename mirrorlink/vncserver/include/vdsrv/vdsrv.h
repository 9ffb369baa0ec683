// libvdsrv: the RFB 3.8 (VNC) server of the MirrorLink stack, one client session per handle.
//
// Calling order: vdsrv_initialize_handler, vdsrv_open_session (blocks until one client has
// connected and the handshakes are done), mls_vnc_register_callback, vdsrv_start_session,
// then any getter or setter, and vdsrv_close_session last. Close also releases the handle of
// a session whose open failed. Every function returns a VDSRV_ code (0 = success) unless its
// comment says otherwise. All records handed to callbacks are owned by libvdsrv and valid for
// the call only.
#pragma once

#include <stdint.h>

#include "vendor_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VncHandle VncHandle;

enum {
    VDSRV_OK = 0,
    VDSRV_INVALID_PARAMS = 1,
    VDSRV_NO_MEMORY = 2,
    VDSRV_LIST_NO_MEMORY = 3, /* mls_vnc_server_get_event_mappings: the list cannot be made */
    VDSRV_THREAD_FAILED = 3,
    VDSRV_SOCKET_OPTION_FAILED = 5,
    VDSRV_SOCKET_FAILED = 6, /* create, bind, listen or accept */
    VDSRV_SOCKET_IO_FAILED = 7,
    VDSRV_SYNC_CREATE_FAILED = 10, /* event or mutex creation */
    VDSRV_MUTEX_DESTROY_FAILED = 11,
    VDSRV_UNSUPPORTED_PIXEL_FORMAT = 12, /* open refused a pixel format code other than 1 or
                                            0x10000 before listening */
    VDSRV_QUEUE_FAILED = 22,
    VDSRV_VERSION_HANDSHAKE_FAILED = 0x1000,
    VDSRV_SECURITY_HANDSHAKE_FAILED = 0x1001,
    VDSRV_INIT_HANDSHAKE_FAILED = 0x1002,
    VDSRV_DATA_NOT_AVAILABLE = 0x9001,
    VDSRV_EXT_SEND_FAILED = 22069,
    VDSRV_EXT_RECEIVE_FAILED = 22070,
};

/* Pixel format codes of VncDisplayConfig. */
#define VDSRV_PIXEL_FORMAT_32BPP 1u
#define VDSRV_PIXEL_FORMAT_RGB565 0x10000u

typedef struct VncDisplayConfig {
    uint8_t opaque[8]; /* neither read nor set by libvdsrv */
    uint32_t width;
    uint32_t height;
    uint32_t pixel_format; /* VDSRV_PIXEL_FORMAT_ */
    uint8_t incremental;   /* 1: incremental updates (RLE) */
    uint8_t rle;
    uint8_t big_endian; /* set in the restart records of code 132 */
    uint8_t reserved;
} VncDisplayConfig;

typedef struct VncPixelFormat {
    uint8_t bits_per_pixel;
    uint8_t depth;
    uint16_t red_max;
    uint16_t green_max;
    uint16_t blue_max;
    uint8_t red_shift;
    uint8_t green_shift;
    uint8_t blue_shift;
    uint8_t big_endian;
    uint8_t true_colour;
} VncPixelFormat;

/* Session callback codes (data as listed). */
enum {
    VDSRV_EVENT_CLIENT_CONNECTED = 2,    /* 0, null */
    VDSRV_EVENT_LISTENER_CLOSED = 3,     /* 0, null */
    VDSRV_EVENT_POINTER = 6,             /* 5, VncPointerEvent */
    VDSRV_EVENT_KEY = 7,                 /* 5, VncKeyEvent */
    VDSRV_EVENT_CUT_TEXT = 8,            /* text length (at most 1 MiB), text */
    VDSRV_EVENT_SESSION_ENDED = 9,       /* 0, null: ended from the client side */
    VDSRV_EVENT_FIRST_REQUEST = 10,      /* 8, VncRequestedSize */
    VDSRV_EVENT_UI_VISIBLE = 18,         /* 16, VncBlockingRecord */
    VDSRV_EVENT_FB_THREAD_STARTED = 128, /* 24, VncDisplayConfig */
    VDSRV_EVENT_FB_THREAD_STOPPED = 129, /* 0, null */
    VDSRV_EVENT_FB_DATA = 131,           /* 48, FbDataRequest */
    VDSRV_EVENT_RESTART_SCREEN = 132,    /* 24, VncDisplayConfig */
    VDSRV_EVENT_DISPLAY_CONFIG = 133,    /* 24, VncDisplayConfig to fill */
    VDSRV_EVENT_FULL_FRAME_QUERY = 134,  /* 1, u8 answer */
    VDSRV_EVENT_FULL_FRAME = 135,        /* 0, null */
    VDSRV_EVENT_H264_OPEN = 136,         /* 16, H264ControlRecord */
    VDSRV_EVENT_H264_CLOSE = 137,        /* 0, null */
    VDSRV_EVENT_H264_ENCODE = 144,       /* 56, H264EncodeRequest */
    VDSRV_EVENT_H264_IDR = 145,          /* 16, H264ControlRecord */
    VDSRV_EVENT_FOREGROUND_INFO = 517,   /* 0, 32-byte context record */
    VDSRV_EVENT_FOREGROUND_ID = 518,     /* 0, u32 */
};

/* Maximum ClientCutText length handed to the application; the rest is read and dropped. */
#define VDSRV_CUT_TEXT_LIMIT (1u << 20)

typedef uint32_t (*VncSessionCallback)(uint32_t code, uint32_t length, void* data);
typedef uint32_t (*VncExtensionCallback)(uint32_t code, uint32_t length, void* data,
                                         void* reserved);

typedef struct VncPointerEvent {
    uint8_t button_mask;
    uint16_t x;
    uint16_t y;
} VncPointerEvent;

typedef struct VncKeyEvent {
    uint8_t down;
    uint32_t key;
} VncKeyEvent;

typedef struct VncRequestedSize {
    uint16_t width;
    uint16_t height;
    uint8_t unused[4];
} VncRequestedSize;

typedef struct VncBlockingRecord {
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint32_t app_id;
    uint16_t reason;
    uint8_t zero[2];
} VncBlockingRecord;

typedef struct FbDataRequest {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t pixel_format; /* 0x10000 for a 16-bit client, else 1 */
    uint32_t reserved;
    int32_t* fd;    /* the application stores the buffer's descriptor (starts at -1) */
    void** address; /* the application stores the pixels' address (starts null) */
    uint8_t is_blocking;
    uint8_t h264;
    uint8_t zero[6];
} FbDataRequest;

typedef struct H264ControlRecord {
    uint32_t first;
    uint32_t second;
    uint8_t* success; /* starts at 1; the application clears it on failure */
} H264ControlRecord;

typedef struct H264EncodeRequest {
    int32_t input_fd;
    uint32_t reserved0;
    void* input;
    int32_t input_size;
    uint32_t reserved1;
    int32_t* output_fd;
    uint64_t zero;
    uint32_t* output_length;
    uint8_t* success;
} H264EncodeRequest;

typedef struct ContextInfo {
    uint32_t app_id;
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint32_t app_category;
    uint32_t content_category;
    uint16_t app_trust_level;
    uint16_t content_trust_level;
} ContextInfo;

/* Context records kept by a session. */
#define VDSRV_MAX_CONTEXT_RECORDS 128u

typedef struct KeySymbolEntry {
    uint32_t key;
    uint32_t mapped; /* 0: no mapping */
} KeySymbolEntry;

typedef struct ClientDisplayInfo {
    uint32_t zero[3];
    uint16_t pixel_width;
    uint16_t pixel_height;
    uint16_t width_mm;
    uint16_t height_mm;
    float distance;
    uint8_t valid; /* 1 */
    uint8_t zero2[3];
} ClientDisplayInfo;

typedef struct EventConfiguration {
    char keyboard_language[256];
    char keyboard_country[256];
    char ui_language[256];
    char ui_country[256];
    uint32_t knob_keys;
    uint32_t device_keys;
    uint32_t multimedia_keys;
    uint8_t function_keys;
    uint8_t itu_keypad;
    uint8_t zero[2];
    uint32_t touch_events;
    uint8_t pressure_mask;
    uint8_t zero2[3];
    uint32_t knob_keys_again;
} EventConfiguration;

/* Extension callback codes. */
enum {
    MLS_EXT_TOUCH = 4,
    MLS_EXT_DEVICE_STATUS = 5,
    MLS_EXT_AUDIO_BLOCKING = 17,
    MLS_EXT_FB_BLOCKING = 18,
    MLS_EXT_DRIVE_MODE = 263,
    MLS_EXT_NIGHT_MODE = 264,
    MLS_EXT_MICROPHONE = 265,
    MLS_EXT_VOICE_INPUT = 266,
    MLS_EXT_DISPLAY_CONFIG = 267,
    MLS_EXT_PIXEL_FORMAT = 268,
    MLS_EXT_EVENT_CONFIG = 269,
    MLS_EXT_KEY_MAPPING = 270,
};

/* Session. */
VENDOR_EXPORT uint32_t vdsrv_initialize_handler(VncHandle** out);
/* Listens on bind_address:port (address text as the OS layer takes it), accepts a client and
   runs the RFB handshakes; returns once they are done (0, *client_fd the client's socket) or
   have failed (a VDSRV_ code; *client_fd -1 when the bind failed). A client that has not
   finished its handshakes within the property "vendor.mls.vnc.handshake_timeout_ms"
   (milliseconds from its accept, default 10000) is closed and the next client accepted. */
VENDOR_EXPORT uint32_t vdsrv_open_session(uint32_t port, const char* bind_address,
                                          int32_t* client_fd, VncSessionCallback callback,
                                          VncHandle* handle, const VncDisplayConfig* config);
VENDOR_EXPORT void mls_vnc_register_callback(VncHandle* handle, VncExtensionCallback callback);
VENDOR_EXPORT uint32_t vdsrv_start_session(VncHandle* handle);
/* Ends the session and frees the handle. May be called from any application thread, from
   inside the session-ended callback or after the client's ByeBye; it never joins the thread
   it runs on. */
VENDOR_EXPORT uint32_t vdsrv_close_session(VncHandle* handle, uint8_t reset);
VENDOR_EXPORT uint32_t vdsrv_send_fb_data(void);
/* More than VDSRV_MAX_CONTEXT_RECORDS entries are cut to that many. */
VENDOR_EXPORT uint32_t vdsrv_rfb_context_info_set_str(VncHandle* handle, const ContextInfo* entries,
                                                      uint32_t count);
/* out must hold VDSRV_MAX_CONTEXT_RECORDS entries. */
VENDOR_EXPORT uint32_t vdsrv_rfb_context_info_get_str(VncHandle* handle, ContextInfo* out,
                                                      uint32_t* count);
/* Socket I/O on the client: count bytes or 0 at close or a negative error. */
VENDOR_EXPORT int32_t vdsrv_recieve_data_from_client(VncHandle* handle, void* buffer,
                                                     int32_t count);
VENDOR_EXPORT int32_t vdsrv_send_data_to_client(VncHandle* handle, const void* buffer,
                                                int32_t count);

/* Session threads and their helpers. */
VENDOR_EXPORT void* vdsrv_rfb_client_message_handler_func(VncHandle* handle);
VENDOR_EXPORT void* vdsrv_rfb_req_fb_buffering_func(VncHandle* handle);
VENDOR_EXPORT void* vdsrv_rfb_fb_req_handler_func(VncHandle* handle);
VENDOR_EXPORT uint32_t mls_vnc_store_pixel_format_msg_type(VncHandle* handle);
VENDOR_EXPORT uint32_t vdsrv_check_support_for_scaling(VncHandle* handle, uint16_t width,
                                                       uint16_t height);
VENDOR_EXPORT uint32_t vdsrv_calculate_aspect_ratio_resolution(VncHandle* handle, uint32_t* width,
                                                               uint32_t* height);
VENDOR_EXPORT void print_time(const char* label);
VENDOR_EXPORT void print_time_diff(const char* label);

/* MirrorLink extension messages. Payload pointers must hold the message type's payload. */
VENDOR_EXPORT uint32_t mls_extension_msg_handler(VncHandle* handle);
VENDOR_EXPORT uint32_t mls_vnc_send_data(VncHandle* handle, const void* buffer, int32_t count);
VENDOR_EXPORT uint32_t mls_vnc_receive_data(VncHandle* handle, void* buffer, int32_t count);
VENDOR_EXPORT uint32_t mls_vnc_send_server_display_config_msg(VncHandle* handle);
VENDOR_EXPORT uint32_t mls_vnc_send_server_event_config_msg(VncHandle* handle);
VENDOR_EXPORT uint32_t mls_vnc_send_server_bye_msg(VncHandle* handle);
VENDOR_EXPORT void mls_vnc_store_client_disp_msg(VncHandle* handle, const uint8_t* payload);
VENDOR_EXPORT void mls_vnc_store_client_event_msg(VncHandle* handle, const uint8_t* payload);
VENDOR_EXPORT void mls_handle_dev_status_req(VncHandle* handle, const uint8_t* payload);
VENDOR_EXPORT void mls_handle_fb_blocking_req(VncHandle* handle, const uint8_t* payload);
VENDOR_EXPORT void mls_handle_audio_blocking_req(VncHandle* handle, const uint8_t* payload);
VENDOR_EXPORT void mls_update_default_server_device_status(VncHandle* handle);
VENDOR_EXPORT void mls_vnc_store_virtual_keyboard_trig_request(VncHandle* handle,
                                                               const uint8_t* payload);
VENDOR_EXPORT void mls_vnc_store_fb_alt_text(VncHandle* handle, const uint8_t* payload);
VENDOR_EXPORT uint32_t mls_vnc_server_get_event_configuration(VncHandle* handle,
                                                              EventConfiguration* out);
VENDOR_EXPORT uint32_t mls_vnc_set_device_status(VncHandle* handle, uint8_t screen_saver,
                                                 uint8_t device_lock, uint8_t key_lock,
                                                 uint8_t drive_mode, uint8_t night_mode,
                                                 uint8_t lock);
VENDOR_EXPORT uint32_t mls_vnc_set_microphone_open(VncHandle* handle, uint8_t keep_microphone,
                                                   uint8_t enable_both, uint8_t* microphone_open);
VENDOR_EXPORT uint32_t mls_vnc_is_in_drive_mode(VncHandle* handle, uint8_t* out);
VENDOR_EXPORT uint32_t mls_vnc_is_in_night_mode(VncHandle* handle, uint8_t* out);
VENDOR_EXPORT uint32_t mls_vnc_is_microphone_on(VncHandle* handle, uint8_t* out);
VENDOR_EXPORT uint32_t mls_vnc_get_server_virtual_keyboard_support(VncHandle* handle,
                                                                   uint8_t* flag1, uint8_t* flag2,
                                                                   uint8_t* flag3, uint8_t* flag4);
VENDOR_EXPORT uint32_t mls_vnc_get_display_configuration(VncHandle* handle,
                                                         ClientDisplayInfo** out);
VENDOR_EXPORT uint32_t mls_vnc_get_pixel_format(VncHandle* handle, const uint8_t** out);

/* Key symbol table. */
VENDOR_EXPORT void mls_init_server_key_symbol_values(VncHandle* handle);
VENDOR_EXPORT uint32_t mls_key_symbol_map(VncHandle* handle, uint32_t key, uint32_t target);
VENDOR_EXPORT uint32_t mls_vnc_form_server_event_mapping_msg(VncHandle* handle,
                                                             const uint8_t* payload);
VENDOR_EXPORT void mls_vnc_store_key_event_listing(VncHandle* handle, const uint8_t* payload);
/* Sends a Key Event Listing of n keys and frees keys (allocated with oxel_osal_mem_malloc). */
VENDOR_EXPORT uint32_t mls_vnc_form_server_key_event_listing_msg(VncHandle* handle, uint32_t* keys,
                                                                 uint8_t n);
/* Gives the current mappings (rows whose mapping is non-zero, table order) in a new list of
 *count entries that the application frees with oxel_osal_mem_free. */
VENDOR_EXPORT uint32_t mls_vnc_server_get_event_mappings(VncHandle* handle, KeySymbolEntry** list,
                                                         int32_t* count);
/* Replaces the server key list that answers Key Event Listing Requests (at most 255 keys;
   copied). */
VENDOR_EXPORT uint32_t mls_vnc_set_server_key_list(VncHandle* handle, const uint32_t* keys,
                                                   uint8_t n);

#ifdef __cplusplus
}
#endif
