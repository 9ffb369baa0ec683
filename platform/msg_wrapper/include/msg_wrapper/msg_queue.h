// libmsg_wrapper: a queue of whole messages between threads of one process.
//
// Each message is copied in on send and copied out on receive, oldest first. The queue
// counts the bytes of the messages waiting, so a caller that always sends one size
// learns the number of messages by dividing. A receive blocks while the queue is empty
// and returns MSG_QUEUE_CLOSED once the queue is closed, so a thread blocked in it can be
// released by closing. Every function returns 0 on success.
#pragma once

#include <stdint.h>

#include "vendor_export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MSG_QUEUE_OK = 0,
    MSG_QUEUE_BAD_ARGUMENT = 1, /* null pointer, size 0 or above MSG_QUEUE_MAX_MESSAGE */
    MSG_QUEUE_NO_MEMORY = 2,
    MSG_QUEUE_UNKNOWN = 3,   /* no queue has this id (never created, or closed) */
    MSG_QUEUE_FULL = 4,      /* MSG_QUEUE_MAX_MESSAGES are waiting */
    MSG_QUEUE_TOO_SMALL = 5, /* the receive buffer is smaller than the oldest message */
    MSG_QUEUE_CLOSED = 6,    /* the queue was closed while the caller waited */
    MSG_QUEUE_EMPTY = 7,     /* nothing waiting (non-blocking receive only) */
};

/* Largest message, and the most messages a queue holds before a send is refused: a peer
   that floods the sender cannot grow the queue without bound. */
#define MSG_QUEUE_MAX_MESSAGE 1024u
#define MSG_QUEUE_MAX_MESSAGES 4096u

/* Creates a queue and stores its id (never 0) in *queue_id. */
VENDOR_EXPORT int msg_queue_init(uint64_t* queue_id);

/* Appends a copy of size bytes at message. */
VENDOR_EXPORT int msg_queue_send_message(uint64_t queue_id, const void* message, uint32_t size);

/* Stores the number of bytes waiting (the sum of the waiting messages' sizes). */
VENDOR_EXPORT int msg_queue_get_num_of_messages(uint64_t queue_id, uint32_t* bytes);

/* Stores the number of receivers blocked in msg_queue_receive_message on this queue (a
   closing owner, or a test, can tell that a reader is waiting). */
VENDOR_EXPORT int msg_queue_get_num_of_waiting_receivers(uint64_t queue_id, uint32_t* receivers);

/* Takes the oldest message into buffer, blocking while the queue is empty. *size holds
   the buffer's size on entry and the message's size on return. */
VENDOR_EXPORT int msg_queue_receive_message(uint64_t queue_id, uint32_t* size, void* buffer);

/* As msg_queue_receive_message, but returns MSG_QUEUE_EMPTY at once when nothing waits: a
   reader that shares the queue with another cannot count messages and then block on them. */
VENDOR_EXPORT int msg_queue_try_receive_message(uint64_t queue_id, uint32_t* size, void* buffer);

/* Releases the queue: waiting messages are dropped and blocked receivers return
   MSG_QUEUE_CLOSED. The id is unknown afterwards. */
VENDOR_EXPORT int msg_queue_close(uint64_t queue_id);

#ifdef __cplusplus
}
#endif
