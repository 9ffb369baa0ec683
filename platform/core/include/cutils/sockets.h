// Local sockets: the control sockets init hands to services, and AF_UNIX servers.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define ANDROID_SOCKET_ENV_PREFIX "ANDROID_SOCKET_"
#define ANDROID_SOCKET_DIR "/dev/socket"

// Where socket_local_server/socket_local_client find a name:
#define ANDROID_SOCKET_NAMESPACE_ABSTRACT 0   /* Linux abstract namespace */
#define ANDROID_SOCKET_NAMESPACE_RESERVED 1   /* RootPath("/dev/socket/<name>") */
#define ANDROID_SOCKET_NAMESPACE_FILESYSTEM 2 /* name is a path; fixed paths go via RootPath */

// The descriptor init created for the service's socket `name`: the number held by the
// environment variable ANDROID_SOCKET_<name>. Returns -1 when the variable is missing, is
// not a number, or names no open socket.
int android_get_control_socket(const char* name);

// Creates an AF_UNIX socket of `type` (SOCK_STREAM, SOCK_DGRAM or SOCK_SEQPACKET) bound to
// name in namespace ns; a stale socket file is replaced. A file-system socket gets mode 0660
// whatever the umask, and a missing socket folder is created with mode 0755. Stream and
// seqpacket sockets are already listening. Returns the descriptor (close-on-exec), or -1
// with errno set (ENAMETOOLONG when the path exceeds 107 bytes).
int socket_local_server(const char* name, int ns, int type);

// Connects a new AF_UNIX socket of `type` to name in namespace ns. Returns the descriptor
// (close-on-exec), or -1 with errno set.
int socket_local_client(const char* name, int ns, int type);

#ifdef __cplusplus
}
#endif
