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
    /* Both are 3, as the head unit's callers expect. */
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

/* Locking: after the handshakes every write to the client goes out under the session's send
   mutex. The extension callback always runs with it held (from the client-message thread);
   the session callback runs without it, except codes 517 and 518, which the framebuffer
   thread calls while it builds an update under it. A function that takes the mutex
   (mls_vnc_set_microphone_open, mls_vnc_set_device_status with lock 1) must not be called
   from a callback that holds it. The context store and mls_vnc_set_server_key_list never take
   it: they only copy records in or out under a lock of their own, return at once whatever the
   client does, and may be called from any callback.

   Writes to the client: a write that moves no byte for the property
   "vendor.mls.vnc.send_timeout_ms" (milliseconds, default 20000, read at each open) fails
   (VDSRV_SOCKET_IO_FAILED where a result tells it), and the session then ends as when the
   client leaves: the session-ended callback (9) comes from the client-message thread. A phone
   that stopped reading therefore holds the send mutex at most that long at a time, and the
   exported calls that send wait at most that long for it. */

/* Session. */
/* Allocates a zeroed handle into *out (null when the allocation fails). 0; 1 for a null out;
   2 when memory is short. */
VENDOR_EXPORT uint32_t vdsrv_initialize_handler(VncHandle** out);
/* Listens on bind_address:port (address text as the OS layer takes it), accepts a client and
   runs the RFB handshakes; returns once they are done (0, *client_fd the client's socket) or
   have failed (a VDSRV_ code; *client_fd -1 when the bind failed). A client that has not
   finished its handshakes within the property "vendor.mls.vnc.handshake_timeout_ms"
   (milliseconds from its accept, default 10000) is closed and the next client accepted.
   Results: 1 null handle or client_fd; 12 a config with an unsupported pixel format; 10
   event or mutex creation; 5 socket option; 6 socket create, bind, listen or accept; 7 a
   failed send or receive; 0x1000, 0x1001, 0x1002 the ProtocolVersion, Security and
   ClientInit handshakes; 22 request queue; 3 thread creation. Calls the session callback
   with 2 for each accepted client and, without a config, 133 for the display configuration.
   After a failure vdsrv_close_session still releases the handle. */
VENDOR_EXPORT uint32_t vdsrv_open_session(uint32_t port, const char* bind_address,
                                          int32_t* client_fd, VncSessionCallback callback,
                                          VncHandle* handle, const VncDisplayConfig* config);
/* Stores the extension callback; call it after a successful open and before
   vdsrv_start_session. A null handle is ignored. */
VENDOR_EXPORT void mls_vnc_register_callback(VncHandle* handle, VncExtensionCallback callback);
/* Lets the client-message thread begin reading client messages. 0; 1 for a null handle; the
   OS layer's event result when the event cannot be set. */
VENDOR_EXPORT uint32_t vdsrv_start_session(VncHandle* handle);
/* Ends the session and frees the handle. reset non-zero closes each socket with a TCP reset.
   It shuts the client's socket down before anything else, so no client (one that stopped
   reading included) keeps it waiting. May be called from any application thread, from
   inside the session-ended callback (not the one mls_extension_msg_handler makes) or after
   the client's ByeBye; it never joins the thread it runs on. Called on another thread while
   mls_extension_msg_handler's caller is in that callback, it waits until the caller has
   taken the send mutex back and let it go. Calls the session callback with 3 when the listening
   socket closes, and with 137 and 129 when the framebuffer thread stops. 0; 1 for a null handle; 11
   when the send mutex cannot be destroyed (the handle is freed all the same). */
VENDOR_EXPORT uint32_t vdsrv_close_session(VncHandle* handle, uint8_t reset);
/* Does nothing; 0. */
VENDOR_EXPORT uint32_t vdsrv_send_fb_data(void);
/* Replaces the context records that go with the next update (an update being made carries
   the records it started with). More than VDSRV_MAX_CONTEXT_RECORDS entries are cut to that
   many. 0; 1 for a null handle, or null entries with a count. */
VENDOR_EXPORT uint32_t vdsrv_rfb_context_info_set_str(VncHandle* handle, const ContextInfo* entries,
                                                      uint32_t count);
/* Copies the stored context records into out and their number into *count. out must hold
   VDSRV_MAX_CONTEXT_RECORDS entries. 0; 1 for a null argument. */
VENDOR_EXPORT uint32_t vdsrv_rfb_context_info_get_str(VncHandle* handle, ContextInfo* out,
                                                      uint32_t* count);
/* Socket I/O on the client, blocking until all count bytes have moved: count, 0 when the
   client closed (receive), or a negative error (-1 for a bad argument). Neither takes the
   send mutex; after the handshakes a sender must hold it. A send that moves no byte for the
   send deadline (see Locking) fails, and a failed send ends the session as when the client
   leaves. */
VENDOR_EXPORT int32_t vdsrv_recieve_data_from_client(VncHandle* handle, void* buffer,
                                                     int32_t count);
VENDOR_EXPORT int32_t vdsrv_send_data_to_client(VncHandle* handle, const void* buffer,
                                                int32_t count);

