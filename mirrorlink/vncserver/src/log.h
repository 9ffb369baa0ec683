// Log tags, levels and the logging call of libvdsrv.
#pragma once

#include "oxel_osal_log.h"

namespace vdsrv {

// The levels of the OS layer's log, by name.
constexpr uint32_t kLogError = OXEL_LOG_ERROR;
constexpr uint32_t kLogWarning = OXEL_LOG_WARNING;
constexpr uint32_t kLogInfo = OXEL_LOG_INFO;
constexpr uint32_t kLogDetail = OXEL_LOG_DETAIL;
constexpr uint32_t kLogEntryExit = OXEL_LOG_ENTRY_EXIT;

constexpr const char kTagSession[] = "VDSRV_SESSION";
constexpr const char kTagHandshake[] = "VDSRV_HANDSHAKE";
constexpr const char kTagInit[] = "VDSRV_INITIALIZATION";
constexpr const char kTagOperation[] = "VDSRV_RFB_OPERATION";
constexpr const char kTagExtension[] = "VNC_EXT_MSG_HANDLER";
constexpr const char kTagKeys[] = "VNC_EXT_MSGS";
}  // namespace vdsrv

#define VLOG(level, tag, ...) oxel_print_log(level, nullptr, __LINE__, tag, __VA_ARGS__)
