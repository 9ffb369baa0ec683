// IPv4 TCP sockets. A socket is its descriptor (int32_t). Sends never raise SIGPIPE.
// Receive and accept on a thread made by oxel_osal_thread_create end when that thread is
// cancelled.
#pragma once

#include "oxel_osal_types.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The numbers callers pass: an IPv4 stream socket, and the socket-level option of address
// reuse (their values are the system's).
#define OXEL_OSAL_SOCKET_DOMAIN_IPV4 2
#define OXEL_OSAL_SOCKET_TYPE_STREAM 1
#define OXEL_OSAL_SOCKET_OPTION_REUSE_ADDRESS 2

// domain 2 (IPv4), type 1 (stream), protocol 0; *socket receives the descriptor.
// OXEL_OSAL_ERROR_FAILURE with errno set.
uint32_t oxel_osal_socket_create(int32_t domain, int32_t type, int32_t protocol, int32_t* socket);
// Sets a socket-level option (option 2: address reuse) to value.
uint32_t oxel_osal_socket_setoption(int32_t socket, int32_t option, int32_t value);
// value 1 sends every write at once (TCP_NODELAY), instead of holding a small write back until
// the peer acknowledges earlier data, which a peer that delays its acknowledgements turns
// into a stall of tens of milliseconds for each exchange of small messages. TCP sockets only.
uint32_t oxel_osal_socket_set_nodelay(int32_t socket, int32_t value);
// address: dotted IPv4 text; null or "" binds to every interface. port 0 picks a free port
// (read it with oxel_osal_socket_get_local_port).
uint32_t oxel_osal_socket_bind(int32_t socket, const char* address, uint32_t port);
uint32_t oxel_osal_socket_listen(int32_t socket, int32_t backlog);
// The port the socket is bound to.
uint32_t oxel_osal_socket_get_local_port(int32_t socket, uint32_t* port);
// Waits for one connection. Returns its descriptor, or OXEL_OSAL_SOCKET_ACCEPT_FAILED.
int32_t oxel_osal_socket_accept(int32_t socket);
// Waits until the socket has something to read (data, the peer's close or an error), at most
// timeout_ms milliseconds (OXEL_OSAL_WAIT_FOREVER: no limit), so a receive made then does not
// block. Returns 0, OXEL_OSAL_ERROR_TIMEOUT, OXEL_OSAL_ERROR_CANCELLED (a thread made by
// oxel_osal_thread_create was cancelled before or while it waited) or OXEL_OSAL_ERROR_FAILURE
// with errno set.
uint32_t oxel_osal_socket_wait_readable(int32_t socket, int32_t timeout_ms);
// Receives at most length bytes: the count read, 0 when the peer closed, negative with errno
// set on error (errno 11: try again; ECANCELED: the thread was cancelled).
int32_t oxel_osal_socket_recieve(int32_t socket, void* buffer, int32_t length);
// Sends at most length bytes: the count sent, negative with errno set on error.
int32_t oxel_osal_socket_send(int32_t socket, const void* buffer, int32_t length);
// Sends at most length bytes, waiting at most timeout_ms milliseconds (OXEL_OSAL_WAIT_FOREVER:
// no limit) for room to send any: the count sent (as soon as some bytes went), or negative
// with errno set on error (ETIMEDOUT: not a byte could go within timeout_ms). A peer that
// stops reading thus cannot hold the caller longer than timeout_ms per call. A cancellation
// does not end the wait: a write cut off part-way would leave half a message on the stream.
int32_t oxel_osal_socket_send_within(int32_t socket, const void* buffer, int32_t length,
                                     int32_t timeout_ms);
// Makes the next close send a reset (linger 0).
uint32_t oxel_osal_socket_reset(int32_t socket);
// Shuts both directions down; wakes a receive blocked on the socket.
uint32_t oxel_osal_socket_shutdown(int32_t socket);
uint32_t oxel_osal_socket_close(int32_t socket);

#ifdef __cplusplus
}
#endif
