// What init does for a service's control socket, and a client for it.
#pragma once

#include <string>

namespace pagewarm_host {

// Creates the stream socket /dev/socket/<name> (under the root), mode 0660,
// and publishes its descriptor in ANDROID_SOCKET_<name>. The descriptor, or -1.
int PublishControlSocket(const std::string& name);

// Connects to /dev/socket/<name>, sends `length` (native 16-bit) and `text`,
// and waits until the server closes the connection. 0, or -1 on failure.
int SendCommand(const std::string& name, int length, const std::string& text);

}  // namespace pagewarm_host