/* Session threads and their helpers. */
/* The bodies of the client-message, request-queue and framebuffer threads, which the session
   starts itself; each returns null when its thread ends. */
VENDOR_EXPORT void* vdsrv_rfb_client_message_handler_func(VncHandle* handle);
VENDOR_EXPORT void* vdsrv_rfb_req_fb_buffering_func(VncHandle* handle);
VENDOR_EXPORT void* vdsrv_rfb_fb_req_handler_func(VncHandle* handle);
/* Copies the client's pixel format (bits per pixel, depth, three maxima) for
   mls_vnc_get_pixel_format and hands it to the extension callback (268). 0, also for a null
   handle. The client-message thread calls it under the send mutex. */
VENDOR_EXPORT uint32_t mls_vnc_store_pixel_format_msg_type(VncHandle* handle);
/* Decides the size of the next update for a request of width x height and whether it starts
   with a DesktopSize rectangle. 0; 1 for a null handle or when the aspect fit fails. The
   client-message thread calls it with the send mutex held. */
VENDOR_EXPORT uint32_t vdsrv_check_support_for_scaling(VncHandle* handle, uint16_t width,
                                                       uint16_t height);
/* Fits the announced size's aspect ratio into the client's display: *width x *height. 0; 1
   for a null argument or a zero announced height. */
VENDOR_EXPORT uint32_t vdsrv_calculate_aspect_ratio_resolution(VncHandle* handle, uint32_t* width,
                                                               uint32_t* height);
/* Log the time at a label (detail level); print_time_diff also logs the time since the last
   label starting with "Before". */
VENDOR_EXPORT void print_time(const char* label);
VENDOR_EXPORT void print_time_diff(const char* label);

/* MirrorLink extension messages. Payload pointers must hold the message type's payload; a
   null handle or payload makes the store and handle functions do nothing. They run on the
   client-message thread with the send mutex held, and so do the extension callbacks they
   make. */
/* Reads and handles one extension message (its type byte 128 already read); the caller holds
   the send mutex. A ByeBye is answered under it and ends the session from the client side:
   the send mutex is released for the session-ended callback (9), which may therefore send or
   call the functions that take it, and taken again before the function returns, so the
   caller holds it on return as on entry. That callback must not close the session itself
   (its thread would wait for its own caller); a close on another thread waits until the
   caller has released the mutex. Always 1. */
VENDOR_EXPORT uint32_t mls_extension_msg_handler(VncHandle* handle);
/* Sends count bytes to the client (the caller holds the send mutex). 0; 22069 for a null
   handle, a count of 0 or less, or a failed send. */
VENDOR_EXPORT uint32_t mls_vnc_send_data(VncHandle* handle, const void* buffer, int32_t count);
/* Receives count bytes from the client. 0 (also for a count of 0); 22070 for a null handle or
   a short or failed receive. */
VENDOR_EXPORT uint32_t mls_vnc_receive_data(VncHandle* handle, void* buffer, int32_t count);
/* Send the fixed Server Display Configuration, Server Event Configuration and ByeBye
   messages (the caller holds the send mutex): mls_vnc_send_data's result. */
VENDOR_EXPORT uint32_t mls_vnc_send_server_display_config_msg(VncHandle* handle);
VENDOR_EXPORT uint32_t mls_vnc_send_server_event_config_msg(VncHandle* handle);
VENDOR_EXPORT uint32_t mls_vnc_send_server_bye_msg(VncHandle* handle);
/* Store a Client Display Configuration (extension callback 267 with the rebuilt
   ClientDisplayInfo) and a Client Event Configuration (callback 269 with the
   EventConfiguration). */
VENDOR_EXPORT void mls_vnc_store_client_disp_msg(VncHandle* handle, const uint8_t* payload);
VENDOR_EXPORT void mls_vnc_store_client_event_msg(VncHandle* handle, const uint8_t* payload);
/* Handles a Device Status Request: extension callbacks 264, 266, 265 and 263 for the items
   the client changes, then 5 with the client's device status. */
VENDOR_EXPORT void mls_handle_dev_status_req(VncHandle* handle, const uint8_t* payload);
/* A Framebuffer Blocking Notification (reason 0x0200 marks the UI not visible until the next
   update request; extension callback 18) and an Audio Blocking Notification (callback 17). */
VENDOR_EXPORT void mls_handle_fb_blocking_req(VncHandle* handle, const uint8_t* payload);
VENDOR_EXPORT void mls_handle_audio_blocking_req(VncHandle* handle, const uint8_t* payload);
/* Sets the server's device status to its defaults: every item 0, rotation 4, orientation
   2. */
VENDOR_EXPORT void mls_update_default_server_device_status(VncHandle* handle);
/* Keep the flags of a Virtual Keyboard Trigger Request and a Framebuffer Alternative Text
   Request; nothing else reads them. */
VENDOR_EXPORT void mls_vnc_store_virtual_keyboard_trig_request(VncHandle* handle,
                                                               const uint8_t* payload);
