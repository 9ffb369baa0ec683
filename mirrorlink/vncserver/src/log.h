// Log tags and the logging call of libvdsrv (levels as in oxel_osal_log.h).
#pragma once

#include "oxel_osal_log.h"

namespace vdsrv {
constexpr const char kTagSession[] = "VDSRV_SESSION";
constexpr const char kTagHandshake[] = "VDSRV_HANDSHAKE";
constexpr const char kTagInit[] = "VDSRV_INITIALIZATION";
constexpr const char kTagOperation[] = "VDSRV_RFB_OPERATION";
constexpr const char kTagExtension[] = "VNC_EXT_MSG_HANDLER";
constexpr const char kTagKeys[] = "VNC_EXT_MSGS";
}  // namespace vdsrv

#define VLOG(level, tag, ...) oxel_print_log(level, nullptr, __LINE__, tag, __VA_ARGS__)