VENDOR_EXPORT void mls_vnc_store_fb_alt_text(VncHandle* handle, const uint8_t* payload);
/* Fills *out from the client's last event configuration. 0; 1 for a null argument. */
VENDOR_EXPORT uint32_t mls_vnc_server_get_event_configuration(VncHandle* handle,
                                                              EventConfiguration* out);
/* Stores each non-zero item in the server's device status, takes voice input and microphone
   from the client's last request, and sends a Device Status message. lock 1 takes the send
   mutex around the change and the send, waiting for it at most the send deadline (see
   Locking); pass 0 from inside an extension callback, where it is held already (1 there
   would deadlock). 0; 1 for a null handle; 22069 when the send fails or the mutex stayed
   held. */
VENDOR_EXPORT uint32_t mls_vnc_set_device_status(VncHandle* handle, uint8_t screen_saver,
                                                 uint8_t device_lock, uint8_t key_lock,
                                                 uint8_t drive_mode, uint8_t night_mode,
                                                 uint8_t lock);
/* Sets voice input and microphone (enable_both 1: both on; else keep_microphone non-zero:
   microphone only; else both off), stores in *microphone_open whether the microphone is on
   and sends a Device Status message, always under the send mutex, which it waits for at most
   the send deadline (see Locking): never call it from inside an extension callback. 0; 1 for
   a null handle; 22069 when the send fails or the mutex stayed held. */
VENDOR_EXPORT uint32_t mls_vnc_set_microphone_open(VncHandle* handle, uint8_t keep_microphone,
                                                   uint8_t enable_both, uint8_t* microphone_open);
/* *out := 1 when the client's last requested drive mode, night mode or microphone value is
   3 (enabled), else 0. 0; 1 for a null argument. Read without a lock. */
VENDOR_EXPORT uint32_t mls_vnc_is_in_drive_mode(VncHandle* handle, uint8_t* out);
VENDOR_EXPORT uint32_t mls_vnc_is_in_night_mode(VncHandle* handle, uint8_t* out);
VENDOR_EXPORT uint32_t mls_vnc_is_microphone_on(VncHandle* handle, uint8_t* out);
/* Writes 0, 1, 1, 1. 0; 1 for a null flag. */
VENDOR_EXPORT uint32_t mls_vnc_get_server_virtual_keyboard_support(VncHandle* handle,
                                                                   uint8_t* flag1, uint8_t* flag2,
                                                                   uint8_t* flag3, uint8_t* flag4);
/* Points *out at the handle's ClientDisplayInfo (valid until close). 0; 0x9001 for a null
   argument. */
VENDOR_EXPORT uint32_t mls_vnc_get_display_configuration(VncHandle* handle,
                                                         ClientDisplayInfo** out);
/* Points *out at the client's pixel format copy (bits per pixel, depth, red, green and blue
   maxima) once it is complete, else at the server's pixel format. 0; 0x9001 for a null
   argument. */
VENDOR_EXPORT uint32_t mls_vnc_get_pixel_format(VncHandle* handle, const uint8_t** out);

/* Key symbol table. */
/* Fills the table with its 354 rows, none mapped. The session calls it at open. */
VENDOR_EXPORT void mls_init_server_key_symbol_values(VncHandle* handle);
/* Maps the client's key symbol to target and returns the row's mapping afterwards (0 when the
   key is not in the table); a new mapping goes to the extension callback (270). */
VENDOR_EXPORT uint32_t mls_key_symbol_map(VncHandle* handle, uint32_t key, uint32_t target);
/* Answers an Event Mapping Request with an Event Mapping message (the caller holds the send
   mutex): mls_vnc_send_data's result; 1 for a null argument. */
VENDOR_EXPORT uint32_t mls_vnc_form_server_event_mapping_msg(VncHandle* handle,
                                                             const uint8_t* payload);
/* Keeps the three flags of a Key Event Listing Request. */
VENDOR_EXPORT void mls_vnc_store_key_event_listing(VncHandle* handle, const uint8_t* payload);
/* Sends a Key Event Listing of n keys and frees keys (allocated with oxel_osal_mem_malloc; the
   caller holds the send mutex): mls_vnc_send_data's result; 1 for a null argument. */
VENDOR_EXPORT uint32_t mls_vnc_form_server_key_event_listing_msg(VncHandle* handle, uint32_t* keys,
                                                                 uint8_t n);
/* Gives the current mappings (rows whose mapping is non-zero, table order) in a new list of
   *count entries that the application frees with oxel_osal_mem_free. 0; 1 for a null
   argument; 3 when the list cannot be allocated. */
VENDOR_EXPORT uint32_t mls_vnc_server_get_event_mappings(VncHandle* handle, KeySymbolEntry** list,
                                                         int32_t* count);
/* Replaces the server key list that answers Key Event Listing Requests (at most 255 keys;
   copied). 0; 1 for a null handle, or null keys with a count. */
VENDOR_EXPORT uint32_t mls_vnc_set_server_key_list(VncHandle* handle, const uint32_t* keys,
                                                   uint8_t n);

#ifdef __cplusplus
}
#endif
